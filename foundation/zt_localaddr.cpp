#include "foundation/zt_localaddr.h"

namespace {

// Through the record's own reading of the text, so that it is stored as any
// other hardware address is.
ZtMacAddress macRecord(const ZtMacBytes& mac) {
  ZtString text;
  for (size_t k = 0; k < mac.size(); ++k) {
    if (k > 0) text.appendChar(':');
    text.appendHexByte(mac[k]);
  }
  return ZtMacAddress(text);
}

}  // namespace

ZtAddress ztPickLocalIpAddress(const std::vector<ZtNetInterface>& interfaces) {
  return ZtAddress(ztPickLocalIpv4(interfaces));
}

ZtMacAddress ztPickHostMacAddress(const std::vector<ZtNetInterface>& interfaces) {
  ZtMacBytes mac;
  return ztPickHostMac(interfaces, mac) ? macRecord(mac) : ZtMacAddress();
}

void ztPickEthernetMacAddresses(const std::vector<ZtNetInterface>& interfaces, ZtMacAddressList& out) {
  out.clear();
  for (const ZtMacBytes& mac : ztPickEthernetMacs(interfaces)) out.append(new ZtMacAddress(macRecord(mac)));
}

ZtAddress localIpAddress() {
  std::vector<ZtNetInterface> interfaces;
  ztListInterfaces(interfaces);
  return ztPickLocalIpAddress(interfaces);
}

ZtMacAddress hostMacAddress() {
  std::vector<ZtNetInterface> interfaces;
  if (!ztListInterfaces(interfaces)) return ZtMacAddress();
  return ztPickHostMacAddress(interfaces);
}

bool ethernetMacAddresses(ZtMacAddressList& out) {
  out.clear();
  std::vector<ZtNetInterface> interfaces;
  if (!ztListInterfaces(interfaces)) return false;
  ztPickEthernetMacAddresses(interfaces, out);
  return true;
}
