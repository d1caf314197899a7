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
// ZT_POOL, as the library was built (the CMake option of that name), says
// whether ztAllocate and ztAllocateBytes take their blocks from the pool (1)
// or all from the heap (0, the array forms for byte buffers). Under
// AddressSanitizer it is 0, so that each block keeps its own red zones and
// every overflow or late use is caught where it happens; ztPoolAllocate and
// ztPoolRelease still reach the pool itself there.
#ifndef ZT_POOL
#error "ZT_POOL must be defined as the library was built: 1 with the small-block pool, 0 without"
#endif

constexpr size_t kZtPoolLargest = 4096;

// n bytes (n = 0 gives a block of its own), aligned for any type of up to 16
// bytes; std::bad_alloc when none can be had. Larger requests go to operator new.
void* ztPoolAllocate(size_t n);
// Frees a block of ztPoolAllocate; n is the size it was asked with. A block
// of another thread's chunk may be held back in a chain (see above). A block
// freed twice with nothing of its chunk freed between, or into a chunk with
// no block in use, ends the program with a message.
void ztPoolRelease(void* p, size_t n) noexcept;
// Hands the calling thread's chains of held-back blocks to their owners.
void ztPoolHandOverFrees() noexcept;

// A buffer filled in one go costs more in faulting its pages in one by one
// than in the filling: asks for the whole huge pages inside [p, p + n) where
// the system gives them and they are not turned off. A refusal changes nothing.
constexpr size_t kZtHugePage = size_t(2) << 20;
void ztAskForHugePages(void* p, size_t n) noexcept;
// Whether big buffers (inflated frames, the blocks of an XML node tree) ask
// for huge pages; on unless turned off. Any thread may set it at any time.
void ztSetHugePages(bool on) noexcept;
bool ztHugePages() noexcept;
// Bytes of the chunks the pool holds right now, whether their blocks are in
// use or not (the spares included; chunks that wait for reuse, the rest of a
// mapping or given back, are not counted). The calling thread's chains are
// handed over first.
int64_t ztPoolChunkBytes();

// The pool's books: every block of every chunk is free, waits to be taken
// back by its owner, or is in use, and is so once.
struct ZtPoolBooks {
  int64_t chunks = 0;       // the spares included
  int64_t blocksInUse = 0;  // frees held back by other live threads count as in use
  int64_t bytesInUse = 0;   // of those blocks, by their size classes
  int64_t faults = 0;       // chunks whose blocks do not add up
  const char* fault = nullptr;  // what is wrong with the first of them
};
// Walks every chunk: only while no other thread uses the pool (at the end of
// a program, or between tests). The calling thread's chains are handed over
// first.
ZtPoolBooks ztPoolBooks() noexcept;

inline void* ztAllocate(size_t n) {
#if ZT_POOL
  return ztPoolAllocate(n);
#else
  return ::operator new(n);
#endif
}

inline void ztRelease(void* p, size_t n) noexcept {
#if ZT_POOL
  ztPoolRelease(p, n);
#else
  ::operator delete(p, n);
#endif
}

inline char* ztAllocateBytes(size_t n) {
#if ZT_POOL
  return static_cast<char*>(ztPoolAllocate(n));
#else
  return new char[n];
#endif
}

inline void ztReleaseBytes(char* p, size_t n) noexcept {
#if ZT_POOL
  ztPoolRelease(p, n);
#else
  (void)n;
  delete[] p;
#endif
}
