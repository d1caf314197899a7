// Frame-range parsing and expansion at a million frames.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/zt_range.h"

namespace {

constexpr int kFrames = 1000000;

// "0-9,10-19,...": a hundred thousand items of ten frames.
const ZtString& itemList() {
  static const ZtString text = [] {
    std::string s;
    for (int i = 0; i < kFrames; i += 10) {
      if (i) s += ',';
      s += std::to_string(i) + "-" + std::to_string(i + 9);
    }
    return ZtString(s.c_str());
  }();
  return text;
}

void BM_ParseSpan(benchmark::State& state) {
  const ZtString text("1-1000000");
  for (auto _ : state) {
    ZtRange r(text);
    benchmark::DoNotOptimize(r.count());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ParseSpan)->Unit(benchmark::kMillisecond);

void BM_ParseStepped(benchmark::State& state) {
  const ZtString text("1-3000000x3");
  for (auto _ : state) {
    ZtRange r(text);
    benchmark::DoNotOptimize(r.count());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ParseStepped)->Unit(benchmark::kMillisecond);

void BM_ParseItemList(benchmark::State& state) {
  const ZtString& text = itemList();
  for (auto _ : state) {
    ZtRange r(text);
    benchmark::DoNotOptimize(r.count());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ParseItemList)->Unit(benchmark::kMillisecond);

void BM_ExpandPlain(benchmark::State& state) {
  const ZtString text("1-1000000");
  for (auto _ : state) {
    ZtStringList out;
    benchmark::DoNotOptimize(expandRangePattern(0, text, out));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ExpandPlain)->Unit(benchmark::kMillisecond);

void BM_ExpandPattern(benchmark::State& state) {
  const ZtString text("shot[0000001-1000000].exr");
  for (auto _ : state) {
    ZtStringList out;
    benchmark::DoNotOptimize(expandRangePattern(static_cast<int>(state.range(0)), text, out));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ExpandPattern)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Chunks(benchmark::State& state) {
  const ZtRange frames(itemList());
  for (auto _ : state) {
    ZtRange r = frames;
    ZtStringList out;
    r.chunks(100, out);
    benchmark::DoNotOptimize(out.count());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Chunks)->Unit(benchmark::kMillisecond);

void BM_BinaryOrder(benchmark::State& state) {
  const ZtRange frames(ZtString("1-1000000"));
  for (auto _ : state) {
    ZtRange r = frames;
    r.binaryOrder();
    benchmark::DoNotOptimize(r.at(2));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BinaryOrder)->Unit(benchmark::kMillisecond);

// A text far past the frame limit is refused at once.
void BM_RefuseHugeRange(benchmark::State& state) {
  const ZtString text("shot[0-2147483647]");
  for (auto _ : state) {
    ZtStringList out;
    benchmark::DoNotOptimize(expandRangePattern(0, text, out));
  }
}
BENCHMARK(BM_RefuseHugeRange);

}  // namespace
