#pragma once

#include <gtest/gtest.h>

#include <string>

#include "records/zt_job.h"

// A job with a value of its own, none of them a default, in every field, and
// the check that a job holds exactly those values. `base` keeps the values of
// different jobs apart; `generations` is how many levels of children follow.
namespace jobsample {

struct IntField {
  const char* name;
  int (ZtJob::*get)() const;
  void (ZtJob::*set)(int);
};
// Every int field; their defaults are 1, -1 or 0, which base + 10 + i never is.
const IntField kInts[] = {
    {"id", &ZtJob::id, &ZtJob::setId},
    {"pid", &ZtJob::pid, &ZtJob::setPid},
    {"priority", &ZtJob::priority, &ZtJob::setPriority},
    {"local_order", &ZtJob::localOrder, &ZtJob::setLocalOrder},
    {"global_order", &ZtJob::globalOrder, &ZtJob::setGlobalOrder},
    {"pgrp", &ZtJob::pgrp, &ZtJob::setPgrp},
    {"cpus", &ZtJob::cpus, &ZtJob::setCpus},
    {"todo", &ZtJob::todo, &ZtJob::setTodo},
    {"flags", &ZtJob::flags, &ZtJob::setFlags},
    {"server_id", &ZtJob::serverId, &ZtJob::setServerId},
    {"timeout", &ZtJob::timeout, &ZtJob::setTimeout},
    {"retry_subjob", &ZtJob::retrySubjob, &ZtJob::setRetrySubjob},
    {"retry_work", &ZtJob::retryWork, &ZtJob::setRetryWork},
    {"immediate_cpus", &ZtJob::immediateCpus, &ZtJob::setImmediateCpus},
    {"agenda_timeout", &ZtJob::agendaTimeout, &ZtJob::setAgendaTimeout},
    {"auto_migrate_count", &ZtJob::autoMigrateCount, &ZtJob::setAutoMigrateCount},
    {"retrywork_delay", &ZtJob::retryworkDelay, &ZtJob::setRetryworkDelay},
    {"p_agenda_priority", &ZtJob::pAgendaPriority, &ZtJob::setPAgendaPriority},
    {"p_agenda_cpus", &ZtJob::pAgendaCpus, &ZtJob::setPAgendaCpus},
};

struct StringField {
  const char* name;
  const ZtString& (ZtJob::*get)() const;
  void (ZtJob::*set)(const ZtString&);
};
const StringField kStrings[] = {
    {"user", &ZtJob::user, &ZtJob::setUser},
    {"domain", &ZtJob::domain, &ZtJob::setDomain},
    {"password", &ZtJob::password, &ZtJob::setPassword},
    {"name", &ZtJob::name, &ZtJob::setName},
    {"cluster", &ZtJob::cluster, &ZtJob::setCluster},
    {"requirements", &ZtJob::requirements, &ZtJob::setRequirements},
    {"reservations", &ZtJob::reservations, &ZtJob::setReservations},
    {"restrictions", &ZtJob::restrictions, &ZtJob::setRestrictions},
    {"groups", &ZtJob::groups, &ZtJob::setGroups},
    {"hosts", &ZtJob::hosts, &ZtJob::setHosts},
    {"host_order", &ZtJob::hostOrder, &ZtJob::setHostOrder},
    {"data", &ZtJob::data, &ZtJob::setData},
    {"queue", &ZtJob::queue, &ZtJob::setQueue},
    {"prototype", &ZtJob::prototype, &ZtJob::setPrototype},
    {"path", &ZtJob::path, &ZtJob::setPath},
    {"reason", &ZtJob::reason, &ZtJob::setReason},
    {"logpath", &ZtJob::logpath, &ZtJob::setLogpath},
    {"label", &ZtJob::label, &ZtJob::setLabel},
    {"account", &ZtJob::account, &ZtJob::setAccount},
    {"kind", &ZtJob::kind, &ZtJob::setKind},
    {"omit_hosts", &ZtJob::omitHosts, &ZtJob::setOmitHosts},
    {"omit_groups", &ZtJob::omitGroups, &ZtJob::setOmitGroups},
    {"dependency", &ZtJob::dependency, &ZtJob::setDependency},
    {"mail_address", &ZtJob::mailAddress, &ZtJob::setMailAddress},
    {"notes", &ZtJob::notes, &ZtJob::setNotes},
    {"prototype_path", &ZtJob::prototypePath, &ZtJob::setPrototypePath},
    {"range", &ZtJob::range, &ZtJob::setRange},
    {"prod_show", &ZtJob::prodShow, &ZtJob::setProdShow},
    {"prod_shot", &ZtJob::prodShot, &ZtJob::setProdShot},
    {"prod_seq", &ZtJob::prodSeq, &ZtJob::setProdSeq},
    {"prod_client", &ZtJob::prodClient, &ZtJob::setProdClient},
    {"prod_dept", &ZtJob::prodDept, &ZtJob::setProdDept},
    {"prod_custom1", &ZtJob::prodCustom1, &ZtJob::setProdCustom1},
    {"prod_custom2", &ZtJob::prodCustom2, &ZtJob::setProdCustom2},
    {"prod_custom3", &ZtJob::prodCustom3, &ZtJob::setProdCustom3},
    {"prod_custom4", &ZtJob::prodCustom4, &ZtJob::setProdCustom4},
    {"prod_custom5", &ZtJob::prodCustom5, &ZtJob::setProdCustom5},
};

struct TimeField {
  const char* name;
  ZtTime& (ZtJob::*get)();
};
const TimeField kTimes[] = {
    {"time_submit", &ZtJob::timeSubmit}, {"time_start", &ZtJob::timeStart}, {"time_complete", &ZtJob::timeComplete},
    {"last_update", &ZtJob::lastUpdate}, {"deadline", &ZtJob::deadline},   {"eta", &ZtJob::eta},
};

struct StatusField {
  const char* name;
  ZtStatus& (ZtJob::*get)();
  int code;
};
const StatusField kStatuses[] = {
    {"status", &ZtJob::status, ZtStatus::kRunning},
    {"agenda_status", &ZtJob::agendaStatus, ZtStatus::kPending},
    {"subjob_status", &ZtJob::subjobStatus, ZtStatus::kComplete},
    {"mask_status", &ZtJob::maskStatus, ZtStatus::kSuspended},
};

// Text values, some with the characters XML must escape.
inline std::string textOf(const char* field, int base) {
  return std::string(field) + "-" + std::to_string(base) + (base % 2 ? " & <x>" : " \"q\"");
}

inline void fillTally(ZtStatusTally& t, int base) {
  t.set_running(base + 1);
  t.set_blocked(base + 2);
  t.set_complete(base + 3);
  t.set_pending(base + 4);
  t.set_suspended(base + 5);
  t.set_failed(base + 6);
  t.set_killed(base + 7);
  t.set_waiting(base + 8);
  t.set_unknown(base + 9);
  t.set_warning(base + 10);
  t.set_badlogin(base + 11);
}

inline void expectTally(const ZtStatusTally& t, int base) {
  const int got[] = {t.running(), t.blocked(),  t.complete(), t.pending(), t.suspended(), t.failed(),
                     t.killed(),  t.waiting(), t.unknown(),  t.warning(), t.badlogin()};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(got[i], base + 1 + i) << "tally counter " << i;
}

inline ZtWork* work(int base, int k) {
  ZtWork* w = new ZtWork();
  w->setName(ZtString(("frame_" + std::to_string(base) + "_" + std::to_string(k)).c_str()));
  w->setId(base + k);
  w->setSeq(k + 1);
  w->status().setValue(ZtStatus::kComplete);
  return w;
}

inline ZtJob make(int base, int generations) {
  ZtJob j;
  int i = 0;
  for (const IntField& f : kInts) (j.*f.set)(base + 10 + i++);
  for (const StringField& f : kStrings) (j.*f.set)(ZtString(textOf(f.name, base).c_str()));
  i = 0;
  for (const TimeField& f : kTimes) (j.*f.get)().setValue(base + 1000 + i++);
  for (const StatusField& f : kStatuses) (j.*f.get)().setValue(f.code);
  fillTally(j.cpusTally(), base);
  fillTally(j.todoTally(), base + 100);
  j.env().set("SCENE", ZtString(("/show/" + std::to_string(base)).c_str()));
  j.env().set("FPS", "24");
  j.env().setCwd("/work/dir");
  j.env().setUmask(18);
  j.env().parseMountsText("X:|artist:pw@//srv/share");
  j.pathMap().add("/mnt/show", ZtString(("//srv/show" + std::to_string(base)).c_str()));
  j.sourceHost() = ZtAddress(0xC0A80100u + static_cast<uint32_t>(base % 200));
  for (int k = 0; k < 2; ++k) {
    ZtSubjob* s = new ZtSubjob();
    s->setId(k);
    s->setPid(base);
    s->setHost(ZtString(("node" + std::to_string(k)).c_str()));
    s->status().setValue(ZtStatus::kRunning);
    j.subjobs().append(s);
  }
  for (int k = 0; k < 3; ++k) j.agenda().append(work(base, k));
  j.pAgenda().append(work(base, 9));
  for (int k = 0; k < 2; ++k) {
    ZtCallback* c = new ZtCallback();
    c->setId(base + k);
    c->setCode(ZtString(("print " + std::to_string(k)).c_str()));
    c->setLanguageName("python");
    j.callbacks().append(c);
  }
  for (int k = 0; k < 2; ++k) {
    ZtVariable* v = new ZtVariable();
    v->setPid(base);
    v->setName(ZtString(("var" + std::to_string(k)).c_str()));
    v->setValue(ZtString(("value" + std::to_string(base + k)).c_str()));
    v->setCls(k + 1);
    v->lastUpdate().setValue(base + k);
    j.variables().append(v);
  }
  if (generations > 0) {
    // The first child has children of its own, the second has none.
    j.children().append(new ZtJob(make(base * 10 + 1, generations - 1)));
    j.children().append(new ZtJob(make(base * 10 + 2, 0)));
  }
  return j;
}

inline void expectJob(const ZtJob& jc, int base, int generations) {
  ZtJob& j = const_cast<ZtJob&>(jc);
  SCOPED_TRACE("job " + std::to_string(base));
  int i = 0;
  for (const IntField& f : kInts) EXPECT_EQ((j.*f.get)(), base + 10 + i++) << f.name;
  for (const StringField& f : kStrings) EXPECT_EQ(std::string((j.*f.get)().c_str()), textOf(f.name, base)) << f.name;
  i = 0;
  for (const TimeField& f : kTimes) EXPECT_EQ((j.*f.get)().value(), base + 1000 + i++) << f.name;
  for (const StatusField& f : kStatuses) EXPECT_EQ((j.*f.get)().value(), f.code) << f.name;
  expectTally(j.cpusTally(), base);
  expectTally(j.todoTally(), base + 100);
  EXPECT_STREQ(j.env().get("SCENE").c_str(), ("/show/" + std::to_string(base)).c_str());
  EXPECT_STREQ(j.env().get("FPS").c_str(), "24");
  EXPECT_EQ(j.env().keys().count(), 2);
  EXPECT_STREQ(j.env().cwd().c_str(), "/work/dir");
  EXPECT_EQ(j.env().umask(), 18);
  ZtString user, password, target;
  EXPECT_TRUE(j.env().mountInfo("X:", user, password, target));
  EXPECT_STREQ(target.c_str(), "//srv/share");
  ASSERT_EQ(j.pathMap().list().count(), 1);
  ASSERT_NE(j.pathMap().directMap().find("/mnt/show"), nullptr);
  EXPECT_STREQ(j.pathMap().directMap().find("/mnt/show")->c_str(), ("//srv/show" + std::to_string(base)).c_str());
  EXPECT_EQ(j.sourceHost().value(), 0xC0A80100u + static_cast<uint32_t>(base % 200));
  ASSERT_EQ(j.subjobs().count(), 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(j.subjobs().at(k)->id(), k);
    EXPECT_EQ(j.subjobs().at(k)->pid(), base);
    EXPECT_EQ(j.subjobs().at(k)->status().value(), ZtStatus::kRunning);
  }
  ASSERT_EQ(j.agenda().count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(j.agenda().at(k)->id(), base + k);
    EXPECT_EQ(std::string(j.agenda().at(k)->name().c_str()),
              "frame_" + std::to_string(base) + "_" + std::to_string(k));
  }
  ASSERT_EQ(j.pAgenda().count(), 1);
  EXPECT_EQ(j.pAgenda().at(0)->id(), base + 9);
  ASSERT_EQ(j.callbacks().count(), 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(j.callbacks().at(k)->id(), base + k);
    EXPECT_STREQ(j.callbacks().at(k)->languageName().c_str(), "python");
  }
  ASSERT_EQ(j.variables().count(), 2);
  for (int k = 0; k < 2; ++k) {
    const ZtVariable& v = *j.variables().at(k);
    EXPECT_EQ(v.pid(), base);
    EXPECT_EQ(std::string(v.value().c_str()), "value" + std::to_string(base + k));
    EXPECT_EQ(v.cls(), k + 1);
    EXPECT_EQ(v.lastUpdate().value(), base + k);
  }
  EXPECT_TRUE(j.password().wipe());
  if (generations > 0) {
    ASSERT_EQ(j.children().count(), 2);
    expectJob(*j.children().at(0), base * 10 + 1, generations - 1);
    expectJob(*j.children().at(1), base * 10 + 2, 0);
  } else {
    EXPECT_EQ(j.children().count(), 0);
  }
}

// A job with `generations` levels of single children below it; the job of
// generation g has the id g.
inline ZtJob* chain(int generations) {
  ZtJob* root = new ZtJob();
  root->setId(0);
  ZtJob* at = root;
  for (int g = 1; g <= generations; ++g) {
    ZtJob* child = new ZtJob();
    child->setId(g);
    at->children().append(child);
    at = child;
  }
  return root;
}

}  // namespace jobsample
