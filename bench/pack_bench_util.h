#pragma once

// The pack and unpack benchmarks of one record in both forms, each beside a
// plain copy of the same bytes, registered for any record type.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zt_bench {

// The floor: copying the same bytes once.
inline void copyBytes(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// sample() gives the record to pack; check(record) tells whether an unpacked
// one is whole (a benchmark that lost data reports an error instead of a rate).
template <class R, class = void>
struct HasCheckedCopy : std::false_type {};
template <class R>
struct HasCheckedCopy<R, std::enable_if_t<std::is_same_v<decltype(std::declval<R&>().copyFrom(std::declval<const R&>())), bool>>>
    : std::true_type {};

// A record like the sample: a checked deep copy where the record has one.
template <class Record>
void copyInto(Record& to, const Record& from) {
  if constexpr (HasCheckedCopy<Record>::value) {
    if (!to.copyFrom(from)) std::abort();
  } else {
    to = from;
  }
}

template <class Record>
struct PackBenches {
  using Sample = const Record& (*)();
  using Check = bool (*)(const Record&);

  static std::vector<uint8_t> bytesOf(Record& r) {
    return std::vector<uint8_t>(r.buffer(), r.buffer() + r.bufferLength());
  }

  static void registerAll(const std::string& prefix, Sample sample, Check check,
                          benchmark::TimeUnit unit = benchmark::kMillisecond) {
    static std::vector<uint8_t> binary, xml;
    {
      Record copy;
      copyInto(copy, sample());
      copy.pack();
      binary = bytesOf(copy);
      copy.toXml();
      xml = bytesOf(copy);
    }
    benchmark::RegisterBenchmark((prefix + "/pack/binary").c_str(), [sample](benchmark::State& state) {
      Record r;
      copyInto(r, sample());
      for (auto _ : state) {
        r.pack();
        benchmark::DoNotOptimize(r.buffer());
      }
      state.SetBytesProcessed(state.iterations() * r.bufferLength());
    })->Unit(unit);
    benchmark::RegisterBenchmark((prefix + "/unpack/binary").c_str(), [check](benchmark::State& state) {
      for (auto _ : state) {
        Record r;
        r.unpack(binary.data(), static_cast<int>(binary.size()));
        if (!check(r)) state.SkipWithError("data lost");
      }
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(binary.size()));
    })->Unit(unit);
    benchmark::RegisterBenchmark((prefix + "/memcpy/binary").c_str(),
                                 [](benchmark::State& state) { copyBytes(state, binary); })
        ->Unit(unit);
    benchmark::RegisterBenchmark((prefix + "/pack/xml").c_str(), [sample](benchmark::State& state) {
      Record r;
      copyInto(r, sample());
      for (auto _ : state) {
        r.toXml();
        benchmark::DoNotOptimize(r.buffer());
      }
      state.SetBytesProcessed(state.iterations() * r.bufferLength());
    })->Unit(unit);
    benchmark::RegisterBenchmark((prefix + "/unpack/xml").c_str(), [check](benchmark::State& state) {
      for (auto _ : state) {
        Record r;
        r.fromXml(reinterpret_cast<const char*>(xml.data()), static_cast<int>(xml.size()));
        if (!check(r)) state.SkipWithError("data lost");
      }
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
    })->Unit(unit);
    benchmark::RegisterBenchmark((prefix + "/memcpy/xml").c_str(),
                                 [](benchmark::State& state) { copyBytes(state, xml); })
        ->Unit(unit);
  }
};

}  // namespace zt_bench
