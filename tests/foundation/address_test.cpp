/*
 * Checks IPv4 and MAC address values through their text, packed binary and XML forms, and the
 * rules that choose addresses from a list of network interfaces. Tables pair an input with the
 * exact value or text expected, including odd input that the lenient parsers accept. The choosing
 * rules are first run on made-up interfaces and then compared with lookups on the real machine. An
 * address keeps its unset flag apart from its value, and several tests depend on that difference.
 */
#include <gtest/gtest.h>

#include "support/zt_test_bytes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/zt_address.h"
#include "foundation/zt_localaddr.h"
#include "foundation/zt_log.h"

namespace {

// Copies the object's current buffer, so pack() has to be called first.
std::vector<uint8_t> bytesOf(const ZtPack& p) { return std::vector<uint8_t>(p.buffer(), p.buffer() + p.bufferLength()); }

TEST(Address, ParseTable) {
  struct Case {
    const char* text;
    uint32_t value;
    const char* dotted;
  } cases[] = {
      {"10.0.0.1", 0x0A000001u, "10.0.0.1"},
      {"10 0 0 1", 0x0A000001u, "10.0.0.1"},        // any non-digit separates
      {"1..2", 0x01000200u, "1.0.2.0"},             // empty parts are 0
      {"256.1.1.1", 0x00010101u, "0.1.1.1"},        // a part wraps at 256
      {"300", 0x2C000000u, "44.0.0.0"},             // bytes no part reached are 0
      {"1.2.3", 0x01020300u, "1.2.3.0"},
      {"", 0u, "0.0.0.0"},
      {"abc", 0u, "0.0.0.0"},
      {"192.168.0.1", 0xC0A80001u, "192.168.0.1"},
      // 10^20 is a multiple of 256, so twenty nines are 255 modulo 256.
      {"99999999999999999999.1.2.3", 0xFF010203u, "255.1.2.3"},
  };
  for (const auto& c : cases) {
    ZtAddress a{ZtString(c.text)};
    EXPECT_FALSE(a.isUnset()) << c.text;
    EXPECT_EQ(a.value(), c.value) << c.text;
    EXPECT_EQ(std::string(a.toString().c_str()), c.dotted) << c.text;
  }
}

TEST(Address, FiveOrMorePartsChangeNothing) {
  for (const char* text : {"1.2.3.4.5", "1.2.3.4.", "9 9 9 9 9 9"}) {
    // Starts from a known address so that a rejected text can be seen to keep both value and flag.
    // In "1.2.3.4." the final dot already opens a fifth part.
    ZtAddress set(0x01020304u);
    set.parse(text);
    EXPECT_EQ(set.value(), 0x01020304u) << text;
    EXPECT_FALSE(set.isUnset());
    // Braces are needed: with parentheses, C++ would read this line as the declaration of a
    // function named fresh.
    ZtAddress fresh{ZtString(text)};
    EXPECT_EQ(fresh.value(), 0u) << text;
    EXPECT_TRUE(fresh.isUnset()) << text;
  }
}

TEST(Address, HexStringAndPrinting) {
  struct Case {
    uint32_t value;
    const char* dotted;
    // Only the first three parts are two-digit hex. The last is plain decimal without padding, so
    // 0x0A0102C8 ends in 200 and not C8.
    const char* hex;
  } cases[] = {
      {0x0A000001u, "10.0.0.1", "0A.00.00.1"},
      {0x0A0102C8u, "10.1.2.200", "0A.01.02.200"},
      {0xFFFFFFFFu, "255.255.255.255", "FF.FF.FF.255"},
      {0u, "0.0.0.0", "00.00.00.0"},
  };
  for (const auto& c : cases) {
    ZtAddress a(c.value);
    EXPECT_STREQ(a.toString().c_str(), c.dotted);
    EXPECT_STREQ(a.toHexString().c_str(), c.hex);
  }
}

TEST(Address, DottedQuadTable) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"192.168.0.1", true},  {"010.001.000.255", true}, {"0.0.0.0", true},     {"192.168.0.256", false},
      {"1.2.3", false},       {"1.2.3.4.", false},       {" 1.2.3.4", false},   {"1.2..4", false},
      {"", false},            {"+1.2.3.4", false},       {"1.2.3.4 ", false},   {"1.2.3.4.5", false},
      {"1.2.3.-4", false},    {"0000000000001.2.3.4", true},                    {"99999999999.1.1.1", false},
  };
  // Much stricter than parse(): exactly four runs of digits with single dots, no signs or blanks,
  // and each part at most 255. Leading zeros are allowed in any number, so "0000000000001" is 1.
  for (const auto& c : cases) EXPECT_EQ(ZtAddress::isDottedQuad(c.text), c.ok) << '"' << c.text << '"';
}

TEST(Address, DefaultIsZeroAndUnsetAndCopiesKeepTheFlag) {
  ZtAddress a;
  EXPECT_TRUE(a.isUnset());
  EXPECT_EQ(a.value(), 0u);
  ZtAddress b(0x7F000001u);
  ZtAddress c(b);
  EXPECT_FALSE(c.isUnset());
  EXPECT_EQ(c.value(), 0x7F000001u);
  // Assigning an unset address over a set one has to carry the flag across as well as the value,
  // or c would remain set with value 0.
  c = a;
  EXPECT_TRUE(c.isUnset());
  EXPECT_EQ(c.value(), 0u);
}

TEST(Address, GoldenBinary) {
  ZtAddress a{ZtString("10.0.0.1")};
  a.pack();
  std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x01,   // version
                                   0x00, 0x01, 0x00, 0x01,   // tag 1, int
                                   0x0A, 0x00, 0x00, 0x01};  // 10.0.0.1
  EXPECT_EQ(bytesOf(a), expected);

  // A value with the top bit set, which is negative as a signed integer, still has to be written
  // as the same four bytes.
  ZtAddress high{ZtString("192.168.0.1")};
  high.pack();
  expected = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x01};
  EXPECT_EQ(bytesOf(high), expected);
}

TEST(Address, UnpackSetsTheValueAndLeavesTheFlag) {
  const uint8_t doc[] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x01};
  ZtAddress unset;
  ASSERT_EQ(unset.unpack(doc, sizeof doc), kZtUnpackOk);
  EXPECT_EQ(unset.value(), 0xC0A80001u);
  // The value is now nonzero while the flag still says unset, so neither can be worked out from
  // the other after unpacking.
  EXPECT_TRUE(unset.isUnset());

  ZtAddress set(0x01020304u);
  ASSERT_EQ(set.unpack(doc, sizeof doc), kZtUnpackOk);
  EXPECT_EQ(set.value(), 0xC0A80001u);
  EXPECT_FALSE(set.isUnset());
}

TEST(Address, XmlWritesASignedDecimal) {
  ZtAddress a{ZtString("10.0.0.1")};
  EXPECT_EQ(xmlOf(a), "<version>1</version>\n<object type = 'address'>\n\t<value>167772161</value>\n</object>");
  ZtAddress b{ZtString("192.168.0.1")};
  EXPECT_EQ(xmlOf(b), "<version>1</version>\n<object type = 'address'>\n\t<value>-1062731775</value>\n</object>");

  ZtAddress back;
  ASSERT_EQ(back.fromXml(ZtString(xmlOf(b).c_str())), kZtXmlOk);
  EXPECT_EQ(back.value(), 0xC0A80001u);
  EXPECT_TRUE(back.isUnset());

  // Out-of-range decimals saturate instead of overflowing.
  struct Case {
    const char* text;
    // 4294967295 would fit an unsigned field as 0xFFFFFFFF, but the text is read as signed, so it
    // stops at 0x7FFFFFFF.
    uint32_t value;
  } cases[] = {{"99999999999", 0x7FFFFFFFu}, {"-99999999999", 0x80000000u}, {"4294967295", 0x7FFFFFFFu}};
  for (const auto& c : cases) {
    std::string doc = std::string("<version>1</version>\n<object type = 'address'>\n\t<value>") + c.text +
                      "</value>\n</object>";
    ZtAddress a2;
    ASSERT_EQ(a2.fromXml(ZtString(doc.c_str())), kZtXmlOk);
    EXPECT_EQ(a2.value(), c.value) << c.text;
  }
}

TEST(Address, LogWritesTheDottedText) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it created.
  char dir[] = "/tmp/zt-address-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/log";
  {
    // The inner scope ends the log object before the file is opened for reading below.
    ZtDebug log;
    log.setPath(path.c_str(), 0);
    log << ZtAddress(0x0A0102C8u);
  }
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "10.1.2.200");
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir);
}

// The text normalize stores: read back through the packed string field.
std::string storedText(const ZtMacAddress& m) {
  // Works on a copy because m is const and pack() fills the object's buffer. text() can't be used
  // instead: it shows an empty address as zeros, which would hide what is stored.
  ZtMacAddress copy(m);
  copy.pack();
  const uint8_t* p = copy.buffer();
  if (copy.bufferLength() < 12) return "<short>";
  // The text length is a big-endian integer at bytes 8 to 11, after the version, tag and kind, and
  // the characters start at byte 12. For a full address the last byte is 0x11, so n is 17.
  int n = (p[8] << 24) | (p[9] << 16) | (p[10] << 8) | p[11];
  return std::string(reinterpret_cast<const char*>(p + 12), static_cast<size_t>(n));
}

TEST(MacAddress, NormaliseTable) {
  struct Case {
    const char* in;
    // Each part yields two hex digits, and an address whose parts are all zero is stored as an
    // empty string. In "z1:1z" the first part is 0 then 1, giving 01, and the second is 1 then 0,
    // giving 10.
    const char* stored;
  } cases[] = {
      {"0:1b:63:a:b:c", "00:1B:63:0A:0B:0C"},
      {"00:00:00:00:00:00", ""},
      {"001b63", ""},       // no separators: the first two digits only
      {"1:2", "01:02"},     // the number of octets is free
      {"123:4", "12:04"},   // characters after the second are ignored
      {"z1:1z", "01:10"},   // a non-hex character counts 0 but still shifts
      {":5", "00:05"},      // an empty part is 0
      {"5:", "05:00"},
      {"AB:cd:Ef", "AB:CD:EF"},
      {"", ""},
      {"::::", ""},
      {"zz", ""},
  };
  for (const auto& c : cases) {
    ZtMacAddress m{ZtString(c.in)};
    EXPECT_EQ(storedText(m), c.stored) << c.in;
    bool empty = c.stored[0] == 0;
    EXPECT_EQ(m.isNull(), empty) << c.in;
    // An empty stored text is still shown as six zero octets.
    EXPECT_STREQ(m.text().c_str(), empty ? "00:00:00:00:00:00" : c.stored) << c.in;
  }
}

TEST(MacAddress, NormalizeReplacesTheText) {
  ZtMacAddress m{ZtString("1:2:3")};
  // An all-zero text must clear the earlier 01:02:03 and not leave it in place; a later normalize
  // can then fill the object again.
  m.normalize("0:0");
  EXPECT_TRUE(m.isNull());
  m.normalize("a:b");
  EXPECT_STREQ(m.text().c_str(), "0A:0B");
}

TEST(MacAddress, IsNullReadsUnnormalisedTextsAndCopiesKeepThem) {
  struct Case {
    const char* wire;
    bool null;
  } cases[] = {{"00:00", true}, {"0:0:0", true}, {"0:0:1", false}, {"zz:zz", true}, {"10", false}};
  for (const auto& c : cases) {
    ZtString s(c.wire);
    // Built by hand because the constructor would normalise the text. Unpacking keeps it as sent,
    // so isNull() has to judge forms such as "0:0:0" itself. One length byte suffices for these
    // short texts.
    std::vector<uint8_t> doc = {0, 0, 0, 1, 0, 1, 0, 3, 0, 0, 0, static_cast<uint8_t>(s.length())};
    doc.insert(doc.end(), s.c_str(), s.c_str() + s.length());
    ZtMacAddress m;
    ASSERT_EQ(m.unpack(doc.data(), static_cast<int>(doc.size())), kZtUnpackOk);
    EXPECT_EQ(m.isNull(), c.null) << c.wire;
    ZtMacAddress copy;
    copy = m;
    EXPECT_STREQ(copy.text().c_str(), c.wire);  // copied as it stands
  }
}

TEST(MacAddress, GoldenBinaryAndListRoundTrip) {
  ZtMacAddress m{ZtString("0:1b:63:a:b:c")};
  m.pack();
  // The header ends with the length 0x11, 17 characters for six octets and five colons. An empty
  // address packs the same header with length 0 and no text.
  std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x11};
  for (char c : std::string("00:1B:63:0A:0B:0C")) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(bytesOf(m), expected);

  ZtMacAddress none;
  none.pack();
  EXPECT_EQ(bytesOf(none), (std::vector<uint8_t>{0, 0, 0, 1, 0, 1, 0, 3, 0, 0, 0, 0}));

  ZtMacAddressList list;
  EXPECT_EQ(list.typeId(), 177);
  EXPECT_STREQ(list.typeName(), "macaddress_list");
  list.append(new ZtMacAddress(ZtString("1:2")));
  list.append(new ZtMacAddress(ZtString("a:b:c")));
  list.pack();
  ZtMacAddressList back;
  ASSERT_EQ(back.unpack(list.buffer(), list.bufferLength()), kZtUnpackOk);
  ASSERT_EQ(back.count(), 2);
  EXPECT_STREQ(back.at(0)->text().c_str(), "01:02");
  EXPECT_STREQ(back.at(1)->text().c_str(), "0A:0B:0C");
  ZtMacAddressList xmlBack;
  // toXml leaves its result in the same buffer() that pack() used, so the binary round trip above
  // has to be finished before this call.
  list.toXml();
  ASSERT_EQ(xmlBack.fromXml(reinterpret_cast<const char*>(list.buffer()), list.bufferLength()), kZtXmlOk);
  ASSERT_EQ(xmlBack.count(), 2);
  EXPECT_STREQ(xmlBack.at(1)->text().c_str(), "0A:0B:0C");
}

ZtNetInterface iface(const char* name, unsigned index, bool up, bool loopback, uint32_t ip,
                     std::vector<uint8_t> mac) {
  ZtNetInterface i;
  i.name = name;
  i.index = index;
  i.up = up;
  i.loopback = loopback;
  // An ip of 0 stands for an interface without IPv4, and a mac of any length but 6 for one without
  // a hardware address, as tun0 below.
  i.hasIpv4 = ip != 0;
  i.ipv4 = ip;
  i.hasMac = mac.size() == 6;
  for (size_t k = 0; k < mac.size() && k < 6; ++k) i.mac[k] = mac[k];
  return i;
}

TEST(NetInterfaces, ChoicesSkipLoopbackDownAndZeroAndFollowTheIndex) {
  // Given out of index order on purpose.
  std::vector<ZtNetInterface> all = {
      iface("eth1", 4, true, false, 0, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}),
      iface("lo", 1, true, true, 0x7F000001u, {0, 0, 0, 0, 0, 0}),
      iface("wlan0", 3, false, false, 0xC0A80102u, {0x00, 0x1B, 0x63, 0x01, 0x02, 0x03}),
      iface("bridge", 5, true, false, 0, {0, 0, 0, 0, 0, 0}),
      iface("eth0", 2, true, false, 0x0A000005u, {0x00, 0x1B, 0x63, 0x0A, 0x0B, 0x0C}),
      iface("tun0", 6, true, false, 0x0A080001u, {}),
      iface("lo2", 7, true, true, 0x0A090001u, {0x00, 0x00, 0x00, 0x00, 0x00, 0x09}),
  };
  // eth0 wins with index 2: lo has a lower index but is loopback, wlan0 is down, and tun0 comes
  // later with index 6.
  ZtAddress ip = ztPickLocalIpAddress(all);
  EXPECT_STREQ(ip.toString().c_str(), "10.0.0.5");
  EXPECT_FALSE(ip.isUnset());

  // The host address is eth1's, index 4, although eth0 has the lower index 2. The list below, in
  // contrast, starts with eth0.
  EXPECT_STREQ(ztPickHostMacAddress(all).text().c_str(), "02:42:AC:11:00:02");

  ZtMacAddressList list;
  list.append(new ZtMacAddress(ZtString("ff:ff")));  // cleared first
  // Only eth0 and eth1 qualify. The bridge has an all-zero address, tun0 has none, wlan0 is down,
  // and lo2 is loopback despite its nonzero address.
  ztPickEthernetMacAddresses(all, list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_STREQ(list.at(0)->text().c_str(), "00:1B:63:0A:0B:0C");
  EXPECT_STREQ(list.at(1)->text().c_str(), "02:42:AC:11:00:02");

  std::vector<ZtNetInterface> none = {all[1], all[2]};
  ZtAddress noIp = ztPickLocalIpAddress(none);
  EXPECT_EQ(noIp.value(), 0u);
  EXPECT_FALSE(noIp.isUnset());
  EXPECT_TRUE(ztPickHostMacAddress(none).isNull());
  ztPickEthernetMacAddresses(none, list);
  EXPECT_EQ(list.count(), 0);
}

TEST(NetInterfaces, MachineLookupsAgreeWithTheList) {
  std::vector<ZtNetInterface> all;
  std::string why;
  ASSERT_TRUE(ztListInterfaces(all, &why)) << why;
  // Strictly rising, so no index appears twice. A list of one interface or none passes without a
  // comparison.
  for (size_t k = 1; k < all.size(); ++k) EXPECT_LT(all[k - 1].index, all[k].index);
  for (const auto& i : all) {
    EXPECT_GT(i.index, 0u);
    if (i.name == "lo") {
      EXPECT_TRUE(i.loopback);
    }
  }
  // Expected values come from the list just read, since the real interfaces differ between
  // machines. This relies on them not changing between the calls.
  EXPECT_EQ(localIpAddress().value(), ztPickLocalIpAddress(all).value());
  EXPECT_STREQ(hostMacAddress().text().c_str(), ztPickHostMacAddress(all).text().c_str());
  ZtMacAddressList macs, picked;
  EXPECT_TRUE(ethernetMacAddresses(macs));
  ztPickEthernetMacAddresses(all, picked);
  ASSERT_EQ(macs.count(), picked.count());
  for (int k = 0; k < macs.count(); ++k) {
    EXPECT_FALSE(macs.at(k)->isNull());
    EXPECT_STREQ(macs.at(k)->text().c_str(), picked.at(k)->text().c_str());
  }
}

}  // namespace
