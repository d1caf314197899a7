#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/zt_bignum.h"
#include "foundation/zt_encrypt.h"

namespace {

using namespace std::string_literals;

// A key pair made for these tests only (Python: two 128-bit primes, e = 65537).
const char kTestModulus[] = "b0874a47ca13d45ab83f4fc072cc4c0747fe47be1eef937a26eadca590ce9d93";
const char kTestExponent[] = "00010001";
const char kTestPrivateExponent[] = "0cf1feea80d12f736fab84e7b2037557bc1e25ab9cd47410a158d40dc9c72e11";

ZtPublicKey testKey() {
  ZtPublicKey key;
  ZtString error;
  EXPECT_TRUE(key.setKey(kTestModulus, kTestExponent, error)) << error;
  return key;
}

ZtString bytes(const std::string& s) { return ZtString(s.data(), static_cast<int>(s.size())); }

ZtBigInteger big(const char* text) {
  ZtBigInteger v;
  EXPECT_TRUE(v.fromHex(text));
  return v;
}

// The supervisor's side: every 64 digits are one block c, and c^d mod n is
// the block number.
std::vector<std::string> decryptBlocks(const ZtString& cipher) {
  std::vector<std::string> blocks;
  std::string all = cipher.c_str();
  EXPECT_EQ(all.size() % 64, 0u) << all;
  for (size_t at = 0; at + 64 <= all.size(); at += 64) {
    ZtBigInteger m;
    ZtBigInteger::powMod(m, big(all.substr(at, 64).c_str()), big(kTestPrivateExponent), big(kTestModulus));
    blocks.push_back(m.toHex().c_str());
  }
  return blocks;
}

std::string canon(const char* text) { return big(text).toHex().c_str(); }

TEST(ZtPublicKeyTest, EncryptTextMatchesTheIndependentlyComputedCipher) {
  struct Case {
    std::string text;
    const char* cipher;  // Python: pow(m, e, n) per block, "%064x"
    std::vector<const char*> blocks;  // the block numbers m
  };
  const Case cases[] = {
      {""s, "", {}},
      {"0123456789abcdef"s,
       "33ea9cd16ede9af7a74bf29492aa572a3bc057a0ad51eff65064af4c0d11d83e",
       {"30313233343536373839616263646566"}},
      // The 17th byte starts a second block padded with 15 zero bytes.
      {"0123456789abcdefg"s,
       "33ea9cd16ede9af7a74bf29492aa572a3bc057a0ad51eff65064af4c0d11d83e"
       "550bf766feae75c753c8f924b23babb36ab66e724cf676b0eebf65501a1b21b4",
       {"30313233343536373839616263646566", "67000000000000000000000000000000"}},
      {"hunter2 is my password, sadly"s,
       "309b4c832d5c3136d34844a58bd204fbe6f03b64221f863258685097b52a4258"
       "181a79adb7f7ea69e04dcfdabc84362ae482d450a0a1ff9acd823b8019da37df",
       {"68756e74657232206973206d79207061", "7373776f72642c207361646c79000000"}},
      // Bytes of 0x80 and above widen to eight digits each.
      {"p\xc3\xa4ssw\xc3\xb6rd"s,
       "4891a37f953c130e882cf2915123ad1b05b4f83d354106a0488b3ced40759664",
       {"70ffffffc3ffffffa4737377ffffffc3ffffffb67264000000000000"}},
      {"\x80\x81\xfe\xff\x90"s,
       "aad5715bcbdbe77c80bc3f5839a27096617596e5f00f4da788269f27ee63185c",
       {"ffffff80ffffff81fffffffeffffffffffffff900000000000000000000000"}},
      // Five high bytes at either end still stay below the modulus.
      {"\xff\xff\xff\xff\xffzzzzzzzzzzz"s,
       "3dcc14b1277a80658c0168336510764a9971394a888d06e8175a558fd10a6259",
       {"ffffffffffffffffffffffffffffffffffffffff7a7a7a7a7a7a7a7a7a7a7a"}},
      {"zzzzzzzzzzz\xff\xff\xff\xff\xff"s,
       "3c0ea4b1061a62aff611713276382c0b2c3f200e57b309364dc334f8e8c34ceb",
       {"7a7a7a7a7a7a7a7a7a7a7affffffffffffffffffffffffffffffffffffffff"}},
      // Six high bytes behind three zero bytes: the number stays below n.
      {"\x00\x00\x00\x80\x80\x80\x80\x80\x80\x61\x62\x63\x64\x65\x66\x67"s,
       "8626a915e7dd68d9458a2207775cae8ffdebf18826297622bea4983c13ec2bb1",
       {"ffffff80ffffff80ffffff80ffffff80ffffff80ffffff8061626364656667"}},
      // Cipher blocks 0 and 1 are padded to the modulus's 64 digits.
      {"\x00"s, "0000000000000000000000000000000000000000000000000000000000000000", {"0"}},
      {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01"s,
       "0000000000000000000000000000000000000000000000000000000000000001",
       {"1"}},
  };
  ZtPublicKey key = testKey();
  for (const Case& c : cases) {
    ZtString cipher = "stale";
    ZtString error;
    ASSERT_TRUE(key.encryptText(bytes(c.text), cipher, error)) << error;
    EXPECT_EQ(std::string(cipher.c_str()), c.cipher) << c.text;
    std::vector<std::string> blocks = decryptBlocks(cipher);
    ASSERT_EQ(blocks.size(), c.blocks.size()) << c.text;
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], canon(c.blocks[i])) << c.text << " block " << i;
  }
}

TEST(ZtPublicKeyTest, EncryptionIsDeterministic) {
  ZtPublicKey key = testKey();
  ZtString first;
  ZtString second;
  ZtString error;
  ASSERT_TRUE(key.encryptText("same password twice", first, error));
  ASSERT_TRUE(key.encryptText("same password twice", second, error));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.length(), 128);
}

TEST(ZtPublicKeyTest, EncryptBlockIsThePowerOfTheBlock) {
  ZtPublicKey key = testKey();
  ZtBigInteger c = key.encryptBlock(big("30313233343536373839616263646566"));
  EXPECT_EQ(std::string(c.toHex().c_str()), "33ea9cd16ede9af7a74bf29492aa572a3bc057a0ad51eff65064af4c0d11d83e");
}

TEST(ZtPublicKeyTest, BlocksTheSupervisorCouldNotDecodeAreRefused) {
  const std::string refused[] = {
      "a\x80\x80\x80\x80\x80\x80" "bbbbbbbbb"s,
      std::string(16, '\x80'),
      "\x00\x00\x80\x80\x80\x80\x80\x80xxxxxxxx"s,
      // Only the second block is too large.
      "0123456789abcdef\xff\xff\xff\xff\xff\xff"s,
  };
  ZtPublicKey key = testKey();
  for (const std::string& text : refused) {
    ZtString cipher = "stale";
    ZtString error;
    EXPECT_FALSE(key.encryptText(bytes(text), cipher, error));
    EXPECT_TRUE(cipher.empty());
    EXPECT_NE(std::string(error.c_str()).find("not below the key's modulus"), std::string::npos) << error;
    // Nothing of the text leaks into the message.
    EXPECT_EQ(std::string(error.c_str()).find("ffffff80"), std::string::npos);
    EXPECT_EQ(std::string(error.c_str()).find("bbbb"), std::string::npos);
  }
}

TEST(ZtPublicKeyTest, WithoutAKeyNothingIsEncrypted) {
  ZtPublicKey key;
  EXPECT_FALSE(key.isSet());
  ZtString cipher = "stale";
  ZtString error;
  EXPECT_FALSE(key.encryptText("secret", cipher, error));
  EXPECT_TRUE(cipher.empty());
  EXPECT_EQ(error, "no encryption key is set");
  EXPECT_FALSE(key.encryptText("", cipher, error));
  EXPECT_THROW(key.encryptBlock(ZtBigInteger(5)), std::invalid_argument);
}

TEST(ZtPublicKeyTest, UnusableKeysAreRefused) {
  struct Case {
    std::string modulus;
    std::string exponent;
    const char* error;
  };
  const Case cases[] = {
      {"0", "10001", "key modulus is zero"},
      {"", "10001", "key modulus is zero"},
      {"xyz-ghost", "10001", "key modulus is zero"},
      {"b0874a47ca13d45ab83f4fc072cc4c0747fe47be1eef937a26eadca590ce9d92", "10001", "key modulus is even"},
      {"2", "3", "key modulus is even"},
      {kTestModulus, "0", "key exponent is zero"},
      {kTestModulus, "", "key exponent is zero"},
      {"1" + std::string(1024, '1'), "10001", "key modulus is longer than 4096 bits"},
      {std::string(100000, 'f'), "10001", "key modulus is longer than 4096 bits"},
      {kTestModulus, "1" + std::string(1024, '1'), "key exponent is longer than 4096 bits"},
  };
  for (const Case& c : cases) {
    ZtPublicKey key = testKey();
    ZtString error;
    EXPECT_FALSE(key.setKey(c.modulus.c_str(), c.exponent.c_str(), error)) << c.modulus << " / " << c.exponent;
    EXPECT_EQ(error, c.error) << c.modulus << " / " << c.exponent;
    // The key in use is kept.
    EXPECT_EQ(std::string(key.modulus().toHex().c_str()), kTestModulus);
    EXPECT_EQ(std::string(key.exponent().toHex().c_str()), kTestExponent);
  }

  // A 4096-bit odd modulus is still taken.
  ZtPublicKey wide;
  ZtString error;
  EXPECT_TRUE(wide.setKey(std::string(1024, 'f').c_str(), "3", error)) << error;
}

TEST(ZtPublicKeyTest, PasswordKeyDefaultsToTheBuiltInKeyAndCanBeReplaced) {
  ZtPublicKey builtIn = ztPasswordKey();
  ASSERT_TRUE(builtIn.isSet());
  EXPECT_EQ(std::string(builtIn.modulus().toHex().c_str()),
            "ee0521522fc92e6f2f6e32289466bd786db75a070ffd928cc16dfa5d6f79cf9b");
  EXPECT_EQ(std::string(builtIn.exponent().toHex().c_str()), "00010001");
  ZtString cipher;
  ZtString error;
  ASSERT_TRUE(builtIn.encryptText("password", cipher, error));
  EXPECT_EQ(cipher.length(), 64);

  ASSERT_TRUE(ztSetPasswordKey(kTestModulus, kTestExponent, error)) << error;
  ASSERT_TRUE(ztPasswordKey().encryptText("0123456789abcdef", cipher, error));
  EXPECT_EQ(std::string(cipher.c_str()), "33ea9cd16ede9af7a74bf29492aa572a3bc057a0ad51eff65064af4c0d11d83e");

  // A refused key leaves the one in use.
  EXPECT_FALSE(ztSetPasswordKey("1234", kTestExponent, error));
  EXPECT_EQ(error, "key modulus is even");
  EXPECT_EQ(std::string(ztPasswordKey().modulus().toHex().c_str()), kTestModulus);

  ASSERT_TRUE(ztSetPasswordKey(kZtDefaultKeyModulus, kZtDefaultKeyExponent, error));
  EXPECT_EQ(std::string(ztPasswordKey().modulus().toHex().c_str()), builtIn.modulus().toHex().c_str());
}

}  // namespace
