#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_jobreport.h"
#include "client/zt_settings.h"
#include "foundation/zt_exit.h"
#include "foundation/zt_log.h"
#include "foundation/zt_random.h"
#include "records/zt_assignment.h"
#include "records/zt_status.h"
#include "records/zt_subjob.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::Caught;
using zttest::Fields;
using zttest::Request;
using zttest::replyWithTag;

constexpr unsigned kSeed = 4242;

// Records the exits instead of ending the test program.
std::vector<int>& exits() {
  static std::vector<int> v;
  return v;
}
void recordExit(int status) { exits().push_back(status); }

class JobReport : public zttest::Farm {
 protected:
  void SetUp() override {
    Farm::SetUp();
    exits().clear();
    ztSetExit(&recordExit);
    assignment.job().setId(12);
    assignment.subjob().setId(3);
    assignment.host() = "render7";
    ztsetassignment(&assignment);
    ztSeedRandom(kSeed);
    firstWait = ztRand() % 5 + 1;
    ztSeedRandom(kSeed);
  }
  void TearDown() override {
    ztSetExit(nullptr);
    Farm::TearDown();
  }
  // The waits of n unanswered attempts, in ms.
  std::vector<int> doublingWaits(int n) const {
    std::vector<int> v;
    int d = firstWait;
    for (int i = 0; i < n; ++i) {
      v.push_back(d * 1000);
      if (d < 600) d *= 2;
    }
    return v;
  }

  ZtAssignment assignment;
  int firstWait = 0;
};

TEST_F(JobReport, RefusalsWaitDoublingThenTheWorkerConfirms) {
  const Bytes refused = replyWithTag(4), done = replyWithTag(1);
  worker([=](int index, const Bytes&) { return Answer::framed(index < 3 ? refused : done); });
  ZtSubjob mine;
  mine.setId(99);
  mine.setPid(98);
  mine.status().setValue(ZtStatus::kRunning);
  mine.setData("frame=4");
  Caught c;
  ASSERT_TRUE(zttest::quietly([&] { return ztreportjob(mine); }, c));
  EXPECT_EQ(time.sleeps(), doublingWaits(3));
  std::vector<std::string> want;
  for (int ms : doublingWaits(3)) {
    want.push_back("WARNING: worker reports a general problem... will retry again.");
    want.push_back("WARNING: sleeping [" + std::to_string(ms / 1000) + "] seconds before retry.");
  }
  want.push_back("received confirmation from worker.");
  EXPECT_EQ(c.log(), want);
  EXPECT_TRUE(exits().empty());
  // The caller's sub-job is not changed.
  EXPECT_EQ(mine.id(), 99);
  EXPECT_EQ(mine.pid(), 98);
  EXPECT_TRUE(mine.host().empty());

  // Tag 206 with a sub-job (type 4): id and pid from the assignment, its
  // host, the caller's status and data.
  const std::vector<Request> sent = workerRequests();
  ASSERT_EQ(sent.size(), 4u);
  const Request& r = sent[0];
  EXPECT_EQ(r.tag, 206);
  EXPECT_EQ(r.contentType, 4);
  ASSERT_EQ(r.bodyType, 4);
  const std::vector<zttest::Field> f = zttest::bodyFields(r.body);
  ASSERT_GE(f.size(), 6u);
  EXPECT_EQ(f[0].tag, 1);
  EXPECT_EQ(f[0].number, 3);
  EXPECT_EQ(f[1].tag, 2);
  EXPECT_EQ(f[1].number, 12);
  EXPECT_EQ(f[2].tag, 3);
  EXPECT_EQ(f[2].text, "render7");
  EXPECT_EQ(f[3].tag, 4);
  EXPECT_EQ(f[3].body, Fields().integer(1, 336).bytes());
  const zttest::Field* data = zttest::fieldOf(f, 7, 3);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text, "frame=4");
}

TEST_F(JobReport, OtherTagsAndFailedExchangesWaitToo) {
  // Tag 42 is neither a confirmation nor a refusal: the sleeping line and the
  // wait. The peer's second connection is closed without an answer: the wait
  // alone.
  const Bytes other = replyWithTag(42), done = replyWithTag(1);
  worker([=](int index, const Bytes&) {
    if (index == 0) return Answer::framed(other);
    if (index == 1) return Answer::none();
    return Answer::framed(done);
  });
  Caught c;
  ASSERT_TRUE(zttest::quietly([] { return ztreportjobstatus(ZtStatus(ZtStatus::kComplete)); }, c));
  EXPECT_EQ(time.sleeps(), doublingWaits(2));
  const std::vector<std::string> want = {
      "WARNING: sleeping [" + std::to_string(firstWait) + "] seconds before retry.",
      "received confirmation from worker.",
  };
  EXPECT_EQ(c.log(), want);
  const std::vector<Request> sent = workerRequests();
  ASSERT_EQ(sent.size(), 3u);
  const std::vector<zttest::Field> f = zttest::bodyFields(sent[2].body);
  const zttest::Field* status = zttest::fieldOf(f, 4, 4);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->body, Fields().integer(1, 16).bytes());
}

TEST_F(JobReport, ShutdownOrderExits) {
  worker(zttest::Farm::always(replyWithTag(203)));
  Caught c;
  EXPECT_FALSE(zttest::quietly([] { return ztreportjobstatus(ZtStatus(ZtStatus::kRunning)); }, c));
  EXPECT_EQ(exits(), std::vector<int>{1});
  EXPECT_EQ(c.log(), std::vector<std::string>{"received order to shutdown."});
  EXPECT_TRUE(time.sleeps().empty());
  EXPECT_EQ(workerRequests().size(), 1u);
}

TEST_F(JobReport, ASilentWorkerGets64AttemptsThenTheJobExits) {
  Caught c;
  EXPECT_FALSE(zttest::quietly([] { return ztreportjobstatus(ZtStatus(ZtStatus::kRunning)); }, c));
  EXPECT_EQ(exits(), std::vector<int>{1});
  const std::vector<int> sleeps = time.sleeps();
  EXPECT_EQ(sleeps, doublingWaits(64));
  // The wait stops growing at its first value of 600 s or more.
  const int last = sleeps.back() / 1000;
  EXPECT_TRUE(last == 640 || last == 768 || last == 1024) << last;
  EXPECT_EQ(c.log(), std::vector<std::string>{"the worker seems dead...  I'm exiting now. "});
}

TEST_F(JobReport, WithoutAssignmentOrInDevelopmentNothingIsSent) {
  worker(zttest::Farm::always(replyWithTag(1)));
  Caught c;
  ztReplaceAssignment(nullptr);
  EXPECT_FALSE(zttest::quietly([] { return ztreportjobstatus(ZtStatus(ZtStatus::kRunning)); }, c));
  EXPECT_EQ(c.log(), std::vector<std::string>{"unable to report job...  assignment not available."});

  assignment.setDevelop(true);
  ztsetassignment(&assignment);
  EXPECT_TRUE(zttest::quietly([] { return ztreportjobstatus(ZtStatus(ZtStatus::kRunning)); }, c));
  EXPECT_EQ(c.log(), std::vector<std::string>{"dev - reporting status on job: running"});
  EXPECT_TRUE(workerRequests().empty());
  EXPECT_TRUE(exits().empty());
}

// The real exit, in a child forked at the check: status 1, and what the job
// had buffered on its standard output (sent to the error stream, which the
// check reads) is written before the process ends. The log goes to a file so
// that its lines do not flush the output on their own.
class JobReportExit : public JobReport {
 protected:
  void reportBuffered() {
    ztSetExit(nullptr);
    ZtDebug::instance().setPath(logFile().c_str(), 0);
    ::dup2(2, 1);
    static char buffer[4096];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::printf("words still buffered<");
    std::cout << "and more>";
    ztreportjobstatus(ZtStatus(ZtStatus::kRunning));
    std::_Exit(7);
  }
  std::string logFile() const { return folders.path("job.log"); }
  std::vector<std::string> logged() const { return zttest::stampedTexts(zttest::readBytes(logFile())); }
};

TEST_F(JobReportExit, ShutdownOrderEndsTheProcessWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "fast");
  worker(zttest::Farm::always(replyWithTag(203)));
  EXPECT_EXIT(reportBuffered(), ::testing::ExitedWithCode(1), "^words still buffered<and more>$");
  EXPECT_EQ(logged(), std::vector<std::string>{"received order to shutdown."});
}

TEST_F(JobReportExit, ASilentWorkerEndsTheProcessWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The failed connections are reported on the error stream meanwhile.
  EXPECT_EXIT(reportBuffered(), ::testing::ExitedWithCode(1), "^words still buffered<.*and more>$");
  EXPECT_EQ(logged(), std::vector<std::string>{"the worker seems dead...  I'm exiting now. "});
}

}  // namespace
