#pragma once

#include <vector>

#include "foundation/zt_address.h"
#include "platform/zt_netif.h"

// The machine's own addresses as records, chosen as platform/zt_netif.h says.

// 0.0.0.0 (set) when there is none.
ZtAddress ztPickLocalIpAddress(const std::vector<ZtNetInterface>& interfaces);
// The null address when there is none.
ZtMacAddress ztPickHostMacAddress(const std::vector<ZtNetInterface>& interfaces);
// Appends to a cleared list.
void ztPickEthernetMacAddresses(const std::vector<ZtNetInterface>& interfaces, ZtMacAddressList& out);

// The same over the machine's own interfaces.
ZtAddress localIpAddress();
ZtMacAddress hostMacAddress();
// False when the interfaces cannot be listed (the list is then empty).
bool ethernetMacAddresses(ZtMacAddressList& out);
