#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_settings.h"
#include "client/zt_submit.h"
#include "foundation/zt_globals.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::captured;
using zttest::Field;
using zttest::Fields;
using zttest::reply;
using zttest::typedReply;
using zttest::ScopedEnv;
using zttest::Request;
using zttest::readRequest;
using zttest::TcpPeer;

// ---- reading the jobs a submission sent, by hand ----

// A job as sent: its fields by tag.
struct SentJob {
  std::vector<Field> fields;
  const Field* field(int tag) const {
    for (const Field& f : fields)
      if (f.tag == tag) return &f;
    return nullptr;
  }
  int number(int tag) const { return field(tag) ? field(tag)->number : -999; }
  std::string text(int tag) const { return field(tag) ? field(tag)->text : "<none>"; }
  // The names of the work items of the agenda.
  std::vector<std::string> agenda() const {
    std::vector<std::string> names;
    const Field* a = field(11);
    std::vector<Field> items;
    if (!a || !zttest::readFields(a->body.data(), a->body.size(), items)) return names;
    for (const Field& item : items) {
      if (item.tag != 10) continue;
      std::vector<Field> work;
      zttest::readFields(item.body.data(), item.body.size(), work);
      for (const Field& w : work)
        if (w.tag == 1 && w.kind == 3) names.push_back(w.text);
    }
    return names;
  }
};

// The jobs of the submission among the requests (tag 200).
std::vector<SentJob> submittedJobs(const std::vector<Bytes>& requests) {
  std::vector<SentJob> jobs;
  for (const Bytes& r : requests) {
    Request s = readRequest(r);
    if (s.tag != 200) continue;
    EXPECT_EQ(s.contentType, 5);
    std::vector<Field> list;
    EXPECT_TRUE(zttest::readFields(s.body.data(), s.body.size(), list));
    for (const Field& f : list) {
      if (f.tag != 10) continue;
      SentJob j;
      EXPECT_EQ(f.type, 1);
      EXPECT_TRUE(zttest::readFields(f.body.data(), f.body.size(), j.fields));
      jobs.push_back(j);
    }
  }
  return jobs;
}

ZtJob* newJob(const std::string& name, const std::vector<std::string>& agenda) {
  ZtJob* j = new ZtJob;
  j->setName(name.c_str());
  for (const std::string& item : agenda) {
    ZtWork* w = new ZtWork;
    w->name() = item.c_str();
    j->agenda().append(w);
  }
  return j;
}

std::vector<std::string> names(const ZtWorkList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.at(i)->name().c_str());
  return out;
}

using Names = std::vector<std::string>;

class SubmitTest : public zttest::ClientOpsCleanTest {
 protected:
  // A supervisor that answers the configuration request with the p-agenda
  // limit and the submission with accepted jobs 900, 901, ...
  static TcpPeer::Script supervisor(int limit) {
    return [limit](int, const Bytes& request) {
      Request s = readRequest(request);
      if (s.tag == 111)
        return Answer::framed(
            typedReply(1, 50, zttest::configBody({{"supervisor_p_agenda_max", std::to_string(limit)}})));
      std::vector<int> ids;
      for (size_t i = 0; i < submittedJobs({request}).size(); ++i) ids.push_back(900 + static_cast<int>(i));
      return Answer::framed(typedReply(1, 5, zttest::jobListBody(ids)));
    };
  }

  ScopedEnv ztpath{"ZTPATH", nullptr};
  ScopedEnv jobId{"ZTJOBID", nullptr};
  ScopedEnv groupId{"ZTPGRPID", nullptr};
  zttest::TempDir home;
  ScopedEnv homeEnv{"HOME", home.path().c_str()};
};

TEST_F(SubmitTest, PreviewSplits) {
  struct Row {
    const char* what;
    Names agenda;
    Names pAgenda;
    bool flag;
    Names preview;  // empty: no preview job
    Names main;
  };
  const std::vector<Row> rows = {
      {"five items and the flag", {"a", "b", "c", "d", "e"}, {}, true, {"a", "e", "c"}, {"b", "d"}},
      {"four items", {"a", "b", "c", "d"}, {}, true, {"a", "d", "c"}, {"b"}},
      {"three items", {"a", "b", "c"}, {}, true, {"a", "c", "b"}, {}},
      {"two items", {"a", "b"}, {}, true, {"a", "b"}, {}},
      {"one item", {"a"}, {}, true, {"a"}, {}},
      {"a p_agenda list without the flag", {"a", "b", "c", "d", "e"}, {"d", "b", "x"}, false, {"d", "b", "x"},
       {"a", "c", "e"}},
      {"equal names: only the first goes", {"a", "b", "a"}, {"a"}, true, {"a"}, {"b", "a"}},
      {"the flag without an agenda", {}, {}, true, {}, {}},
      {"neither flag nor list", {"a", "b", "c"}, {}, false, {}, {"a", "b", "c"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TcpPeer peer(supervisor(0));
    pointAt(peer);
    ZtJobList jobs;
    ZtJob* job = newJob("shot", row.agenda);
    for (const std::string& p : row.pAgenda) {
      ZtWork* w = new ZtWork;
      w->name() = p.c_str();
      job->pAgenda().append(w);
    }
    job->setFlags((row.flag ? kZtJobFlagPAgenda : 0) | 1);
    jobs.append(job);
    ZtJobList accepted;
    ASSERT_TRUE(ztsubmit(jobs, accepted));

    std::vector<SentJob> sent = submittedJobs(peer.requests());
    bool split = !row.preview.empty();
    ASSERT_EQ(sent.size(), split ? 2u : 1u);
    EXPECT_EQ(accepted.count(), static_cast<int>(sent.size()));
    // The caller's job changed in place: it is the main job.
    EXPECT_EQ(names(job->agenda()), row.main);
    EXPECT_EQ(sent.back().agenda(), row.main);
    if (split) {
      EXPECT_EQ(sent[0].agenda(), row.preview);
      EXPECT_TRUE(sent[0].number(26) & kZtJobFlagPAgenda);
      EXPECT_FALSE(job->flags() & kZtJobFlagPAgenda);
      EXPECT_TRUE(job->flags() & 1);
      EXPECT_TRUE(sent[0].number(26) & 1);
      EXPECT_EQ(sent[0].text(8), "shot");
      // Without p_agenda settings: priority -1, one instance per item.
      EXPECT_EQ(sent[0].number(4), -1);
      EXPECT_EQ(sent[0].number(12), static_cast<int>(row.preview.size()));
    }
    // The supervisor's limit is asked for only when a job wants a preview.
    int configRequests = 0;
    for (const Bytes& r : peer.requests()) configRequests += readRequest(r).tag == 111;
    EXPECT_EQ(configRequests, (row.flag || !row.pAgenda.empty()) && !row.agenda.empty() ? 1 : 0);
  }
}

TEST_F(SubmitTest, PreviewPriorityAndInstances) {
  TcpPeer peer(supervisor(0));
  pointAt(peer, "client_priority = 3\nclient_p_agenda_priority = 7\n");
  ZtJobList jobs;
  ZtJob* a = newJob("a", {"1", "2", "3", "4"});
  a->setFlags(kZtJobFlagPAgenda);
  a->setPAgendaPriority(50);
  a->setPAgendaCpus(2);
  jobs.append(a);
  ZtJob* b = newJob("b", {"1", "2", "3", "4"});
  b->setFlags(kZtJobFlagPAgenda);
  b->setPAgendaPriority(0);
  jobs.append(b);
  ZtJobList accepted;
  ASSERT_TRUE(ztsubmit(jobs, accepted));
  std::vector<SentJob> sent = submittedJobs(peer.requests());
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].number(4), 50);
  EXPECT_EQ(sent[0].number(12), 2);
  EXPECT_EQ(sent[1].number(4), 3);  // the main job: client_priority
  // No preview priority of its own: the client's preview priority fills it.
  EXPECT_EQ(sent[2].number(4), 7);
  EXPECT_EQ(sent[2].number(12), 3);
  EXPECT_EQ(sent[3].number(4), 3);
}

TEST_F(SubmitTest, PreviewLimitLeavesTheJobOut) {
  TcpPeer peer(supervisor(4));
  pointAt(peer);
  ZtJobList jobs;
  ZtJob* big = newJob("big shot", {"a", "b", "c", "d", "e", "f"});
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    ZtWork* w = new ZtWork;
    w->name() = n;
    big->pAgenda().append(w);
  }
  jobs.append(big);
  ZtJob* small = newJob("small", {"a", "b", "c"});
  ZtWork* w = new ZtWork;
  w->name() = "b";
  small->pAgenda().append(w);
  jobs.append(small);

  ZtJobList accepted;
  bool ok = false;
  std::string err = captured([&] { ok = ztsubmit(jobs, accepted); }).err;
  EXPECT_TRUE(ok);
  EXPECT_EQ(err,
            "ERROR: job (name[\"big shot\"]) has requested more p-agenda items[5] than the supervisor allows "
            "(supervisor_p_agenda_max[4])... job NOT submitted\n");
  std::vector<SentJob> sent = submittedJobs(peer.requests());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].agenda(), Names{"b"});
  EXPECT_EQ(sent[1].text(8), "small");
  EXPECT_EQ(sent[1].agenda(), (Names{"a", "c"}));
  // Left out whole: not split.
  EXPECT_EQ(big->agenda().count(), 6);
  // One configuration request for the whole call.
  EXPECT_EQ(peer.requests().size(), 2u);
}

TEST_F(SubmitTest, ParentJobAndGroupFromTheEnvironment) {
  TcpPeer peer(supervisor(0));
  pointAt(peer);
  ScopedEnv id("ZTJOBID", "42");
  ScopedEnv group("ZTPGRPID", "7");
  ZtJobList jobs;
  jobs.append(newJob("one", {}));
  jobs.append(newJob("two", {"a", "b"}));
  jobs.at(1)->setFlags(kZtJobFlagPAgenda);
  ZtJobList accepted;
  accepted.append(new ZtJob);
  ASSERT_TRUE(ztsubmit(jobs, accepted));
  std::vector<SentJob> sent = submittedJobs(peer.requests());
  ASSERT_EQ(sent.size(), 3u);
  for (const SentJob& j : sent) {
    EXPECT_EQ(j.number(2), 42);
    EXPECT_EQ(j.number(3), 7);
  }
  EXPECT_EQ(jobs.at(0)->pid(), 42);
  // The accepted jobs follow what the list held.
  ASSERT_EQ(accepted.count(), 4);
  EXPECT_EQ(accepted.at(1)->id(), 900);
  EXPECT_EQ(accepted.at(3)->id(), 902);
}

TEST_F(SubmitTest, DefaultsFromTheClientConfiguration) {
  TcpPeer peer(supervisor(0));
  pointAt(peer,
         "client_account = acct\nclient_priority = 12\nclient_cluster = night\n"
         "client_restrictions = linux\nclient_mail_address = me@example.com\nclient_job_flags = 1\n"
         "client_path_map = \"/proj = /mnt/proj\"\n");
  ScopedEnv path("ZTPATH", "/types/a:/types/b");
  ZtJobList jobs;
  jobs.append(newJob("empty", {}));
  ZtJob* set = newJob("set", {});
  set->setAccount("mine");
  set->setPriority(0);
  set->setCluster("day");
  set->setRestrictions("osx");
  set->setMailAddress("you@example.com");
  set->setPath("/own");
  jobs.append(set);
  ZtJob* parent = newJob("parent", {});
  parent->children().append(newJob("child", {}));
  jobs.append(parent);
  ZtJobList accepted;
  ASSERT_TRUE(ztsubmit(jobs, accepted));

  const ZtJob& e = *jobs.at(0);
  EXPECT_EQ(e.account(), "acct");
  EXPECT_EQ(e.priority(), 12);
  EXPECT_EQ(e.cluster(), "night");
  EXPECT_EQ(e.restrictions(), "linux");
  EXPECT_EQ(e.mailAddress(), "me@example.com");
  EXPECT_EQ(e.path(), "/types/a:/types/b");
  EXPECT_EQ(e.flags(), 1);
  ASSERT_EQ(e.pathMap().list().count(), 1);
  EXPECT_EQ(*e.pathMap().list().at(0), "/proj");

  const ZtJob& s = *jobs.at(1);
  EXPECT_EQ(s.account(), "mine");
  EXPECT_EQ(s.priority(), 0);
  EXPECT_EQ(s.cluster(), "day");
  EXPECT_EQ(s.restrictions(), "osx");
  EXPECT_EQ(s.mailAddress(), "you@example.com");
  EXPECT_EQ(s.path(), "/own");

  // Children get the defaults too.
  EXPECT_EQ(jobs.at(2)->children().at(0)->account(), "acct");

  // Keys that are not set leave every field as the job has it.
  pointAt(peer);
  ZtJob kept;
  kept.setCluster("day");
  kept.setRestrictions("osx");
  kept.setMailAddress("you@example.com");
  ztapplyjobdefaults(kept, "");
  EXPECT_EQ(kept.cluster(), "day");
  EXPECT_EQ(kept.restrictions(), "osx");
  EXPECT_EQ(kept.mailAddress(), "you@example.com");
  EXPECT_EQ(kept.priority(), -1);
  // client_job_flags absent: its built-in default.
  EXPECT_EQ(kept.flags(), 8);
}

TEST_F(SubmitTest, PersonalTemplatePathJoinsTheSearchPath) {
  TcpPeer peer(supervisor(0));
  pointAt(peer);
  ScopedEnv path("ZTPATH", "/types/a");
  zttest::writeBytes(home / ".zt.conf", "template_path = /home/tpl\n");
  ZtJobList jobs;
  jobs.append(newJob("j", {}));
  ZtJobList accepted;
  ASSERT_TRUE(ztsubmit(jobs, accepted));
  EXPECT_EQ(jobs.at(0)->path(), "/types/a:/home/tpl");
  EXPECT_EQ(submittedJobs(peer.requests())[0].text(17), "/types/a:/home/tpl");
}

TEST_F(SubmitTest, DefaultsFromTheJobType) {
  zttest::TempDir types;
  zttest::makeDir(types / "render", 0700);
  zttest::writeBytes(types / "render/job.conf",
                     "job_account = typeacct\njob_priority = 33\njob_cluster = gpu\n"
                     "job_requirements = mem>8\njob_restrictions = r\njob_reservations = lic=1\n"
                     "job_kind = k\njob_label = l\njob_hosts = h1\njob_groups = g1\n"
                     "job_flags = export_environment,memory_hard_limit\njob_cpus = 4\njob_name = typename\n"
                     "callback_library = cb.conf\n");
  zttest::writeBytes(types / "render/cb.conf", "[done]\nlanguage = python\ncode = x\n");
  TcpPeer peer(supervisor(0));
  pointAt(peer, "client_account = clientacct\nclient_job_flags = 0\n");
  ScopedEnv path("ZTPATH", types.path().c_str());

  ZtJob a;
  a.setPrototype("render");
  a.setHosts("mine");
  ztapplyjobdefaults(a, "");
  EXPECT_EQ(a.account(), "clientacct");  // the client configuration came first
  EXPECT_EQ(a.priority(), 33);
  EXPECT_EQ(a.cluster(), "gpu");
  EXPECT_EQ(a.requirements(), "mem>8");
  EXPECT_EQ(a.restrictions(), "r");
  EXPECT_EQ(a.reservations(), "lic=1");
  EXPECT_EQ(a.kind(), "k");
  EXPECT_EQ(a.label(), "l");
  EXPECT_EQ(a.hosts(), "mine");
  EXPECT_EQ(a.groups(), "g1");
  EXPECT_EQ(a.flags(), 16 | 2);
  EXPECT_EQ(a.cpus(), 1);  // already set: not empty
  EXPECT_EQ(a.name(), "typename");
  ASSERT_EQ(a.callbacks().count(), 1);
  EXPECT_EQ(a.callbacks().at(0)->languageName(), "python");

  // A received job may hold 0 instances: empty, so the type fills it.
  ZtJob received;
  const Bytes doc = Fields().integer(12, 0).text(16, "render").document();
  ASSERT_EQ(received.unpack(doc.data(), static_cast<int>(doc.size())), kZtUnpackOk);
  ztapplyjobdefaults(received, "");
  EXPECT_EQ(received.cpus(), 4);

  // A type name that would leave the search folders is not looked up.
  zttest::makeDir(types / "inner", 0700);
  ZtJob escape;
  const std::string up = "../" + types.path().substr(types.path().rfind('/') + 1) + "/render";
  escape.setPrototype(up.c_str());
  ScopedEnv inner("ZTPATH", (types / "inner").c_str());
  std::string err = captured([&] { ztapplyjobdefaults(escape, ""); }).err;
  EXPECT_NE(err.find("WARNING: job type"), std::string::npos);
  EXPECT_TRUE(escape.cluster().empty());
  EXPECT_EQ(escape.priority(), -1);
}

TEST_F(SubmitTest, EnvironmentOfTheJob) {
  folders.writeConf("client_job_flags = 0\nclient_drive_map = \"X:|//server/share\"\n");
  ZtEnv process;
  process.set("PATH", "/bin");
  process.set("SHELL", "/bin/sh");
  process.setCwd("/process/cwd");

  ZtJob plain;
  plain.env().set("SHELL", "/bin/zsh");
  plain.env().set("MINE", "1");
  ztapplyjobdefaults(plain, "", process);
  // Without export_environment only the job's own variables stay.
  EXPECT_EQ(plain.env().keys().count(), 2);
  EXPECT_EQ(plain.env().get("SHELL"), "/bin/zsh");
  EXPECT_EQ(plain.env().get("MINE"), "1");
  EXPECT_EQ(plain.env().cwd(), "/process/cwd");
  ZtStringList drives;
  plain.env().mountedDrives(drives);
  EXPECT_EQ(drives.count(), 1);

  ZtJob exported;
  exported.setFlags(16);
  exported.env().set("SHELL", "/bin/zsh");
  exported.env().setCwd("/job/cwd");
  ztapplyjobdefaults(exported, "", process);
  EXPECT_EQ(exported.env().get("PATH"), "/bin");
  EXPECT_EQ(exported.env().get("SHELL"), "/bin/zsh");  // the job's own value wins
  EXPECT_EQ(exported.env().cwd(), "/job/cwd");
}

TEST_F(SubmitTest, RepliesThatFail) {
  const Bytes hostList = Fields().integer(1, 0).bytes();
  struct Row {
    const char* what;
    Bytes reply;
    int number;
    const char* id;
  };
  const std::vector<Row> rows = {
      {"no content", reply(1), 2052, nullptr},
      {"a host list", typedReply(1, 12, hostList), 2053, "12"},
      {"the envelope disagrees", reply(1, 5, 12, hostList), 2053, "5"},
      {"refused without a reason", reply(4), 2051, nullptr},
      {"failed with the peer's error", typedReply(3, 175, zttest::errorBody()), 3001, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ztSetGlobalError(ZtError());
    TcpPeer peer(Answer::framed(row.reply));
    pointAt(peer);
    ZtJobList jobs;
    jobs.append(newJob("j", {}));
    ZtJobList accepted;
    EXPECT_FALSE(ztsubmit(jobs, accepted));
    EXPECT_TRUE(accepted.empty());
    ZtError e = zterror();
    EXPECT_EQ(e.number(), row.number);
    if (row.id) {
      ASSERT_NE(e.value("ID"), nullptr);
      EXPECT_EQ(*e.value("ID"), row.id);
    }
  }

  // No exchange: the client's own error.
  pointNowhere();
  ZtJobList jobs;
  jobs.append(newJob("j", {}));
  ZtJobList accepted;
  captured([&] { EXPECT_FALSE(ztsubmit(jobs, accepted)); });
  EXPECT_NE(zterror().number(), 0);
  // The caller's jobs are still the caller's.
  EXPECT_EQ(jobs.count(), 1);
  EXPECT_EQ(jobs.at(0)->name(), "j");
}

// A submission whose exchange fails puts a number that says why into the
// global error, never the 0 that would erase the error before it.
TEST_F(SubmitTest, AFailedExchangeSaysWhy) {
  struct Row {
    const char* what;
    Bytes answer;  // empty: no supervisor configured at all
    int number;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"no supervisor configured", {}, 32, "host name unspecified"},
      {"a redirect to an empty host", zttest::redirectTo(""), 32, "host name unspecified"},
      {"a busy supervisor", zttest::replyWithTag(0), 100000, "127.0.0.1 is busy"},
      {"a supervisor with too many connections", zttest::replyWithTag(5), 1051,
       "connection rejected - too many connections"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    zttest::seedGlobalError();
    std::unique_ptr<TcpPeer> peer;
    if (row.answer.empty()) {
      folders.writeConf("");
    } else {
      peer.reset(new TcpPeer(Answer::framed(row.answer)));
      pointAt(*peer);
    }
    ZtJobList jobs;
    jobs.append(newJob("j", {}));
    ZtJobList accepted;
    captured([&] { EXPECT_FALSE(ztsubmit(jobs, accepted)); });
    ZtError e = zterror();
    EXPECT_EQ(e.number(), row.number);
    EXPECT_EQ(e.message(), row.message);
  }
}

}  // namespace
