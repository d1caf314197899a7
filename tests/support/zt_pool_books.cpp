// A test program with the pool fails when, once it has ended and every
// object of it is destroyed, a block is still in use or the pool's books do
// not balance: a leak or a block freed twice.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/zt_alloc.h"

#if ZT_POOL

namespace {

pid_t checkedProcess = 0;

void checkBooksAtExit() {
  // A child that ends with exit() holds what its parent held.
  if (getpid() != checkedProcess) return;
  const ZtPoolBooks books = ztPoolBooks();
  if (books.faults == 0 && books.blocksInUse == 0) return;
  std::fflush(stdout);
  if (books.faults)
    std::fprintf(stderr, "zt pool: the books of %lld chunk(s) do not balance at exit: %s\n",
                 static_cast<long long>(books.faults), books.fault);
  if (books.blocksInUse)
    std::fprintf(stderr, "zt pool: %lld block(s) of %lld bytes still in use at exit\n",
                 static_cast<long long>(books.blocksInUse), static_cast<long long>(books.bytesInUse));
  std::fflush(stderr);
  _exit(1);
}

// A death test's child ends in the middle of its test, whose objects hold
// what they hold.
bool isDeathTestChild() {
  static char args[1 << 16];
  std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return false;
  const size_t n = std::fread(args, 1, sizeof args - 1, f);
  std::fclose(f);
  args[n] = 0;
  static const char kFlag[] = "--gtest_internal_run_death_test";
  for (size_t at = 0; at < n; at += std::strlen(args + at) + 1)
    if (std::strncmp(args + at, kFlag, sizeof kFlag - 1) == 0) return true;
  return false;
}

// Before any static object is made, so that the check comes after the last
// of them is destroyed (the objects of the main thread go before them).
[[gnu::constructor(101)]] void armBooksCheck() {
  if (isDeathTestChild()) return;
  checkedProcess = getpid();
  std::atexit(checkBooksAtExit);
}

}  // namespace

#endif
