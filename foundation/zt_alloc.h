#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Small blocks for strings and records. A program that builds a million
// strings and lets them go again spends most of its time in a general heap's
// bookkeeping; blocks of up to kZtPoolLargest bytes come instead from chunks
// kept per thread, 64 KiB each and one size class per chunk. Chunks are
// mapped 32 at a time (the rest wait for the next ones), and a thread keeps
// up to 16 empty ones as spares, so that a list built again at once does not
// pay for fresh pages; chunks given back keep their address space for reuse.
//
// Any thread may free a block. The thread that owns its chunk frees without
// atomics. Any other thread holds the block back in a chain of blocks of the
// same chunk (one chain per size class and thread, at most 32 blocks and
// 8 KiB) and hands the whole chain to the owner in one atomic step, so that a
// list read on several threads and freed on one pays once per chain, not per
// block. A chain is handed over when it is full, when the thread frees a block
// of the class into another chunk, when an allocation of the thread finds
// its current chunk used up, when the thread ends (its last frees then go
// over one by one), and by ztPoolHandOverFrees. The owner takes handed-over
// blocks in when it next runs short (at once when it has ended); until then
// they count as in use.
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
// of another thread's chunk may be held back in a chain (see above).
void ztPoolRelease(void* p, size_t n) noexcept;
// Hands the calling thread's chains of held-back blocks to their owners.
void ztPoolHandOverFrees() noexcept;

// A buffer filled in one go costs more in faulting its pages in one by one
// than in the filling: asks for the whole huge pages inside [p, p + n) where
// the system gives them. A refusal changes nothing.
constexpr size_t kZtHugePage = size_t(2) << 20;
void ztAskForHugePages(void* p, size_t n) noexcept;
// Bytes of the chunks the pool holds right now, whether their blocks are in
// use or not (the spares included; chunks that wait for reuse, the rest of a
// mapping or given back, are not counted). The calling thread's chains are
// handed over first.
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
