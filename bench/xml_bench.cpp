// The XML form of 10,000 jobs beside the binary form of the same jobs: each
// iteration times both, one after the other, so that the ratio of the two
// is taken under the same conditions. Times are the process's CPU time, which
// a busy machine disturbs less than the clock on the wall, and which counts the
// threads that read a big binary list beside the calling one.
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>
#include <vector>

#include "bench_jobs.h"

namespace {

struct Clock {
  using time_point = double;
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
};
using zt_bench::jobs;
using zt_bench::kJobs;

double secondsOf(double from, double to) { return to - from; }

// Iteration time is that of the XML side; the anchor's time and the ratio are counters.
void report(benchmark::State& state, double xml, double binary, int64_t xmlBytes) {
  state.counters["xml_ms"] = benchmark::Counter(xml * 1000 / static_cast<double>(state.iterations()));
  state.counters["binary_ms"] = benchmark::Counter(binary * 1000 / static_cast<double>(state.iterations()));
  state.counters["ratio"] = benchmark::Counter(binary > 0 ? xml / binary : 0);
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
  double xml = 0, binary = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    list.pack();
    benchmark::DoNotOptimize(list.buffer());
    Clock::time_point t1 = Clock::now();
    list.toXml();
    benchmark::DoNotOptimize(list.buffer());
    Clock::time_point t2 = Clock::now();
    binary += secondsOf(t0, t1);
    xml += secondsOf(t1, t2);
    state.SetIterationTime(secondsOf(t1, t2));
    bytes = list.bufferLength();
  }
  report(state, xml, binary, bytes);
}
BENCHMARK(xmlPackAgainstBinaryPack)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

void xmlReadAgainstBinaryUnpack(benchmark::State& state) {
  const Documents& d = documents();
  double xml = 0, binary = 0;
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
    binary += secondsOf(t0, t1);
    xml += secondsOf(t1, t2);
    state.SetIterationTime(secondsOf(t1, t2));
  }
  report(state, xml, binary, static_cast<int64_t>(d.xml.size()));
}
BENCHMARK(xmlReadAgainstBinaryUnpack)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

}  // namespace
