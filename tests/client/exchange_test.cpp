#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/zt_config_ops.h"
#include "client/zt_exchange.h"
#include "client/zt_query_ops.h"
#include "client/zt_settings.h"
#include "client/zt_submit.h"
#include "client/zt_worker_ops.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_path.h"
#include "records/zt_assignment.h"
#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_query.h"
#include "client/client_ops_util.h"
#include "support/zt_test_alloc.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::Fields;
using zttest::jobListBody;
using zttest::TcpPeer;
using zttest::reply;

class ExchangeTest : public zttest::ClientOpsCleanTest {};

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

// The map of the fault: entry k turns k copies of "a" into 10 k copies, so
// that each entry multiplies the path by about ten.
ZtString multiplyingMapText(int entries) {
  std::string text;
  for (int k = 1; k <= entries; ++k) text += std::string(k, 'a') + " = " + std::string(10 * k, 'a') + "\n";
  return ZtString(text.c_str());
}

TEST_F(ExchangeTest, AConversionPastTheBoundLeavesThePathAsItWas) {
  for (int entries : {9, 10}) {
    SCOPED_TRACE(entries);
    ZtPathMap map;
    map.parse(multiplyingMapText(entries));
    ASSERT_EQ(map.list().count(), entries);
    ztSetGlobalError(ZtError());
    ZtString out("before");
    zttest::Caught c;
    zttest::quietly([&] { ztconvertpath("a", map, out); }, c);
    EXPECT_EQ(out, "a");
    const std::string text = "path not converted: through its map it would grow past 1048576 bytes";
    EXPECT_EQ(c.err, "ERROR: " + text + "\n");
    EXPECT_EQ(zterror().number(), 100000);
    EXPECT_EQ(zttest::globalErrorText(), text);
  }
  // Entries that do not reach the bound still convert.
  ZtPathMap few;
  few.parse(multiplyingMapText(5));
  ZtString out;
  ztconvertpath("a", few, out);
  EXPECT_GT(out.length(), 90000);
  EXPECT_LT(out.length(), 100000);
}

// What an operation throws (here memory that runs out while the client
// configuration is read) ends at its boundary: its failure value, a line and
// the global error.
TEST_F(ExchangeTest, NoExceptionLeavesAnOperation) {
  folders.writeConf("supervisor_host = 127.0.0.1:1\nclient_timeout = 4321\n");
  ZtString text("unchanged");
  ZtConfig config;
  ZtJobList jobs, accepted;
  jobs.append(new ZtJob);
  ZtQuery query;
  ZtJobList found;
  ZtWork work;
  const struct {
    const char* what;
    std::function<bool()> failed;
  } rows[] = {
      {"ztsupervisorconfig", [&] { return !ztsupervisorconfig(config); }},
      {"ztgettimeout", [] { return ztgettimeout() == ZtClient::kDefaultTimeoutMs; }},
      {"ztsubmit", [&] { return !ztsubmit(jobs, accepted); }},
      {"ztjobinfo", [&] { return !ztjobinfo(query, found); }},
      {"ztrequestwork", [&] { return !ztrequestwork(work); }},
      {"ztgetlogpath",
       [&] {
         ztgetlogpath(text);
         return text == "unchanged";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ztSetGlobalError(ZtError());
    zttest::Caught c;
    bool failed = false;
    EXPECT_NO_THROW(zttest::quietly(
        [&] {
          // Every key read from zt.conf needs its list to grow.
          zt_test::ListGrowthLimit<ZtString> limit(0);
          failed = row.failed();
        },
        c));
    EXPECT_TRUE(failed);
    EXPECT_NE(c.err.find("ERROR: out of memory.\n"), std::string::npos) << c.err;
    EXPECT_EQ(zterror().number(), 100000);
    EXPECT_EQ(zttest::globalErrorText(), "out of memory.");
  }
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
    ZtJobList* list = nullptr;
    std::string err = zttest::captured([&] { list = x.contentAs<ZtJobList>(5, kZtListInvalid); }).err;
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

// A host list asked for as a job list under the host list's own id is still
// no job list.
TEST_F(ExchangeTest, ContentOfAnotherClassIsNotTaken) {
  TcpPeer peer(Answer::framed(reply(1, 12, 12, Fields().integer(1, 0).bytes())));
  pointAt(peer);
  ZtExchange x(100);
  ASSERT_TRUE(x.withSupervisor());
  ZtJobList* list = nullptr;
  zttest::captured([&] { list = x.contentAs<ZtJobList>(12, kZtListInvalid); });
  EXPECT_EQ(list, nullptr);
  ASSERT_NE(x.rawContent(), nullptr);
  EXPECT_EQ(x.rawContent()->typeId(), 12);
}

TEST_F(ExchangeTest, RefusalFillsTheGlobalError) {
  // In this order: a refusal without content keeps the values the one before it left.
  const struct {
    const char* what;
    Bytes reply;
    int number;
    const char* text;
  } rows[] = {
      {"an old peer's error text: 100000 with the text under ERROR", zttest::refusedOld("job is locked"), 100000,
       "job is locked"},
      {"without content: 2051 and the values stay", reply(4), 2051, "job is locked"},
      {"a peer's error record is copied whole", zttest::refusedNew(3001, "no such job"), 3001, "no such job"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TcpPeer peer(Answer::framed(row.reply));
    pointAt(peer);
    ZtExchange x(100);
    ASSERT_TRUE(x.withSupervisor());
    x.fillGlobalError();
    ZtError e = zterror();
    EXPECT_EQ(e.number(), row.number);
    ASSERT_NE(e.value("ERROR"), nullptr);
    EXPECT_EQ(*e.value("ERROR"), row.text);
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
    pointNowhere();
    ZtExchange x(100);
    x.lend(&query);
    zttest::captured([&] { EXPECT_FALSE(x.withSupervisor()); });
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

class ClockSyncTest : public ExchangeTest {
 protected:
  // What the clock offset file holds; a failed check when it does not read.
  static int storedOffset() {
    ZtString text = readTextFile(ZtTime::clockOffsetFile());
    int stored = 0;
    EXPECT_TRUE(ZtTime::parseClockOffset(text, stored)) << text.c_str();
    return stored;
  }
};

TEST_F(ClockSyncTest, StoresTheOffsetOfATimeReply) {
  // Local now 1000 at both readings (the fake clock stands still); the
  // supervisor says 2000 seconds past the epoch offset.
  time.setNow(kZtTimeEpochOffset + 1000);
  TcpPeer peer(Answer::framed(reply(1, 33, 33, Fields().integer(1, 2000).bytes())));
  pointAt(peer);
  ZtTime::syncWithSupervisor("");
  EXPECT_EQ(ZtTime::clockOffset(), 1000);
  EXPECT_EQ(storedOffset(), 1000);
  EXPECT_EQ(ztcurrenttime() > 0, true);
}

TEST_F(ClockSyncTest, OffsetsTheFileWouldRefuseAreNotApplied) {
  // Local now 1000 at both readings; the supervisor's time decides the offset.
  time.setNow(kZtTimeEpochOffset + 1000);
  const struct {
    int64_t offset;
    bool kept;
  } table[] = {
      {kZtMaxClockOffset, true},
      {kZtMaxClockOffset + 1, false},
      {-kZtMaxClockOffset, true},
      {-kZtMaxClockOffset - 1, false},
      {int64_t(INT32_MAX) - 1000, false},
      {int64_t(INT32_MIN) - 1000 + 1, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.offset);
    ASSERT_TRUE(ZtTime::writeClockOffsetFile(77));
    ZtTime::setClockOffset(5);
    const int32_t s = static_cast<int32_t>(1000 + row.offset);
    TcpPeer peer(Answer::framed(reply(1, 33, 33, Fields().integer(1, s).bytes())));
    pointAt(peer);
    ZtTime::syncWithSupervisor("");
    if (row.kept) {
      EXPECT_EQ(ZtTime::clockOffset(), row.offset);
      EXPECT_EQ(storedOffset(), row.offset);
    } else {
      // As a reply without a time: the local clock, and the file as it was.
      EXPECT_EQ(ZtTime::clockOffset(), 0);
      EXPECT_EQ(storedOffset(), 77);
      ZtTime now;
      now.setSupervisorNow();
      EXPECT_EQ(now.value(), 1000);
    }
  }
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
  EXPECT_EQ(storedOffset(), 77);

  // A failed exchange: offset 0, the stamp-less log line, and the earlier file
  // is not read again.
  ZtTime::setClockOffset(5);
  pointNowhere();
  std::string out = zttest::captured([] { ZtTime::syncWithSupervisor(""); }).out;
  EXPECT_NE(out.find("ERROR: couldn't obtain time from supervisor.\n"), std::string::npos);
  EXPECT_EQ(ZtTime::clockOffset(), 0);
  ZtTime now;
  now.setSupervisorNow();
  ZtTime local;
  local.setNow();
  EXPECT_EQ(now.value(), local.value());
}

}  // namespace
