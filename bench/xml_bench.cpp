// The XML form of 10,000 jobs beside the binary form of the same jobs: each
// iteration times both, one after the other, so that the ratio of the two
// is taken under the same conditions. The iteration time is the process's CPU
// time, which a busy machine disturbs less than the clock on the wall, and
// which counts the threads that read a big binary list beside the calling one;
// as those threads make the clock show less than that, the time on the clock
// is given as well (the *_wall_ms counters and wall_ratio).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_jobs.h"

namespace {

// A moment in the process's CPU time and on the clock, in seconds.
struct Clock {
  struct time_point {
    double cpu;
    std::chrono::steady_clock::time_point wall;
  };
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return {static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9, std::chrono::steady_clock::now()};
  }
};
using zt_bench::jobs;
using zt_bench::kJobs;

double secondsOf(const Clock::time_point& from, const Clock::time_point& to) { return to.cpu - from.cpu; }
double wallSecondsOf(const Clock::time_point& from, const Clock::time_point& to) {
  return std::chrono::duration<double>(to.wall - from.wall).count();
}

// Seconds of CPU and on the clock, summed over the iterations.
struct Spent {
  double cpu = 0;
  double wall = 0;
  void add(const Clock::time_point& from, const Clock::time_point& to) {
    cpu += secondsOf(from, to);
    wall += wallSecondsOf(from, to);
  }
};

// Iteration time is the CPU time of the XML side; the anchor's time and the
// ratios are counters.
void report(benchmark::State& state, const Spent& xml, const Spent& binary, int64_t xmlBytes) {
  const double ms = 1000 / static_cast<double>(state.iterations());
  state.counters["xml_ms"] = benchmark::Counter(xml.cpu * ms);
  state.counters["binary_ms"] = benchmark::Counter(binary.cpu * ms);
  state.counters["ratio"] = benchmark::Counter(binary.cpu > 0 ? xml.cpu / binary.cpu : 0);
  state.counters["xml_wall_ms"] = benchmark::Counter(xml.wall * ms);
  state.counters["binary_wall_ms"] = benchmark::Counter(binary.wall * ms);
  state.counters["wall_ratio"] = benchmark::Counter(binary.wall > 0 ? xml.wall / binary.wall : 0);
  state.SetBytesProcessed(state.iterations() * xmlBytes);
}

struct Documents {
  std::vector<uint8_t> binary;
  std::string xml;
};

const Documents& documents() {
  static const Documents* d = [] {
    Documents* out = new Documents();
    ZtJobList copy;
    if (!copy.copyFrom(jobs())) return out;
    copy.pack();
    out->binary.assign(copy.buffer(), copy.buffer() + copy.bufferLength());
    copy.toXml();
    out->xml.assign(reinterpret_cast<const char*>(copy.buffer()), static_cast<size_t>(copy.bufferLength()));
    return out;
  }();
  return *d;
}

void xmlPackAgainstBinaryPack(benchmark::State& state) {
  ZtJobList list;
  if (!list.copyFrom(jobs())) state.SkipWithError("jobs lost");
  Spent xml, binary;
  int64_t bytes = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    list.pack();
    benchmark::DoNotOptimize(list.buffer());
    Clock::time_point t1 = Clock::now();
    list.toXml();
    benchmark::DoNotOptimize(list.buffer());
    Clock::time_point t2 = Clock::now();
    binary.add(t0, t1);
    xml.add(t1, t2);
    state.SetIterationTime(secondsOf(t1, t2));
    bytes = list.bufferLength();
  }
  report(state, xml, binary, bytes);
}
BENCHMARK(xmlPackAgainstBinaryPack)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

void xmlReadAgainstBinaryUnpack(benchmark::State& state) {
  const Documents& d = documents();
  Spent xml, binary;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    {
      ZtJobList l;
      l.unpack(d.binary.data(), static_cast<int>(d.binary.size()));
      if (l.count() != kJobs) state.SkipWithError("binary jobs lost");
    }
    Clock::time_point t1 = Clock::now();
    {
      ZtJobList l;
      l.fromXml(d.xml.data(), static_cast<int>(d.xml.size()));
      if (l.count() != kJobs) state.SkipWithError("XML jobs lost");
    }
    Clock::time_point t2 = Clock::now();
    binary.add(t0, t1);
    xml.add(t1, t2);
    state.SetIterationTime(secondsOf(t1, t2));
  }
  report(state, xml, binary, static_cast<int64_t>(d.xml.size()));
}
BENCHMARK(xmlReadAgainstBinaryUnpack)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

}  // namespace
