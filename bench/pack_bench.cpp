// Packing and unpacking a record holding 10,000 nested records, in both
// forms, next to a plain copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"

namespace {

class BenchItem : public ZtPack {
  ZT_RECORD(ZtPack, 960, "bench_item")
  template <class F>
  void fields(F& f) {
    f(1, "id", id);
    f(2, "name", name);
    f(3, "frames", frames);
    f(4, "done", done);
    f(5, "note", note);
  }
  int id = 0;
  ZtString name;
  int frames = 0;
  bool done = false;
  ZtString note;
};

class BenchItemList : public ZtList<BenchItem> {
  ZT_RECORD_TYPE(961, "bench_item_list")
};

class BenchDoc : public ZtPack {
  ZT_RECORD(ZtPack, 962, "bench_doc")
  template <class F>
  void fields(F& f) {
    f(1, "items", items);
  }
  BenchItemList items;
};

constexpr int kItems = 10000;

// The document to pack, and its bytes in both forms.
struct Corpus {
  BenchDoc doc;
  std::vector<uint8_t> binary;
  std::vector<uint8_t> xml;

  Corpus() {
    for (int i = 0; i < kItems; ++i) {
      BenchItem* e = new BenchItem();
      e->id = i;
      e->name = "shot_";
      e->name.appendInt(i);
      e->frames = 1 + i % 240;
      e->done = i % 3 == 0;
      e->note = i % 5 == 0 ? "render & comp <final>" : "";
      doc.items.append(e);
    }
    doc.pack();
    binary.assign(doc.buffer(), doc.buffer() + doc.bufferLength());
    doc.toXml();
    xml.assign(doc.buffer(), doc.buffer() + doc.bufferLength());
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_PackBinary(benchmark::State& state) {
  BenchDoc& doc = corpus().doc;
  for (auto _ : state) {
    doc.pack();
    benchmark::DoNotOptimize(doc.buffer());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus().binary.size()));
}

void BM_UnpackBinary(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = corpus().binary;
  for (auto _ : state) {
    BenchDoc doc;
    int rc = doc.unpack(bytes.data(), static_cast<int>(bytes.size()));
    if (rc != kZtUnpackOk || doc.items.count() != kItems) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(doc.items.count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_PackXml(benchmark::State& state) {
  BenchDoc& doc = corpus().doc;
  for (auto _ : state) {
    doc.toXml();
    benchmark::DoNotOptimize(doc.buffer());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus().xml.size()));
}

void BM_UnpackXml(benchmark::State& state) {
  const std::vector<uint8_t>& text = corpus().xml;
  for (auto _ : state) {
    BenchDoc doc;
    int rc = doc.fromXml(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size()));
    if (rc != kZtXmlOk || doc.items.count() != kItems) state.SkipWithError("fromXml failed");
    benchmark::DoNotOptimize(doc.items.count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The floor: copying as many bytes as the form holds.
void copyBytes(benchmark::State& state, const std::vector<uint8_t>& src) {
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}

void BM_MemcpyBinary(benchmark::State& state) { copyBytes(state, corpus().binary); }
void BM_MemcpyXml(benchmark::State& state) { copyBytes(state, corpus().xml); }

}  // namespace

BENCHMARK(BM_PackBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyXml)->Unit(benchmark::kMicrosecond);
