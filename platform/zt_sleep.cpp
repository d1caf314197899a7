#include "platform/zt_sleep.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {
std::atomic<ZtSleepFunction> replacement{nullptr};
}  // namespace

void ztSleepMs(int ms) {
  ZtSleepFunction f = replacement.load(std::memory_order_acquire);
  if (f) {
    f(ms);
    return;
  }
  if (ms <= 0) return;
  struct timespec left;
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal cuts nanosleep short; sleep on for what is left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void ztSetSleep(ZtSleepFunction sleep) { replacement.store(sleep, std::memory_order_release); }
