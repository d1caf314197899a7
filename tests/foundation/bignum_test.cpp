/*
 * Checks big-number arithmetic on unsigned magnitudes, on signed numbers and in modular
 * algorithms. Hex text goes through big() or value() into a number, the operation runs, and the
 * result comes back as text through hex(), to be compared with an expected constant that canon()
 * has passed through the same parser and printer. That round trip makes the digit count and letter
 * case of the constants irrelevant, but it also means that the tests with literal padded strings
 * are the ones that pin the printed form. The tests share nothing but these helpers and the
 * constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/zt_bignum.h"

namespace {

// Values worked out independently with Python's integers (pow, //, %).
const char kAdd256A[] =
    "f41fcb28e1eca2291aa5148c01a8c3f5f5057fee4c3ef45902dd21250b729601";
const char kAdd256B[] =
    "e52fec142d752a6a05840f4ce50ee168b7b3ff7b623dd8df0cd58cc6f137bdc5";
// The operands start with f4 and e5, which add up to 1d9, so the sum has 65 hex digits and needs a
// ninth 32-bit word.
const char kAdd256Sum[] =
    "1d94fb73d0f61cc93202923d8e6b7a55eacb97f69ae7ccd380fb2adebfcaa53c6";
// 512 digits of f, that is 2^2048 - 1: adding anything but zero to it sends a carry through all 64
// words. The length test also relies on its being exactly 2048 bits long.
const char kAddOnes2048A[] =
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffff";
const char kAddOnes2048B[] =
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffff";
// Twice 2^2048 - 1 is 2^2049 - 2, hence the extra 1 in front and the e at the end.
const char kAddOnes2048Sum[] =
    "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffe";
const char kAdd2048A[] =
    "8180d5e1945c907bc1189866d29e6868047e21686e509ddcace88f9bcedc842f657bf824c3017403be88c45db5a0e105"
    "fa50dad1f12ac1f09a1819980e199f78c24d025b749fc8820e29d80fb9f1684293d544beeeee73556f0214835508e050"
    "abda62a8573231ef8c0031d8dc083c345372f53ff9524fefc8395aad5fac0dbab8134e77a4c9027d2f6c72f9b192e0d9"
    "311466440f9eacd327aae4a6ac9448a7dd75ef1ba557ce7503c8396ebe77367b54dc765189f8f6dc9f9326be5a7eff0d"
    "44d09f3d38c20ebb55bab91cd20b52cfd8aaa1f6d2b6c1ba5e97f5f843c901eed01e13be235f461f83923dd14744f3e0"
    "43c243ee094546ce1f76663f8330df68";
// About half as long as kAdd2048A, so the upper words of the sum are the upper words of the longer
// operand alone. Both orders of this pair are tested, since then either the left or the right side
// is the short one.
const char kAdd2048B[] =
    "d383cb9775a04b29c4e8a2c1212ccaafaebea44bc0dd02ae8d63f96bd040797c0db39b14e9362406a0162ef27154ef6e"
    "2722229d3cab6b0eed339364f8085f4bc021323f325747d1dfafee23750b62aff1f0a3117a2a8ff4e9e1482dc5e06b6c"
    "a7cc906e109a66c6ae7e79003054920444b948c15968ceb6fbfc188d19";
const char kAdd2048Sum[] =
    "8180d5e1945c907bc1189866d29e6868047e21686e509ddcace88f9bcedc842f657bf824c3017403be88c45db5a0e105"
    "fa50dad1f12ac1f09a1819980e199f78c24d025b749fc8820e29d80fb9f1684293d544beeeee73556f0214835508e050"
    "abda62a8573231ef8c0031d8dc083c345372f53ff9524fefc8395aad5fac0dbab8134f4b289499f2cfb79cbe9a35a1fa"
    "5ddf15f2ce42f89404ad9334108db4781def6b2958f2e35e39ec400ed4a628eca9cbe478ac1b94194afe35ab8e126405"
    "4d2feafd59f44dedad028afc81f97644e40d51e8c359d3348927eae225112fb4b0898065efefb4301df9047fc5bdf410"
    "98544832c28e082788451d3b7f496c81";
const char kSub256A[] =
    "e945af39de42a8dbfc90d5c512be05178a86387f6757d34297d3c89b151d1f66";
const char kSub256B[] =
    "7ed0f04d1bcb9b4ffc500d2b8201010f483a045e569f62a718fbcb36633645b4";
const char kSub256Diff[] =
    "6a74beecc2770d8c0040c89990bd0408424c342110b8709b7ed7fd64b1e6d9b2";
const char kSub2048A[] =
    "cfe9facc05ca66e449cd3f1cbd5cf9f438a2aed1cdcae3dddece10ce83b1d8a237b08fe04ce7320c3acc9e78c2da23f0"
    "78af5fc2d1fc30ed1303634bb73bc49e5018c5a391f3f6afd4ff2f9d15565fb48388cbba60c030e1cb3aa849a667317b"
    "333402293746d4846c4c2759b23ed3c66fcc435eda14e93356bb3d51d9b302fc26399a079270bcdf58031931c0b9f94a"
    "329ca4bb0deabb15ecedc7d84e30ba5fe25d488e1b880cdaeb37c4834efc09f5808dcdcd7ce4baba915bb3b91a611bbf"
    "78ad8549325ed4c655081262bc684bdd77a635ea7bea95056d66b1e3bb27675edc69c097d76f4676980d5af781dd4c8d"
    "afe721702833c45b08cfd026790c080e";
const char kSub2048B[] =
    "49c5d89bf4c7c51ed4c73257017d23429f3083b4bda43120b82969974f8b5b68d2259ed35b697f3e44823bd1882b9f24"
    "3e7baf04112523346e03492a069442f6f1408a61ceca266d388d5ac745228d6e433664510dd2a5f5d25d40c32138c17c"
    "936ad1a9baa606a977efb7176125ecb7e6a1357492a1f44f5a5b66244f22e077995fe164fe007fe9061538b9e14af0e9"
    "2a5067fd0af8b88cadabb39e4a056debf7ca21d903824d83cd7df849dfe0eb4a92a1bb2cd421d75fb613903b6167b2c8"
    "eb0bdaf66848c701f8dc013e088ee5b36cfe861bc2c5211c42ffc1d4f9d18a937a3e82ac64d65078c38d481268345b63"
    "6bcb4e60568a0b40c6221e36ccbc0789";
const char kSub2048Diff[] =
    "862422301102a1c575060cc5bbdfd6b199722b1d1026b2bd26a4a73734267d39658af10cf17db2cdf64a62a73aae84cc"
    "3a33b0bec0d70db8a5001a21b0a781a75ed83b41c329d0429c71d4d5d033d2464052676952ed8aebf8dd6786852e6ffe"
    "9fc9307f7ca0cddaf45c70425118e70e892b0dea4772f4e3fc5fd72d8a9022848cd9b8a294703cf651ede077df6f0861"
    "084c3cbe02f202893f42143a042b4c73ea9326b51805bf571db9cc396f1b1eaaedec12a0a8c2e35adb48237db8f968f6"
    "8da1aa52ca160dc45c2c1124b3d9662a0aa7afceb92573e92a66f00ec155dccb622b3deb7298f5fdd48012e519a8f12a"
    "441bd30fd1a9b91a42adb1efac500085";
const char kMul256A[] =
    "96406d0babe3f50117bb93b7bac0d32d319ffc5beed92a1711fdc34432ee0b51";
const char kMul256B[] =
    "8ac9440e62565b358820c0f8a5f6137a0927a1ef0a372c81efefd5b4ce28a129";
const char kMul256Product[] =
    "5174db4f7707414553ea9f66938a479d8eef7319ea46fdaa4ea46b7fe309c6670a1cbbe3dfe21afe352cc1cf284d12c0"
    "8eb6aa76e6beb5bbeb7f0634cfe5c0f9";
const char kMul2048A[] =
    "d6c007cbda7f263b1398a4e8d1672d66c2ebbcb8dcfbe8b633d538a66ab8d33a80af15aad49faed3cd1101700346d7d9"
    "54afab8fdf3e8caef892c819e0301568a2c95219725008163ba06123adf087ab7cee04d21b3c136f6093e69bc35c9ce0"
    "430f27e196870f72ff474de21bb099f7d8338c1233cc6892ecafec97985d1583f6b161d1fcc8b633e5cbdf185837806c"
    "b095a1eb8afc903c79ee9988c6770c417ca993ebae12d99ab341bdc61eed6863016159f97d36bfa8bec108388e6b593e"
    "3443fbec4d19a0b16ca5cfbc193fa91416ed6ee0da5ac048310cfdfed113b926956d8e90cb021d444873640f5744e43f"
    "56840f843c523aa1866434f42c7eaf25";
const char kMul2048B[] =
    "8df13a7c5a92016bd3df7865ff29e8acb69a9cc5eaddb8c797b7a4bd347655f26d90ea34a13d456df85a68ad63f4478b"
    "7b55bad70635f91f71800995be3a6d6cfeabfdd6437c5c0a064b6680cfdc8b1c94ea3e315f4e8263b6b59b3640ca621a"
    "0abe3eea9ba384a1f0c2221aa45e11b85cd8a62a5da1fad6ea62fd22ee85971405af30c59e41f14f76b29134897b34b7"
    "732c6c3f555c47d81e6449773648a0c7d542a20b70bf4bda4ab45b96bad5c1b19972a55b19113f4315c30e10251a1335"
    "9e80b0ebeeeb6b5acfa7cecca2ac29e0e6a367d95b6b8d6a236afa4de4d6378c78977f67fc5ae760068d15897dfa3111"
    "b520ea75df0340b459812a1a16e340d5";
const char kMul2048Product[] =
    "771220227102ad737cc2874c55d0d5f8d975a71dbe9e2280bdb52e0b221c58efa5b82301a9cdc636b2f747d5bcbebf43"
    "220c55c2a10712cf1c473b74144265fb631f19c301136c4847bca1a8ab42ff2ff4e5c26d7c1867af4d4a6aa8be5211fd"
    "e91416e37540fe7bd4b4eaf8e6da6443b09841ceb9e1c4ad103e0fc7f8f835781f3c79db6f8b58115b48a5c529080895"
    "0666c22623a0f6137c8c4ce313f940f0cf6ac70a8160d6bfd9aca29b5b1ebee82b1f4f435eb8d15b43cff04e09cddb16"
    "d4c1cbb7b2e41e9e179d866abef476a79811b5e8879c0f19f62d447cd68e0d414d4762eddd22b68aab9d4aca138735c0"
    "af38730a0dbf303d507ee7e222c6c6acae2f1a92a849799d7940ffa9240a4091ff780c28b4244936a7f4b62de51ff3c1"
    "9d1c480782cf2fdf30bccd5e1d3a0877cd9754abbc5c4424ca9d4e8113a06af3001ae34e3f8ce452e078566960e09188"
    "2c9f2edf5d33708b060fa3ace6f497968a9651b17db17f8001a8698b15ccc19901be813fa9473de026bc01c4ba4c21e0"
    "fcc72a1763a6a39df5448a66e735d00f96395e7aecbeca8b7534d50b92299e142a0629e3247b26c11f2390f49f5989b9"
    "a482fe465fe88597a9e2918cba601bdc51b04ae7d530cbba759f68cdd936b013ccbd7fb83cf8f3cff3d0c77326053dc5"
    "90be2ed0507a178f6f493157db3ac4c57d378e2f84853e3d3b324d6d2cfff9c9";
const char kSquare2048A[] =
    "fe5b6c36b148621eecf4eb1f554aa9d78bcbf5e09a055274c8adcba0bf53ac77529e2e016941d425a80b36761792710a"
    "122dbbe72ce3cc83e7ce6888e7f15ce4503fb5470f26939367353fc0ac7480faade9f98635e04f47e26c6efd43d51a70"
    "1d3ccb542ffe269ae9ebcf99c6c10ff77e629939d0d561a319ae403049809f5e2cd5038e8df2ab440b7bd84767518417"
    "b536f7b7d3e964157a14ea33603c2eeee1cca1b04d9bffc1319b2fa5288823152412d97b5e6294021be92eedbeb22e6e"
    "0022c49b0882a9c7c77addf43f0ef08e849c13a57c61c247b928e665924764cb9a42effa944fd391f933039e63a4a2ea"
    "316e2f5cf32b63da9d8204647eb51c68";
const char kSquare2048Square[] =
    "fcb98b62a46bdd6f784b21d20de81558f1c4712121d7984ba964855bfdb56bebe834c8ebb1c44f573408bc07919ea014"
    "5728b60716371a7db9f3e5193e10f9cfaddd2d9f410cd396d8dae64918a891dd20b9b47c8e8f75773aa1705a7be8228a"
    "2dc8ba698f29c3f1902bd5db490e357f52e1f98e028ed8eb81fbf2547a9f2e001bd0275d24a42972aac747a17f476ecc"
    "8ad55521a35a758eea0867316f7b4933d8c1c071375724fe77e05ea9e859a39b04c4a5f194d16563876e24c12030ead5"
    "a9837bd7c38141e5a1b50ffedd4d8a09558876d1b304fa6347c80c33ae7b2da8bc5eb6dc6b9126089711a30942fc7496"
    "d35a4cee54a45ea99764d4326e23418b1e6523b74b91a32c1fb9e350b71d6dda9038cd45ddeab4b0e9e75a7f2bafff46"
    "7fd44040eaf016b28e0372357eb20d99c3d153ce82d9fa5da2492616314cf6a4fb4c6835fedf057f7d635265d74bf0a7"
    "632e61f1f5bdb37f94235682481233da41c71c75ccdcf1726828fd762d0bbc29f0a10374983b14f70d97bf821a235959"
    "e6da8a89866f57697567dfdd2d8aafb97d4ea24a803f897754ef6d65e0b0c3dcc0beb3e36a7f2f17ac9efb2d3f0d3038"
    "90cc3b88cd018daa411de0c1b55b518aee74d6a0ee63f87a3841564796dcdddc79affed692f8d5b3567cff3d597a848f"
    "bef2b06b62a6a3c93eabb7c69ba263ed4006f01894eaf1514eb839578e36ea40";
// (2^128 - 1)^2 is 2^256 - 2^129 + 1, whose low 128 bits are just the number 1.
const char kOnes128SquareFull[] =
    "fffffffffffffffffffffffffffffffe00000000000000000000000000000001";
// Since the low 128 bits of the full square equal 1, cutting it to 100, 32 or 1 bits leaves 1 in
// each case.
const char kOnes128SquareMod100[] =
    "1";
const char kOnes128SquareMod32[] =
    "1";
const char kOnes128SquareMod1[] =
    "1";
const char kMul256Mod200A[] =
    "e1af5f13a7b94c27b4cb47e4f6cf592649259017c70dcc541ee9b0d2eea03657";
const char kMul256Mod200B[] =
    "9ebd8bb4e271a6aaa1305a8e0b66aafe721d692d7fc1ad40b94775b36129f212";
// 50 hex digits, the low 200 bits of the product. 200 is six whole words and 8 bits more, so the
// cut falls inside a word and the rest of that word has to be masked off.
const char kMul256Mod200Result[] =
    "16327c0d3b420508fad869da0a94d5c39057c5827ce591101e";
const char kDiv512A[] =
    "903788e408c5006f715e3d28855bbf30fdce80b4aa9cc24aa000aa1ada2bbfca9f216b03b797c85129712bed2f3aae9c"
    "e586b0c1f9186b4edc255477fcabc31c";
const char kDiv512B[] =
    "f9af8ecd691082e149934c2689dec06ae333193b5337b9295d3e4aa551cb86da";
// The dividend's leading half (9037...) is below the divisor (f9af...), so the quotient fits in
// 256 bits and does not spill into a ninth word.
const char kDiv512Q[] =
    "93dd2e7b4d0081b3d5202d3a1a861bef3cdc53d2bab87130324f019062e7e951";
const char kDiv512R[] =
    "cb3ecffd7bbf469b19a9d8aa6e3ffc17f70f19748139103d05b9d1d0bad3ae22";
const char kDiv4096A[] =
    "9130cbc26b1f3e5e99bb20d76b564cca9f340007b102bdd78d7012b87bcda6284d824e615a5ef9a792f868bc6fd222b9"
    "5648c881865245faa5893e050dd8a3c2ef82a8c4de50d3b2b860e40f9b322f922cd8a83009c63ffaaacfb360d1a7d7da"
    "c4eb75716a9e551d6d89f04602a5fa3d7fa2e6b41c51df989a02638493c8d8ee0634e8fc6acda118788a331f33ff4d14"
    "cb99e950a6eba3a907b99ad8a92b5a1baca9b3bdb7dfebe1ad9a39e798f680a49278b1cf75f1c415e3fad91068cf1368"
    "2ef4390db8f392adb4203a46031cec6aaa786d3e1ca9279b53720fbd9f64c8662450432a53bb2d1896549daeb3cbf185"
    "192a7a43ae5c237b62e6c305d3366f6a72ccbdfbd58fbced7cea3ba5111f78b7ba56a79df8721c68712054ed258e5bfd"
    "c8fadccf24967f50d86832b220fd3d71d16cf91be7acbca9350f8ceead8f87d0227b5494005bc3acbe5af3bea6ea40ea"
    "f29dd3d59c8f1faf3d19fdec662187758a546d6751c20a4780a6e33aeb3c40b66b194ffed5f32a981e094232206b06a1"
    "12ad18146b5ff62346e7f93eb166174f207ec26477d146fa73e23a92b49069a9d4e40e78f947657c193593b48b3d3f41"
    "dea43ecb51f0f7521c8d74c85a7036e0e5a8f8294e8d39a8eb9e158cb5bb6ea612b04ac11c568fb41d860a7e2d17267e"
    "ffacf8552d94eab98c74b258d5b924cb1d07f67f8e0125d00001a6333e940096";
const char kDiv4096B[] =
    "bfb574b422f3f396eefd748999656c47ee5b691f87521116e5136555b128732eca197dfc2ad574c307dbd691103d844f"
    "5869ee6fdb3c8c8c7d42199b7658768383626a3f8f17ad06773535ee4265a9c7942ddd41f5c1614076ec2cb5f0c473e4"
    "4dbc81e09fb3aca06f4068c15f883595211cbc951dbcde34bc01cdb6321a0b8a0774bb92dea34caa57592e99cce2d9e4"
    "44dfbc335d75a29c1f4ecd3a2b7e046bcc376bceb9fb4689b4f7a81eedb85028e02f59c5cc934140a7b20f4976e22f5c"
    "c4fe00cf36b9824d6af8db093db744a0103c58953a897377a4caf013ff299b91d795dc7af279443ad78615e5fcf9d947"
    "332a0845054624b0786d1cb1131fa22c";
const char kDiv4096Q[] =
    "c1e1ab513c32831a7e29133c5633d8ebaed9272852268b990321f52e941d884d2693a847d15e5e46de47c9782ac7d4a5"
    "a5949c68412a1df3aed4dfd464427730644683cc4c3327e238913e79197a6c1c0e2006c6139bbd18fc032ec31d58a6fd"
    "4408d8720aa43e0ef9e330fe5fd6ad0f2c7d01e3b9aa4d6ecc7b933f8a2090c0d7fff85e659519a120e349b4410fbe22"
    "b30e65073e417b7178e272695b96d4582440c3e205bc927547e59b5ff4ec7260b248f1b9cba2703e140fb9051729499a"
    "94786305255ee6dc70471011f6f9ca347f392b4f3d0c495c36fbaecb7919b44d515f82b38c86b12158e63dec7f9ea4ad"
    "21b2dcf4cd747016ad36ea8021298b44";
const char kDiv4096R[] =
    "4f0a87233c3646ccd2e6a8b0381487e7ef8929d2b4ee32abb1c6c76ab9ffd5de0ffb25ac8f581b9b7a23a43d6f526f9a"
    "2ad292c9e68965d3e8684798d9d64c08966ef7d754d6694f75e2b69ed497fc879c89d7be3e5c9722428ec1757e14e381"
    "557ad772ed350830eda6b0b7dfb6f51980e5d0a0a3877ddec8f78de1638cceaf98f9532933af8ae29467344651d53c4d"
    "12e3c64e190f1b32c5c7c58d835673157e670c7b2740962db9980d3e1c5ff803f1c88a2646a2a802014f4191f1d6a073"
    "54af0a90c33c244e9083d4ea77d5f861e79d8821d97aece0dfa5230db07dc46b322d1eae5b18c46754d029f1198a7145"
    "00d64ce694006e4fed496fcf581308e6";
const char kDiv2048By33A[] =
    "b49d227389c487c5184078c17bcbbbe2dd872c5886bd9fea36b984681aff5f0c4535e3ec0f3299d77c9a7f96fdf8784a"
    "2611f8ff8f39fda59852f79f8551a8bb7fae0edf64a510b9731a7e4b9e4b92f4e863aeb62710f6958ce8226d5fe1dc83"
    "d92582bc227dd2d319ba4f743cd95c6eb4673feea25fcf7f9ad5612da306be6c6de4dc3ab4d64b42c22120abe5360973"
    "008740bdd1df601095ded5ba3e3e912bfc92c505851e6fab1dc8a9a035c5b9a5b0b855e09eb580fb529fe673535b0f8b"
    "c7640ec9fe91c45352d8f76d1cfb399b9b73e9f45874eab6ea2866b0285acbf900800181d4c56a1bbd514b1b2e7ed924"
    "bb0a2e74b04566923726ee6dd428d085";
// Nine hex digits, 33 bits: the smallest length that needs a second word, whose only set bit is
// its lowest one.
const char kDiv2048By33B[] =
    "1431d54d4";
const char kDiv2048By33Q[] =
    "8f1927c65c4433ea256b52c21ac4ef656a859c5a29abdc6b44e5098762f65df590acdf1d8653f4bfc7c32d44790c864c"
    "8c40cb17e46fd238349bb8ceccb788ba7510f36c091c8859a2efeaefa1fc1148335b095164f8f267a864e5c4639d9c67"
    "c36876c504830507c51bf37580cc2a96c4c650e0a690727b16c048ea28b0adb0047aa8e58a922889796f8241c5e2cf24"
    "a61ba31397959455bb88d034ad4ddaa42f5d1a211eaac3a21a01fee9208ca340461187455d7bbee336820e0186a56a7d"
    "f76f5c77bc30cf90ffea35c58ab40b2f1417b86bd083b8bd7ecdf7241dcdfe5fd4e02201b3c33bea9ed4f625f42ab6e4"
    "19377f9aa98c1aeffa88b7e0";
const char kDiv2048By33R[] =
    "10a3b0b05";
// (2^96 - 1) divided by (2^64 - 1): 2^32 times the divisor is 2^96 - 2^32, which leaves 2^32 - 1.
// The quotient is therefore exactly one past the largest value of a single word.
const char kDivOnes96A[] =
    "ffffffffffffffffffffffff";
const char kDivOnes96B[] =
    "ffffffffffffffff";
const char kDivOnes96Q[] =
    "100000000";
const char kDivOnes96R[] =
    "ffffffff";
const char kInv256A[] =
    "325a7251c5188ac9de631c28860d3ba5acf540b35159c739c56bd862c9adda3a";
const char kInv256M[] =
    "b86fd764995da23aedc8731183b235ac3ce59dfc908d2a03d2b1ccfd21a42017";
// Multiplied by kInv256A and reduced by kInv256M this gives 1.
const char kInv256Inverse[] =
    "b6dbdaacd2cb0e4a84c0bf1552b83a4497cfb291c4ae11affd8caeb2b0802dc6";
const char kInv2048A[] =
    "2bb53821cc8426af89a4a5613e6904d2b62da182b6038568d7a903a72444c943652bf8f19d9295392d3c8f1866c2e6f6"
    "a5b37b5824a0a3364419a0f4c3c118a197928934a6bc6f078bf548bf1d0d1973aa7e1f9fc4d9ef2e2aa104fc38a58a16"
    "cebf5866abf0d9a3bcf0bf6b96e508207592c4bd7bbe33182e9b3d4fe7210718302183bfa5f6e1062e6fda6054561dc5"
    "55397594b4eea57ef2e180128cbcad672a382855a5c31baf96e8a875fe7ede646e6b921a5ca0badb05cac6b34ce7c866"
    "391ff31656fbaec001e2766ab86584246c5a94a23b46d9282a52075638bdf6672b7bc87e03f47085f986b0eb058af3f0"
    "115c802a367aaa20e12bebebd9b115a7";
const char kInv2048M[] =
    "8642b42ff72a06a771f5275f7b704e46f3cd5f09680e23db178671c23ea8e5236c744505f6d890c4bc9004b890922062"
    "75841aede1e1d7f140942eb8c2e0de5bd5119a303715b08df1c16b61747ca078079c0b5b5cd6f972636011be4fa005b6"
    "0368f13db27444435f4657d2d2fb08f48bf1adde0cd0d8e45fa6a86aa32156447750159badda52c6ea20eecbf0813b86"
    "434fcdb838c398bdf85f5cc2f4b78fa7fa3121b3762d56b56377b04bd737685684ee013734f4a619052f6fdc39a95bc7"
    "a2c9a1147623a0ddf049215a7dffa805b1e9c2ad9244629189337f36ac27e0eeefdb4fd8df456f8faa0f74cc7778591a"
    "cb711e363c986553ce77f7d58c8dfb6f";
const char kInv2048Inverse[] =
    "3517c1495aa412a95541fa75b2f0d1a8caae8f3d48e2ad28f5848a380c623ff1fce8832d47ceecdf5fe1dbfe797572bb"
    "eab1b661480e0208863bd58727a37efcdac66fbc0ebb33a78e865a3ae8df7fdabfc00eaa991adcd1f21f04af8afb277e"
    "86328f29598eca424a76f685741ea3840d9b0dc470ca4456d326dc4449705d7d7df16caa2bc271f5e78ab51e3b2b21aa"
    "10fc35036d429bda9698c8209c6b3ac95913c3c6150300901b0f150ba5d92853eb125fb31d32bbe937652b0256068cb7"
    "c51f04f691c0561bc8c906b0a22723105cc29e83786620e7a1856b90946a0b3471e3bd5f431ff8bf6fb5b5830da3dd93"
    "1db05344defc85d6f15ca936dc1a53d3";
const char kPow256Base[] =
    "145a72f407518492617e6ce6f1926d8409a64e24724118c331e745b8fb93950e";
const char kPow256Exp[] =
    "882b7750951c129f8d650d281e55945d0384bbebfeace2f30b14c173daa4da97";
const char kPow256Mod[] =
    "c3c727b5318328c3323ccdd495c51b7a09fd3c070a05eb401b39ceb697cd7b31";
const char kPow256Result[] =
    "5c9bbad1ff819801204323b75803a006d3e6ad52e4dd02616b760e168a492c4a";
const char kPow2048Base[] =
    "8703b159ef8414dda7a0705038fda990769a3072c8fe3087d5ff9cd31e24c01eee28d64d8bdd131d499792cacf1f3d60"
    "6c9cde2069f336461c04d0472c00efcad2ce31f57d454552b3aeb1964a5acd9875044d958f4db49bf2e39b97c0794984"
    "a38050d48cad65dd41d41ea7993fb12528da4c4e97027c8c234d38cfc0a6c6e2842298498fb3ba35e5dd783387a9705e"
    "237b0ba04e7c57070d8718edbe8ce8c586c6a6c02f6c0ad20172a27964eade1376d09c63b3a2d5ddd2dc1d86bf4362f2"
    "be969f248e11b4bf9a97a73aef06020cb1f52382601f9dd77f6084b7959b92e88e4204197f24f2c56d67ae0849590d75"
    "e696c28b67cdd69829ca5feeb3d7644";
const char kPow2048Exp[] =
    "a855bf6b1a4ac06cadffb0ac65abec91e611af3766de4c854494ef77e7929c8a7f4b3a24e5767aadd990974177744b0b"
    "049ce669542b61f5ad1c27109c6e1bf8e47c58f6dbcba83795b22a61c86106ff2815b7520b166eea760e9220f161f44c"
    "f52b806cc65f54c1338f3dd6ed0b32fbb190d392957c33ee87bd37341497b7d3e2f8252b7592e41ea03de2e84f77f63c"
    "d02e07a4567402952e312854abadfbe4f852b89de9d703e70a75561e00399eb063f5f9a1784a46e2538e1a86f33c6262"
    "a031001283eeddd5d168042f651451c869484e66475ec367075b3688fa04d1dda4c57574b735a9cd4dcfaea9c87e04f1"
    "e75369e6d0ce1d53f874e8c5bfbe9a2a";
const char kPow2048Mod[] =
    "812dae54fc10a29c815f20245008c84d4d4e10cb55aa83edf29f3ec932b9d3c9c9846a1b328eb9cc2b4f5960ced217e0"
    "53575c2aa6a5e832aba6c5d8397ddcbdece95c62cdf18e7c66ab6f67b8be3178a6ec67a0832a6693c4c81df19379a692"
    "d211498542eddbf4ad8e951961f86cf154ca9bd8cde6b0bb0b50321108076d637b61222e49ab0c8418298ea4045b261c"
    "48d1548edc78210142f5b2069b7b271c14be39d5ce9f8d6db16d1daf39789442c707d55c3d5b6b8167b27985085e0e64"
    "8c3b481240bb3deb9849083d7baed2b0a5eda4ecd5aa75d242e4484f12b96e0a3ea043c616d1c1b959b5865a553c0976"
    "bb46869a9e4fee7041fcfadddae13adf";
const char kPow2048Result[] =
    "6e965b749565be5829df88f9828efbdbfc0946c8b2e54a35a102ef35b507036db9c088936048fa9a0c0e9c4b7c0c21fa"
    "ad3de61d38f08942ba0f8c907a3bfa690783dafb588aa61855005d5000af8896392df574d19669be90e4614512bf8a7e"
    "e65693337c4ed8fa6a5728c33cc1ee81dc1a14f71b72d36429e498455230c2e6fb80c1a11177f71e949cafc2816de9bd"
    "fb0cb95b381a4b49fee3701cf59e09c61ac2038b493aa0d6951eef3f271cf7af3a4a2030ef599aecb927910ee3fb8543"
    "b3380248a872952f6b9c66d4809abcfc77df0494e368c0584974b2ea109a4cef0db8fdb8bec216a399d13c9dd46a151d"
    "f2a7077381e8f9da029adda21740bb5d";
// A 512-bit base for a 256-bit modulus, so it has to be reduced before the modular multiplications
// can work on it.
const char kPowWideBaseBase[] =
    "8c8c9f9d2590a41cb0ebf01ec7c4bd18178f1bcc97da7dc73a612e96e16fe7765d6c6540e4e9640d75580eca7c3d0c61"
    "dd9db9030cfcfaf11f53dbfbcfef74c2";
// 65537, or 2^16 + 1: 17 bits long with only the first and the last one set.
const char kPowWideBaseExp[] =
    "10001";
const char kPowWideBaseMod[] =
    "f0d5d672df1837a42105cddf7abe64973df129fa1424667ed82962a328b06eb5";
const char kPowWideBaseResult[] =
    "9dd75d78f45a350c94f30caebe4beb87d23c29bcd9c2947fdf95b20f9704cd7f";
// The leading digit 8 puts the top bit at position 255, so the modulus has 256 bits and R is
// 2^256, which lies on a word boundary.
const char kMont256M[] =
    "83e67f365722703ee5d5c72bedeb40657d13e2e5e6c4d8efb7b447ec5ef9ea7f";
// The inverse of R modulo m: R times this leaves 1 when divided by m.
const char kMont256RInverse[] =
    "706eb4185447701d6a7a0b38091a7e0298a5c76f1a98d16ff3fd2883f69ef0c4";
// The number below R for which m times it is -1 modulo R. The last bytes show it: 7f times 81 is
// 3fff, which ends in ff.
const char kMont256MPrime[] =
    "da37293bcb9c6b5d88479ab76750d0e1c780246999c2e8286dbd6c8820682a81";
const char kMont256X[] =
    "28e935b86cf1a8e6cc94715b635aa4a2035e12833383ac39b1684389ec2b99cf";
const char kMont256Y[] =
    "685a6b0b4abe9ba4c2227747853ff789171098f23380908eb249e9e3192d70e0";
// Not the plain product but x * y / R mod m, which is what a Montgomery multiplication yields.
const char kMont256XY[] =
    "69b20a57abeeb61a968e17af7883fc5a004a010c0dde57eba1d1b29ec09548ad";
const char kMont256XX[] =
    "13993879e7d6e8e7dfc5d856436f2d6c06b2b1500ccefee4d97e8bb36fe53dad";
// The leading digit 5 leaves the top bit clear, so the modulus has 255 bits and R is 2^255. That
// is no multiple of 32, so reducing by R and dividing by R both cut through the middle of a word.
const char kMont255M[] =
    "50e74027a901474b8bc549f6f255f279fbbfbfc115a40861365840fb2de65b27";
const char kMont255RInverse[] =
    "22bb193afe17d2f583b80fdd9f2b7b7436682df6892b948ef79464fff6be0372";
const char kMont255MPrime[] =
    "36f2ebab8375fa3bdaaacf9fe29e3b74502e7090798455fe0e58dceb968c9b69";
const char kMont255X[] =
    "1855254b60e4754ceb0088313ec0d34ca46b3b3aa40e306119e773b00602b087";
const char kMont255Y[] =
    "fd6164fc3a7f90c2e4bd225482bf90e595c1fa260c2db47cb2a5bfb06ba25db";
const char kMont255XY[] =
    "36dfdbc24896447532967a7da3f3c0cd7e8be57c31b72e0c7f4d57fe5e96b805";
const char kMont255XX[] =
    "391ef6f468206054c2d8e876f5968add0de0466f4988dcb849324b1efb2a8566";

// Parses a test constant; a leading "-" makes it negative.
ZtBigInteger big(const char* text) {
  // The sign has to be handled here because fromHex skips a "-" like any other character that is
  // no hex digit and yields a non-negative number.
  bool negative = text[0] == '-';
  ZtBigInteger v;
  // A text that is refused is reported but does not stop the helper, so the caller goes on with
  // whatever the number then holds.
  EXPECT_TRUE(v.fromHex(negative ? text + 1 : text)) << text;
  // Negates by computing 0 - v, so "-0" comes out as an ordinary zero.
  if (negative) v = ZtBigInteger::difference(ZtBigInteger(), v);
  return v;
}

// Gives the magnitude only, so a leading "-" in the text has no effect on the result. It is
// returned by value because the number it is taken from is a temporary that ends with this
// statement.
ZtBigValue value(const char* text) { return big(text).magnitude(); }

// The text has eight lower-case digits per 32-bit word, a "-" in front when negative, and is plain
// "0" for zero. Converting to std::string copies the characters before the temporary that owns
// them goes away.
std::string hex(const ZtBigInteger& v) { return v.toHex().c_str(); }

// Puts the magnitude into a fresh, non-negative number so that both kinds share one printed form;
// the result carries no sign.
std::string hex(const ZtBigValue& v) {
  ZtBigInteger b;
  b.magnitude() = v;
  return hex(b);
}

// The constant in the form toHex gives (whole words, no leading zero words).
std::string canon(const char* text) { return hex(big(text)); }

// ------------------------------------------------------------ word storage

TEST(ZtBigValueTest, SetWordKeepsCountExact) {
  // The count is kept at the highest non-zero word plus one; the steps below grow it, shrink it
  // and leave it alone.
  ZtBigValue v;
  // A zero written past the end changes nothing in the value, so no storage is taken for it
  // either.
  v.setWord(5, 0);
  EXPECT_EQ(v.count(), 0u);
  EXPECT_EQ(v.capacity(), 0);

  // Word 3 of an empty value needs four words. Words 0 to 2 have to be zeroed on the way, or the
  // number would not be 7 * 2^96 as the text below shows.
  v.setWord(3, 7);
  EXPECT_EQ(v.count(), 4u);
  EXPECT_EQ(v.capacity(), 4);
  EXPECT_EQ(v.word(3), 7u);
  EXPECT_EQ(v.word(0), 0u);
  // Reading past the end gives zero instead of failing, so callers can walk two numbers of
  // different length with one index.
  EXPECT_EQ(v.word(9), 0u);
  EXPECT_EQ(hex(v), "00000007000000000000000000000000");

  // With the top word cleared, the three words below it are zero as well, so the count has to fall
  // from 4 straight to 0 and not just to 3.
  v.setWord(3, 0);
  EXPECT_EQ(v.count(), 0u);
  EXPECT_TRUE(v.isZero());

  v.setWord(0, 5);
  v.setWord(1, 9);
  EXPECT_EQ(v.count(), 2u);
  EXPECT_EQ(hex(v), "0000000900000005");
  // Clearing a lower word must not shorten the number: word 1 still holds 9, so the count stays 2.
  v.setWord(0, 0);
  EXPECT_EQ(v.count(), 2u);
  EXPECT_EQ(hex(v), "0000000900000000");
}

TEST(ZtBigValueTest, ReserveClearAssign) {
  ZtBigValue v;
  v.setInt(5);
  // Growing the storage has to carry the old words over: the 5 is still there and only the
  // capacity changes.
  v.reserve(10);
  EXPECT_EQ(v.capacity(), 10);
  EXPECT_EQ(hex(v), "00000005");
  // A request below the present capacity is a no-op; storage is not given back.
  v.reserve(2);
  EXPECT_EQ(v.capacity(), 10);

  ZtBigValue w;
  w.assign(value("123456789abcdef0"));
  EXPECT_EQ(w.count(), 2u);
  v.assign(w);
  EXPECT_EQ(hex(v), "123456789abcdef0");
  // Assigning a value to itself must not clear or free the words before they are copied.
  v.assign(v);
  EXPECT_EQ(hex(v), "123456789abcdef0");

  // Clearing drops the value but keeps the ten words of storage for reuse. Word 0 has to read as
  // zero even though that storage held a number before.
  v.clear();
  EXPECT_TRUE(v.isZero());
  EXPECT_EQ(v.capacity(), 10);
  EXPECT_EQ(v.word(0), 0u);
  // Zero is stored as no words at all, not as one word of zero.
  v.setInt(0);
  EXPECT_EQ(v.count(), 0u);
}

TEST(ZtBigValueTest, SizesPastTheBoundAreRefused) {
  ZtBigValue v;
  // The cast comes before the + 1, so the sum is formed in 64 bits.
  EXPECT_THROW(v.reserve(static_cast<uint64_t>(ZtBigValue::kMaxWords) + 1), std::length_error);
  // 2^40 becomes 0 when cut to 32 bits, so this would slip through if the size were narrowed
  // before it is compared with the bound.
  EXPECT_THROW(v.reserve(uint64_t{1} << 40), std::length_error);
  // Word indexes start at 0, so index kMaxWords would need kMaxWords + 1 words.
  EXPECT_THROW(v.setWord(ZtBigValue::kMaxWords, 1), std::length_error);
  // The count needed here is the index plus one, which wraps to 0 in 32 bits; the bound has to be
  // checked without that wrap.
  EXPECT_THROW(v.setWord(0xFFFFFFFFu, 1), std::length_error);
  // The same index with a zero word is accepted, because it adds nothing to the value. The
  // capacity of 0 after it also shows that none of the refused calls took storage.
  v.setWord(0xFFFFFFFFu, 0);
  EXPECT_EQ(v.capacity(), 0);
  ZtBigValue one;
  one.setInt(1);
  // 1 * 1 would fit easily. What is refused is the requested length, one bit more than kMaxWords
  // words can hold.
  EXPECT_THROW(ZtBigValue::multiply(v, one, one, uint64_t{32} * ZtBigValue::kMaxWords + 1), std::length_error);
  // Rounding this many bits up to whole words by adding 31 first would wrap past 2^64 to a tiny
  // count.
  EXPECT_THROW(ZtBigValue::multiply(v, one, one, ~uint64_t{0}), std::length_error);
}

TEST(ZtBigValueTest, CompareAndBits) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // A longer number wins whatever its words hold: 100000000 has small words but beats ffffffff. At
  // equal length the highest differing word decides, which in the fifth row is the lowest one.
  const Case cases[] = {
      {"0", "0", 0},
      {"1", "0", 1},
      {"0", "1", -1},
      {"100000000", "ffffffff", 1},
      {"ffffffff00000001", "ffffffff00000002", -1},
      {"20000000000000000", "1ffffffffffffffff", 1},
      {"123456789abcdef0", "123456789abcdef0", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value(c.a).compare(value(c.b)), c.expected) << c.a << " vs " << c.b;
    // Swapping the sides has to flip the result exactly, so compare gives -1, 0 or 1 and not just
    // some negative or positive number.
    EXPECT_EQ(value(c.b).compare(value(c.a)), -c.expected) << c.b << " vs " << c.a;
  }

  struct Length {
    const char* v;
    uint64_t bits;
  };
  // The length is the position of the highest set bit plus one: 80000000 just fills 32 bits,
  // 100000000 needs a 33rd, and zero has length 0.
  const Length lengths[] = {{"0", 0}, {"1", 1}, {"80000000", 32}, {"100000000", 33}, {kAddOnes2048A, 2048}};
  for (const Length& l : lengths) EXPECT_EQ(value(l.v).bitLength(), l.bits) << l.v;

  // 2^32 + 1, so the only set bits are bit 0 of word 0 and bit 0 of word 1. Bit 5000 lies far past
  // the last word and reads as 0.
  ZtBigValue v = value("100000001");
  EXPECT_EQ(v.bit(0), 1);
  EXPECT_EQ(v.bit(1), 0);
  EXPECT_EQ(v.bit(32), 1);
  EXPECT_EQ(v.bit(33), 0);
  EXPECT_EQ(v.bit(5000), 0);
}

// ------------------------------------------------------------ arithmetic

TEST(ZtBigValueTest, AddCarriesThroughAllOnesWords) {
  struct Case {
    const char* a;
    const char* b;
    const char* sum;
  };
  // Besides the long carries, the row 100000000ffffffff + ffffffff has a carry that stops: the low
  // words give 1fffffffe, the middle word turns from 0 to 1, and the top word stays 1. In 1 +
  // ffffffffffffffffffffffff the left side has to grow from one word to four.
  const Case cases[] = {
      {"0", "0", "0"},
      {"0", "5", "5"},
      // The carry lands one word past both operands, which are exactly as
      // long as their arrays.
      {"ffffffff", "1", "100000000"},
      {"ffffffff", "ffffffff", "1fffffffe"},
      {"ffffffffffffffffffffffff", "1", "1000000000000000000000000"},
      {"1", "ffffffffffffffffffffffff", "1000000000000000000000000"},
      {"100000000ffffffff", "ffffffff", "100000001fffffffe"},
      {kAdd256A, kAdd256B, kAdd256Sum},
      {kAddOnes2048A, kAddOnes2048B, kAddOnes2048Sum},
      {kAdd2048A, kAdd2048B, kAdd2048Sum},
      {kAdd2048B, kAdd2048A, kAdd2048Sum},
  };
  for (const Case& c : cases) {
    ZtBigValue v = value(c.a);
    v.add(value(c.b));
    EXPECT_EQ(hex(v), canon(c.sum)) << c.a << " + " << c.b;
    // If the word for the last carry were counted without room being made for it, the count would
    // exceed the capacity.
    EXPECT_LE(static_cast<int64_t>(v.count()), v.capacity());
  }

  // The operand is the object being changed, so its storage may move or its words be overwritten
  // while they are still being read. Doubling 2^2048 - 1 forces the growth case.
  ZtBigValue twice = value(kAddOnes2048A);
  twice.add(twice);
  EXPECT_EQ(hex(twice), canon(kAddOnes2048Sum));
}

TEST(ZtBigValueTest, SubtractBorrowsThroughZeroWords) {
  struct Case {
    const char* a;
    const char* b;
    const char* difference;
  };
  // The result has to lose its leading zero words: 2^96 takes four words, but 2^96 - (2^96 - 1) is
  // 1 and takes one. In ffffffff00000000 - 1 the borrow comes out of the upper word, which drops
  // to fffffffe.
  const Case cases[] = {
      {"5", "5", "0"},
      {"5", "0", "5"},
      {"10000000000000000", "1", "ffffffffffffffff"},
      {"1000000000000000000000000", "ffffffffffffffffffffffff", "1"},
      {"100000000ffffffff", "ffffffff", "10000000000000000"},
      {"ffffffff00000000", "1", "fffffffeffffffff"},
      {kSub256A, kSub256B, kSub256Diff},
      {kSub2048A, kSub2048B, kSub2048Diff},
      {kAddOnes2048Sum, kAddOnes2048A, kAddOnes2048B},
  };
  for (const Case& c : cases) {
    ZtBigValue v = value(c.a);
    v.subtract(value(c.b));
    EXPECT_EQ(hex(v), canon(c.difference)) << c.a << " - " << c.b;
  }

  // With both sides the same object, all words go to zero and the count must follow.
  ZtBigValue self = value(kSub2048A);
  self.subtract(self);
  EXPECT_TRUE(self.isZero());

  // A magnitude has no sign, so a result below zero cannot be represented and is refused. The
  // first case has equal lengths and a smaller word, the second fewer words.
  ZtBigValue small = value("3");
  EXPECT_THROW(small.subtract(value("5")), std::invalid_argument);
  ZtBigValue shorter = value("ffffffff");
  EXPECT_THROW(shorter.subtract(value("100000000")), std::invalid_argument);
}

TEST(ZtBigValueTest, MultiplyFullAndTruncated) {
  // Serves only as a mark in the table that selects product(). Passed to multiply() as a bit
  // count, the same value throws std::length_error.
  constexpr uint64_t kFull = ~uint64_t{0};  // product(): every bit
  struct Case {
    const char* a;
    const char* b;
    // How many low bits of the product to keep: the expected value is a * b mod 2^bits.
    uint64_t bits;
    const char* expected;
  };
  // Zero bits keep nothing, so the result is 0 whatever the factors. The pair of 2048-bit factors
  // appears in both orders, since the outcome must not depend on which one is on the left.
  const Case cases[] = {
      {"0", "ffff", kFull, "0"},
      {"ffff", "0", kFull, "0"},
      {"1", "1", kFull, "1"},
      {"ffffffff", "ffffffff", kFull, "fffffffe00000001"},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", kFull, kOnes128SquareFull},
      {kMul256A, kMul256B, kFull, kMul256Product},
      {kMul2048A, kMul2048B, kFull, kMul2048Product},
      {kMul2048B, kMul2048A, kFull, kMul2048Product},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", 100, kOnes128SquareMod100},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", 32, kOnes128SquareMod32},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", 1, kOnes128SquareMod1},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", 0, "0"},
      {kMul256Mod200A, kMul256Mod200B, 200, kMul256Mod200Result},
      // More bits than the product has change nothing.
      {kMul256A, kMul256B, 1000, kMul256Product},
  };
  for (const Case& c : cases) {
    ZtBigValue result = value("abcdef");  // stale content must not survive
    if (c.bits == kFull) {
      ZtBigValue::product(result, value(c.a), value(c.b));
    } else {
      ZtBigValue::multiply(result, value(c.a), value(c.b), c.bits);
    }
    EXPECT_EQ(hex(result), canon(c.expected)) << c.a << " * " << c.b << " bits " << c.bits;
  }
}

TEST(ZtBigValueTest, MultiplyIntoAnOperand) {
  ZtBigValue x = value(kSquare2048A);
  // One object is both factors and the result, so writing product words straight into it would
  // spoil factor words still needed.
  ZtBigValue::product(x, x, x);
  EXPECT_EQ(hex(x), canon(kSquare2048Square));

  ZtBigValue a = value(kMul256A);
  ZtBigValue b = value(kMul256B);
  // 600 bits are more than the 512 that two 256-bit factors can fill, so nothing is cut and the
  // full product is expected.
  ZtBigValue::multiply(a, a, b, 600);
  EXPECT_EQ(hex(a), canon(kMul256Product));
  // The first multiplication replaced a with the product, so it is set again before the right-hand
  // factor takes its turn as the result.
  a = value(kMul256A);
  ZtBigValue::multiply(b, a, b, 600);
  EXPECT_EQ(hex(b), canon(kMul256Product));
}

TEST(ZtBigValueTest, DivideSingleAndMultiWord) {
  struct Case {
    const char* a;
    const char* b;
    const char* quotient;
    const char* remainder;
  };
  // A dividend smaller than its divisor gives quotient 0 and comes back whole as the remainder;
  // 2^64 / 2^68 checks that with both numbers three words long. The last row divides a known
  // product by one of its factors and must give the other factor with nothing left over.
  const Case cases[] = {
      {"64", "7", "e", "2"},  // 100 / 7
      {"6", "7", "0", "6"},
      {"7", "7", "1", "0"},
      {"0", "7", "0", "0"},
      {"ffffffff", "1", "ffffffff", "0"},
      {"10000000000000000", "100000000000000000", "0", "10000000000000000"},
      {kDivOnes96A, kDivOnes96B, kDivOnes96Q, kDivOnes96R},
      {kDiv512A, kDiv512B, kDiv512Q, kDiv512R},
      {kDiv2048By33A, kDiv2048By33B, kDiv2048By33Q, kDiv2048By33R},
      {kDiv4096A, kDiv4096B, kDiv4096Q, kDiv4096R},
      {kMul2048Product, kMul2048A, kMul2048B, "0"},
  };
  for (const Case& c : cases) {
    // Both outputs start with old content, which has to be gone afterwards even where the right
    // answer is 0.
    ZtBigValue q = value("abcdef");
    ZtBigValue r = value("abcdef");
    ZtBigValue::divide(q, value(c.a), value(c.b), r);
    EXPECT_EQ(hex(q), canon(c.quotient)) << c.a << " / " << c.b;
    EXPECT_EQ(hex(r), canon(c.remainder)) << c.a << " % " << c.b;
  }

  // The outputs may be the inputs.
  ZtBigValue a = value(kDiv512A);
  ZtBigValue b = value(kDiv512B);
  // The quotient goes into the dividend and the remainder into the divisor. The divisor is needed
  // until the last step, so neither output may be written while the inputs are still in use.
  ZtBigValue::divide(a, a, b, b);
  EXPECT_EQ(hex(a), canon(kDiv512Q));
  EXPECT_EQ(hex(b), canon(kDiv512R));
}

TEST(ZtBigValueTest, DivisionByZeroIsRefused) {
  ZtBigValue q = value("5");
  ZtBigValue r = value("6");
  EXPECT_THROW(ZtBigValue::divide(q, value("64"), ZtBigValue(), r), std::domain_error);
  // 0 / 0 is refused too: a zero dividend must not take a short cut past the check of the divisor.
  EXPECT_THROW(ZtBigValue::divide(q, ZtBigValue(), ZtBigValue(), r), std::domain_error);
  // The outputs keep their old values, so a caller that catches the exception still has its
  // numbers.
  EXPECT_EQ(hex(q), "00000005");
  EXPECT_EQ(hex(r), "00000006");
}

TEST(ZtBigValueTest, Shifts) {
  struct One {
    const char* v;
    const char* left;
    const char* right;
  };
  // 80000000 shifted left moves its only bit into a new word, and 100000000 shifted right moves it
  // back down and drops a word. A bit pushed out at the low end is lost, so 1 >> 1 is 0.
  const One ones[] = {
      {"0", "0", "0"},
      {"1", "2", "0"},
      {"80000000", "100000000", "40000000"},
      {"100000000", "200000000", "80000000"},
      {"ffffffffffffffff", "1fffffffffffffffe", "7fffffffffffffff"},
      {"1fffffffffffffffe", "3fffffffffffffffc", "ffffffffffffffff"},
  };
  for (const One& c : ones) {
    ZtBigValue l = value(c.v);
    l.shiftLeft1();
    EXPECT_EQ(hex(l), canon(c.left)) << c.v << " << 1";
    ZtBigValue r = value(c.v);
    r.shiftRight1();
    EXPECT_EQ(hex(r), canon(c.right)) << c.v << " >> 1";
  }

  // 32 digits with a leading 1 make 125 bits, so a shift by 124 leaves just the top bit and a
  // shift by 125 leaves nothing.
  const char* v = "123456789abcdef0fedcba9876543210";
  struct Bits {
    uint64_t n;
    const char* expected;
  };
  // The counts lie on both sides of a word boundary. 32 and 64 move whole words with no bit shift
  // left over, where joining neighbours by a shift of 32 - 0 would be undefined for a 32-bit word;
  // 36 is one word and 4 bits. The largest count must not be cut to a smaller type before it is
  // compared with the length.
  const Bits bits[] = {
      {0, "123456789abcdef0fedcba9876543210"},
      {4, "123456789abcdef0fedcba987654321"},
      {31, "2468acf13579bde1fdb97530"},
      {32, "123456789abcdef0fedcba98"},
      {33, "91a2b3c4d5e6f787f6e5d4c"},
      {36, "123456789abcdef0fedcba9"},
      {64, "123456789abcdef0"},
      {124, "1"},
      {125, "0"},
      {128, "0"},
      {1000, "0"},
      {~uint64_t{0}, "0"},
  };
  for (const Bits& c : bits) {
    ZtBigValue x = value(v);
    x.shiftRightBits(c.n);
    EXPECT_EQ(hex(x), canon(c.expected)) << ">> " << c.n;
    // The words given up read as zero again.
    EXPECT_EQ(x.word(x.count()), 0u);
  }
}

// ------------------------------------------------------------ signed numbers

TEST(ZtBigIntegerTest, HexTexts) {
  struct Case {
    const char* text;
    const char* hex;
  };
  // Characters that are no hex digits are passed over wherever they stand, so "f-f" reads as ff
  // and "DeadBeef 0000 0001" as one number. "-1" gives plus 1 for the same reason. A text without
  // a single digit, such as "zz", still succeeds and gives zero.
  const Case cases[] = {
      {"00ff", "000000ff"},
      {"ff", "000000ff"},
      {"f-f", "000000ff"},
      {"FF", "000000ff"},
      {"0x1F", "0000001f"},  // the x is skipped, not read as a prefix
      {"1", "00000001"},
      {"100000000", "0000000100000000"},
      {"", "0"},
      {"zz", "0"},
      {"000000000000000000000000", "0"},
      {"-1", "00000001"},
      {"DeadBeef 0000 0001", "deadbeef00000001"},
  };
  for (const Case& c : cases) {
    ZtBigInteger v;
    EXPECT_TRUE(v.fromHex(c.text)) << c.text;
    // Compared with the literal text and not through canon(), which would hide a mistake in the
    // zero padding or the letter case.
    EXPECT_EQ(hex(v), c.hex) << c.text;
  }
  EXPECT_EQ(hex(ZtBigInteger(255)), "000000ff");
  EXPECT_EQ(hex(ZtBigInteger(0)), "0");

  // fromHex starts from a cleared sign.
  ZtBigInteger v = big("-5");
  EXPECT_EQ(hex(v), "-00000005");
  // The number was -5 before. If the old sign survived the parse, ff would come out as -000000ff.
  EXPECT_TRUE(v.fromHex("ff"));
  EXPECT_EQ(hex(v), "000000ff");
}

TEST(ZtBigIntegerTest, HexTextLengthIsBounded) {
  std::string most(ZtBigInteger::kMaxHexDigits, 'f');
  ZtBigInteger v;
  EXPECT_TRUE(v.fromHex(most.c_str()));
  // Each f fills four bits, so a text at the limit gives exactly four times as many bits and shows
  // that no digit was dropped.
  EXPECT_EQ(v.magnitude().bitLength(), uint64_t{4} * ZtBigInteger::kMaxHexDigits);

  std::string tooMany = most + "f";
  EXPECT_FALSE(v.fromHex(tooMany.c_str()));
  // v still held the longest allowed number before this call, so a refused text clears it and
  // leaves neither the old value nor part of the new one.
  EXPECT_TRUE(v.isZero());

  // Leading zeros and other characters do not count.
  std::string padded = std::string(100000, '0') + std::string(100000, '-') + "1";
  EXPECT_TRUE(v.fromHex(padded.c_str()));
  EXPECT_EQ(hex(v), "00000001");
}

TEST(ZtBigIntegerTest, ZeroHasNoSign) {
  ZtBigInteger flagged = big("-5");
  flagged.magnitude().clear();  // the flag stays set on a zero magnitude
  // isNegative has to look at the magnitude as well as the flag, since clearing the magnitude
  // directly leaves the flag as it was.
  EXPECT_FALSE(flagged.isNegative());
  EXPECT_EQ(hex(flagged), "0");
  // Compared in both directions, because the flagged zero could be mistaken for a negative number
  // on either side.
  EXPECT_EQ(flagged.compare(ZtBigInteger()), 0);
  EXPECT_EQ(ZtBigInteger().compare(flagged), 0);
  // A zero taken for negative would have to be ranked among the negatives; as a true zero it is
  // greater than -1.
  EXPECT_EQ(flagged.compare(big("-1")), 1);
  flagged.add(big("5"));
  EXPECT_EQ(hex(flagged), "00000005");

  EXPECT_EQ(hex(ZtBigInteger::difference(big("5"), big("5"))), "0");
  EXPECT_EQ(hex(ZtBigInteger::difference(big("-5"), big("-5"))), "0");
  ZtBigInteger sum = big("-3");
  sum.add(big("3"));
  EXPECT_EQ(hex(sum), "0");
  EXPECT_EQ(hex(ZtBigInteger::product(big("-3"), ZtBigInteger())), "0");
  // -1 / 5 is cut to 0. The signs of the operands differ, so a sign set from them alone would
  // print "-0".
  EXPECT_EQ(hex(ZtBigInteger::quotient(big("-1"), big("5"))), "0");
  // A remainder takes the sign of the dividend, here -6, but the remainder itself is 0 and has to
  // come out without one.
  EXPECT_EQ(hex(ZtBigInteger::remainder(big("-6"), big("3"))), "0");
}

TEST(ZtBigIntegerTest, SignedAddAndSubtract) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* expected;
  };
  // With equal signs the magnitudes add up; with different ones the smaller is taken from the
  // larger, whose sign wins: -3 + 5 is 5 - 3, so 2, and 3 + -5 is -2. Subtracting works as adding
  // the number with its sign turned, so -3 - 5 is -8.
  const Case cases[] = {
      {"3", '+', "5", "8"},
      {"3", '+', "-5", "-2"},
      {"-3", '+', "5", "2"},
      {"-3", '+', "-5", "-8"},
      {"5", '+', "-3", "2"},
      {"-5", '+', "3", "-2"},
      {"0", '+', "-5", "-5"},
      {"-ffffffffffffffff", '+', "10000000000000000", "1"},
      {"-ffffffffffffffff", '+', "-1", "-10000000000000000"},
      {"3", '-', "5", "-2"},
      {"-3", '-', "-5", "2"},
      {"5", '-', "3", "2"},
      {"-5", '-', "-3", "-2"},
      {"3", '-', "-5", "8"},
      {"-3", '-', "5", "-8"},
      {"0", '-', "5", "-5"},
      {"0", '-', "-5", "5"},
      {"10000000000000000", '-', "-1", "10000000000000001"},
      {"-10000000000000000", '-', "1", "-10000000000000001"},
      {"1", '-', "10000000000000000", "-ffffffffffffffff"},
  };
  for (const Case& c : cases) {
    ZtBigInteger v = big(c.a);
    if (c.op == '+') {
      v.add(big(c.b));
    } else {
      v.subtract(big(c.b));
    }
    EXPECT_EQ(hex(v), canon(c.expected)) << c.a << ' ' << c.op << ' ' << c.b;
    if (c.op == '-') {
      // The static form builds a new number and has to agree with the one that works in place.
      EXPECT_EQ(hex(ZtBigInteger::difference(big(c.a), big(c.b))), canon(c.expected));
    }
  }

  // With the object as its own operand, a sign turned for the subtraction would turn on both sides
  // at once. Here -ffffffff doubles to -1fffffffe, and taking that from itself must leave a zero
  // without a sign.
  ZtBigInteger x = big("-ffffffff");
  x.add(x);
  EXPECT_EQ(hex(x), canon("-1fffffffe"));
  x.subtract(x);
  EXPECT_EQ(hex(x), "0");
}

TEST(ZtBigIntegerTest, SignedCompare) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Among negative numbers the order of the magnitudes is reversed: 100000000 is longer than
  // ffffffff, so -100000000 is the smaller one.
  const Case cases[] = {
      {"-1", "1", -1}, {"1", "-1", 1},   {"-2", "-1", -1}, {"-1", "-2", 1},
      {"-5", "-5", 0}, {"0", "-1", 1},   {"-100000000", "-ffffffff", -1},
      {"2", "1", 1},   {"-1", "0", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(big(c.a).compare(big(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST(ZtBigIntegerTest, ProductQuotientRemainderSigns) {
  struct Case {
    const char* a;
    const char* b;
    const char* product;
    const char* quotient;
    const char* remainder;
  };
  // Division cuts toward zero and the remainder has the sign of the dividend, so that a = quotient
  // * b + remainder holds: -7 = -2 * 3 - 1 and 7 = -2 * -3 + 1. The numbers are in hex, so 15 is
  // 21 and -a is -10.
  const Case cases[] = {
      {"7", "3", "15", "2", "1"},
      {"-7", "3", "-15", "-2", "-1"},
      {"7", "-3", "-15", "-2", "1"},
      {"-7", "-3", "15", "2", "-1"},
      {"-6", "3", "-12", "-2", "0"},
      {"2", "-5", "-a", "0", "2"},
      {"0", "-3", "0", "0", "0"},
      {kDiv512A, kDiv512B, nullptr, kDiv512Q, kDiv512R},
  };
  for (const Case& c : cases) {
    ZtBigInteger a = big(c.a);
    ZtBigInteger b = big(c.b);
    // The long row has no product listed and checks the division alone.
    if (c.product) {
      EXPECT_EQ(hex(ZtBigInteger::product(a, b)), canon(c.product)) << c.a << " * " << c.b;
      ZtBigInteger p = a;
      p.multiplyBy(b);
      EXPECT_EQ(hex(p), canon(c.product)) << c.a << " *= " << c.b;
    }
    EXPECT_EQ(hex(ZtBigInteger::quotient(a, b)), canon(c.quotient)) << c.a << " / " << c.b;
    EXPECT_EQ(hex(ZtBigInteger::remainder(a, b)), canon(c.remainder)) << c.a << " % " << c.b;
  }

  // Each factor is the object itself; equal signs cancel, so the square of a negative number is
  // positive.
  ZtBigInteger x = big("-ffffffff");
  x.multiplyBy(x);
  EXPECT_EQ(hex(x), canon("fffffffe00000001"));

  EXPECT_THROW(ZtBigInteger::quotient(big("5"), ZtBigInteger()), std::domain_error);
  // "-0" goes through the negating branch of big() and still has to be recognised as a zero
  // divisor.
  EXPECT_THROW(ZtBigInteger::remainder(big("5"), big("-0")), std::domain_error);
}

// ------------------------------------------------------------ modular algorithms

TEST(ZtBigIntegerTest, InverseMod) {
  struct Case {
    const char* a;
    const char* m;
    const char* inverse;
  };
  // 3 * 5 = 15 = 2 * 7 + 1. The row with 512 has an even modulus, which is allowed here, unlike
  // for ZtMontgomery, as long as both numbers share no factor: 497 * 273 = 135681 = 265 * 512 + 1.
  const Case cases[] = {
      {"3", "7", "5"},
      {"a", "11", "c"},  // 10^-1 mod 17 = 12
      {"1", "2", "1"},
      {"1f1", "200", "111"},  // 497^-1 mod 512 = 273
      {kInv256A, kInv256M, kInv256Inverse},
      {kInv2048A, kInv2048M, kInv2048Inverse},
  };
  for (const Case& c : cases) {
    ZtBigInteger inverse = ZtBigInteger::inverseMod(big(c.a), big(c.m));
    EXPECT_EQ(hex(inverse), canon(c.inverse)) << c.a << " mod " << c.m;
  }
}

TEST(ZtMontgomeryTest, ContextAndMultiply) {
  struct Case {
    const char* m;
    // The bit length of the modulus, which sets R = 2^k as the next power of two above it.
    int k;
    const char* rInverse;
    const char* mPrime;
    const char* x;
    const char* y;
    const char* xy;  // x * y / R mod m
    const char* xx;
  };
  // The first row can be followed by hand. 497 needs 9 bits, so R is 512. Its inverse is 232, as
  // 512 * 232 = 118784 = 239 * 497 + 1, and mPrime is 239 from that same equation. Then 100 * 400
  // leaves 240 modulo 497, and 240 * 232 = 55680 leaves 16, hex 10.
  const Case cases[] = {
      {"1f1", 9, "e8", "ef", "64", "190", "10", "4"},  // m = 497, x = 100, y = 400
      {kMont256M, 256, kMont256RInverse, kMont256MPrime, kMont256X, kMont256Y, kMont256XY, kMont256XX},
      {kMont255M, 255, kMont255RInverse, kMont255MPrime, kMont255X, kMont255Y, kMont255XY, kMont255XX},
  };
  for (const Case& c : cases) {
    ZtMontgomery context(big(c.m));
    EXPECT_EQ(context.k(), c.k) << c.m;
    // Builds R independently of the context by doubling 1 k times.
    ZtBigInteger r(1);
    for (int i = 0; i < c.k; ++i) r.magnitude().shiftLeft1();
    EXPECT_EQ(hex(context.r()), hex(r)) << c.m;
    EXPECT_EQ(hex(context.rInverse()), canon(c.rInverse)) << c.m;
    EXPECT_EQ(hex(context.mPrime()), canon(c.mPrime)) << c.m;

    ZtBigInteger x = big(c.x);
    // The result replaces the first factor. One factor of R is divided out on each call, so values
    // must carry an extra R beforehand if the plain product is wanted.
    context.multiply(x, big(c.y));
    EXPECT_EQ(hex(x), canon(c.xy)) << c.m;
    ZtBigInteger s = big(c.x);
    // Squaring in place: the second factor is the same object that receives the result, so it must
    // be read completely before it is overwritten.
    context.multiply(s, s);
    EXPECT_EQ(hex(s), canon(c.xx)) << c.m;
  }
}

TEST(ZtMontgomeryTest, ModulusMustBePositiveAndOdd) {
  // R is a power of two and has an inverse only modulo an odd number, which rules out 2, 1000
  // (3e8) and 2^64, whose lowest word is zero. -7 is odd and fails on its sign alone.
  const char* refused[] = {"0", "2", "3e8", "10000000000000000", "-7"};
  for (const char* m : refused) {
    EXPECT_THROW(ZtMontgomery context(big(m)), std::invalid_argument) << m;
    ZtBigInteger result;
    // powMod must refuse the same moduli itself, so that a caller gets one kind of exception
    // whichever way it comes.
    EXPECT_THROW(ZtBigInteger::powMod(result, big("4"), big("d"), big(m)), std::invalid_argument) << m;
  }
  ZtBigInteger result;
  // The modulus 497 is fine here; it is the negative exponent that is refused.
  EXPECT_THROW(ZtBigInteger::powMod(result, big("4"), big("-1"), big("1f1")), std::invalid_argument);
}

TEST(ZtBigIntegerTest, PowMod) {
  struct Case {
    const char* base;
    const char* exponent;
    const char* modulus;
    const char* result;
  };
  // Exponent 0 gives 1, also for base 0, but modulo 1 everything is 0, so 5^0 mod 1 must be
  // reduced as well. A negative base ends in the range from 0 up to the modulus: 497 - 445 = 52.
  // 1f0 is 496, which is -1 modulo 497, so its square is 1.
  const Case cases[] = {
      {"4", "d", "1f1", "1bd"},    // 4^13 mod 497 = 445
      {"1f5", "d", "1f1", "1bd"},  // 501 is reduced first
      {"-4", "d", "1f1", "34"},    // -(445) mod 497 = 52
      {"4", "1", "1f1", "4"},
      {"4", "0", "1f1", "1"},
      {"0", "0", "1f1", "1"},
      {"0", "5", "1f1", "0"},
      {"5", "0", "1", "0"},
      {"5", "7", "1", "0"},
      {"1f0", "2", "1f1", "1"},  // (-1)^2
      {kPow256Base, kPow256Exp, kPow256Mod, kPow256Result},
      {kPowWideBaseBase, kPowWideBaseExp, kPowWideBaseMod, kPowWideBaseResult},
      {kPow2048Base, kPow2048Exp, kPow2048Mod, kPow2048Result},
  };
  for (const Case& c : cases) {
    ZtBigInteger result = big("abcdef");
    ZtBigInteger::powMod(result, big(c.base), big(c.exponent), big(c.modulus));
    EXPECT_EQ(hex(result), canon(c.result)) << c.base << " ^ " << c.exponent << " mod " << c.modulus;
  }

  // The result may be the base or the exponent.
  ZtBigInteger x = big(kPow256Base);
  ZtBigInteger::powMod(x, x, big(kPow256Exp), big(kPow256Mod));
  EXPECT_EQ(hex(x), canon(kPow256Result));
  ZtBigInteger e = big(kPow256Exp);
  // The exponent's bits steer the calculation, so writing an early intermediate result into it
  // would change the remaining steps.
  ZtBigInteger::powMod(e, big(kPow256Base), e, big(kPow256Mod));
  EXPECT_EQ(hex(e), canon(kPow256Result));
}

}  // namespace
