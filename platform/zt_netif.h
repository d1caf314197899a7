#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zt_address.h"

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

// The interfaces ordered by index. False (with a reason) when the system call fails.
bool ztListInterfaces(std::vector<ZtNetInterface>& out, std::string* why = nullptr);

// The choices below skip loopback interfaces, interfaces that are down and
// all-zero addresses, and walk the interfaces in index order.

// The first IPv4 address of the lowest-index interface that has one;
// 0.0.0.0 (set) when there is none.
ZtAddress ztPickLocalIpAddress(const std::vector<ZtNetInterface>& interfaces);
// The hardware address of the last such interface; the null address when none.
ZtMacAddress ztPickHostMacAddress(const std::vector<ZtNetInterface>& interfaces);
// Appends the hardware address of every such interface to a cleared list.
void ztPickEthernetMacAddresses(const std::vector<ZtNetInterface>& interfaces, ZtMacAddressList& out);

// The same over the machine's own interfaces.
ZtAddress localIpAddress();
ZtMacAddress hostMacAddress();
// False when the interfaces cannot be listed (the list is then empty).
bool ethernetMacAddresses(ZtMacAddressList& out);
