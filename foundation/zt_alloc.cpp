#include "foundation/zt_alloc.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

// Each thread has a cache: per size class the chunk it carves blocks from and
// the chunks that have free blocks again. A chunk is 64 KiB on a 64 KiB
// boundary, so a block's chunk is its address rounded down; the chunk's
// header names the cache that owns it until all its blocks are free again.
//
// The owning thread allocates and frees without atomics. Another thread that
// frees a block pushes it on the chunk's remote stack, in a chain with the
// others of the chunk it held back (see HeldChain below); the first such push
// also puts the chunk on the owner's pending stack, which the owner takes in
// when it next runs short (a thread that lives on without allocating keeps
// such chunks until it allocates again or ends). A chunk's remote stack is only ever taken through
// the pending stack, so a chunk with blocks there still counts them as used
// and cannot go away under the thread that pushed them.
//
// A thread that ends leaves its cache idle, with the chunks still in use;
// frees into an idle cache take them in at once under the cache's lock, and a
// new thread adopts the cache. Caches are never destroyed, so a pointer to
// one stays good whatever its thread did since.
//
// Every chunk handed out is on one list, for the books; chunks wait for reuse
// off it.

namespace {

constexpr size_t kChunkSize = size_t(64) << 10;
constexpr size_t kHeaderSize = 128;
// Classes of 16 bytes up to 512, of 64 above: strings and small records
// take the exact room of their class; the larger records (jobs, work
// items) waste no more than a few per cent.
constexpr size_t kGrain = 16;
constexpr size_t kFineLargest = 512;
constexpr size_t kCoarseGrain = 64;
constexpr int kFineClasses = static_cast<int>(kFineLargest / kGrain);
constexpr int kClasses = kFineClasses + static_cast<int>((kZtPoolLargest - kFineLargest) / kCoarseGrain);
// Empty chunks a thread keeps for its next ones instead of giving them back:
// a list built again at once does not pay for fresh pages every time.
constexpr int kSpareChunks = 16;

struct Block {
  Block* next;
};

struct Cache;

enum class ChunkState : uint8_t { kCurrent, kPartial, kFull, kSpare };

struct Chunk {
  // Read by any thread that frees a block here.
  Cache* owner;
  std::atomic<Block*> remote;
  Chunk* pendingNext;
  // Under the reserve's lock.
  Chunk* liveNext;
  Chunk* livePrev;
  char pad0[64 - 5 * sizeof(void*)];
  // The owner's alone (or the lock holder's while the cache is idle).
  Block* free;
  char* bump;
  char* end;
  Chunk* prev;
  Chunk* next;
  uint32_t blockSize;
  int32_t used;
  int16_t sizeClass;
  ChunkState state;
};
static_assert(sizeof(Chunk) <= kHeaderSize, "chunk header too big");

struct Cache {
  Chunk* current[kClasses] = {};
  Chunk* partial[kClasses] = {};  // chunks with free blocks, doubly linked
  Chunk* spares = nullptr;
  int spareCount = 0;
  std::atomic<Chunk*> pending{nullptr};
  std::atomic<bool> idle{false};
  std::mutex lock;  // held by whoever works on the cache while it is idle
  Cache* nextIdle = nullptr;
};

std::atomic<int64_t> chunkBytes{0};

struct Registry {
  std::mutex lock;
  Cache* idle = nullptr;
  // Serves a thread whose own cache is already gone (destructors at its exit);
  // always idle, used under its lock.
  Cache late;
  Registry() { late.idle.store(true); }
};

// Past this the pool cannot go on without handing out a block twice.
[[noreturn, gnu::cold]] void poolFault(const char* what, const void* p) noexcept {
  std::fprintf(stderr, "zt pool: %s (%p)\n", what, p);
  std::abort();
}

size_t sizeOfClass(int k) {
  if (k < kFineClasses) return (static_cast<size_t>(k) + 1) * kGrain;
  return kFineLargest + (static_cast<size_t>(k - kFineClasses) + 1) * kCoarseGrain;
}

Chunk* chunkOf(void* p) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kChunkSize) - 1));
}

// Address space kept for reuse at most; past it chunks are unmapped.
constexpr size_t kReserveChunks = 16384;

// Chunks given back: their pages are handed to the kernel (which takes them
// when it needs them, and otherwise leaves them in place, so a chunk taken
// again seldom pays for fresh pages), their addresses kept for reuse. The
// addresses are kept here, not in the chunks, whose pages must stay untouched.
struct Reserve {
  std::mutex lock;
  std::vector<Chunk*> chunks;
  Chunk* live = nullptr;  // the chunks handed out
  Reserve() { chunks.reserve(kReserveChunks); }
};

// Under the reserve's lock.
void linkLive(Reserve& r, Chunk* c) {
  c->livePrev = nullptr;
  c->liveNext = r.live;
  if (r.live) r.live->livePrev = c;
  r.live = c;
}

void unlinkLive(Reserve& r, Chunk* c) {
  if (c->livePrev) {
    c->livePrev->liveNext = c->liveNext;
  } else {
    r.live = c->liveNext;
  }
  if (c->liveNext) c->liveNext->livePrev = c->livePrev;
}

Reserve& reserve() {
  static Reserve* r = new Reserve();
  return *r;
}

// Never destroyed: blocks are freed up to the very end of the process. A
// fork waits for the shared lists, so the child finds them unlocked.
Registry& registry() {
  static Registry* r = [] {
    auto* made = new Registry();
    pthread_atfork(
        [] {
          registry().lock.lock();
          reserve().lock.lock();
        },
        [] {
          reserve().lock.unlock();
          registry().lock.unlock();
        },
        [] {
          reserve().lock.unlock();
          registry().lock.unlock();
        });
    return made;
  }();
  return *r;
}

// Address space for this many chunks is taken from the kernel at a time: a
// big list read on several threads needs thousands of chunks, and every map
// call waits for the page faults of the other threads. The pages come in at
// once too, cheaper than a fault for each; no more than a slab's worth of
// them waits unused in the reserve, which hands out chunks given back first.
constexpr size_t kSlabChunks = 32;

// n chunks on a chunk boundary, or nullptr.
Chunk* mapChunks(size_t n) {
  void* raw = mmap(nullptr, (n + 1) * kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kChunkSize - 1) & ~(uintptr_t(kChunkSize) - 1);
  const size_t head = aligned - start;
  if (head) munmap(raw, head);
  if (kChunkSize - head) munmap(reinterpret_cast<void*>(aligned + n * kChunkSize), kChunkSize - head);
  return reinterpret_cast<Chunk*>(aligned);
}

Chunk* mapChunk() {
  chunkBytes.fetch_add(static_cast<int64_t>(kChunkSize), std::memory_order_relaxed);
  Reserve& r = reserve();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.chunks.empty()) {
      Chunk* c = r.chunks.back();
      r.chunks.pop_back();
      linkLive(r, c);
      return c;
    }
  }
  // The rest of a slab waits in the reserve.
  if (Chunk* slab = mapChunks(kSlabChunks)) {
    char* const base = reinterpret_cast<char*>(slab);
    size_t k = 1;
    {
      std::lock_guard<std::mutex> hold(r.lock);
      linkLive(r, slab);
      for (; k < kSlabChunks && r.chunks.size() < kReserveChunks; ++k)
        r.chunks.push_back(reinterpret_cast<Chunk*>(base + k * kChunkSize));
    }
    if (k < kSlabChunks) munmap(base + k * kChunkSize, (kSlabChunks - k) * kChunkSize);
    return slab;
  }
  if (Chunk* c = mapChunks(1)) {
    std::lock_guard<std::mutex> hold(r.lock);
    linkLive(r, c);
    return c;
  }
  chunkBytes.fetch_sub(static_cast<int64_t>(kChunkSize), std::memory_order_relaxed);
  throw std::bad_alloc();
}

void unmapChunk(Chunk* c) {
  chunkBytes.fetch_sub(static_cast<int64_t>(kChunkSize), std::memory_order_relaxed);
  Reserve& r = reserve();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    unlinkLive(r, c);
  }
#ifdef MADV_FREE
  const bool purged = madvise(c, kChunkSize, MADV_FREE) == 0 || madvise(c, kChunkSize, MADV_DONTNEED) == 0;
#else
  const bool purged = madvise(c, kChunkSize, MADV_DONTNEED) == 0;
#endif
  if (purged) {
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.chunks.size() < kReserveChunks) {
      r.chunks.push_back(c);
      return;
    }
  }
  munmap(c, kChunkSize);
}

void unlinkPartial(Cache* cache, Chunk* c) {
  if (c->prev) {
    c->prev->next = c->next;
  } else {
    cache->partial[c->sizeClass] = c->next;
  }
  if (c->next) c->next->prev = c->prev;
  c->prev = c->next = nullptr;
}

void linkPartial(Cache* cache, Chunk* c) {
  c->state = ChunkState::kPartial;
  c->prev = nullptr;
  c->next = cache->partial[c->sizeClass];
  if (c->next) c->next->prev = c;
  cache->partial[c->sizeClass] = c;
}

// An empty chunk leaves its class: kept as a spare by a live cache that has
// room for one, given back otherwise.
void retireChunk(Cache* cache, Chunk* c) {
  if (c->state == ChunkState::kPartial) unlinkPartial(cache, c);
  if (c->state == ChunkState::kCurrent) cache->current[c->sizeClass] = nullptr;
  if (!cache->idle.load(std::memory_order_relaxed) && cache->spareCount < kSpareChunks) {
    c->state = ChunkState::kSpare;
    c->next = cache->spares;
    cache->spares = c;
    ++cache->spareCount;
    return;
  }
  unmapChunk(c);
}

// After blocks came back to c: a full chunk has room again, an empty one
// goes (the chunk being carved stays while its thread lives).
void afterFrees(Cache* cache, Chunk* c) {
  if (c->state == ChunkState::kFull) linkPartial(cache, c);
  if (c->used == 0 && (c->state != ChunkState::kCurrent || cache->idle.load(std::memory_order_relaxed)))
    retireChunk(cache, c);
}

// Takes in the blocks other threads freed into the cache's chunks.
void takePending(Cache* cache) {
  Chunk* c = cache->pending.exchange(nullptr, std::memory_order_seq_cst);
  while (c) {
    // Read before the remote stack is emptied: from then on another thread
    // may put the chunk on the pending stack again (the release orders the
    // read before that thread's write).
    Chunk* nextPending = c->pendingNext;
    Block* b = c->remote.exchange(nullptr, std::memory_order_acq_rel);
    int n = 0;
    Block* last = nullptr;
    for (Block* k = b; k; k = k->next) {
      last = k;
      ++n;
    }
    if (last) {
      last->next = c->free;
      c->free = b;
      c->used -= n;
      afterFrees(cache, c);
    }
    c = nextPending;
  }
}

// Hands a chain of blocks of c, first to last, to c's owner.
void pushRemote(Chunk* c, Block* first, Block* last) {
  Cache* owner = c->owner;
  Block* head = c->remote.load(std::memory_order_relaxed);
  do {
    last->next = head;
  } while (!c->remote.compare_exchange_weak(head, first, std::memory_order_seq_cst, std::memory_order_relaxed));
  if (!head) {
    Chunk* top = owner->pending.load(std::memory_order_relaxed);
    do {
      c->pendingNext = top;
    } while (!owner->pending.compare_exchange_weak(top, c, std::memory_order_seq_cst, std::memory_order_relaxed));
  }
  // Paired with the idle mark of an ending thread, which takes the pending
  // stack after setting it: one of the two sees the blocks.
  if (owner->idle.load(std::memory_order_seq_cst)) {
    std::lock_guard<std::mutex> hold(owner->lock);
    if (owner->idle.load(std::memory_order_relaxed)) takePending(owner);
  }
}

// Blocks freed into other threads' chunks are held back a little, chained per
// size class, and handed over a chain at a time: a list read on several
// threads and freed on one would otherwise pay an atomic exchange for every
// block. A chain holds blocks of one chunk only, at most kHeldPerChain of
// them and kHeldBytes' worth: a thread holds back no more than that per class.
constexpr int kHeldPerChain = 32;
constexpr size_t kHeldBytes = 8192;

struct HeldChain {
  Chunk* chunk;
  Block* first;
  Block* last;
  int count;
  int most;
};

struct HeldFrees {
  HeldChain slot[kClasses];
  int chains;
};

// Plain data, so reaching it costs no guard; the holder below hands it over
// when the thread ends, after which every block goes over at once.
thread_local HeldFrees heldFrees;
thread_local bool heldArmed = false;
thread_local bool heldGone = false;

void handOver(HeldChain& h) {
  Chunk* c = h.chunk;
  h.chunk = nullptr;
  --heldFrees.chains;
  pushRemote(c, h.first, h.last);
}

void handOverAll() {
  for (int k = 0; k < kClasses && heldFrees.chains > 0; ++k)
    if (heldFrees.slot[k].chunk) handOver(heldFrees.slot[k]);
}

struct HeldHolder {
  ~HeldHolder() {
    heldGone = true;
    handOverAll();
  }
};

void freeRemote(Chunk* c, Block* b, int sizeClass) {
  if (heldGone) {
    pushRemote(c, b, b);
    return;
  }
  HeldChain& h = heldFrees.slot[sizeClass];
  if (h.chunk == c) {
    if (b == h.first) poolFault("a block freed twice", b);
    b->next = h.first;
    h.first = b;
    if (++h.count == h.most) handOver(h);
    return;
  }
  if (h.chunk) {
    handOver(h);
  } else if (!heldArmed) {
    static thread_local HeldHolder holder;
    (void)holder;
    heldArmed = true;
  }
  const size_t fit = kHeldBytes / sizeOfClass(sizeClass);
  h.chunk = c;
  h.first = h.last = b;
  h.count = 1;
  h.most = fit < 2 ? 2 : fit > size_t(kHeldPerChain) ? kHeldPerChain : static_cast<int>(fit);
  ++heldFrees.chains;
}

Chunk* freshChunk(Cache* cache, int sizeClass) {
  Chunk* c;
  if (cache->spares) {
    c = cache->spares;
    cache->spares = c->next;
    --cache->spareCount;
  } else {
    c = mapChunk();
    c->owner = cache;
    new (&c->remote) std::atomic<Block*>(nullptr);
    c->pendingNext = nullptr;
  }
  const uint32_t size = static_cast<uint32_t>(sizeOfClass(sizeClass));
  char* base = reinterpret_cast<char*>(c) + kHeaderSize;
  c->free = nullptr;
  c->bump = base;
  c->end = base + (kChunkSize - kHeaderSize) / size * size;
  c->prev = c->next = nullptr;
  c->blockSize = size;
  c->used = 0;
  c->sizeClass = static_cast<int16_t>(sizeClass);
  c->state = ChunkState::kCurrent;
  return c;
}

inline void* takeFrom(Chunk* c) {
  if (Block* b = c->free) {
    c->free = b->next;
    ++c->used;
    return b;
  }
  if (c->bump < c->end) {
    void* p = c->bump;
    c->bump += c->blockSize;
    ++c->used;
    return p;
  }
  return nullptr;
}

void* allocateSlow(Cache* cache, int sizeClass) {
  // The late cache is worked on under its lock, which a chain of its own
  // blocks would take again.
  if (heldFrees.chains && !cache->idle.load(std::memory_order_relaxed)) handOverAll();
  if (cache->pending.load(std::memory_order_relaxed)) takePending(cache);
  Chunk* c = cache->current[sizeClass];
  if (c) {
    if (void* p = takeFrom(c)) return p;
    c->state = ChunkState::kFull;
    cache->current[sizeClass] = nullptr;
  }
  c = cache->partial[sizeClass];
  if (c) {
    unlinkPartial(cache, c);
  } else {
    c = freshChunk(cache, sizeClass);
  }
  c->state = ChunkState::kCurrent;
  cache->current[sizeClass] = c;
  return takeFrom(c);
}

inline void* allocateIn(Cache* cache, int sizeClass) {
  if (Chunk* c = cache->current[sizeClass])
    if (void* p = takeFrom(c)) return p;
  return allocateSlow(cache, sizeClass);
}

thread_local Cache* threadCache = nullptr;
thread_local bool threadCacheGone = false;

void leaveCache(Cache* cache) {
  {
    std::lock_guard<std::mutex> hold(cache->lock);
    cache->idle.store(true, std::memory_order_seq_cst);
    takePending(cache);
    for (int k = 0; k < kClasses; ++k) {
      Chunk* c = cache->current[k];
      if (c && c->used == 0) retireChunk(cache, c);
    }
    while (Chunk* c = cache->spares) {
      cache->spares = c->next;
      unmapChunk(c);
    }
    cache->spareCount = 0;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  cache->nextIdle = r.idle;
  r.idle = cache;
}

struct CacheHolder {
  ~CacheHolder() {
    handOverAll();
    Cache* cache = threadCache;
    threadCache = nullptr;
    threadCacheGone = true;
    if (cache) leaveCache(cache);
  }
};

Cache* adoptCache() {
  static thread_local CacheHolder holder;
  (void)holder;
  Registry& r = registry();
  Cache* cache;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    cache = r.idle;
    if (cache) r.idle = cache->nextIdle;
  }
  if (!cache) return new Cache();
  std::lock_guard<std::mutex> hold(cache->lock);
  cache->idle.store(false, std::memory_order_seq_cst);
  cache->nextIdle = nullptr;
  return cache;
}

int sizeClassOf(size_t n) {
  if (n <= kFineLargest) return n == 0 ? 0 : static_cast<int>((n - 1) / kGrain);
  return kFineClasses + static_cast<int>((n - kFineLargest - 1) / kCoarseGrain);
}

[[gnu::noinline]] void* allocateWithoutCache(int sizeClass) {
  if (heldFrees.chains) handOverAll();
  if (!threadCacheGone) {
    threadCache = adoptCache();
    return allocateIn(threadCache, sizeClass);
  }
  Cache& late = registry().late;
  std::lock_guard<std::mutex> hold(late.lock);
  return allocateIn(&late, sizeClass);
}

}  // namespace

void* ztPoolAllocate(size_t n) {
  if (n > kZtPoolLargest) return ::operator new(n);
  const int sizeClass = sizeClassOf(n);
  if (Cache* cache = threadCache) return allocateIn(cache, sizeClass);
  return allocateWithoutCache(sizeClass);
}

void ztPoolRelease(void* p, size_t n) noexcept {
  if (!p) return;
  if (n > kZtPoolLargest) {
    ::operator delete(p, n);
    return;
  }
  Chunk* c = chunkOf(p);
  Block* b = static_cast<Block*>(p);
  Cache* cache = threadCache;
  if (c->owner != cache) {
    freeRemote(c, b, sizeClassOf(n));
    return;
  }
  if (b == c->free || c->used <= 0) poolFault("a block freed twice", b);
  b->next = c->free;
  c->free = b;
  --c->used;
  if (c->used == 0 || c->state == ChunkState::kFull) afterFrees(cache, c);
}

void ztPoolHandOverFrees() noexcept { handOverAll(); }

namespace {

std::atomic<bool> hugePages{true};

// Notes a block found on one of c's free stacks; false when it is no block
// of c's carved ones or was seen already.
bool noteFreeBlock(const Chunk* c, const Block* b, uint64_t* seen) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(c) + kHeaderSize;
  const uintptr_t at = reinterpret_cast<uintptr_t>(b);
  if (at < base || at >= reinterpret_cast<uintptr_t>(c->bump) || (at - base) % c->blockSize) return false;
  const size_t k = (at - base) / c->blockSize;
  if (seen[k / 64] & (uint64_t(1) << (k % 64))) return false;
  seen[k / 64] |= uint64_t(1) << (k % 64);
  return true;
}

// What is wrong with c's books, or null; adds its blocks in use to books.
const char* checkChunk(const Chunk* c, ZtPoolBooks& books) {
  if (c->state == ChunkState::kSpare) {
    if (c->used != 0 || c->remote.load(std::memory_order_acquire)) return "a spare chunk with blocks in use";
    return nullptr;
  }
  const char* const base = reinterpret_cast<const char*>(c) + kHeaderSize;
  const size_t size = c->blockSize;
  if (c->sizeClass < 0 || c->sizeClass >= kClasses || size != sizeOfClass(c->sizeClass) || c->bump < base ||
      c->bump > c->end || c->end > reinterpret_cast<const char*>(c) + kChunkSize ||
      static_cast<size_t>(c->bump - base) % size)
    return "a damaged chunk header";
  uint64_t seen[(kChunkSize - kHeaderSize) / kGrain / 64 + 1] = {};
  const int64_t carved = static_cast<int64_t>(static_cast<size_t>(c->bump - base) / size);
  int64_t free = 0, handed = 0;
  for (const Block* b = c->free; b; b = b->next, ++free)
    if (!noteFreeBlock(c, b, seen)) return "a block on the free stack twice, or not of its chunk";
  for (const Block* b = c->remote.load(std::memory_order_acquire); b; b = b->next, ++handed)
    if (!noteFreeBlock(c, b, seen)) return "a handed-over block freed twice, or not of its chunk";
  if (c->used != carved - free) return "blocks in use and free blocks that do not add up";
  books.blocksInUse += c->used - handed;
  books.bytesInUse += (c->used - handed) * static_cast<int64_t>(size);
  return nullptr;
}

}  // namespace

ZtPoolBooks ztPoolBooks() noexcept {
  handOverAll();
  ZtPoolBooks books;
  Reserve& r = reserve();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Chunk* c = r.live; c; c = c->liveNext) {
    ++books.chunks;
    if (const char* fault = checkChunk(c, books)) {
      if (!books.faults) books.fault = fault;
      ++books.faults;
    }
  }
  return books;
}

void ztSetHugePages(bool on) noexcept { hugePages.store(on, std::memory_order_relaxed); }

bool ztHugePages() noexcept { return hugePages.load(std::memory_order_relaxed); }

void ztAskForHugePages(void* p, size_t n) noexcept {
  if (!ztHugePages()) return;
#ifdef MADV_HUGEPAGE
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kZtHugePage - 1) & ~uintptr_t(kZtHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~uintptr_t(kZtHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

int64_t ztPoolChunkBytes() {
  handOverAll();
  return chunkBytes.load(std::memory_order_relaxed);
}
