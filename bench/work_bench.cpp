#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "records/zt_work.h"

namespace {

constexpr int kItems = 10000;

// An agenda of the size a large render job carries, with every field set.
const ZtWorkList& agenda() {
  static ZtWorkList* list = [] {
    ZtWorkList* l = new ZtWorkList();
    for (int i = 0; i < kItems; ++i) {
      ZtWork* w = new ZtWork();
      ZtString name("frame_");
      name.appendPadded(i, 5);
      w->setName(name);
      w->setSubId(i % 64);
      w->setHost("render-node-017");
      w->status().setValue(i % 3 == 0 ? ZtStatus::kComplete : ZtStatus::kPending);
      w->setAddress(ZtAddress(0x0A000000u + static_cast<uint32_t>(i % 250)));
      w->setPid(123456);
      w->setData("start=1 end=10 step=1 scene=/projects/show/seq010/shot020.ma");
      w->setId(i);
      w->setResult(i % 3 == 0 ? "exit=0 frames=10" : "");
      w->setRetry(3);
      w->setRetryDelay(30);
      w->setCount(i % 2);
      w->setPercent(i % 101);
      w->lastUpdate().setValue(420000000 + i);
      w->setSeq(i * 2);
      w->timeStart().setValue(420000000);
      w->timeComplete().setValue(420003600);
      w->setMacAddress(ZtMacAddress(ZtString("00:1b:63:0a:0b:0c")));
      w->timeCumulative().setValue(3600);
      l->append(w);
    }
    return l;
  }();
  return *list;
}

std::vector<uint8_t> binaryBytes() {
  ZtWorkList copy(agenda());
  copy.pack();
  return std::vector<uint8_t>(copy.buffer(), copy.buffer() + copy.bufferLength());
}

std::vector<uint8_t> xmlBytes() {
  ZtWorkList copy(agenda());
  copy.toXml();
  return std::vector<uint8_t>(copy.buffer(), copy.buffer() + copy.bufferLength());
}

void packBinary(benchmark::State& state) {
  ZtWorkList list(agenda());
  for (auto _ : state) {
    list.pack();
    benchmark::DoNotOptimize(list.buffer());
  }
  state.SetBytesProcessed(state.iterations() * list.bufferLength());
}

void unpackBinary(benchmark::State& state) {
  std::vector<uint8_t> bytes = binaryBytes();
  for (auto _ : state) {
    ZtWorkList list;
    list.unpack(bytes.data(), static_cast<int>(bytes.size()));
    if (list.count() != kItems) state.SkipWithError("items lost");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void packXml(benchmark::State& state) {
  ZtWorkList list(agenda());
  for (auto _ : state) {
    list.toXml();
    benchmark::DoNotOptimize(list.buffer());
  }
  state.SetBytesProcessed(state.iterations() * list.bufferLength());
}

void unpackXml(benchmark::State& state) {
  std::vector<uint8_t> bytes = xmlBytes();
  for (auto _ : state) {
    ZtWorkList list;
    list.fromXml(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (list.count() != kItems) state.SkipWithError("items lost");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// The floor: copying the same bytes once.
void copyBytes(benchmark::State& state, std::vector<uint8_t> (*make)()) {
  std::vector<uint8_t> bytes = make();
  std::vector<uint8_t> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(packBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(unpackBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBytes, binary, binaryBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(packXml)->Unit(benchmark::kMillisecond);
BENCHMARK(unpackXml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBytes, xml, xmlBytes)->Unit(benchmark::kMicrosecond);
