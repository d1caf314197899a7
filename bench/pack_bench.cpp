// Packing and unpacking a record holding 10,000 nested records, in both
// forms, next to a plain copy of the same number of bytes.
#include <benchmark/benchmark.h>


#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "pack_bench_util.h"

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
  // Plain assignment, so a member added later is copied without a change here.
  void copyFrom(const BenchItem& other) { *this = other; }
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

// Built on the first call and never deleted, so the reference holds for the whole process.
const BenchDoc& sample() {
  static BenchDoc* doc = [] {
    BenchDoc* d = new BenchDoc();
    for (int i = 0; i < kItems; ++i) {
      BenchItem* e = new BenchItem();
      e->id = i;
      e->name = "shot_";
      e->name.appendInt(i);
      e->frames = 1 + i % 240;
      e->done = i % 3 == 0;
      // Every fifth note holds characters that XML must escape, so the XML benchmarks cover
      // escaping as well as empty strings.
      e->note = i % 5 == 0 ? "render & comp <final>" : "";
      d->items.append(e);
    }
    return d;
  }();
  return *doc;
}

// Compares the count alone: it notices lost records, not changed values.
bool whole(const BenchDoc& d) { return d.items.count() == kItems; }

// registerAll() returns nothing, so the comma expression supplies the 0 that initialises the
// constant. This runs during static initialisation, and sample() builds its record on demand
// there.
const int registered =
    (zt_bench::PackBenches<BenchDoc>::registerAll("doc_of_10000_records", sample, whole, benchmark::kMicrosecond),
     0);

}  // namespace

ZT_RECORD_DEFINE(BenchItem)
ZT_RECORD_DEFINE(BenchDoc)
