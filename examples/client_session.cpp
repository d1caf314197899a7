// A short client session with the configured supervisor: ping it, submit a
// job, ask for that job and kill it. scripts/setup.sh runs it against the
// scripted loopback peer, with a scratch zt.conf that names the peer.
#include <cstdio>

#include "client/zt_commands.h"
#include "client/zt_ping.h"
#include "client/zt_query_ops.h"
#include "client/zt_submit.h"
#include "foundation/zt_globals.h"
#include "records/zt_command.h"
#include "records/zt_command_codes.h"
#include "records/zt_job.h"
#include "records/zt_query.h"
#include "records/zt_result.h"

namespace {

constexpr int kKill = ztCommandCodeNamed("ZT_COMMAND_KILL_JOB");

int failed(const char* what) {
  std::fprintf(stderr, "%s failed: %s\n", what, ztGlobalError().message().c_str());
  return 1;
}

}  // namespace

int main() {
  ZtString intro;
  if (!ztping(intro)) return failed("ping");
  std::printf("ping: %s\n", intro.c_str());

  ZtJobList jobs;
  ZtJob* job = new ZtJob;
  job->setName(ZtString("comp"));
  job->setPriority(50);
  job->setCpus(4);
  jobs.append(job);
  ZtJobList accepted;
  if (!ztsubmit(jobs, accepted) || accepted.empty()) return failed("submit");
  const int id = accepted.at(0)->id();
  std::printf("submitted job %d\n", id);

  ZtQuery query;
  query.filterList().append(new ZtFilter(ZtString("id"), ZtString(id)));
  ZtJobList found;
  if (!ztjobinfo(query, found)) return failed("jobinfo");
  std::printf("jobinfo: %d job%s", found.count(), found.count() == 1 ? "" : "s");
  for (int i = 0; i < found.count(); ++i) {
    const ZtJob* j = found.at(i);
    std::printf("%s %d %s (user %s, priority %d, cpus %d) %s", i ? "," : ":", j->id(), j->name().c_str(),
                j->user().c_str(), j->priority(), j->cpus(), j->status().name().c_str());
  }
  std::printf("\n");

  ZtCommand kill;
  kill.setAction(kKill);
  kill.jobIdList().append(new ZtJobId(id));
  ZtResult result;
  if (!ztcommand(kill, result)) return failed("kill");
  std::printf("kill:");
  for (int i = 0; i < result.jobIdList().count(); ++i) std::printf(" %s", result.jobIdList().at(i)->toString().c_str());
  std::printf(" (%d job%s killed)\n", result.jobIdList().count(), result.jobIdList().count() == 1 ? "" : "s");
  return 0;
}
