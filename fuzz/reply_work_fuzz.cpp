// The worker side of a running job: the assignment from the local worker
// (choices bit 0; else a fixed assignment of job 12.3), the work request to
// the supervisor with the announcements of a handed-out item, and the
// report of the item (bit 1).
#include <memory>

#include "client/zt_settings.h"
#include "client/zt_worker_ops.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/loopback_peer.h"
#include "records/zt_assignment.h"
#include "records/zt_work.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t choices = ztfuzz::serveReplies(data, size);
  // Destroyed at exit, as the pool's books at the end of a replay want it.
  static const std::unique_ptr<ZtAssignment> fixed = [] {
    auto a = std::make_unique<ZtAssignment>();
    a->job().setId(12);
    a->subjob().setId(3);
    return a;
  }();
  if (choices & 1)
    ztinitassign();
  else
    ztsetassignment(fixed.get());
  ZtWork work;
  ztrequestwork(work);
  if (choices & 2) ztreportwork(work);
  ztsetassignment(nullptr);
  return 0;
}
