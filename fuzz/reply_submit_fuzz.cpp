// Supervisor replies to a submission of one or two jobs (the choices byte:
// bit 0 a second job, bit 1 a preview part on the first).
#include "client/zt_submit.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/loopback_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t choices = ztfuzz::serveReplies(data, size);
  ZtJobList jobs;
  for (int i = 0; i < 1 + (choices & 1); ++i) {
    ZtJob* job = new ZtJob();
    job->setName(i == 0 ? "render" : "comp");
    jobs.append(job);
  }
  if (choices & 2) jobs.at(0)->setFlags(kZtJobFlagPAgenda);
  ZtJobList accepted;
  ztsubmit(jobs, accepted);
  return 0;
}
