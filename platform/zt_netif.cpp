#include "platform/zt_netif.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/zt_fs.h"

namespace {

bool usable(const ZtNetInterface& i) { return i.up && !i.loopback; }

bool zeroMac(const uint8_t* mac) {
  for (int k = 0; k < 6; ++k)
    if (mac[k] != 0) return false;
  return true;
}

}  // namespace

bool ztListInterfaces(std::vector<ZtNetInterface>& out, std::string* why) {
  out.clear();
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    if (why) *why = ztErrorText(errno);
    return false;
  }
  std::map<unsigned, ZtNetInterface> byIndex;
  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    unsigned index = ::if_nametoindex(a->ifa_name);
    if (index == 0) continue;
    ZtNetInterface& entry = byIndex[index];
    if (entry.index == 0) {
      entry.index = index;
      entry.name = a->ifa_name;
    }
    // Aliases share the index; the interface is up when any entry says so.
    if (a->ifa_flags & IFF_UP) entry.up = true;
    if (a->ifa_flags & IFF_LOOPBACK) entry.loopback = true;
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_INET && !entry.hasIpv4) {
      struct sockaddr_in in;
      std::memcpy(&in, a->ifa_addr, sizeof in);
      uint32_t v = ntohl(in.sin_addr.s_addr);
      if (v != 0) {
        entry.hasIpv4 = true;
        entry.ipv4 = v;
      }
    } else if (a->ifa_addr->sa_family == AF_PACKET && !entry.hasMac) {
      struct sockaddr_ll ll;
      std::memcpy(&ll, a->ifa_addr, sizeof ll);
      if (ll.sll_hatype == ARPHRD_ETHER && ll.sll_halen == 6) {
        entry.hasMac = true;
        std::memcpy(entry.mac, ll.sll_addr, 6);
      }
    }
  }
  ::freeifaddrs(list);
  for (auto& kv : byIndex) out.push_back(kv.second);
  return true;
}

uint32_t ztPickLocalIpv4(const std::vector<ZtNetInterface>& interfaces) {
  const ZtNetInterface* best = nullptr;
  for (const auto& i : interfaces) {
    if (!usable(i) || !i.hasIpv4 || i.ipv4 == 0) continue;
    if (!best || i.index < best->index) best = &i;
  }
  return best ? best->ipv4 : 0u;
}

namespace {

std::vector<const ZtNetInterface*> withMac(const std::vector<ZtNetInterface>& interfaces) {
  std::vector<const ZtNetInterface*> found;
  for (const auto& i : interfaces)
    if (usable(i) && i.hasMac && !zeroMac(i.mac)) found.push_back(&i);
  std::stable_sort(found.begin(), found.end(),
                   [](const ZtNetInterface* a, const ZtNetInterface* b) { return a->index < b->index; });
  return found;
}

ZtMacBytes macOf(const ZtNetInterface& i) {
  ZtMacBytes bytes;
  std::memcpy(bytes.data(), i.mac, bytes.size());
  return bytes;
}

}  // namespace

bool ztPickHostMac(const std::vector<ZtNetInterface>& interfaces, ZtMacBytes& out) {
  auto found = withMac(interfaces);
  if (found.empty()) return false;
  out = macOf(*found.back());
  return true;
}

std::vector<ZtMacBytes> ztPickEthernetMacs(const std::vector<ZtNetInterface>& interfaces) {
  std::vector<ZtMacBytes> out;
  for (const ZtNetInterface* i : withMac(interfaces)) out.push_back(macOf(*i));
  return out;
}
