#include "client/zt_config_ops.h"

#include <memory>

#include "client/zt_exchange.h"
#include "client/zt_jobconfig.h"
#include "client/zt_settings.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "foundation/zt_time.h"
#include "records/zt_assignment.h"
#include "records/zt_event.h"
#include "transport/zt_mediator.h"

namespace {

// How long one serving round of the event wait may wait for a connection.
constexpr int kWaitRoundMs = 300;

// The configuration of a reply: a refusal fills the global error.
bool takeConfig(ZtExchange& x, ZtConfig& config) {
  if (x.refused()) return false;
  ZtConfig* received = x.contentAs<ZtConfig>(kZtConfigInvalid);
  if (!received) return false;
  config = *received;
  return true;
}

// Null, after the line, when the list cannot take the text.
std::unique_ptr<ZtStringList> oneString(const ZtString& text) {
  std::unique_ptr<ZtStringList> list(new ZtStringList);
  std::unique_ptr<ZtString> item(new ZtString(text));
  if (!list->append(item.get())) {
    ztLogError("the string list cannot grow - request not sent.");
    return nullptr;
  }
  item.release();
  return list;
}

// The post as it was registered: what a call-back brings back need not name
// the registration.
bool unregister(const ZtPost& post) {
  ZtExchange x(kZtTagUnregisterPost);
  ZtPost copy(post);
  x.lend(&copy);
  return x.withSupervisor();
}

}  // namespace

bool ztsupervisorconfig(ZtConfig& config) try {
  ZtExchange x(kZtTagConfig);
  return x.withSupervisorOrReport() && takeConfig(x, config);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztworkerconfig(const ZtString& host, ZtConfig& config) try {
  ZtExchange x(kZtTagConfig);
  return x.withWorkerOrReport(host) && takeConfig(x, config);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztadmincommandstr(const ZtString& command) try {
  std::unique_ptr<ZtStringList> request = oneString(command);
  if (!request) return false;
  ZtExchange x(kZtTagAdminCommand);
  x.own(request.release());
  if (!x.withSupervisorOrReport() || x.refused()) return false;
  if (x.tag() == kZtReplyFailed) {
    ztSetGlobalErrorNumber(kZtDeniedError);
    return false;
  }
  return true;
} catch (...) {
  return ztOperationFailed(false);
}

bool zttrigger(const ZtString& event) try {
  std::unique_ptr<ZtStringList> request = oneString(event);
  if (!request) return false;
  ZtExchange x(kZtTagTrigger, ZtTimeoutRule::ClientDefault);
  x.own(request.release());
  if (!x.withSupervisor()) return false;
  if (x.tag() == kZtReplyDone) return true;
  ztLogError("couldn't execute event(s).");
  return false;
} catch (...) {
  return ztOperationFailed(false);
}

bool ztwaitfor(const ZtString& event, int timeoutSeconds) try {
  ZtMediator mediator;
  if (mediator.start() < 0) return false;

  ZtPost registered;
  if (ZtAssignment* a = ztcurrentassignment()) registered.setPid(a->job().id());
  registered.setPort(mediator.listeningPort());
  registered.setTriggers(event);
  {
    ZtExchange x(kZtTagRegisterPost);
    ZtPostList posts;
    std::unique_ptr<ZtPost> post(new ZtPost(registered));
    if (!posts.append(post.get())) {
      ztLogError("the post list cannot grow - event not waited for.");
      return false;
    }
    post.release();
    x.lend(&posts);
    bool answered = x.withSupervisor();
    x.lend(nullptr);
    if (!answered) return false;
    // Nothing would ever call back: a wait without a time-out would not end.
    if (x.refused()) return false;
    // Call-backs count only from the supervisor that took the registration:
    // the address the exchange reached, not a fresh look-up of its name,
    // which may give another of the name's addresses.
    const ZtAddress supervisor = x.reply().peerAddress();
    if (supervisor.isUnset()) {
      unregister(registered);
      return false;
    }
    mediator.expectFrom(supervisor);
  }

  ZtTime start;
  start.setSupervisorNow();
  while (!mediator.hasPost()) {
    if (mediator.serve(kWaitRoundMs) < 0) {
      unregister(registered);
      return false;
    }
    if (timeoutSeconds > 0) {
      ZtTime now;
      now.setSupervisorNow();
      if (static_cast<int64_t>(now.value()) - start.value() > timeoutSeconds) break;
    }
  }
  return unregister(registered);
} catch (...) {
  return ztOperationFailed(false);
}

void ztworkerpathmap(ZtPathMap& out) try {
  if (ZtAssignment* a = ztcurrentassignment()) {
    out = a->pathMap();
    return;
  }
  out = ZtPathMap();
  ZtConfig config;
  if (!ztworkerconfig("localhost", config)) return;
  // Parsed apart: a map cut short by a failure would convert paths wrongly.
  ZtPathMap parsed;
  parsed.parse(config.get("worker_path_map"));
  out = parsed;
} catch (...) {
  ztOperationFailed();
}

int ztarchivejob(const ZtString& path, ZtJob& job, int format) try {
  return format == 2 ? job.saveXml(path) : job.save(path);
} catch (...) {
  return ztOperationFailed(0);
}

int ztrecoverjob(const ZtString& path, ZtJob& job, int mode) try {
  if (mode == 2) return job.loadXml(path);
  if (mode != 0) return job.load(path);
  int n = job.load(path);
  if (n > 0) return n;
  ZtJobList list;
  n = list.loadXml(path);
  if (const ZtJob* first = list.at(0)) return job.copyFrom(*first) ? n : 0;
  return job.loadXml(path);
} catch (...) {
  return ztOperationFailed(0);
}

void ztjobconfig(ZtString& out, const ZtString& typeName, const ZtString& key, bool asPath) try {
  ZtJobConfig type(typeName);
  out = type.get(key, asPath);
} catch (...) {
  ztOperationFailed();
}
