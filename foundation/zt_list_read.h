#pragma once

// Reading the elements of a big list on several threads: the body is walked
// once for the elements' places, as the one-thread loop walks it, and the
// elements are then read side by side, each from its own bytes.
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/zt_pack.h"
#include "foundation/zt_threads.h"

// Bodies shorter than this are read by the calling thread alone, unless set
// otherwise.
constexpr int64_t kZtParallelReadBytes = int64_t(4) << 20;
// The body size from which a list is read on several threads (when at least
// two of them get a MiB each); 0 (or less): never. For every thread, at any time.
void ztSetParallelReadBytes(int64_t bytes) noexcept;
int64_t ztParallelReadBytes() noexcept;
constexpr unsigned long long kZtReadBytesPerThread = 1 << 20;
constexpr unsigned kZtMostReadThreads = 8;
// Elements a thread takes at a time.
constexpr size_t kZtElementsPerTake = 16;

// Set on a thread while it reads elements side by side with others: a list
// inside one of them is read by that thread alone.
inline bool& ztReadingInParallel() {
  thread_local bool on = false;
  return on;
}

// Makes the elements of the slots from start on still empty (bytes not found,
// reading refused or cut short), as the one-thread loop would have made
// them; an exception when no memory is left, with the empty slots closed up.
template <class T, class List>
void ztFillEmptySlots(List& list, int start) {
  try {
    for (int i = start, n = list.count(); i < n; ++i)
      if (!list.slotAt(i)) list.slotAt(i) = new T();
  } catch (...) {
    list.dropEmptySlots();
    throw;
  }
}

// Reads the rest of a list body as the one-thread loop of ZtList reads it,
// appending to list; false, with nothing read, when the body is too small to
// share. The elements' bytes are found first (a place is kept for each
// element the loop would make), then read side by side, every thread drawing on
// the document's one budget: a document is read, or refused, as the loop
// reads or refuses it, but that one within a few hundred KiB of its budget
// may be refused a little sooner (and a refused one may keep other elements
// than the loop would have made). An exception that ends one of the threads
// is passed on once all are done.
template <class T, class List>
bool ztReadElementsInParallel(List& list, ZtBinReader& r, int typeId) {
  const int64_t from = ztParallelReadBytes();
  if (from <= 0 || r.left() < from || ztReadingInParallel()) return false;
  const unsigned threads = ztThreadsFor(static_cast<unsigned long long>(r.left()), kZtReadBytesPerThread,
                                        kZtMostReadThreads, 2);
  if (threads == 0) return false;

  // Elements whose bytes are found are made by the thread that reads them,
  // in its own memory; the list holds an empty slot for each until then.
  struct Body {
    int slot;
    const uint8_t* bytes;
    int n;
  };
  std::vector<Body> bodies;
  const int start = list.count();
  try {
    while (r.readFieldHeader()) {
      if (r.kind() != kZtKindObject) {
        r.skipField();
        continue;
      }
      if (!r.currentIsObjectOf(typeId)) {
        r.consumeAll();
        break;
      }
      if (!r.charge(int64_t(sizeof(T)) + list.appendAllocation())) break;
      if (!list.append(nullptr)) throw std::bad_alloc();
      const uint8_t* bytes = nullptr;
      int n = 0;
      if (r.takeObject(10, typeId, bytes, n)) {
        // The list of places is memory the reading takes like any other.
        if (bodies.size() == bodies.capacity()) {
          const size_t more = bodies.empty() ? 64 : 2 * bodies.capacity();
          if (!r.charge(int64_t(more * sizeof(Body)))) break;
          bodies.reserve(more);
        }
        bodies.push_back({list.count() - 1, bytes, n});
      }
      if (!r.found()) r.skipField();
    }
  } catch (...) {
    ztFillEmptySlots<T>(list, start);
    throw;
  }
  // Refused already: there is nothing more to read.
  if (r.budget().exceeded() || bodies.empty()) {
    ztFillEmptySlots<T>(list, start);
    return true;
  }

  const int64_t lent = r.budget().left();
  std::atomic<int64_t> pool{lent};
  const int depth = r.depth() + 1;
  std::atomic<size_t> next{0};
  std::atomic<bool> refused{false}, tooDeep{false};
  std::mutex errorLock;
  std::exception_ptr error;
  ztRunOnThreads(threads, [&] {
    bool& flag = ztReadingInParallel();
    const bool was = flag;
    flag = true;
    ZtReadBudget share(pool);
    try {
      for (size_t from; !refused.load(std::memory_order_relaxed) &&
                        (from = next.fetch_add(kZtElementsPerTake)) < bodies.size();) {
        const size_t to = from + kZtElementsPerTake < bodies.size() ? from + kZtElementsPerTake : bodies.size();
        for (size_t i = from; i < to && !share.exceeded(); ++i) {
          T*& slot = list.slotAt(bodies[i].slot);
          slot = new T();
          ZtBinReader inner(bodies[i].bytes, bodies[i].n, share, depth);
          inner.run(*slot);
        }
        if (share.exceeded()) refused = true;
      }
    } catch (...) {
      std::lock_guard<std::mutex> hold(errorLock);
      if (!error) error = std::current_exception();
      refused = true;
    }
    if (share.tooDeep) tooDeep = true;
    share.giveBack();
    flag = was;
  });
  ztFillEmptySlots<T>(list, start);
  if (error) std::rethrow_exception(error);
  if (tooDeep) r.budget().tooDeep = true;
  r.budget().charge(lent - pool.load());
  if (refused) r.budget().exhaust();
  return true;
}
