#include <benchmark/benchmark.h>

#include "pack_bench_util.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_jobs.h"
#ifdef ZT_BENCH_PROTOBUF
#include "protobuf_jobs.h"
#endif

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

// ---- cost per job from 1,000 to 100,000 jobs, beside Protocol Buffers ----

const int kSizes[] = {1000, 10000, 100000};

// The jobs of one size in both forms. Only one size is held at a time: the
// benchmarks of a size run one after the other.
struct JobSet {
  int n = 0;
  std::unique_ptr<ZtJobList> list;
  std::vector<uint8_t> packed;
#ifdef ZT_BENCH_PROTOBUF
  std::unique_ptr<zt_bench_pb::JobList> message;
  std::string serialized;
  std::string out;  // the serializing benchmark's output, kept as the list keeps its buffer
#endif
};

JobSet& jobSet(int n) {
  static JobSet set;
  if (set.n == n) return set;
  set = JobSet();
  set.n = n;
  set.list.reset(new ZtJobList());
  for (int i = 0; i < n; ++i) set.list->append(zt_bench::realisticJob(i));
  if (!set.list->pack()) std::abort();
  set.packed.assign(set.list->buffer(), set.list->buffer() + set.list->bufferLength());
  set.list->freeBuffer();
#ifdef ZT_BENCH_PROTOBUF
  set.message.reset(new zt_bench_pb::JobList());
  zt_bench::toProtobuf(*set.list, *set.message);
  if (!set.message->SerializeToString(&set.serialized)) std::abort();
#endif
  return set;
}

void perJob(benchmark::State& state, int n, size_t bytes) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_job"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Packing in the steady state: the buffer of the last pack is there to take
// the next one, as the output string is for Protocol Buffers (a record's first
// pack grows its buffer from nothing: at 100,000 jobs that costs as much again).
void packBinary(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const JobSet& set = jobSet(n);
  set.list->pack();
  for (auto _ : state) {
    set.list->pack();
    benchmark::DoNotOptimize(set.list->buffer());
  }
  if (set.list->bufferLength() != static_cast<int>(set.packed.size())) state.SkipWithError("bytes differ");
  perJob(state, n, set.packed.size());
}

void unpackBinary(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const JobSet& set = jobSet(n);
  for (auto _ : state) {
    ZtJobList list;
    if (list.unpack(set.packed.data(), static_cast<int>(set.packed.size())) != kZtUnpackOk || list.count() != n)
      state.SkipWithError("jobs lost");
  }
  perJob(state, n, set.packed.size());
}

#ifdef ZT_BENCH_PROTOBUF
void packProtobuf(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  JobSet& set = jobSet(n);
  std::string& out = set.out;
  set.message->SerializeToString(&out);
  for (auto _ : state) {
    set.message->SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != set.serialized) state.SkipWithError("bytes differ");
  perJob(state, n, set.serialized.size());
}

void unpackProtobuf(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const JobSet& set = jobSet(n);
  for (auto _ : state) {
    zt_bench_pb::JobList list;
    if (!list.ParseFromArray(set.serialized.data(), static_cast<int>(set.serialized.size())) ||
        list.jobs_size() != n)
      state.SkipWithError("jobs lost");
  }
  perJob(state, n, set.serialized.size());
}
#endif

const int registeredSizes = [] {
  for (int n : kSizes) {
    auto add = [n](const char* name, void (*f)(benchmark::State&)) {
      // Big lists are read on several threads: their CPU time counts as well.
      benchmark::RegisterBenchmark(name, f)->Arg(n)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
    };
    add("jobs/pack/binary", packBinary);
#ifdef ZT_BENCH_PROTOBUF
    add("jobs/pack/protobuf", packProtobuf);
#endif
    add("jobs/unpack/binary", unpackBinary);
#ifdef ZT_BENCH_PROTOBUF
    add("jobs/unpack/protobuf", unpackProtobuf);
#endif
  }
  return 0;
}();

// After the table: the CPU time (of every thread) and the time on the clock
// per job of each size, and each of ours over its Protocol Buffers anchor.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      // Named without the suffix of the process's CPU time.
      std::string name = run.benchmark_name();
      const size_t suffix = name.find("/process_time");
      if (suffix != std::string::npos) name.erase(suffix);
      Sum& s = sums_[name];
      s.seconds += run.cpu_accumulated_time;
      s.wall += run.real_accumulated_time;
      s.iterations += static_cast<double>(run.iterations);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fflush(out);
    bool header = false;
    for (const char* op : {"pack", "unpack"}) {
      for (int n : kSizes) {
        const std::string name = std::string("jobs/") + op + "/";
        const Sum ours = perJob(name + "binary/" + std::to_string(n), n);
        const Sum anchor = perJob(name + "protobuf/" + std::to_string(n), n);
        if (ours.seconds <= 0) continue;
        if (!header) {
          std::fprintf(out, "\n%-8s %7s %14s %14s %7s %14s %14s %7s\n", "", "jobs", "binary cpu ns", "protobuf cpu",
                       "ratio", "binary wall ns", "protobuf wall", "ratio");
          header = true;
        }
        if (anchor.seconds > 0) {
          std::fprintf(out, "%-8s %7d %14.0f %14.0f %7.2f %14.0f %14.0f %7.2f\n", op, n, ours.seconds,
                       anchor.seconds, ours.seconds / anchor.seconds, ours.wall, anchor.wall,
                       ours.wall / anchor.wall);
        } else {
          std::fprintf(out, "%-8s %7d %14.0f %14s %7s %14.0f %14s %7s\n", op, n, ours.seconds, "-", "-", ours.wall,
                       "-", "-");
        }
      }
    }
    std::fflush(out);
  }

 private:
  struct Sum {
    double seconds = 0;
    double wall = 0;
    double iterations = 0;
  };
  // Nanoseconds per job of CPU and of the clock.
  Sum perJob(const std::string& name, int n) const {
    auto it = sums_.find(name);
    if (it == sums_.end() || it->second.iterations == 0) return Sum();
    const double per = it->second.iterations * n / 1e9;
    return {it->second.seconds / per, it->second.wall / per, 0};
  }
  std::map<std::string, Sum> sums_;
};

}  // namespace

BENCHMARK(deepCopy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
