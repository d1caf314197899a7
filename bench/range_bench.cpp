// Frame-range parsing and expansion at a million frames; the expansions
// beside a std::vector<std::string> of std::to_string in the same run.
//
//   build-rel/bench/range_bench --benchmark_filter=Expand --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/zt_range.h"

namespace {

constexpr int kFrames = 1000000;

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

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

// The anchor: the frame numbers as a std::vector<std::string> of
// std::to_string, grown as it goes.
double anchorMs() {
  auto t = std::chrono::steady_clock::now();
  {
    std::vector<std::string> v;
    for (int i = 1; i <= kFrames; ++i) v.push_back(std::to_string(i));
    benchmark::DoNotOptimize(v.data());
  }
  return msSince(t);
}

// A million texts made by build (into a list freed again), beside the anchor
// in the same iteration (which of the two goes first alternates, so that
// neither always finds the memory the other let go); the time shown is
// build's. ratio: build / anchor.
template <class Build>
void versusAnchor(benchmark::State& state, Build build) {
  double ours = 0, anchor = 0;
  bool anchorFirst = false;
  for (auto _ : state) {
    if (anchorFirst) anchor += anchorMs();
    auto t = std::chrono::steady_clock::now();
    {
      ZtStringList out;
      if (!build(out) || out.count() != kFrames) {
        state.SkipWithError("expansion refused");
        break;
      }
      benchmark::DoNotOptimize(out.at(kFrames - 1));
    }
    const double ms = msSince(t);
    state.SetIterationTime(ms / 1000.0);
    ours += ms;
    if (!anchorFirst) anchor += anchorMs();
    anchorFirst = !anchorFirst;
  }
  if (anchor <= 0) return;
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["ours_ms"] = benchmark::Counter(ours, avg);
  state.counters["anchor_ms"] = benchmark::Counter(anchor, avg);
  state.counters["ratio"] = ours / anchor;
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ExpandPlain(benchmark::State& state) {
  const ZtString text("1-1000000");
  versusAnchor(state, [&](ZtStringList& out) { return expandRangePattern(0, text, out); });
}
BENCHMARK(BM_ExpandPlain)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExpandPattern(benchmark::State& state) {
  const ZtString text("shot[0000001-1000000].exr");
  const int order = static_cast<int>(state.range(0));
  versusAnchor(state, [&](ZtStringList& out) { return expandRangePattern(order, text, out); });
}
BENCHMARK(BM_ExpandPattern)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What any list of a million texts costs, whatever makes them: each text is
// a string object of its own with a buffer by the string's capacity rule
// (15 characters take 64 bytes).
void BM_StringListAlone(benchmark::State& state) {
  versusAnchor(state, [](ZtStringList& out) {
    for (int i = 0; i < kFrames; ++i) out.append(new ZtString("shot0000001.exr", 15));
    return true;
  });
}
BENCHMARK(BM_StringListAlone)->UseManualTime()->Unit(benchmark::kMillisecond);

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
