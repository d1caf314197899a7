#pragma once

// Counting what a piece of code asks of the heap, and making the heap run out
// on purpose. A test program that uses it replaces the global allocation
// functions once (ZT_TEST_COUNTING_NEW, ZT_TEST_COUNTING_NEW_ARRAY) so that
// every request of this thread passes through zt_test::noteAllocation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "foundation/zt_list.h"

namespace zt_test {

// For its lifetime, lists of T on this thread grow their arrays n more times
// and then refuse to, as when memory has run out.
template <class T>
class ListGrowthLimit {
 public:
  explicit ListGrowthLimit(int n) { ZtListGrowthLimit<T>::left = n; }
  ~ListGrowthLimit() { ZtListGrowthLimit<T>::left = -1; }
  ListGrowthLimit(const ListGrowthLimit&) = delete;
  ListGrowthLimit& operator=(const ListGrowthLimit&) = delete;
};

struct AllocationState {
  bool counting = false;
  int64_t bytes = 0;
  int64_t calls = 0;
  // The first request past this many bytes fails, as if the heap had given
  // out for a moment (negative: none).
  int64_t failAfter = -1;
};

inline AllocationState& allocationState() {
  static thread_local AllocationState state;
  return state;
}

// False when the request is to fail.
inline bool noteAllocation(std::size_t n) {
  AllocationState& s = allocationState();
  if (!s.counting) return true;
  if (s.failAfter >= 0 && s.bytes + static_cast<int64_t>(n) > s.failAfter) {
    s.failAfter = -1;
    return false;
  }
  s.bytes += static_cast<int64_t>(n);
  ++s.calls;
  return true;
}

inline void* countedAllocation(std::size_t n) {
  if (!noteAllocation(n)) return nullptr;
  return std::malloc(n ? n : 1);
}

// Kept out of line: the compiler must not pair the free with the operator new
// of a call site.
[[gnu::noinline]] inline void releaseAllocation(void* p) { std::free(p); }

// Counts, for its lifetime, the bytes this thread asks for; with a limit, the
// first request past it fails.
class AllocationCount {
 public:
  explicit AllocationCount(int64_t failAfter = -1) {
    AllocationState& s = allocationState();
    s.bytes = 0;
    s.calls = 0;
    s.failAfter = failAfter;
    s.counting = true;
  }
  ~AllocationCount() { stop(); }
  void stop() {
    allocationState().counting = false;
    allocationState().failAfter = -1;
  }
  int64_t bytes() const { return allocationState().bytes; }
  int64_t calls() const { return allocationState().calls; }
};

}  // namespace zt_test

#define ZT_TEST_COUNTING_NEW                                                                     \
  void* operator new(std::size_t n) {                                                            \
    void* p = zt_test::countedAllocation(n);                                                     \
    if (!p) throw std::bad_alloc();                                                              \
    return p;                                                                                    \
  }                                                                                              \
  void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return zt_test::countedAllocation(n); } \
  void operator delete(void* p) noexcept { zt_test::releaseAllocation(p); }                                       \
  void operator delete(void* p, std::size_t) noexcept { zt_test::releaseAllocation(p); }                          \
  void operator delete(void* p, const std::nothrow_t&) noexcept { zt_test::releaseAllocation(p); }

#define ZT_TEST_COUNTING_NEW_ARRAY                                                               \
  void* operator new[](std::size_t n) {                                                          \
    void* p = zt_test::countedAllocation(n);                                                     \
    if (!p) throw std::bad_alloc();                                                              \
    return p;                                                                                    \
  }                                                                                              \
  void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return zt_test::countedAllocation(n); } \
  void operator delete[](void* p) noexcept { zt_test::releaseAllocation(p); }                                     \
  void operator delete[](void* p, std::size_t) noexcept { zt_test::releaseAllocation(p); }                        \
  void operator delete[](void* p, const std::nothrow_t&) noexcept { zt_test::releaseAllocation(p); }
