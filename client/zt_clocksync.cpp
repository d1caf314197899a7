#include <cstdint>

#include "client/zt_exchange.h"
#include "foundation/zt_log.h"
#include "foundation/zt_time.h"

namespace {
constexpr int kTagTime = 107;
}

int64_t ZtTime::offsetFrom(int64_t s, int64_t t0, int64_t t1) { return s - (t0 + t1) / 2; }

void ZtTime::syncWithSupervisor(const ZtString& host) {
  setClockOffset(0);
  ZtTime t0;
  t0.setNow();
  ZtExchange x(kTagTime, ZtTimeoutRule::ClientDefault);
  if (!x.withSupervisorAt(host)) {
    ZtDebug& log = ZtDebug::instance();
    log.lock();
    log << "ERROR: couldn't obtain time from supervisor.\n";
    log.unlock();
    return;
  }
  ZtTime t1;
  t1.setNow();
  // Only the supervisor's time record says what its clock reads.
  if (!x.contentIs<ZtTime>()) return;
  int64_t s = static_cast<const ZtTime*>(x.rawContent())->value();
  int64_t offset = offsetFrom(s, t0.value(), t1.value());
  // What the offset file would refuse as damaged is no clock to follow either.
  if (!clockOffsetInRange(offset)) return;
  setClockOffset(static_cast<int>(offset));
  writeClockOffsetFile(static_cast<int>(offset));
}
