#include "client/zt_ping.h"

#include "client/zt_exchange.h"
#include "foundation/zt_address.h"
#include "records/zt_other.h"

namespace {

constexpr int kTagPing = 400;
// What stands for the identity of peers that answer without one.
constexpr const char* kSupervisorMarker = " <3.0-8";
constexpr const char* kHostMarker = " <3.0-22";

bool describe(const ZtExchange& x, const char* marker, ZtString& out) {
  if (x.tag() != kZtReplyDone) return false;
  ZtString text = x.reply().peerAddress().toString();
  if (!x.rawContent()) {
    text += marker;
  } else if (x.contentIs<ZtOldError>()) {
    text += " ";
    text += static_cast<const ZtOldError*>(x.rawContent())->value();
  } else if (x.contentIs<ZtIntro>()) {
    text += " ";
    text += x.reply().macAddress().text();
    text += " ";
    text += static_cast<const ZtIntro*>(x.rawContent())->values();
  } else {
    return true;
  }
  out = text;
  return true;
}

}  // namespace

bool ztping(ZtString& out, const ZtString* host) try {
  ZtExchange x(kTagPing, ZtTimeoutRule::Fixed);
  if (host) x.client().setSupervisor(*host);
  return x.withSupervisor() && describe(x, kSupervisorMarker, out);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztworkerping(const ZtString& host, ZtString& out) try {
  ZtExchange x(kTagPing, ZtTimeoutRule::Fixed);
  return x.withWorker(host) && describe(x, kHostMarker, out);
} catch (...) {
  return ztOperationFailed(false);
}

bool zthostping(const ZtString& host, int port, ZtString& out) try {
  ZtExchange x(kTagPing, ZtTimeoutRule::Fixed);
  return x.withHost(host, port) && describe(x, kHostMarker, out);
} catch (...) {
  return ztOperationFailed(false);
}
