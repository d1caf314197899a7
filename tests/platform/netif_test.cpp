#include "platform/zt_netif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

ZtNetInterface iface(unsigned index, bool up, bool loopback, uint32_t ip, std::vector<uint8_t> mac) {
  ZtNetInterface i;
  i.index = index;
  i.up = up;
  i.loopback = loopback;
  i.hasIpv4 = true;
  i.ipv4 = ip;
  i.hasMac = mac.size() == 6;
  for (size_t k = 0; k < mac.size() && k < 6; ++k) i.mac[k] = mac[k];
  return i;
}

// The plain values the records are made from: the bytes as they came, and
// nothing at all (not a zero address) when no interface qualifies.
TEST(NetInterfaceChoices, PlainValues) {
  const ZtMacBytes a = {0x00, 0x1B, 0x63, 0x0A, 0x0B, 0x0C};
  const ZtMacBytes b = {0xFE, 0x42, 0xAC, 0x11, 0x00, 0x02};
  std::vector<ZtNetInterface> all = {
      iface(9, true, false, 0, {b.begin(), b.end()}),
      iface(1, true, true, 0x7F000001u, {0, 0, 0, 0, 0, 7}),
      iface(4, false, false, 0xC0A80102u, {0, 0, 0, 0, 0, 8}),
      iface(3, true, false, 0x0A000005u, {a.begin(), a.end()}),
      iface(2, true, false, 0, {0, 0, 0, 0, 0, 0}),
  };
  EXPECT_EQ(ztPickLocalIpv4(all), 0x0A000005u);
  ZtMacBytes host{};
  ASSERT_TRUE(ztPickHostMac(all, host));
  EXPECT_EQ(host, b);
  EXPECT_EQ(ztPickEthernetMacs(all), (std::vector<ZtMacBytes>{a, b}));

  std::vector<ZtNetInterface> none = {all[1], all[2], all[4]};
  EXPECT_EQ(ztPickLocalIpv4(none), 0u);
  ZtMacBytes untouched = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(ztPickHostMac(none, untouched));
  EXPECT_EQ(untouched, (ZtMacBytes{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(ztPickEthernetMacs(none).empty());
}

}  // namespace
