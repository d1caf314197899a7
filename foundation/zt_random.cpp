/*
 * One mutex-guarded state word serves all threads: seeding replaces it and each draw advances it.
 */
#include "foundation/zt_random.h"

#include <mutex>

#include "platform/zt_clock.h"

namespace {
std::mutex& randomMutex() {
  static std::mutex m;
  return m;
}
unsigned long long randomState = 1;
}  // namespace

int ztRand() {
  std::lock_guard<std::mutex> lock(randomMutex());
  // From state 1 the product plus increment is 2745024, and shifted down by 16 that returns 41.
  randomState = (randomState * 214013u + 2531011u) & 0xFFFFFFFFu;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}

void ztSeedRandom(unsigned seed) {
  std::lock_guard<std::mutex> lock(randomMutex());
  randomState = seed;
}

void ztSeedRandomFromTime() { ztSeedRandom(static_cast<unsigned>(ztClockSeconds())); }
