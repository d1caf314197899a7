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

// Bodies shorter than this are read by the calling thread alone.
constexpr int64_t kZtParallelReadBytes = int64_t(1) << 20;
constexpr unsigned long long kZtReadBytesPerThread = 256 << 10;
constexpr unsigned kZtMostReadThreads = 8;
// Elements a thread takes at a time.
constexpr size_t kZtElementsPerTake = 16;

// Set on a thread while it reads elements side by side with others: a list
// inside one of them is read by that thread alone.
inline bool& ztReadingInParallel() {
  thread_local bool on = false;
  return on;
}

// Reads the rest of a list body as the one-thread loop of ZtList reads it,
// appending to list. False, with the reader, its budget and the list as they
// were, when the body is too small to share or something made the shared
// reading differ from the one-thread one (a budget share spent, a record too
// deep): the caller then reads it alone. An exception that ends one of the
// threads is passed on once all are done.
template <class T, class List>
bool ztReadElementsInParallel(List& list, ZtBinReader& r, int typeId) {
  if (r.left() < kZtParallelReadBytes || ztReadingInParallel()) return false;
  const unsigned threads = ztThreadsFor(static_cast<unsigned long long>(r.left()), kZtReadBytesPerThread,
                                        kZtMostReadThreads, 2);
  if (threads == 0) return false;

  const ZtBinReader::Mark start = r.mark();
  const ZtReadBudget budgetBefore = r.budget();
  const int countBefore = list.count();
  auto undo = [&] {
    while (list.count() > countBefore) delete list.pop();
    r.restore(start);
    r.budget() = budgetBefore;
    return false;
  };

  struct Body {
    T* element;
    const uint8_t* bytes;
    int n;
  };
  std::vector<Body> bodies;
  int64_t bodyBytes = 0;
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
    T* e = new T();
    if (!list.append(e)) {
      delete e;
      throw std::bad_alloc();
    }
    const uint8_t* bytes = nullptr;
    int n = 0;
    if (r.takeObject(10, typeId, bytes, n)) {
      bodies.push_back({e, bytes, n});
      bodyBytes += n;
    }
    if (!r.found()) r.skipField();
  }
  if (r.budget().exceeded() || r.budget().tooDeep) return undo();

  // Each element may spend its share of what is left, by its bytes.
  const double perByte = bodyBytes > 0 ? static_cast<double>(r.budget().left()) / static_cast<double>(bodyBytes) : 0;
  const int depth = r.depth() + 1;
  std::atomic<size_t> next{0};
  std::atomic<bool> differs{false};
  std::atomic<int64_t> spent{0};
  std::mutex errorLock;
  std::exception_ptr error;
  ztRunOnThreads(threads, [&] {
    bool& flag = ztReadingInParallel();
    const bool was = flag;
    flag = true;
    ZtReadBudget share = ZtReadBudget::share();
    int64_t granted = 0;
    try {
      for (size_t from; !differs.load(std::memory_order_relaxed) &&
                        (from = next.fetch_add(kZtElementsPerTake)) < bodies.size();) {
        const size_t to = from + kZtElementsPerTake < bodies.size() ? from + kZtElementsPerTake : bodies.size();
        for (size_t i = from; i < to; ++i) {
          const int64_t grant = static_cast<int64_t>(static_cast<double>(bodies[i].n) * perByte);
          share.grant(grant);
          granted += grant;
          ZtBinReader inner(bodies[i].bytes, bodies[i].n, share, depth);
          inner.run(*bodies[i].element);
          if (share.exceeded() || share.tooDeep) {
            differs = true;
            break;
          }
        }
      }
    } catch (...) {
      std::lock_guard<std::mutex> hold(errorLock);
      if (!error) error = std::current_exception();
      differs = true;
    }
    spent += granted - share.left();
    flag = was;
  });
  if (error) std::rethrow_exception(error);
  if (differs) return undo();
  r.budget().charge(spent);
  return true;
}
