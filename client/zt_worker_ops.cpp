#include "client/zt_worker_ops.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/zt_exchange.h"
#include "client/zt_config_ops.h"
#include "client/zt_settings.h"
#include "foundation/zt_env.h"
#include "foundation/zt_exit.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_log.h"
#include "foundation/zt_random.h"
#include "records/zt_assignment.h"
#include "records/zt_command.h"
#include "records/zt_work.h"
#include "transport/zt_client_config.h"

namespace {

constexpr int kTagAssignment = 100;
constexpr int kTagRequestWork = 600;
constexpr int kTagWorkReport = 602;

std::string str(const ZtString& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
std::string num(int v) { return std::to_string(v); }

void printLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

enum class Outcome { kAnswered, kRefused, kUnreachable };

// Up to 1440 attempts, each drawing its wait of 5 to 10 seconds from the
// generator seeded with the time. After a refusal the wait is slept; after a
// failed exchange only when it did not wait already for a peer with too many
// connections.
Outcome retryWorkerSide(ZtExchange& x, const std::function<bool()>& attempt, const std::string& what,
                        const char* peer) {
  Outcome last = Outcome::kUnreachable;
  for (int i = 0; i < kZtWorkerSideAttempts; ++i) {
    ztSeedRandomFromTime();
    const int wait = ztRand() % 6 + 5;
    const bool ok = attempt();
    if (ok && x.tag() != kZtReplyRefused) return Outcome::kAnswered;
    last = ok ? Outcome::kRefused : Outcome::kUnreachable;
    const std::string head = "WARNING: " + what + " attempt[" + num(i) + "] failed";
    ztLogStamped(ok ? head + " (" + peer + " down?); resending." : head + "; resending.");
    if (ok || !x.client().maxConnectionsReached()) {
      ztLogStamped("WARNING: sleeping [" + num(wait) + "] seconds before retry.");
      ztsleep(wait);
    }
  }
  return last;
}

int wrappingAdd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

std::string workName(const ZtWork& w) { return num(w.pid()) + ":" + str(w.name()); }

// A handed-out item: its new sequence number is announced to the supervisor
// and to the local worker, after the wait of an automatic retry.
void announce(ZtWork& work, const ZtClientConfig& config) {
  work.setSeq(wrappingAdd(work.seq(), kZtWorkSequenceStep));
  ztSetWorkSequence(work.workId(), work.seq());
  ZtExchange tell(kTagWorkReport, ZtTimeoutRule::ClientDefault);
  tell.lend(&work);
  tell.withSubSupervisor(kZtWorkerSideAttempts);
  const std::string got = "got work: " + workName(work) + " - " + ZtStatus::nameOf(work.status().value());
  ztLogStamped(got);
  printLine(got);
  if (work.count() >= 1) {
    ztLogStamped("work[" + workName(work) + "] auto-retry[" + num(work.count()) + "]");
    if (work.retryDelay() > 0) {
      ztLogStamped("sleeping for retrydelay[" + num(work.retryDelay()) + "] seconds");
      ztsleep(work.retryDelay());
    }
  }
  const ZtString host = ztLocalWorkerHost(config);
  ztLogStamped("INFO: informing worker[" + str(host) + "]");
  tell.withWorker(host);
}

// False outside development mode, with nothing logged or taken.
bool developmentRequest(ZtWork& work) {
  const ZtDevelopmentWork taken = ztTakeDevelopmentWork(work);
  if (taken == ZtDevelopmentWork::Off) return false;
  ztLogStamped("dev - requesting work.");
  if (taken == ZtDevelopmentWork::UsedUp) {
    ztLogStamped("dev - complete notification - job done.");
    work.status().setValue(ZtStatus::kComplete);
    return true;
  }
  ztLogStamped("got work: " + str(work.name()));
  work.status().setValue(ZtStatus::kRunning);
  return true;
}

bool requestFailed(ZtWork& work, const char* line) {
  ztLogStamped(line);
  work.status().setValue(ZtStatus::kComplete);
  return false;
}

}  // namespace

// Never freed: a caller may still hold the job or sub-job of an assignment
// that is no longer current.
ZtAssignment* ztKeepAssignment(std::unique_ptr<ZtAssignment> a) {
  static std::mutex m;
  static std::vector<std::unique_ptr<ZtAssignment>> kept;
  std::lock_guard<std::mutex> g(m);
  kept.push_back(std::move(a));
  return kept.back().get();
}

ZtString ztLocalWorkerHost(const ZtClientConfig& config) {
  return config.workerAddress().empty() ? ZtString("127.0.0.1") : config.workerAddress();
}

ZtString ztLocalWorkerHost() {
  ZtClientConfig config;
  return ztLocalWorkerHost(config);
}

void ztinitassign() try {
  ZtExchange x(kTagAssignment);
  ZtEnv env;
  env.capture();
  ZtJobId id(env.get("ZTJOBID").toInt(), env.get("ZTSUBID").toInt());
  printLine("getting job details for: " + num(id.id()) + "." + num(id.subId()));
  x.lend(&id);
  const ZtString host = ztLocalWorkerHost(x.client().config());
  const Outcome outcome =
      retryWorkerSide(x, [&] { return x.withWorker(host); }, "init assign api request", "worker");
  if (outcome == Outcome::kUnreachable) ztLogError("unable to contact worker... recommending immediate shutdown.");
  ZtAssignment* assignment = nullptr;
  if (outcome == Outcome::kAnswered && x.contentIs<ZtAssignment>())
    assignment = ztKeepAssignment(std::unique_ptr<ZtAssignment>(static_cast<ZtAssignment*>(x.takeContent())));
  ztReplaceAssignment(assignment);
} catch (...) {
  ztOperationFailed();
}

void ztsetjob(const ZtString& path) try {
  printLine("loading development environment. using file: " + str(path));
  std::unique_ptr<ZtAssignment> a(new ZtAssignment);
  if (ztrecoverjob(path, a->job(), 0) <= 0) ztLogError("unable to read job file: " + str(path));
  a->job().setId(0);
  a->subjob().setId(0);
  a->job().status().setValue(ZtStatus::kPending);
  a->subjob().status().setValue(ZtStatus::kPending);
  ZtWorkList& agenda = a->job().agenda();
  for (int i = 0; i < agenda.count(); ++i)
    if (ZtWork* w = agenda.at(i)) w->status().setValue(ZtStatus::kPending);
  a->setDevelop(true);
  ztSetDevelopmentAssignment(ztKeepAssignment(std::move(a)));
} catch (...) {
  ztOperationFailed();
}

bool ztrequestwork(ZtWork& work) try {
  if (developmentRequest(work)) return true;

  ZtExchange x(kTagRequestWork, ZtTimeoutRule::ClientDefault);
  ZtJobId id(ztjobid(), ztsubid());
  x.lend(&id);
  const std::string asking = "requesting work for: " + num(id.id()) + "." + num(id.subId());
  ztLogStamped(asking);
  printLine(asking);
  if (!x.withSubSupervisor(kZtWorkerSideAttempts))
    return requestFailed(work,
                         "ERROR: ztrequestwork(): unable to contact supe... recommending immediate shutdown to the "
                         "caller.");
  // A refusal is what the retries end on when the supervisor never handed
  // anything out; its content is the supervisor's error, not a work item.
  if (x.tag() == kZtReplyRefused) return requestFailed(work, "ERROR: supe returned incorrect data");
  if (!x.rawContent()) return requestFailed(work, "ERROR: work request malformed");
  if (!x.contentIs<ZtWork>()) return requestFailed(work, "ERROR: supe returned incorrect data");

  ZtWork& got = *static_cast<ZtWork*>(x.rawContent());
  if (got.isComplete())
    ztLogStamped("complete notification - job done: " + num(got.pid()));
  else if (got.isPending())
    ztLogStamped("preempt order received - job should exit: " + num(got.pid()));
  else
    announce(got, x.client().config());
  ztFlushStandardStreams();
  work = got;
  return true;
} catch (...) {
  return ztOperationFailed(false);
}

bool ztreportwork(ZtWork& work) try {
  const std::string status = ZtStatus::nameOf(work.status().value());
  if (ztdevelopmentmode()) {
    ztLogStamped("dev - reporting status on work: " + str(work.name()) + " - " + status);
    if (!work.isComplete()) ztLogStamped("WARNING: work not set to complete.  Is this ok?");
    return true;
  }
  if (work.pid() < 0) work.setPid(ztjobid());
  if (work.subId() < 0) work.setSubId(ztsubid());
  work.setSeq(ztAdvanceWorkSequence(work.workId(), kZtWorkSequenceStep));
  ZtString host;
  ztlocalhostname(host);
  work.setHost(host);
  const std::string ids = num(work.pid()) + "." + num(work.subId());
  ztLogStamped("reporting status on work for: " + ids + " " + str(work.name()) + " - " + status);

  ZtExchange x(kTagWorkReport, ZtTimeoutRule::ClientDefault);
  x.lend(&work);
  if (retryWorkerSide(x, [&] { return x.withSubSupervisorOnce(); }, "work report", "supervisor") ==
      Outcome::kAnswered) {
    ztFlushStandardStreams();
    return true;
  }
  ztLogStamped("ERROR unable to report on work: " + ids + " - " + status);
  return false;
} catch (...) {
  return ztOperationFailed(false);
}

namespace {
ZtAssignment* assignmentOrLine() {
  ZtAssignment* a = ztcurrentassignment();
  if (!a) ztLogError("couldn't obtain assignment");
  return a;
}
}  // namespace

int ztjobid() try {
  ZtAssignment* a = assignmentOrLine();
  return a ? a->job().id() : 0;
} catch (...) {
  return ztOperationFailed(0);
}

int ztsubid() try {
  ZtAssignment* a = assignmentOrLine();
  return a ? a->subjob().id() : 0;
} catch (...) {
  return ztOperationFailed(0);
}

ZtJob* ztjobobj() try {
  ZtAssignment* a = assignmentOrLine();
  return a ? &a->job() : nullptr;
} catch (...) {
  return ztOperationFailed<ZtJob*>(nullptr);
}

ZtSubjob* ztsubjobobj() try {
  ZtAssignment* a = assignmentOrLine();
  return a ? &a->subjob() : nullptr;
} catch (...) {
  return ztOperationFailed<ZtSubjob*>(nullptr);
}
