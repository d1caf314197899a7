#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Small blocks for strings and records. A program that builds a million
// strings and lets them go again spends most of its time in a general heap's
// bookkeeping; blocks of up to kZtPoolLargest bytes come instead from chunks
// kept per thread, one size class per chunk. Any thread may free a block.
//
// Under AddressSanitizer every block comes from the heap (the array forms for
// byte buffers), so that each one keeps its own red zones and every overflow
// or late use is caught where it happens; ztPoolAllocate and ztPoolRelease
// still reach the pool itself there.

#if defined(__SANITIZE_ADDRESS__)
#define ZT_ALLOC_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_ALLOC_HEAP_ONLY 1
#endif
#endif

constexpr size_t kZtPoolLargest = 4096;

// False unless the program defines it true (a test that watches every buffer
// through the global allocation functions): then every block of ztAllocate
// and ztAllocateBytes comes from the heap, as under AddressSanitizer. Fixed
// for the program's whole run.
extern const bool kZtAllocHeapOnly;

// n bytes (n = 0 gives a block of its own), aligned for any type of up to 16
// bytes; std::bad_alloc when none can be had. Larger requests go to operator new.
void* ztPoolAllocate(size_t n);
// Frees a block of ztPoolAllocate; n is the size it was asked with. A block
// another thread made may be held back a while with a few others of its
// chunk (at most 8 KiB per size class and thread), until the thread frees
// into another chunk of the class, allocates afresh, ends, or hands them
// over below.
void ztPoolRelease(void* p, size_t n) noexcept;
// Hands the calling thread's held-back blocks to their owners.
void ztPoolHandOverFrees() noexcept;

// A buffer filled in one go costs more in faulting its pages in one by one
// than in the filling: asks for the whole huge pages inside [p, p + n) where
// the system gives them. A refusal changes nothing.
constexpr size_t kZtHugePage = size_t(2) << 20;
void ztAskForHugePages(void* p, size_t n) noexcept;
// Bytes of the chunks the pool holds right now, whether their blocks are in
// use or not (a few spare chunks per thread included; chunks given back keep
// only their address space and are not counted). The calling thread's
// held-back blocks are handed over first.
int64_t ztPoolChunkBytes();

#ifdef ZT_ALLOC_HEAP_ONLY
inline bool ztAllocFromHeap() { return true; }
#else
inline bool ztAllocFromHeap() { return kZtAllocHeapOnly; }
#endif

inline void* ztAllocate(size_t n) {
  if (ztAllocFromHeap()) return ::operator new(n);
  return ztPoolAllocate(n);
}

inline void ztRelease(void* p, size_t n) noexcept {
  if (ztAllocFromHeap()) {
    ::operator delete(p, n);
  } else {
    ztPoolRelease(p, n);
  }
}

inline char* ztAllocateBytes(size_t n) {
  if (ztAllocFromHeap()) return new char[n];
  return static_cast<char*>(ztPoolAllocate(n));
}

inline void ztReleaseBytes(char* p, size_t n) noexcept {
  if (ztAllocFromHeap()) {
    delete[] p;
  } else {
    ztPoolRelease(p, n);
  }
}
