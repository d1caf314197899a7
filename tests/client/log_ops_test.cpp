/*
 * Checks how job logs and job history are fetched, from files in a log tree or from a supervisor
 * played by a scripted TcpPeer. ztsetlogpath or the client configuration decides whether files are
 * tried, and pointAt has to aim the client at the peer before an operation runs. Helpers at the
 * top build reply bodies and turn request bytes back into commands, so that a script can answer by
 * the position and length asked for. One table runs the shared checks over the three log
 * operations. The later cases follow the fetch in chunks: how the position moves on, what ends it,
 * and what is kept when it is cut short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_log_ops.h"
#include "support/zt_test_bytes.h"
#include "transport/zt_connection.h"
#include "transport/zt_message.h"

namespace {

using namespace zttest;

// Goes by the stored length, so a null byte in a log does not end the text.
std::string text(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// One log of a reply.
struct Piece {
  int job;
  int sub;
  std::string data;
  // Byte offset in the whole log at which data begins; 0 when a case does not set it.
  int pos = 0;
};
// Field 1 carries the number of logs, and each log follows as an object of type 36 under tag 10.
// The count comes from the same vector, so the two agree.
Bytes logListBody(const std::vector<Piece>& pieces) {
  Fields f;
  f.integer(1, static_cast<int>(pieces.size()));
  for (const Piece& p : pieces)
    f.object(10, 36,
             Fields().integer(1, p.job).integer(2, p.sub).text(3, p.data).integer(4, 1).integer(8, p.pos).bytes());
  return f.bytes();
}
Bytes logReply(const std::vector<Piece>& pieces) { return typedReply(1, 37, logListBody(pieces)); }
// The version goes into the reply; a case passes 520 to act as an older peer.
Bytes historyReply(int version = 530) {
  const Bytes h = Fields().integer(1, 12).integer(2, 0).text(3, "started").text(5, "12:a").bytes();
  return typedReply(1, 35, Fields().integer(1, 1).object(10, 34, h).bytes(), version);
}

// The command a request carried (read by the library: the peers only need
// its ids and filters).
std::unique_ptr<ZtCommand> commandOf(const Bytes& request) {
  ZtMessage m;
  // Returns null for an empty request or one that holds no command, which lets a script choose to
  // give no answer.
  if (request.empty()) return nullptr;
  m.unpack(request.data(), static_cast<int>(request.size()));
  ZtPack* c = m.content();
  // The type is checked before the cast below; 30 is the content type the log operations send, as
  // RequestPerOperation confirms.
  if (!c || c->typeId() != 30) return nullptr;
  auto out = std::make_unique<ZtCommand>();
  // The content comes from the local message m, so the command is copied out before m is
  // destroyed.
  out->copyFrom(*static_cast<ZtCommand*>(c));
  return out;
}
// Gives the first value of the named filter as a number, or fallback when no such filter has a
// value. If the name occurs twice, the later one counts.
int filterOf(const ZtCommand& c, const char* name, int fallback) {
  int v = fallback;
  c.filterList().forEach([&](const ZtFilter& f) {
    if (f.name() == ZtString(name) && !f.values().empty()) v = f.values().at(0)->name().toInt();
  });
  return v;
}
// Puts job ids first and work ids after them, marked with "w", so that one comparison covers both
// lists of a command.
std::vector<std::string> jobsOf(const ZtCommand& c) {
  std::vector<std::string> v;
  c.jobIdList().forEach([&](const ZtJobId& id) { v.push_back(id.toString().c_str()); });
  c.workIdList().forEach([&](const ZtWorkId& id) { v.push_back("w" + std::string(id.toString().c_str())); });
  return v;
}

// Logs as (job.sub, data).
std::vector<std::pair<std::string, std::string>> logsOf(const ZtLogList& list) {
  std::vector<std::pair<std::string, std::string>> v;
  list.forEach([&](const ZtLog& l) {
    v.emplace_back(std::to_string(l.jobId()) + "." + std::to_string(l.subId()), text(l.data()));
  });
  return v;
}

// A log of n letters that tell their positions apart.
std::string letters(size_t n, unsigned seed) {
  // The same seed gives the same text, so a case can build the expected bytes again, while
  // different seeds tell logs and replies apart. The unsigned arithmetic wraps round by
  // definition.
  std::string s(n, ' ');
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 214013u + 2531011u;
    // Uses the higher bits, because the low bits of such a generator repeat after short periods.
    s[i] = static_cast<char>('a' + ((x >> 16) % 26));
  }
  return s;
}

// A supervisor's log store that answers each request from pos and len; one
// that ignores the position answers every time from the start.
TcpPeer::Script chunkServer(std::vector<Piece> logs, bool ignorePosition = false) {
  // Captures the logs by value: the script runs long after this function has returned.
  return [logs, ignorePosition](int, const Bytes& request) {
    std::unique_ptr<ZtCommand> c = commandOf(request);
    if (!c) return Answer::none();
    const size_t pos = ignorePosition ? 0 : static_cast<size_t>(filterOf(*c, "pos", 0));
    const int len = filterOf(*c, "len", -1);
    std::vector<Piece> out;
    for (const Piece& p : logs) {
      // A position at or past the end gives an empty piece; substr would throw for one past the
      // end. A log of 1500000 bytes asked at 1024000 for 1024000 bytes gives its last 476000, and
      // a negative len gives the whole rest.
      std::string d = pos < p.data.size() ? p.data.substr(pos, len < 0 ? std::string::npos : size_t(len)) : "";
      // A log with nothing left is still listed, with empty data, so the client has to judge by
      // the bytes and not by the number of logs.
      out.push_back({p.job, p.sub, d, static_cast<int>(pos)});
    }
    return Answer::framed(logReply(out));
  };
}

class LogOpsTest : public ClientOpsTest {
 protected:
  void SetUp() override {
    ClientOpsTest::SetUp();
    logRoot = folders.path("logs");
    std::filesystem::create_directories(logRoot);
  }
  void TearDown() override {
    // The receive limit is a static setting that would carry over into later tests. Putting it
    // back here also works when a case stops at a failed ASSERT.
    ZtConnection::setReceiveLimit(int64_t(1) << 30);
    ClientOpsTest::TearDown();
  }
  // Writes a job log file of the tree, creating the job's folder.
  void putLog(int job, int sub, int cls, const std::string& bytes) {
    // The library itself names the file, so the tree built here has the layout the operations look
    // for.
    ZtString file = jobLogFile(ZtString(logRoot.c_str()), job, sub, cls);
    std::filesystem::create_directories(std::filesystem::path(file.c_str()).parent_path());
    writeBytes(file.c_str(), bytes);
  }
  void useTree() { ztsetlogpath(ZtString(logRoot.c_str())); }

  std::string logRoot;
};

// What differs between the log operations: the request tag, the class that picks the file in the
// tree, and whether the log is fetched in chunks with "pos" and "len".
struct LogOp {
  const char* name;
  int tag;
  int cls;
  bool chunked;
  bool (*run)(ZtCommand&, ZtLogList&);
};
const LogOp kLogOps[] = {
    {"ztstdout", 104, kZtLogOut, true, ztstdout},
    {"ztstderr", 105, kZtLogErr, true, ztstderr},
    {"ztstats", 110, kZtLogSts, false, ztstats},
};

TEST_F(LogOpsTest, RequestPerOperation) {
  // Without this the operation might look for files first, and the peer would see no request.
  ztsetlogpath("USE_SUPERVISOR");
  for (const LogOp& op : kLogOps) {
    SCOPED_TRACE(op.name);
    TcpPeer peer(Answer::framed(logReply({})));
    pointAt(peer);
    ZtCommand c = jobsCommand({12});
    ZtLogList out;
    ASSERT_TRUE(op.run(c, out));
    ASSERT_EQ(peer.requests().size(), 1u);
    Request r = readRequest(peer.requests()[0]);
    EXPECT_EQ(r.tag, op.tag);
    EXPECT_EQ(r.contentType, 30);
    // The chunked logs ask from position 0 for 1024000 bytes.
    EXPECT_EQ(r.body, op.chunked ? job12Body(0, {{"pos", "0"}, {"len", "1024000"}}) : job12Body(0));
  }
  TcpPeer peer(Answer::framed(historyReply()));
  pointAt(peer);
  ZtCommand c = jobsCommand({12});
  ZtHistoryList out;
  ASSERT_TRUE(zthist(c, out));
  Request r = readRequest(peer.requests().at(0));
  EXPECT_EQ(r.tag, 103);
  // History goes out with the plain command, without position or length.
  EXPECT_EQ(r.body, job12Body(0));
}

TEST_F(LogOpsTest, ResultPerReply) {
  ztsetlogpath("USE_SUPERVISOR");
  struct Row {
    const char* what;
    Bytes reply;
    bool ok;
    const char* err;
  };
  // The content type decides, not the reply's tag: a log list under tag 4 is accepted, while a
  // history list is refused. The number that ends an "invalid" line is the type that came, 35 for
  // that history list.
  const std::vector<Row> rows = {
      {"logs", logReply({{12, 0, "hello"}}), true, ""},
      {"old peer's logs", typedReply(1, 37, logListBody({{12, 0, "hello"}}), 520), true, ""},
      {"logs under another tag", typedReply(4, 37, logListBody({{12, 0, "hello"}})), true, ""},
      {"wrong list", historyReply(), false, "ERROR: list object returned invalid. - 35\n"},
      {"refused with a text", refusedOld(), false, "ERROR: list object returned invalid. - 52\n"},
      {"refused with an error", refusedNew(), false, "ERROR: list object returned invalid. - 175\n"},
      {"no content", reply(1), false, "ERROR: data returned blank\n"},
  };
  for (const LogOp& op : kLogOps) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(op.name) + ": " + row.what);
      // Sets a known global error beforehand, so the check for kUntouched shows that the operation
      // neither set nor cleared it.
      seedGlobalError();
      // The row's reply first; a chunked fetch then hears that nothing is left.
      TcpPeer peer([&](int i, const Bytes&) { return Answer::framed(i == 0 ? row.reply : logReply({})); });
      pointAt(peer);
      ZtCommand c = jobsCommand({12});
      ZtLogList out;
      // The list already holds a log. Results are added behind it, so success leaves two and a
      // refused reply leaves the one.
      out.append(new ZtLog);
      // Starts as the opposite of what is expected, so the check cannot pass on a value the call
      // never set.
      bool ok = !row.ok;
      Caught s = captured([&] { ok = op.run(c, out); });
      EXPECT_EQ(ok, row.ok);
      EXPECT_EQ(s.err, row.err);
      EXPECT_EQ(zterror().number(), kUntouched);
      auto logs = logsOf(out);
      ASSERT_EQ(logs.size(), row.ok ? 2u : 1u);
      if (row.ok) {
        EXPECT_EQ(logs[1], std::make_pair(std::string("12.0"), std::string("hello")));
      }
      // The five bytes are far fewer than the 1024000 asked for, yet a chunked fetch asks once
      // more: it is the reply without new bytes that ends it.
      EXPECT_EQ(peer.requests().size(), row.ok && op.chunked ? 2u : 1u);
    }
    SCOPED_TRACE(std::string(op.name) + ": no reply");
    // A connection closed without a reply fails the operation and leaves the list empty.
    TcpPeer silent(Answer::none());
    pointAt(silent);
    ZtCommand c = jobsCommand({12});
    ZtLogList out;
    bool ok = true;
    captured([&] { ok = op.run(c, out); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(LogOpsTest, HistoryPerReply) {
  useTree();
  // A history file lies in the tree, yet every row must still reach the peer once: unlike the
  // logs, history does not come from files.
  putLog(12, 0, kZtLogHst, "never read");
  const struct {
    const char* what;
    Bytes reply;
    bool ok;
    const char* err;
  } rows[] = {
      {"history", historyReply(), true, ""},
      {"old peer's history", historyReply(520), true, ""},
      {"wrong list", logReply({{12, 0, "x"}}), false, "ERROR: list object returned invalid. - 37\n"},
      {"refused with a text", refusedOld(), false, "ERROR: list object returned invalid. - 52\n"},
      {"refused with an error", refusedNew(), false, "ERROR: list object returned invalid. - 175\n"},
      {"no content", reply(1), false, "ERROR: data returned blank\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TcpPeer peer(Answer::framed(row.reply));
    pointAt(peer);
    ZtCommand c = jobsCommand({12});
    ZtHistoryList out;
    bool ok = !row.ok;
    Caught s = captured([&] { ok = zthist(c, out); });
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(s.err, row.err);
    ASSERT_EQ(out.count(), row.ok ? 1 : 0);
    if (row.ok) {
      EXPECT_EQ(text(out.at(0)->comment()), "started");
    }
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(zterror().number(), kUntouched);
  }
}

TEST_F(LogOpsTest, FilesFirstWhenTheFolderExists) {
  for (const LogOp& op : kLogOps) {
    SCOPED_TRACE(op.name);
    // The operation's name is part of the text, so reading the file of another log class would
    // show.
    putLog(12345, 0, op.cls, std::string("0123456789-") + op.name);
    putLog(12345, 1, op.cls, "..one..");
  }
  // One peer serves all rounds of the loop, so its connection count must stay at 0 until the last
  // part asks it on purpose.
  TcpPeer peer(Answer::framed(logReply({{12345, 0, "from the supervisor"}})));
  pointAt(peer);
  for (const LogOp& op : kLogOps) {
    SCOPED_TRACE(op.name);
    useTree();
    ZtCommand c = jobsCommand({12345});
    ZtLogList out;
    ASSERT_TRUE(op.run(c, out));
    EXPECT_EQ(logsOf(out), (decltype(logsOf(out)){{"12345.0", std::string("0123456789-") + op.name}}));
    // pos and len are bytes of the file.
    ZtCommand window = jobsCommand({12345});
    // Widens the job id to all its sub-jobs, so that sub-job 1 is read as well.
    window.jobIdList().at(0)->setSubId(kZtAllSubjobs);
    window.filterList().append(new ZtFilter("pos", "2"));
    window.filterList().append(new ZtFilter("len", "3"));
    ZtLogList part;
    ASSERT_TRUE(op.run(window, part));
    // Bytes 2 to 4 of "0123456789-" are "234", and the same window on "..one.." gives "one": it
    // applies to each file on its own.
    EXPECT_EQ(logsOf(part), (decltype(logsOf(part)){{"12345.0", "234"}, {"12345.1", "one"}}));
    // The caller's command gained nothing.
    EXPECT_EQ(c.filterList().count(), 0);

    // The configured log path serves as well; "USE_SUPERVISOR" never reads files.
    ztsetlogpath("");
    pointAt(peer, "client_logpath = " + logRoot + "\n");
    ZtLogList configured;
    ASSERT_TRUE(op.run(c, configured));
    EXPECT_EQ(configured.count(), 1);
    EXPECT_EQ(peer.connections(), 0);
  }
  ztsetlogpath("USE_SUPERVISOR");
  ZtCommand c = jobsCommand({12345});
  ZtLogList out;
  ASSERT_TRUE(ztstats(c, out));
  EXPECT_EQ(logsOf(out), (decltype(logsOf(out)){{"12345.0", "from the supervisor"}}));
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(LogOpsTest, WorkItemLinesFromFiles) {
  useTree();
  // The map says sub-job 1 ran "frame2"; its log holds two items.
  putLog(12345, 0, kZtLogMap, "x\t1\ty\tframe2\n");
  putLog(12345, 1, kZtLogOut, "got work: 1:frame1 -\nline a\ngot work: 2:frame2 -\nline b\nline c\n");
  ZtCommand c = jobsCommand({12345});
  c.workIdList().append(new ZtWorkId(12345, "frame2"));
  ZtLogList out;
  ASSERT_TRUE(ztstdout(c, out));
  auto logs = logsOf(out);
  ASSERT_EQ(logs.size(), 2u);
  // The item's part runs from its own "got work" line up to the next such line or the end of the
  // file, so "line a" of frame1 is left out.
  EXPECT_EQ(logs[0], std::make_pair(std::string("12345.1"), std::string("got work: 2:frame2 -\nline b\nline c\n")));
  // The command still holds the job id itself, which gives an entry for sub-job 0 although no
  // output file was written for it.
  EXPECT_EQ(logs[1].first, "12345.0");
  EXPECT_EQ(out.at(0)->workName(), "frame2");
}

// Jobs whose folder is here come from files; the others are asked of the
// supervisor, so every job of the command gets its log.
TEST_F(LogOpsTest, MixedCommandReadsFilesAndAsksForTheRest) {
  useTree();
  for (const LogOp& op : kLogOps) {
    SCOPED_TRACE(op.name);
    putLog(12345, 0, op.cls, "local");
    TcpPeer peer([&](int, const Bytes& request) {
      std::unique_ptr<ZtCommand> c = commandOf(request);
      // Ends the chunked fetch on its second request. ztstats sends no "pos", so the fallback of 0
      // gives it the log at once.
      if (c && filterOf(*c, "pos", 0) > 0) return Answer::framed(logReply({}));
      return Answer::framed(logReply({{777, 0, "remote"}}));
    });
    pointAt(peer);
    ZtCommand c = jobsCommand({12345, 777});
    c.workIdList().append(new ZtWorkId(777, "frame1"));
    ZtLogList out;
    ASSERT_TRUE(op.run(c, out));
    EXPECT_EQ(logsOf(out), (decltype(logsOf(out)){{"12345.0", "local"}, {"777.0", "remote"}}));
    ASSERT_GE(peer.requests().size(), 1u);
    for (const Bytes& r : peer.requests()) {
      std::unique_ptr<ZtCommand> sent = commandOf(r);
      ASSERT_TRUE(sent);
      // Job 12345 is gone from both id lists, so the supervisor is not asked again for what the
      // files gave. jobsCommand adds a work id for each job, hence "w777" beside "w777:frame1".
      EXPECT_EQ(jobsOf(*sent), (std::vector<std::string>{"777", "w777", "w777:frame1"}));
    }
    EXPECT_EQ(peer.requests().size(), op.chunked ? 2u : 1u);
    // The caller's command keeps its ids.
    EXPECT_EQ(jobsOf(c), (std::vector<std::string>{"12345", "777", "w12345", "w777", "w777:frame1"}));
  }
}

TEST_F(LogOpsTest, LargeLogComesInChunks) {
  ztsetlogpath("USE_SUPERVISOR");
  // The longer log takes three chunks: 1024000, 1024000 and 452000 bytes. The other ends within
  // the second, so the third reply has new bytes for one log only and the fetch must still go on.
  const std::string sub0 = letters(2500000, 1);
  const std::string sub1 = letters(1500000, 2);
  TcpPeer peer(chunkServer({{12, 0, sub0}, {12, 1, sub1}}));
  pointAt(peer);
  ZtCommand c = jobsCommand({12});
  ZtLogList out;
  ASSERT_TRUE(ztstdout(c, out));
  ASSERT_EQ(out.count(), 2);
  EXPECT_EQ(out.at(0)->subId(), 0);
  // Compares with == inside EXPECT_TRUE so that a failure does not print millions of letters.
  EXPECT_TRUE(text(out.at(0)->data()) == sub0);
  EXPECT_EQ(out.at(1)->subId(), 1);
  EXPECT_TRUE(text(out.at(1)->data()) == sub1);
  std::vector<int> positions;
  for (const Bytes& r : peer.requests()) positions.push_back(filterOf(*commandOf(r), "pos", -1));
  // The position moves on by the longest piece received: 2048000 plus 452000 is 2500000, where the
  // fourth reply brings nothing and ends the fetch.
  EXPECT_EQ(positions, (std::vector<int>{0, 1024000, 2048000, 2500000}));
  // The caller's command carries the filters as they were last sent.
  EXPECT_EQ(filterOf(c, "pos", -1), 2500000);
  EXPECT_EQ(filterOf(c, "len", -1), 1024000);
}

TEST_F(LogOpsTest, StartPositionAndOwnLength) {
  ztsetlogpath("USE_SUPERVISOR");
  const std::string data = letters(3000, 3);
  {
    // A "pos" of the caller's is where the fetch starts, and the one updated.
    TcpPeer peer(chunkServer({{12, 0, data}}));
    pointAt(peer);
    ZtCommand c = jobsCommand({12});
    c.filterList().append(new ZtFilter("pos", "1000"));
    ZtLogList out;
    ASSERT_TRUE(ztstderr(c, out));
    ASSERT_EQ(out.count(), 1);
    EXPECT_TRUE(text(out.at(0)->data()) == data.substr(1000));
    // The caller's "pos" is updated in place and only "len" is added; a second "pos" would make
    // this three.
    EXPECT_EQ(c.filterList().count(), 2);
    // The first reply holds the 2000 bytes from 1000 on, so the next request asks at 3000 and gets
    // nothing.
    EXPECT_EQ(filterOf(c, "pos", -1), 3000);
    EXPECT_EQ(peer.requests().size(), 2u);
  }
  {
    // A command with its own "len" goes once, unchanged.
    TcpPeer peer(chunkServer({{12, 0, data}}));
    pointAt(peer);
    ZtCommand c = jobsCommand({12});
    c.filterList().append(new ZtFilter("len", "500"));
    ZtLogList out;
    ASSERT_TRUE(ztstdout(c, out));
    ASSERT_EQ(out.count(), 1);
    EXPECT_TRUE(text(out.at(0)->data()) == data.substr(0, 500));
    ASSERT_EQ(peer.requests().size(), 1u);
    // No "pos" is added either: the caller's own "len" turns the chunked fetch off.
    EXPECT_EQ(readRequest(peer.requests()[0]).body, job12Body(0, {{"len", "500"}}));
  }
}

TEST_F(LogOpsTest, PeerThatIgnoresThePositionEnds) {
  ztsetlogpath("USE_SUPERVISOR");
  // Short and long logs: the second answer only repeats the first.
  for (size_t size : {size_t(700), size_t(2500000)}) {
    SCOPED_TRACE(size);
    const std::string data = letters(size, 4);
    TcpPeer peer(chunkServer({{12, 0, data}}, true), 20);
    pointAt(peer);
    ZtCommand c = jobsCommand({12});
    ZtLogList out;
    ASSERT_TRUE(ztstdout(c, out));
    ASSERT_EQ(out.count(), 1);
    // Of the longer log only the first chunk is kept, because every reply starts from 0 again. The
    // repeat must not be appended, and the fetch still counts as a success.
    EXPECT_TRUE(text(out.at(0)->data()) == data.substr(0, 1024000));
    EXPECT_EQ(peer.requests().size(), 2u);
  }
}

TEST_F(LogOpsTest, EndlessLogStopsAtTheFrameCap) {
  ztsetlogpath("USE_SUPERVISOR");
  // Two chunks make 2048000 bytes, and a third would make 3072000, above this limit. So three
  // requests go out, and the third chunk is dropped whole instead of being cut to fit.
  ZtConnection::setReceiveLimit(3000000);
  // Fresh data at every position, for ever.
  TcpPeer peer(
      [](int i, const Bytes&) {
        // A seed taken from the index makes every reply differ, since a reply that repeats the one
        // before would end the fetch early.
        return Answer::framed(logReply({{12, 0, letters(1024000, static_cast<unsigned>(i) + 10)}}));
      },
      20);
  pointAt(peer);
  ZtCommand c = jobsCommand({12});
  ZtLogList out;
  bool ok = false;
  Caught s = captured([&] { ok = ztstdout(c, out); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(s.err, "WARNING: job log cut at 2048000 bytes.\n");
  ASSERT_EQ(out.count(), 1);
  EXPECT_EQ(out.at(0)->data().length(), 2048000);
  EXPECT_EQ(peer.requests().size(), 3u);
}

// Peers that always have a few bytes more: the fetch ends after as many
// rounds as a log of the frame cap takes (1049 chunks and the empty reply),
// keeping what came.
TEST_F(LogOpsTest, PeerThatNeverRunsDryStopsAfterBoundedRounds) {
  ztsetlogpath("USE_SUPERVISOR");
  // The usual limit of 1073741824 bytes divided by 1024000 is a little over 1048, so 1049 chunks,
  // and one more round for the empty reply.
  constexpr int kRounds = 1050;
  struct Row {
    const char* what;
    // Takes the index of the reply and the position the request asked for, and returns the one log
    // to send.
    std::function<Piece(int index, int asked)> answer;
    size_t logs;
  };
  // Each row gets past another way of ending: new bytes at the right position, a reply unlike the
  // one before it, and a sub-job not seen so far.
  const Row rows[] = {
      {"echoes the asked position with new bytes",
       [](int i, int asked) { return Piece{12, 0, letters(4, static_cast<unsigned>(i) + 7), asked}; }, 1},
      {"alternates two chunks", [](int i, int) { return Piece{12, 0, i % 2 ? "bbbb" : "aaaa"}; }, 1},
      {"a new sub-job each reply", [](int i, int) { return Piece{12, i, "cccc"}; }, kRounds},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TcpPeer peer(
        [&](int i, const Bytes& request) {
          std::unique_ptr<ZtCommand> c = commandOf(request);
          return Answer::framed(logReply({row.answer(i, c ? filterOf(*c, "pos", -1) : -1)}));
        },
        kRounds + 50);
    // A peer that stops serving fails the fetch soon.
    pointAt(peer, "client_timeout = 2000\n");
    ZtCommand c = jobsCommand({12});
    ZtLogList out;
    bool ok = false;
    auto t0 = std::chrono::steady_clock::now();
    Caught s = captured([&] { ok = ztstdout(c, out); });
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(ok);
    // Each reply brings 4 bytes, so 1050 rounds leave 4200 in all, whether in one log or spread
    // over many.
    EXPECT_EQ(s.err, "WARNING: job log cut at " + std::to_string(4 * kRounds) + " bytes.\n");
    EXPECT_EQ(peer.requests().size(), size_t(kRounds));
    ASSERT_EQ(out.count(), static_cast<int>(row.logs));
    if (row.logs == 1) {
      std::string sent;
      // Calls the row's function again to rebuild what was sent; 4 * i is the position asked for
      // in round i, as each round adds four bytes.
      for (int i = 0; i < kRounds; ++i) sent += row.answer(i, 4 * i).data;
      EXPECT_TRUE(text(out.at(0)->data()) == sent);
    } else {
      // The sub-job number is the index of the reply, so the last of the 1050 logs has number
      // 1049.
      EXPECT_EQ(out.at(kRounds - 1)->subId(), kRounds - 1);
      EXPECT_EQ(text(out.at(kRounds - 1)->data()), "cccc");
    }
    // Allows under 5 ms a round over the 1050 rounds, so the test also fails if the work per round
    // grows far beyond its few bytes.
    EXPECT_LT(ms, 5000);
  }
}

}  // namespace
