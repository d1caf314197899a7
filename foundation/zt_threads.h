#pragma once

#include <thread>
#include <vector>

// Runs work on up to threads threads, the caller's among them, and returns
// once every one is done. A thread that cannot be started is not waited
// for: the others share its part. work must not throw.
template <class F>
void ztRunOnThreads(unsigned threads, F&& work) {
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&work] { work(); });
    } catch (...) {
      break;
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

// Threads worth starting for work of n bytes done at bytesPerThread each at
// the least: at most `most`, 0 when fewer than `fewest` would share it.
inline unsigned ztThreadsFor(unsigned long long n, unsigned long long bytesPerThread, unsigned most, unsigned fewest) {
  unsigned long long threads = std::thread::hardware_concurrency();
  if (threads > most) threads = most;
  const unsigned long long parts = bytesPerThread ? n / bytesPerThread : 0;
  if (threads > parts) threads = parts;
  return threads >= fewest ? static_cast<unsigned>(threads) : 0;
}
