#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/zt_exchange.h"
#include "client/zt_settings.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_path.h"
#include "records/zt_assignment.h"
#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_query.h"
#include "client/client_ops_util.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::ClientFolders;
using zttest::FakeTime;
using zttest::Fields;
using zttest::TcpPeer;
using zttest::reply;

// A job list body of n empty jobs.
Bytes jobListBody(int n) {
  Fields f;
  f.integer(1, n);
  for (int i = 0; i < n; ++i) f.object(10, 1, Fields().integer(1, 100 + i).bytes());
  return f.bytes();
}

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztsetsupervisor("");
    ztsettimeout(0);
    ztsetlogpath("");
    ztSetGlobalError(ZtError());
  }
  void TearDown() override { ztsettimeout(0); }
  void pointAt(const TcpPeer& peer) { folders.writeConf("supervisor_host = " + peer.host() + "\n"); }

  ClientFolders folders;
  FakeTime time;
};

TEST_F(ExchangeTest, TimeoutOverrideAndFallback) {
  folders.writeConf("client_timeout = 4321\n");
  EXPECT_EQ(ztgettimeout(), 4321);
  for (int override : {0, -5}) {
    ztsettimeout(override);
    EXPECT_EQ(ztgettimeout(), 4321);
    ZtExchange x(100);
    EXPECT_EQ(x.client().timeout(), 4321);
  }
  ztsettimeout(250);
  EXPECT_EQ(ztgettimeout(), 250);
  EXPECT_EQ(ZtExchange(100).client().timeout(), 250);
  EXPECT_EQ(ZtExchange(400, ZtTimeoutRule::Fixed).client().timeout(), 30000);
  EXPECT_EQ(ZtExchange(600, ZtTimeoutRule::ClientDefault).client().timeout(), 30000);
}

TEST_F(ExchangeTest, SupervisorOverrideReachesTheClient) {
  ztsetsupervisor("farmsup");
  EXPECT_EQ(ztgetsupervisor(), "farmsup");
  EXPECT_EQ(ZtExchange(100).client().supervisor(), "farmsup");
  ztsetsupervisor("");
  EXPECT_TRUE(ZtExchange(100).client().supervisor().empty());
}

TEST_F(ExchangeTest, LogPathFallsBackToTheConfiguration) {
  ZtString out;
  folders.writeConf("supervisor_logpath = /logs/sup\n");
  ztgetlogpath(out);
  EXPECT_EQ(out, "/logs/sup");
  folders.writeConf("supervisor_logpath = /logs/sup\nclient_logpath = /logs/client\n");
  ztgetlogpath(out);
  EXPECT_EQ(out, "/logs/client");
  ztsetlogpath("/mine");
  ztgetlogpath(out);
  EXPECT_EQ(out, "/mine");
}

TEST_F(ExchangeTest, LocalFunctions) {
  ZtString s;
  ztversion(s);
  EXPECT_EQ(s, "6.5-0");
  ztlocalhostname(s);
  EXPECT_FALSE(s.empty());
  ztcurrentuser(s);
  EXPECT_FALSE(s.empty());

  ZtPathMap map;
  ztconvertpath("/a/b", map, s);
  EXPECT_EQ(s, "/a/b");
  map.add("/a", "/mnt/a");
  ztconvertpath("/a/b", map, s);
  EXPECT_EQ(s, "/mnt/a/b");

  ztsetassignment(nullptr);
  ztworkerconvertpath("/a/b", s);
  EXPECT_EQ(s, "/a/b");
  ZtAssignment a;
  a.pathMap().add("/a", "/w");
  a.setDevelop(true);
  ztsetdevelopmentmode(false);
  ztsetassignment(&a);
  EXPECT_TRUE(ztdevelopmentmode());
  ztworkerconvertpath("/a/b", s);
  EXPECT_EQ(s, "/w/b");
  // A null assignment leaves development mode as it was.
  ztsetassignment(nullptr);
  EXPECT_TRUE(ztdevelopmentmode());
  ztsetdevelopmentmode(false);
}

TEST_F(ExchangeTest, ContentChecks) {
  struct Row {
    const char* what;
    Bytes reply;
    bool ok;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"job list", reply(1, 5, 5, jobListBody(2)), true, ""},
      {"no content", reply(1), false, "ERROR: data returned blank\n"},
      {"host list for a job query", reply(1, 12, 12, Fields().integer(1, 0).bytes()), false,
       "ERROR: list object returned invalid. - 12\n"},
      // The envelope says 5, the record is a host list: the content type number is the envelope's.
      {"envelope disagrees", reply(1, 5, 12, Fields().integer(1, 0).bytes()), false,
       "ERROR: list object returned invalid. - 5\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TcpPeer peer(Answer::framed(row.reply));
    pointAt(peer);
    ZtExchange x(100);
    ASSERT_TRUE(x.withSupervisor());
    testing::internal::CaptureStderr();
    ZtJobList* list = x.contentAs<ZtJobList>(5, kZtListInvalid);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(list != nullptr, row.ok);
    EXPECT_EQ(err, row.line);
    if (list) {
      ZtJobList mine;
      mine.append(new ZtJob);
      ASSERT_TRUE(ztMoveRecords(*list, mine));
      ASSERT_EQ(mine.count(), 3);
      EXPECT_EQ(mine.at(1)->id(), 100);
      EXPECT_EQ(mine.at(2)->id(), 101);
      EXPECT_TRUE(list->empty());
    }
  }
}

TEST_F(ExchangeTest, RefusalFillsTheGlobalError) {

  // An old peer's error text: 100000 with the text under "ERROR".
  {
    TcpPeer peer(Answer::framed(reply(4, 52, 52, Fields().text(1, "job is locked").bytes(), 520)));
    pointAt(peer);
    ZtExchange x(100);
    ASSERT_TRUE(x.withSupervisor());
    x.fillGlobalError();
    ZtError e = zterror();
    EXPECT_EQ(e.number(), 100000);
    ASSERT_NE(e.value("ERROR"), nullptr);
    EXPECT_EQ(*e.value("ERROR"), "job is locked");
  }
  // Without content: 2051 and the values stay.
  {
    TcpPeer peer(Answer::framed(reply(4)));
    pointAt(peer);
    ZtExchange x(100);
    ASSERT_TRUE(x.withSupervisor());
    x.fillGlobalError();
    ZtError e = zterror();
    EXPECT_EQ(e.number(), 2051);
    ASSERT_NE(e.value("ERROR"), nullptr);
    EXPECT_EQ(*e.value("ERROR"), "job is locked");
  }
  // A peer's error record is copied whole.
  {
    TcpPeer peer(Answer::framed(zttest::refusedNew(3001, "no such job")));
    pointAt(peer);
    ZtExchange x(100);
    ASSERT_TRUE(x.withSupervisor());
    x.fillGlobalError();
    ZtError e = zterror();
    EXPECT_EQ(e.number(), 3001);
    ASSERT_NE(e.value("ERROR"), nullptr);
    EXPECT_EQ(*e.value("ERROR"), "no such job");
  }
}

TEST_F(ExchangeTest, LentRecordsStayTheCallers) {
  ZtQuery query;
  {
    TcpPeer peer(Answer::framed(reply(1, 5, 5, jobListBody(0))));
    pointAt(peer);
    ZtExchange x(100);
    x.lend(&query);
    EXPECT_TRUE(x.withSupervisor());
  }
  {
    folders.writeConf("supervisor_host = 127.0.0.1:" + std::to_string(zttest::refusedPort()) + "\n");
    ZtExchange x(100);
    x.lend(&query);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(x.withSupervisor());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
  // Still alive and usable (ASan would report a use after free).
  query.fieldList().append(new ZtField);
  EXPECT_EQ(query.fieldList().count(), 1);
}

TEST(ClockSync, OffsetRemovesHalfTheRoundTrip) {
  // The supervisor read 2000 between local 1000 and 1003: its clock is 999 ahead
  // of the middle of the round trip.
  EXPECT_EQ(ZtTime::offsetFrom(2000, 1000, 1003), 999);
  EXPECT_EQ(ZtTime::offsetFrom(1000, 1000, 1000), 0);
  EXPECT_EQ(ZtTime::offsetFrom(-5, 2147483000, 2147483600), -5 - 2147483300LL);
}

class ClockSyncTest : public ExchangeTest {};

TEST_F(ClockSyncTest, StoresTheOffsetOfATimeReply) {
  // Local now 1000 at both readings (the fake clock stands still); the
  // supervisor says 2000 seconds past the epoch offset.
  time.setNow(kZtTimeEpochOffset + 1000);
  TcpPeer peer(Answer::framed(reply(1, 33, 33, Fields().integer(1, 2000).bytes())));
  pointAt(peer);
  ZtTime::syncWithSupervisor("");
  EXPECT_EQ(ZtTime::clockOffset(), 1000);
  ZtString text = readTextFile(ZtTime::clockOffsetFile());
  int stored = 0;
  ASSERT_TRUE(ZtTime::parseClockOffset(text, stored));
  EXPECT_EQ(stored, 1000);
  EXPECT_EQ(ztcurrenttime() > 0, true);
}

TEST_F(ClockSyncTest, UnusableRepliesLeaveOffsetZero) {
  time.setNow(kZtTimeEpochOffset + 1000);
  ASSERT_TRUE(ZtTime::writeClockOffsetFile(77));
  const std::vector<Bytes> replies = {
      reply(1),                                                   // no content
      reply(1, 12, 12, Fields().integer(1, 0).bytes()),           // not a time
      reply(4, 52, 52, Fields().text(1, "no").bytes()),           // refused with a text
  };
  for (const Bytes& r : replies) {
    ZtTime::setClockOffset(5);
    TcpPeer peer(Answer::framed(r));
    pointAt(peer);
    ZtTime::syncWithSupervisor("");
    EXPECT_EQ(ZtTime::clockOffset(), 0);
  }
  ZtString text = readTextFile(ZtTime::clockOffsetFile());
  int stored = 0;
  ASSERT_TRUE(ZtTime::parseClockOffset(text, stored));
  EXPECT_EQ(stored, 77);

  // A failed exchange: offset 0, the stamp-less log line, and the earlier file
  // is not read again.
  ZtTime::setClockOffset(5);
  folders.writeConf("supervisor_host = 127.0.0.1:" + std::to_string(zttest::refusedPort()) + "\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ZtTime::syncWithSupervisor("");
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("ERROR: couldn't obtain time from supervisor.\n"), std::string::npos);
  EXPECT_EQ(ZtTime::clockOffset(), 0);
  ZtTime now;
  now.setSupervisorNow();
  ZtTime local;
  local.setNow();
  EXPECT_EQ(now.value(), local.value());
}

}  // namespace
