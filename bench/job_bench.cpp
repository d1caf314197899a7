#include <benchmark/benchmark.h>

#include "pack_bench_util.h"

#include <cstring>
#include <string>
#include <vector>

#include "bench_jobs.h"

namespace {

using zt_bench::jobs;
using zt_bench::kJobs;

// The deep copy of the whole list; bytes are those of its binary form.
void deepCopy(benchmark::State& state) {
  const ZtJobList& source = jobs();
  for (auto _ : state) {
    ZtJobList copy;
    if (!copy.copyFrom(source) || copy.count() != kJobs) state.SkipWithError("jobs lost");
  }
  static const int64_t packedBytes = [] {
    ZtJobList copy;
    if (!copy.copyFrom(jobs())) return int64_t(0);
    copy.pack();
    return static_cast<int64_t>(copy.bufferLength());
  }();
  state.SetBytesProcessed(state.iterations() * packedBytes);
}

bool whole(const ZtJobList& l) { return l.count() == kJobs; }

const int registered = (zt_bench::PackBenches<ZtJobList>::registerAll("job_list_of_10000", jobs, whole), 0);

}  // namespace

BENCHMARK(deepCopy)->Unit(benchmark::kMillisecond);
