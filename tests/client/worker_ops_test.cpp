/*
 * Drives the client's worker calls against scripted worker and supervisor peers, and checks the
 * results, the requests sent, the log lines and the recorded sleeps. On a farm the path is to
 * fetch an assignment, request an item, announce it and report it, with refused or unanswered
 * requests repeated up to a limit. In development mode the same calls draw on the agenda of a job
 * file loaded by ztsetjob. The current assignment and the development flag are shared by these
 * calls, so they have to be in place before work is requested. Two threaded tests exercise the
 * agenda and its cursor under concurrent use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_config_ops.h"
#include "client/zt_settings.h"
#include "client/zt_worker_ops.h"
#include "foundation/zt_globals.h"
#include "records/zt_assignment.h"
#include "records/zt_job.h"
#include "records/zt_work.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::Caught;
using zttest::Field;
using zttest::Fields;
using zttest::Request;
using zttest::bodyFields;
using zttest::fieldOf;
using zttest::typedReply;
using zttest::replyWithTag;

// Raw status numbers as they travel in field 1 of the status object. The log lines below print 336
// as running and 16 as complete, while 320 makes the client log a preempt order.
constexpr int kRunning = 336;
constexpr int kComplete = 16;
constexpr int kPending = 320;

// A work item's body: the fields a supervisor hands out.
Bytes workBody(const std::string& name, int pid, int status, int seq, int count = 0, int retryDelay = 0) {
  // Tag 2 is the sub-job id, 6 the pid and 15 the sequence number. Tags 11 and 19 carry the
  // automatic retry count and the delay in seconds, which the client acts on only together.
  return Fields()
      .text(1, name)
      .integer(2, 3)
      .object(4, 2, Fields().integer(1, status).bytes())
      .integer(6, pid)
      .integer(10, 0)
      .integer(19, retryDelay)
      .integer(11, count)
      .integer(15, seq)
      .bytes();
}

// Wraps the body as an accepted reply (tag 1) with a record of type 14, a work item. Tests that
// want a refusal send tag 4 instead.
Bytes workReply(const std::string& name, int pid, int status, int seq, int count = 0, int retryDelay = 0) {
  return typedReply(1, 14, workBody(name, pid, status, seq, count, retryDelay));
}

// Looks for an integer field, kind 1. An absent field yields -999 and not 0, so a test expecting a
// real 0 can't pass because the field was left out.
int intField(const Bytes& body, int tag) {
  const std::vector<Field> fields = bodyFields(body);
  const Field* f = fieldOf(fields, tag, 1);
  return f ? f->number : -999;
}

std::string textField(const Bytes& body, int tag) {
  const std::vector<Field> fields = bodyFields(body);
  const Field* f = fieldOf(fields, tag, 3);
  return f ? f->text : "<none>";
}

// Compares whole lines, so a line that merely includes the wanted text doesn't count as a match.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Scripts that answer by the request's tag.
zttest::Script byTag(std::function<Bytes(int tag, int index)> answer) {
  // Captures answer by value because the returned script runs after byTag has ended. The index
  // counts requests from 0, which lets a script refuse the first few and then accept.
  return [answer](int index, const Bytes& request) {
    return Answer::framed(answer(zttest::readRequest(request).tag, index));
  };
}

class WorkerOps : public zttest::Farm {
 protected:
  // The ids chosen here, 12 and 3, are the "12.3" in the expected log lines and the integers 12
  // and 3 in the expected request bodies.
  void SetUp() override {
    Farm::SetUp();
    assignment.job().setId(12);
    assignment.subjob().setId(3);
  }
  // The script runs as sub-job 12.3 on a farm.
  void onFarm() {
    // Kept out of SetUp because some tests have to start with no current assignment or load their
    // own through ztsetjob. Development mode is switched off explicitly, since with it on,
    // requests would be served from an agenda and not by the scripted supervisor.
    ztsetassignment(&assignment);
    ztsetdevelopmentmode(false);
  }
  // A member and not a local of onFarm(), because its address is handed to ztsetassignment and the
  // test body runs after onFarm() has returned.
  ZtAssignment assignment;
};

TEST_F(WorkerOps, InitAssignFetchesFromTheLocalWorker) {
  zttest::ScopedEnv job("ZTJOBID", "12");
  zttest::ScopedEnv sub("ZTSUBID", "3");
  const Bytes body = Fields()
                         .object(1, 1, Fields().integer(1, 12).text(3, "render").bytes())
                         .object(2, 4, Fields().integer(1, 3).integer(2, 12).bytes())
                         .bytes();
  // Requests 0 and 1 are refused with tag 4 and request 2 gets the assignment, so three requests
  // and two sleeps are expected.
  worker(byTag([&](int tag, int index) { return tag == 100 && index >= 2 ? typedReply(1, 25, body) : replyWithTag(4); }));
  // Turned on before the fetch so that the check further down can tell a preserved flag from one
  // that was reset to false.
  ztsetdevelopmentmode(true);
  const int wait = zttest::retryWaitSeconds(time);
  Caught c;
  // The lambda returns a dummy 0 because quietly passes on the result of what it runs, and
  // ztinitassign has none that the test uses.
  zttest::quietly([] { ztinitassign(); return 0; }, c);

  ZtAssignment* a = ztcurrentassignment();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->job().id(), 12);
  EXPECT_EQ(a->subjob().id(), 3);
  EXPECT_EQ(ztjobid(), 12);
  EXPECT_EQ(ztsubid(), 3);
  // Compares addresses, not contents: the accessors have to hand out the job and sub-job inside
  // the current assignment, so changes made through them are seen there.
  EXPECT_EQ(ztjobobj(), &a->job());
  EXPECT_EQ(ztsubjobobj(), &a->subjob());
  EXPECT_TRUE(ztdevelopmentmode()) << "the fetch leaves development mode as it was";
  // Searched for in the raw output because this line is not among the entries of c.log(), which
  // are compared in full below.
  EXPECT_NE(c.out.find("getting job details for: 12.3\n"), std::string::npos);
  // The wait is in seconds and the recorded sleeps in milliseconds, hence the factor 1000.
  EXPECT_EQ(time.sleeps(), zttest::repeated(2, wait * 1000));
  const std::vector<std::string> want = {
      "WARNING: init assign api request attempt[0] failed (worker down?); resending.",
      "WARNING: sleeping [" + std::to_string(wait) + "] seconds before retry.",
      "WARNING: init assign api request attempt[1] failed (worker down?); resending.",
      "WARNING: sleeping [" + std::to_string(wait) + "] seconds before retry.",
  };
  EXPECT_EQ(c.log(), want);

  // Each request: tag 100 and the job id 12.3 (type 19: id tag 1, sub_id tag 2).
  const std::vector<Request> requests = workerRequests();
  ASSERT_EQ(requests.size(), 3u);
  for (const Request& r : requests) {
    EXPECT_EQ(r.tag, 100);
    EXPECT_EQ(r.contentType, 19);
    EXPECT_EQ(r.bodyType, 19);
    // Comparing the bytes of all three bodies shows that a resend repeats the full job id and
    // doesn't send an altered or empty request.
    EXPECT_EQ(r.body, Fields().integer(1, 12).integer(2, 3).bytes());
  }
}

TEST_F(WorkerOps, InitAssignWithoutAnAssignmentLeavesNone) {
  // Missing variables are 0; a reply that is not an assignment gives none.
  zttest::ScopedEnv job("ZTJOBID", nullptr);
  zttest::ScopedEnv sub("ZTSUBID", nullptr);
  // Puts an assignment in place first, so the null pointer checked below proves that ztinitassign
  // cleared it and not that there was none to begin with.
  onFarm();
  // Tag 1 means the request was accepted, so although the record has the wrong type there is no
  // retry: no sleep and nothing on the error stream.
  worker(zttest::Farm::always(typedReply(1, 19, Fields().integer(1, 1).bytes())));
  Caught c;
  zttest::quietly([] { ztinitassign(); return 0; }, c);
  EXPECT_EQ(ztcurrentassignment(), nullptr);
  EXPECT_NE(c.out.find("getting job details for: 0.0\n"), std::string::npos);
  EXPECT_TRUE(c.err.empty()) << c.err;
  EXPECT_TRUE(time.sleeps().empty());
}

TEST_F(WorkerOps, InitAssignGivesUpAfter1440Attempts) {
  // No worker script is installed, so every attempt goes unanswered. Such an attempt logs "failed;
  // resending." without the "(worker down?)" that a refusal adds.
  onFarm();
  const int wait = zttest::retryWaitSeconds(time);
  auto start = std::chrono::steady_clock::now();
  Caught c;
  zttest::quietly([] { ztinitassign(); return 0; }, c);
  // Guards the real running time. The sleeps are only recorded by the test clock; actually waiting
  // through 1440 of them would go far past 20 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(time.sleeps(), zttest::repeated(1440, wait * 1000));
  EXPECT_EQ(zttest::countOf(c.out, "] failed; resending.\n"), 1440);
  // Attempts are numbered from 0, so 1439 is the last of the 1440 resend lines.
  EXPECT_EQ(zttest::countOf(c.out, "attempt[1439] failed; resending."), 1);
  EXPECT_NE(c.err.find("ERROR: unable to contact worker... recommending immediate shutdown.\n"), std::string::npos);
  EXPECT_EQ(ztcurrentassignment(), nullptr);
}

TEST_F(WorkerOps, AHandedOutItemIsAnnouncedWithItsSequencePlusThree) {
  onFarm();
  // Only the work request, tag 600, gets an item. The announcement that follows, tag 602, gets a
  // plain acceptance, as it does from the worker.
  subSupervisor(byTag([](int tag, int) { return tag == 600 ? workReply("7", 12, kRunning, 10, 1, 30) : replyWithTag(1); }));
  worker(zttest::Farm::always(replyWithTag(1)));
  ZtWork work;
  Caught c;
  ASSERT_TRUE(zttest::quietly([&] { return ztrequestwork(work); }, c));
  EXPECT_EQ(work.name(), "7");
  EXPECT_EQ(work.pid(), 12);
  EXPECT_EQ(work.seq(), 13);
  EXPECT_EQ(work.status().value(), kRunning);
  // The sequence is remembered under "pid:name". The supervisor sent 10, the announcement adds 3,
  // and the stored value has to match the 13 in the item itself.
  EXPECT_EQ(ztWorkSequence("12:7"), 13);
  // The retry delay of an automatic retry is slept.
  EXPECT_EQ(time.sleeps(), std::vector<int>{30000});
  const std::vector<std::string> log = c.log();
  const std::vector<std::string> want = {
      "requesting work for: 12.3",
      "got work: 12:7 - running",
      "work[12:7] auto-retry[1]",
      "sleeping for retrydelay[30] seconds",
      "INFO: informing worker[127.0.0.1]",
  };
  EXPECT_EQ(log, want);
  EXPECT_NE(c.out.find("\nrequesting work for: 12.3\n"), std::string::npos);
  EXPECT_NE(c.out.find("\ngot work: 12:7 - running\n"), std::string::npos);

  // The request names the sub-job; the announcements carry seq 13.
  const std::vector<Request> sub = subRequests();
  // One request for work and one announcement. The worker receives the same announcement, checked
  // in the loop below.
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[0].tag, 600);
  EXPECT_EQ(sub[0].bodyType, 19);
  EXPECT_EQ(sub[0].body, Fields().integer(1, 12).integer(2, 3).bytes());
  // The braced list copies both requests, so the loop doesn't depend on how long the vector from
  // workerRequests() lives.
  for (const Request& r : {sub[1], workerRequests().at(0)}) {
    EXPECT_EQ(r.tag, 602);
    EXPECT_EQ(r.bodyType, 14);
    EXPECT_EQ(intField(r.body, 15), 13);
    EXPECT_EQ(textField(r.body, 1), "7");
  }

  // Two reports of the item: s + 6, then 3 more.
  subSupervisor(zttest::Farm::always(replyWithTag(1)));
  // Each report takes the remembered 13 and adds 3 again: 13 + 3 = 16, then 16 + 3 = 19.
  for (int want : {16, 19}) {
    work.status().setValue(kComplete);
    ASSERT_TRUE(zttest::quietly([&] { return ztreportwork(work); }, c));
    EXPECT_EQ(work.seq(), want);
  }
}

TEST_F(WorkerOps, RetryDelayOnlyForAutomaticRetries) {
  onFarm();
  // The delay is 30 but the retry count is 0, so the client must not sleep. Status 0 is neither
  // complete nor pending, so the item is still announced and its sequence goes from 0 to 3.
  subSupervisor(byTag([](int tag, int) { return tag == 600 ? workReply("a", 12, 0, 0, 0, 30) : replyWithTag(1); }));
  worker(zttest::Farm::always(replyWithTag(1)));
  ZtWork work;
  Caught c;
  ASSERT_TRUE(zttest::quietly([&] { return ztrequestwork(work); }, c));
  EXPECT_TRUE(time.sleeps().empty());
  EXPECT_EQ(work.seq(), 3);
  EXPECT_FALSE(contains(c.log(), "work[12:a] auto-retry[0]"));
}

TEST_F(WorkerOps, EndOfWorkAndPreemptionAreNotAnnounced) {
  const struct {
    int status;
    const char* line;
  } rows[] = {{kComplete, "complete notification - job done: 12"},
              {kPending, "preempt order received - job should exit: 12"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    onFarm();
    // The script would answer an announcement too, so if one were sent by mistake it would show up
    // in the request count and not as a connection failure.
    subSupervisor(zttest::Farm::always(workReply("b", 12, row.status, 40)));
    worker(zttest::Farm::always(replyWithTag(1)));
    ZtWork work;
    Caught c;
    ASSERT_TRUE(zttest::quietly([&] { return ztrequestwork(work); }, c));
    EXPECT_EQ(work.status().value(), row.status);
    // Stays at the 40 the supervisor sent. An announced item would have come back with 43.
    EXPECT_EQ(work.seq(), 40);
    EXPECT_TRUE(contains(c.log(), row.line));
    EXPECT_EQ(subRequests().size(), 1u);
    EXPECT_TRUE(workerRequests().empty());
  }
}

TEST_F(WorkerOps, AnythingButAWorkItemIsIncorrectData) {
  const struct {
    const char* what;
    Bytes answer;
    const char* line;
    // Requests the supervisor should see. An accepted but unusable answer ends the call at once,
    // while a refusal is resent 1440 times after the first try, which makes 1441.
    size_t attempts;
  } rows[] = {
      {"no content", replyWithTag(1), "ERROR: work request malformed", 1},
      {"a job id", typedReply(1, 19, Fields().integer(1, 5).bytes()), "ERROR: supe returned incorrect data", 1},
      {"envelope says work, record is a job id", zttest::reply(1, 14, 19, Fields().integer(1, 5).bytes()),
       "ERROR: supe returned incorrect data", 1},
      {"envelope says job id, record is work", zttest::reply(1, 19, 14, workBody("x", 12, 0, 0)),
       "ERROR: supe returned incorrect data", 1},
      // A refusal with a work item is still a refusal.
      {"refused on every attempt", typedReply(4, 14, workBody("x", 12, 0, 0)), "ERROR: supe returned incorrect data",
       1441},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    onFarm();
    subSupervisor(zttest::Farm::always(row.answer), 1500);
    // The sleeps are counted per row, so those of an earlier row have to be dropped first.
    time.clearSleeps();
    ZtWork work;
    // A marker value: a rejected answer may change the status of the caller's item, but none of
    // its other contents may leak in, such as the name "x" in some rows.
    work.setName("kept");
    Caught c;
    EXPECT_FALSE(zttest::quietly([&] { return ztrequestwork(work); }, c));
    // The status is set to complete even though the call returns false, so a caller that loops on
    // the status alone also stops.
    EXPECT_EQ(work.status().value(), kComplete);
    EXPECT_EQ(work.name(), "kept");
    const std::vector<std::string> log = c.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), row.line);
    EXPECT_EQ(subRequests().size(), row.attempts);
    // Sleeps fall between attempts: 1 attempt gives 0 sleeps and 1441 attempts give 1440.
    EXPECT_EQ(time.sleeps().size(), row.attempts - 1);
  }
}

TEST_F(WorkerOps, AnUnreachableSupervisorEndsTheRequest) {
  onFarm();
  ZtWork work;
  Caught c;
  // No supervisor script is installed, so the call runs through all its retries before it returns
  // false. The item still ends up complete, as after an unusable answer.
  EXPECT_FALSE(zttest::quietly([&] { return ztrequestwork(work); }, c));
  EXPECT_EQ(work.status().value(), kComplete);
  EXPECT_EQ(c.log().back(),
            "ERROR: ztrequestwork(): unable to contact supe... recommending immediate shutdown to the caller.");
  EXPECT_EQ(time.sleeps().size(), 1440u);
}

TEST_F(WorkerOps, AReportFillsItsIdsAndRetriesRefusals) {
  onFarm();
  // Attempts 0 and 1 are refused and attempt 2 is accepted, which gives three requests and two
  // waits.
  subSupervisor([](int index, const Bytes&) { return Answer::framed(replyWithTag(index < 2 ? 4 : 1)); });
  const int wait = zttest::retryWaitSeconds(time);
  ZtWork work;
  work.setName("9");
  work.status().setValue(kComplete);
  Caught c;
  ASSERT_TRUE(zttest::quietly([&] { return ztreportwork(work); }, c));
  // The test set only a name and a status. The pid and sub-job id come from the current assignment
  // and the host from the local machine.
  EXPECT_EQ(work.pid(), 12);
  EXPECT_EQ(work.subId(), 3);
  EXPECT_EQ(work.seq(), 3);
  ZtString host;
  ztlocalhostname(host);
  EXPECT_EQ(work.host(), host);
  EXPECT_EQ(time.sleeps(), zttest::repeated(2, wait * 1000));
  const std::vector<std::string> want = {
      "reporting status on work for: 12.3 9 - complete",
      "WARNING: work report attempt[0] failed (supervisor down?); resending.",
      "WARNING: sleeping [" + std::to_string(wait) + "] seconds before retry.",
      "WARNING: work report attempt[1] failed (supervisor down?); resending.",
      "WARNING: sleeping [" + std::to_string(wait) + "] seconds before retry.",
  };
  EXPECT_EQ(c.log(), want);
  const std::vector<Request> sent = subRequests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].tag, 602);
  EXPECT_EQ(sent[2].bodyType, 14);
  // The third request is checked as sent, so the filled-in values must have reached the wire: tag
  // 6 is the pid, 2 the sub-job id, 15 the sequence and 3 the host.
  EXPECT_EQ(intField(sent[2].body, 6), 12);
  EXPECT_EQ(intField(sent[2].body, 2), 3);
  EXPECT_EQ(intField(sent[2].body, 15), 3);
  EXPECT_EQ(textField(sent[2].body, 3), std::string(host.c_str()));
  // A pid and sub_id of 0 or more are the caller's.
  work.setPid(40);
  work.setSubId(0);
  subSupervisor(zttest::Farm::always(replyWithTag(1)));
  ASSERT_TRUE(zttest::quietly([&] { return ztreportwork(work); }, c));
  EXPECT_EQ(work.pid(), 40);
  EXPECT_EQ(work.subId(), 0);
  // The pid is part of the key for sequences. "12:9" has already reached 3, but "40:9" starts from
  // 0 and so gets 3, not 6.
  EXPECT_EQ(work.seq(), 3) << "40:9 is another item";
}

TEST_F(WorkerOps, AReportGivesUpAfter1440Attempts) {
  onFarm();
  ZtWork work;
  work.setName("8");
  work.status().setValue(kRunning);
  Caught c;
  // Unlike a failed request for work, a failed report is checked only through its result and its
  // log; the limit of 1440 sleeps is the same.
  EXPECT_FALSE(zttest::quietly([&] { return ztreportwork(work); }, c));
  EXPECT_EQ(time.sleeps().size(), 1440u);
  EXPECT_EQ(zttest::countOf(c.out, "failed; resending.\n"), 1440);
  EXPECT_EQ(c.log().back(), "ERROR unable to report on work: 12.3 - running");
}

TEST_F(WorkerOps, DevelopmentModeHandsOutTheAgendaOfAJobFile) {
  ZtJob job;
  // The id and the complete statuses are deliberately unlike what a development run needs, so the
  // checks below can see ztsetjob reset them to 0 and pending.
  job.setId(77);
  job.status().setValue(kComplete);
  for (const char* name : {"a", "b", "c"}) {
    ZtWork* w = new ZtWork;
    w->setName(name);
    w->status().setValue(kComplete);
    job.agenda().append(w);
  }
  // Format 1 is written to job.bin and 2 to job.xml. ztsetjob gets only the path, so it has to
  // work out the format itself. The second pass also shows that setting a job starts again at the
  // first item.
  for (int format : {1, 2}) {
    SCOPED_TRACE(format);
    const std::string path = folders.path(format == 2 ? "job.xml" : "job.bin");
    ASSERT_GT(ztarchivejob(path.c_str(), job, format), 0);
    Caught c;
    zttest::quietly([&] { ztsetjob(path.c_str()); return 0; }, c);
    EXPECT_EQ(c.out, "loading development environment. using file: " + path + "\n");
    ASSERT_TRUE(ztdevelopmentmode());
    ZtAssignment* a = ztcurrentassignment();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->job().id(), 0);
    EXPECT_EQ(a->subjob().id(), 0);
    EXPECT_EQ(a->job().status().value(), kPending);
    EXPECT_EQ(a->subjob().status().value(), kPending);
    ASSERT_EQ(a->job().agenda().count(), 3);
    EXPECT_EQ(a->job().agenda().at(2)->status().value(), kPending);

    std::vector<std::string> names;
    // Five requests for three items: the last two return true with an empty name and status 16, so
    // asking again after the end is harmless.
    for (int i = 0; i < 5; ++i) {
      ZtWork work;
      ASSERT_TRUE(zttest::quietly([&] { return ztrequestwork(work); }, c));
      names.push_back(std::string(work.name().c_str()) + "/" + std::to_string(work.status().value()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a/336", "b/336", "c/336", "/16", "/16"}));
    // Only the output of the latest quietly call is held in c, so these two lines belong to the
    // fifth request alone.
    EXPECT_EQ(c.log(), (std::vector<std::string>{"dev - requesting work.", "dev - complete notification - job done."}));

    // Reports are only logged.
    ZtWork work;
    work.setName("b");
    work.status().setValue(kRunning);
    ASSERT_TRUE(zttest::quietly([&] { return ztreportwork(work); }, c));
    EXPECT_EQ(c.log(), (std::vector<std::string>{"dev - reporting status on work: b - running",
                                                 "WARNING: work not set to complete.  Is this ok?"}));
    // A farm report would have raised this to 3. In development mode the sequence is left
    // untouched.
    EXPECT_EQ(work.seq(), 0);
  }
  EXPECT_TRUE(time.sleeps().empty());
}

// A job file whose agenda is prefix0, prefix1, ...
std::string agendaFile(const std::string& path, const std::string& prefix, int n) {
  ZtJob job;
  for (int i = 0; i < n; ++i) {
    ZtWork* w = new ZtWork;
    w->setName((prefix + std::to_string(i)).c_str());
    job.agenda().append(w);
  }
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be used
  // in a function that returns a string.
  EXPECT_GT(ztarchivejob(path.c_str(), job, 1), 0);
  return path;
}

// The range is half open: numbered("b", 0, 3) gives b0, b1, b2, and equal bounds give an empty
// list.
std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i < to; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

TEST_F(WorkerOps, DevelopmentThreadsGetEveryItemOnce) {
  constexpr int kItems = 600;
  constexpr int kThreads = 8;
  const std::string path = agendaFile(folders.path("job.bin"), "w", kItems);
  // Sized before the threads start. Each thread appends only to its own inner vector, so the
  // results need no lock.
  std::vector<std::vector<std::string>> got(kThreads);
  Caught c;
  zttest::quietly(
      [&] {
        ztsetjob(path.c_str());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
          threads.emplace_back([&got, t] {
            // One pass more than there are items: a thread that happened to take all 600 still
            // needs request 601 to see the end.
            for (int i = 0; i <= kItems; ++i) {
              ZtWork work;
              if (!ztrequestwork(work) || work.status().value() != kRunning) return;
              got[t].push_back(work.name().c_str());
            }
          });
        // Joining inside the captured call keeps every thread's output within the capture, and the
        // results are read only after all threads have finished.
        for (std::thread& t : threads) t.join();
        return 0;
      },
      c);
  std::vector<std::string> all;
  for (const auto& mine : got) {
    // Each thread sees the agenda in order.
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end(), [](const std::string& a, const std::string& b) {
      // Compares the numbers after the prefix, since as text "w10" would sort before "w9".
      return std::stoi(a.substr(1)) < std::stoi(b.substr(1));
    }));
    all.insert(all.end(), mine.begin(), mine.end());
  }
  std::vector<std::string> want = numbered("w", 0, kItems);
  std::sort(all.begin(), all.end());
  std::sort(want.begin(), want.end());
  // Both lists are sorted as text, so they match only if no item was lost and none was handed out
  // twice.
  EXPECT_EQ(all, want);
}

// A job set while another thread takes work: that thread gets the old job's
// items, then the new job's from its first, each once; never the new job at
// the old cursor, nor the old cursor moved on into the new job.
TEST_F(WorkerOps, SettingAJobWhileWorkIsTakenIsOneStep) {
  // Large, so that the old job is likely to have items left when the new one is set. The trials
  // repeat the race because its timing differs from run to run.
  constexpr int kOld = 4000;
  constexpr int kNew = 20;
  constexpr int kTrials = 40;
  const std::string oldJob = agendaFile(folders.path("old.bin"), "a", kOld);
  const std::string newJob = agendaFile(folders.path("new.bin"), "b", kNew);
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<std::string> olds, news;
    Caught c;
    zttest::quietly(
        [&] {
          ztsetjob(oldJob.c_str());
          std::atomic<int> taken{0};
          std::atomic<bool> set{false};
          std::thread reader([&] {
            // Bounded: the old job runs dry long before this many requests.
            for (int i = 0; i < 1000000; ++i) {
              // Has to be read before the request. If it were read afterwards, the reader could
              // find the old job finished, then see the flag of a job set in between, and leave
              // without taking any new item.
              const bool after = set.load();
              ZtWork work;
              if (!ztrequestwork(work)) return;
              if (work.status().value() != kRunning) {
                // An end-of-work answer is final only if the new job was already in place before
                // the request. Otherwise it may be the old job running dry, and the reader asks
                // again.
                if (after) return;
                continue;
              }
              std::string name = work.name().c_str();
              (name[0] == 'a' ? olds : news).push_back(name);
              taken.fetch_add(1);
            }
          });
          while (taken.load() < 5) std::this_thread::yield();
          // Reached once the reader has taken five items, so the switch happens while it is at
          // work and not before it starts.
          ztsetjob(newJob.c_str());
          // Stored only after ztsetjob has returned. Set earlier, it could make the reader take
          // the end of the old job for the end of the new one.
          set.store(true);
          reader.join();
          return 0;
        },
        c);
    // The number of old items depends on timing, so only their shape is checked: a run from a0
    // without gaps or repeats. The new job must arrive complete, b0 to b19.
    EXPECT_EQ(olds, numbered("a", 0, static_cast<int>(olds.size())));
    EXPECT_EQ(news, numbered("b", 0, kNew));
  }
}

TEST_F(WorkerOps, AnUnreadableJobFileSaysSo) {
  Caught c;
  const std::string path = folders.path("missing.job");
  zttest::quietly([&] { ztsetjob(path.c_str()); return 0; }, c);
  EXPECT_EQ(c.err, "ERROR: unable to read job file: " + path + "\n");
  // A failed load still leaves an assignment behind, and its agenda yields nothing, so the next
  // request reports the end of work and doesn't fail.
  ASSERT_NE(ztcurrentassignment(), nullptr);
  ZtWork work;
  ASSERT_TRUE(zttest::quietly([&] { return ztrequestwork(work); }, c));
  EXPECT_EQ(work.status().value(), kComplete);
}

TEST_F(WorkerOps, NoAssignmentIsALine) {
  Caught c;
  // onFarm() is not called here, so there is no current assignment. The id calls fall back to 0
  // and the object calls to null, with one error line per call.
  EXPECT_EQ(zttest::quietly([] { return ztjobid(); }, c), 0);
  EXPECT_EQ(c.err, "ERROR: couldn't obtain assignment\n");
  EXPECT_EQ(zttest::quietly([] { return ztsubid(); }, c), 0);
  EXPECT_EQ(c.err, "ERROR: couldn't obtain assignment\n");
  EXPECT_EQ(zttest::quietly([] { return ztjobobj(); }, c), nullptr);
  EXPECT_EQ(c.err, "ERROR: couldn't obtain assignment\n");
  EXPECT_EQ(zttest::quietly([] { return ztsubjobobj(); }, c), nullptr);
  EXPECT_EQ(c.err, "ERROR: couldn't obtain assignment\n");
}

}  // namespace
