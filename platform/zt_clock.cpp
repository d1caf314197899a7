/*
 * Gives the time from a replaceable function held in one atomic pointer, or from std::time while
 * that pointer is null.
 */
#include "platform/zt_clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<ZtClockFunction> replacement{nullptr};
}  // namespace

int64_t ztClockSeconds() {
  ZtClockFunction f = replacement.load(std::memory_order_acquire);
  if (f) return f();
  return static_cast<int64_t>(std::time(nullptr));
}

void ztSetClock(ZtClockFunction clock) { replacement.store(clock, std::memory_order_release); }
