#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One network interface as the system reports it.
struct ZtNetInterface {
  std::string name;
  unsigned index = 0;
  bool up = false;
  bool loopback = false;
  // The first IPv4 address met for the interface, host byte order.
  bool hasIpv4 = false;
  uint32_t ipv4 = 0;
  // A six-byte hardware address of an Ethernet-framed link (wired or wireless).
  bool hasMac = false;
  uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
};

using ZtMacBytes = std::array<uint8_t, 6>;

// The interfaces ordered by index. False (with a reason) when the system call fails.
bool ztListInterfaces(std::vector<ZtNetInterface>& out, std::string* why = nullptr);

// The choices below skip loopback interfaces, interfaces that are down and
// all-zero addresses, and walk the interfaces in index order.

// The first IPv4 address (host byte order) of the lowest-index interface that
// has one; 0 when there is none.
uint32_t ztPickLocalIpv4(const std::vector<ZtNetInterface>& interfaces);
// The hardware address of the last such interface; false when there is none.
bool ztPickHostMac(const std::vector<ZtNetInterface>& interfaces, ZtMacBytes& out);
// The hardware address of every such interface.
std::vector<ZtMacBytes> ztPickEthernetMacs(const std::vector<ZtNetInterface>& interfaces);
