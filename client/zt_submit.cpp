#include "client/zt_submit.h"

#include <memory>
#include <string>
#include <vector>

#include "client/zt_config_ops.h"
#include "client/zt_exchange.h"
#include "client/zt_jobconfig.h"
#include "foundation/zt_config.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_log.h"
#include "records/zt_flags.h"
#include "transport/zt_client_config.h"

namespace {

constexpr int kFlagAutoMount = 8;
constexpr int kFlagExportEnvironment = 16;

void fillIfEmpty(ZtString& field, const ZtString& value) {
  if (field.empty()) field = value;
}

// Moves the element at index i of from to the end of to. False when to
// cannot grow: the element then goes back to the end of from, which has
// just made room for it.
bool moveItem(ZtWorkList& from, int i, ZtWorkList& to) {
  ZtWork* w = from.removeAt(i);
  if (!w || to.append(w)) return true;
  if (!from.append(w)) delete w;
  return false;
}

void removeFirstNamed(ZtWorkList& list, const ZtString& name) {
  for (int i = 0; i < list.count(); ++i) {
    if (list.at(i)->name() == name) {
      delete list.removeAt(i);
      return;
    }
  }
}

// Splits the preview part off main into preview, a complete copy of main.
// False when the preview's agenda cannot grow.
bool splitPreview(ZtJob& main, ZtJob& preview) {
  preview.setFlags(preview.flags() | kZtJobFlagPAgenda);
  main.setFlags(main.flags() & ~kZtJobFlagPAgenda);
  ZtWorkList& agenda = main.agenda();
  if (!main.pAgenda().empty()) {
    preview.agenda().copyFrom(main.pAgenda());
    for (int i = 0; i < main.pAgenda().count(); ++i) removeFirstNamed(agenda, main.pAgenda().at(i)->name());
  } else if (agenda.count() >= 3) {
    preview.agenda().clear();
    if (!moveItem(agenda, 0, preview.agenda()) || !moveItem(agenda, agenda.count() - 1, preview.agenda()) ||
        !moveItem(agenda, agenda.count() / 2, preview.agenda()))
      return false;
  } else {
    // The copy already holds the whole agenda.
    agenda.clear();
  }
  preview.setPriority(main.pAgendaPriority() > 0 ? main.pAgendaPriority() : -1);
  preview.setCpus(main.pAgendaCpus() >= 1 ? main.pAgendaCpus() : preview.agenda().count());
  return true;
}

// A submission that cannot be put together is not sent at all: the line, and
// the same text in the global error.
bool refuseSubmission(const ZtJob& job, const char* why) {
  std::string text = "job (name[\"";
  text += job.name().c_str();
  text += "\"]) ";
  text += why;
  text += "... jobs NOT submitted";
  ztReportFailure(text);
  return false;
}

void reportPreviewLimit(const ZtJob& job, int limit) {
  std::string line = "job (name[\"";
  line += job.name().c_str();
  line += "\"]) has requested more p-agenda items[" + std::to_string(job.pAgenda().count()) +
          "] than the supervisor allows (supervisor_p_agenda_max[" + std::to_string(limit) +
          "])... job NOT submitted";
  ztLogError(line);
}

void applyDefaults(ZtJob& job, const ZtString& searchPath, const ZtEnv& process, int depth) {
  // Deeper children could not be sent anyway.
  if (depth <= kZtMaxJobDepth) {
    ZtJobList& children = job.children();
    for (int i = 0; i < children.count(); ++i) applyDefaults(*children.at(i), searchPath, process, depth + 1);
  }

  ZtClientConfig client;
  job.pathMap().parse(client.clientPathMap());
  fillIfEmpty(job.path(), searchPath);
  fillIfEmpty(job.account(), client.clientAccount());
  if (job.priority() < 0) {
    const ZtString& p =
        (job.flags() & kZtJobFlagPAgenda) ? client.clientAgendaPriority() : client.clientPriority();
    if (!p.empty()) job.setPriority(p.toInt());
  }
  fillIfEmpty(job.cluster(), client.clientCluster());
  fillIfEmpty(job.restrictions(), client.clientRestrictions());
  fillIfEmpty(job.mailAddress(), client.clientMailAddress());
  job.setFlags(job.flags() | client.clientJobFlags());

  const ZtString& typeName = job.prototype();
  if (!typeName.empty()) {
    if (!ZtJobConfig::isSafeTypeName(typeName)) {
      ztLogWarning(std::string("job type \"") + typeName.c_str() +
                   "\" is not a plain name; its defaults are not applied");
    } else {
      ZtJobConfig type(typeName);
      if (type.isValid()) {
        fillIfEmpty(job.account(), type.jobAccount());
        if (job.priority() < 0 && !type.jobPriority().empty()) job.setPriority(type.jobPriority().toInt());
        fillIfEmpty(job.cluster(), type.jobCluster());
        fillIfEmpty(job.requirements(), type.jobRequirements());
        fillIfEmpty(job.restrictions(), type.jobRestrictions());
        fillIfEmpty(job.reservations(), type.jobReservations());
        fillIfEmpty(job.kind(), type.jobKind());
        fillIfEmpty(job.label(), type.jobLabel());
        fillIfEmpty(job.hosts(), type.jobHosts());
        fillIfEmpty(job.groups(), type.jobGroups());
        if (!type.jobFlags().empty()) job.setFlags(job.flags() | jobFlagsFromString(type.jobFlags()));
        if (job.cpus() < 1 && !type.jobCpus().empty()) job.setCpus(type.jobCpus().toInt());
        fillIfEmpty(job.name(), type.jobName());
        if (!type.callbackLibrary().empty()) loadCallbacks(job.callbacks(), type.callbackLibrary());
      }
    }
  }

  // The process environment under the job's own settings.
  ZtEnv own(job.env());
  ZtEnv& env = job.env();
  env = process;
  if (!(job.flags() & kFlagAutoMount)) env.clearMounts();
  env.parseMountsText(client.clientDriveMap());
  if (!(job.flags() & kFlagExportEnvironment)) env.clearVariables();
  for (int i = 0; i < own.keys().count(); ++i) {
    const ZtString* value = own.values().at(i);
    env.set(*own.keys().at(i), value ? *value : ZtString());
  }
  if (!own.cwd().empty()) env.setCwd(own.cwd());
}

// The list sent refers to the caller's jobs and to the preview copies; it
// never deletes them.
struct SendList {
  ZtJobList jobs;
  std::vector<std::unique_ptr<ZtJob>> previews;
  ~SendList() { jobs.releaseAll(); }
};

}  // namespace

void ztapplyjobdefaults(ZtJob& job, const ZtString& searchPath, const ZtEnv& process) try {
  applyDefaults(job, searchPath, process, 0);
} catch (...) {
  ztOperationFailed();
}

void ztapplyjobdefaults(ZtJob& job, const ZtString& searchPath) try {
  ZtEnv process;
  process.capture();
  applyDefaults(job, searchPath, process, 0);
} catch (...) {
  ztOperationFailed();
}

bool ztsubmit(ZtJobList& jobs, ZtJobList& accepted) try {
  ZtExchange x(kZtTagSubmit);
  ZtEnv process;
  process.capture();

  ZtString searchPath = process.get("ZTPATH");
  const ZtString home = process.get("HOME");
  if (!home.empty()) {
    ZtString file = home;
    file.append("/.zt.conf");
    ZtConfig personal(file);
    if (personal.isLoaded()) {
      searchPath += ZtJobConfig::kSearchPathSeparator;
      searchPath += personal.get("template_path");
    }
  }
  const ZtString jobId = process.get("ZTJOBID");
  const ZtString groupId = process.get("ZTPGRPID");

  SendList send;
  bool limitFetched = false;
  int limit = 0;
  for (int i = 0; i < jobs.count(); ++i) {
    ZtJob& job = *jobs.at(i);
    if (!jobId.empty()) job.setPid(jobId.toInt());
    if (!groupId.empty()) job.setPgrp(groupId.toInt());

    bool wantsPreview = (job.flags() & kZtJobFlagPAgenda) || !job.pAgenda().empty();
    if (!job.agenda().empty() && wantsPreview) {
      if (!limitFetched) {
        ZtConfig supervisor;
        if (ztsupervisorconfig(supervisor)) limit = supervisor.get("supervisor_p_agenda_max").toInt();
        limitFetched = true;
      }
      if (limit != 0 && job.pAgenda().count() > limit) {
        reportPreviewLimit(job, limit);
        continue;
      }
      auto preview = std::make_unique<ZtJob>();
      if (!preview->copyFrom(job)) {
        ztLogError(std::string("job (name[\"") + job.name().c_str() +
                   "\"]) cannot be copied for its preview part... job NOT submitted");
        continue;
      }
      if (!splitPreview(job, *preview)) return refuseSubmission(job, "cannot take its preview part");
      // Not through the operation: what it throws must end this submission.
      applyDefaults(*preview, searchPath, process, 0);
      send.previews.push_back(std::move(preview));
      if (!send.jobs.append(send.previews.back().get())) return refuseSubmission(job, "cannot join the list to send");
    }
    applyDefaults(job, searchPath, process, 0);
    if (!send.jobs.append(&job)) return refuseSubmission(job, "cannot join the list to send");
  }

  x.lend(&send.jobs);
  bool answered = x.withSupervisor();
  x.lend(nullptr);
  if (!answered) {
    ztSetGlobalError(x.client().lastError());
    return false;
  }
  if (x.tag() == kZtReplyRefused || x.tag() == kZtReplyFailed) {
    x.fillGlobalError();
    return false;
  }
  if (!x.rawContent()) {
    ztSetGlobalErrorNumber(2052);
    return false;
  }
  if (!x.contentIs<ZtJobList>()) {
    const ZtString type(x.contentType());
    ztUpdateGlobalError([&](ZtError& e) {
      e.setNumber(2053);
      e.setValue("ID", type);
    });
    return false;
  }
  if (ztMoveRecords(*static_cast<ZtJobList*>(x.rawContent()), accepted)) return true;
  const ZtString text(kZtReplyNotKept);
  ztUpdateGlobalError([&](ZtError& e) {
    e.setValue("ERROR", text);
    e.setNumber(100000);
  });
  return false;
} catch (...) {
  return ztOperationFailed(false);
}
