#include <benchmark/benchmark.h>

#include "pack_bench_util.h"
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

bool whole(const ZtWorkList& l) { return l.count() == kItems; }

const int registered = (zt_bench::PackBenches<ZtWorkList>::registerAll("work_list_of_10000", agenda, whole), 0);

}  // namespace
