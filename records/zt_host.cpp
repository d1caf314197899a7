#include "records/zt_host.h"

#include "records/zt_flags.h"
#include "records/zt_names.h"

ZT_RECORD_DEFINE(ZtState)
ZT_RECORD_DEFINE(ZtHost)
ZT_RECORD_DEFINE(ZtHostname)
ZT_CONTAINER_DEFINE(ZtList<ZtHost>)
ZT_CONTAINER_DEFINE(ZtList<ZtHostname>)
ZtHostList::~ZtHostList() = default;
ZtHostnameList::~ZtHostnameList() = default;

namespace {
const ZtNameCode kStateNames[] = {{1, "active"}, {2, "panic"}, {257, "down"}};
}  // namespace

const char* ZtState::nameOf(int code) { return ztNameOfCode(kStateNames, code, "none"); }

ZtString ZtHost::flagsString() const { return hostFlagsToString(flags_); }

ZtString ZtHostname::toString() const {
  ZtString out(host_);
  if (port_ != 0) {
    out.appendChar(':');
    out.appendInt(port_);
  }
  return out;
}
