/*
 * Builds jobs whose values all follow from the index passed to realisticJob(), so each run
 * measures the same data. jobs() calls it for indices 0 to kJobs - 1 on first use and keeps the
 * resulting list for the life of the process. The list is shared and handed out const, so a
 * benchmark that packs or changes jobs works on its own copy or builds a list with realisticJob().
 */
#pragma once

// 10,000 jobs as a queue listing returns them, shared by the benchmarks that
// pack, copy or fetch them.
#include <string>

#include "records/zt_job.h"

namespace zt_bench {

constexpr int kJobs = 10000;

inline ZtString text(const std::string& s) { return ZtString(s.c_str()); }

// A job as a queue listing returns it: every text set, a modest environment,
// two sub-jobs, a short agenda, a callback and a variable.
inline ZtJob* realisticJob(int i) {
  ZtJob* j = new ZtJob();
  j->setId(100000 + i);
  // Every seventh job points at the id before its own: i = 7 gives 100006. The others get -1.
  j->setPid(i % 7 == 0 ? 100000 + i - 1 : -1);
  // Seven neighbours share one group: i = 7 to 13 all give 100007.
  j->setPgrp(100000 + i - i % 7);
  j->setPriority(500 + i % 100);
  j->setUser("artist");
  j->setDomain("studio");
  // 12 divides 300, so the names repeat after 300 jobs: jobs 0 and 300 are both shot0_comp_v0.
  j->setName(text("shot" + std::to_string(i % 300) + "_comp_v" + std::to_string(i % 12)));
  j->setCpus(1 + i % 16);
  j->setTodo(4);
  j->setCluster("/farm/render");
  j->status().setValue(i % 3 == 0 ? ZtStatus::kRunning : ZtStatus::kPending);
  j->setRequirements("host.os=linux and host.memory>=16000");
  j->setReservations("host.processors=1,host.memory=4000");
  j->setHosts("render001,render002,render003");
  j->setData(text("cmd=nuke -x /projects/show/seq010/shot" + std::to_string(i % 300) + "/comp.nk"));
  j->setPrototype("cmdrange");
  j->setPath("/projects/show");
  j->setLogpath(text("/var/opt/logs/" + std::to_string(100000 + i)));
  // The tallies cycle with the index and are not counted from the sub-jobs and agenda added below.
  j->cpusTally().set_running(i % 4);
  j->todoTally().set_complete(i % 5);
  j->timeSubmit().setValue(420000000 + i);
  j->timeStart().setValue(420000100 + i);
  j->lastUpdate().setValue(420000200 + i);
  j->setFlags(16 | 32);
  j->setLabel("comp");
  j->setAccount("show-comp");
  for (int k = 0; k < 6; ++k) j->env().set(text("VAR" + std::to_string(k)), text("/opt/tool/" + std::to_string(k)));
  j->env().setCwd("/projects/show/seq010");
  j->pathMap().add("/projects", "//fileserver/projects");
  j->setServerId(3);
  j->setRetryWork(3);
  j->setProdShow("show");
  j->setProdShot(text("shot" + std::to_string(i % 300)));
  j->setProdSeq("seq010");
  j->sourceHost() = ZtAddress(0x0A000000u + static_cast<uint32_t>(i % 250));
  for (int k = 0; k < 2; ++k) {
    ZtSubjob* s = new ZtSubjob();
    s->setId(k);
    s->setPid(100000 + i);
    s->setHost(text("render00" + std::to_string(k)));
    s->status().setValue(ZtStatus::kRunning);
    j->subjobs().append(s);
  }
  for (int k = 0; k < 4; ++k) {
    ZtWork* w = new ZtWork();
    // The four names run 1-10, 11-20, 21-30 and 31-40, together the range in the frames variable
    // below.
    w->setName(text(std::to_string(1 + 10 * k) + "-" + std::to_string(10 + 10 * k)));
    w->setPid(100000 + i);
    w->setId(k);
    w->status().setValue(k == 0 ? ZtStatus::kComplete : ZtStatus::kPending);
    w->setHost(k == 0 ? "render001" : "");
    j->agenda().append(w);
  }
  ZtCallback* c = new ZtCallback();
  c->setId(1);
  c->setPid(100000 + i);
  c->setTriggers("complete-job-self");
  c->setCode("mail -s done artist");
  c->setLanguageName("python");
  j->callbacks().append(c);
  ZtVariable* v = new ZtVariable();
  v->setPid(100000 + i);
  v->setName("frames");
  v->setValue("1-40");
  j->variables().append(v);
  return j;
}

// The first call builds the whole list, so make it before the timed loop. The list is never
// deleted, so the reference stays valid until the process ends.
inline const ZtJobList& jobs() {
  static ZtJobList* list = [] {
    ZtJobList* l = new ZtJobList();
    for (int i = 0; i < kJobs; ++i) l->append(realisticJob(i));
    return l;
  }();
  return *list;
}

}  // namespace zt_bench
