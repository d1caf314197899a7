#include "client/zt_jobreport.h"

#include <string>

#include "client/zt_exchange.h"
#include "client/zt_settings.h"
#include "client/zt_worker_ops.h"
#include "foundation/zt_exit.h"
#include "foundation/zt_log.h"
#include "foundation/zt_random.h"
#include "records/zt_assignment.h"
#include "records/zt_status.h"
#include "records/zt_subjob.h"

namespace {

constexpr int kTagJobReport = 206;
constexpr int kReplyShutdown = 203;
constexpr int kLongestDoubledWait = 600;

void sleepingLine(int seconds) {
  ztLogStamped("WARNING: sleeping [" + std::to_string(seconds) + "] seconds before retry.");
}

}  // namespace

bool ztreportjob(const ZtSubjob& subjob) try {
  ZtAssignment* a = ztcurrentassignment();
  if (!a) {
    ztLogStamped("unable to report job...  assignment not available.");
    return false;
  }
  if (ztdevelopmentmode()) {
    ztLogStamped(std::string("dev - reporting status on job: ") + ZtStatus::nameOf(subjob.status().value()));
    return true;
  }

  ZtExchange x(kTagJobReport);
  ZtSubjob* copy = new ZtSubjob(subjob);
  copy->setPid(a->job().id());
  copy->setId(a->subjob().id());
  copy->setHost(a->host());
  x.own(copy);
  const ZtString host = ztLocalWorkerHost(x.client().config());

  int wait = ztRand() % 5 + 1;
  for (int attempt = 0; attempt < kZtJobReportAttempts; ++attempt) {
    if (!x.withWorker(host)) {
      ztsleep(wait);
    } else if (x.tag() == kReplyShutdown) {
      ztLogStamped("received order to shutdown.");
      ztExitProcess(1);
      return false;
    } else if (x.tag() == kZtReplyDone) {
      ztLogStamped("received confirmation from worker.");
      ztFlushStandardStreams();
      return true;
    } else {
      if (x.tag() == kZtReplyRefused) ztLogStamped("WARNING: worker reports a general problem... will retry again.");
      sleepingLine(wait);
      ztsleep(wait);
    }
    if (wait < kLongestDoubledWait) wait *= 2;
  }
  ztLogStamped("the worker seems dead...  I'm exiting now. ");
  ztExitProcess(1);
  return false;
} catch (...) {
  return ztOperationFailed(false);
}

bool ztreportjobstatus(const ZtStatus& status) try {
  ZtSubjob subjob;
  subjob.setStatus(status);
  return ztreportjob(subjob);
} catch (...) {
  return ztOperationFailed(false);
}
