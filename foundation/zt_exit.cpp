#include "foundation/zt_exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "foundation/zt_globals.h"

namespace {
std::atomic<ZtExitFunction> replacement{nullptr};
}  // namespace

void ztFlushStandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

void ztExitProcess(int status) {
  // Held to the end: no other thread starts a log line that would be cut off.
  logMutex.lock();
  ztFlushStandardStreams();
  ZtExitFunction f = replacement.load(std::memory_order_acquire);
  if (f) {
    logMutex.unlock();
    f(status);
    return;
  }
  std::_Exit(status);
}

void ztSetExit(ZtExitFunction exit) { replacement.store(exit, std::memory_order_release); }
