#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_commands.h"

namespace {

using namespace zttest;

// Reply bodies: id lists and a result.
Bytes jobIds(std::initializer_list<int> ids) {
  Fields f;
  f.integer(1, static_cast<int>(ids.size()));
  for (int id : ids) f.object(10, 19, Fields().integer(1, id).integer(2, -1).bytes());
  return f.bytes();
}
Bytes workIds(std::initializer_list<const char*> names) {
  Fields f;
  f.integer(1, static_cast<int>(names.size()));
  for (const char* n : names) f.object(10, 59, Fields().integer(1, 12).text(2, n).integer(3, -1).bytes());
  return f.bytes();
}
// A result touching jobs 12 and 13, work item 12:a and host r1, with error 3100.
Bytes resultBody() {
  return Fields()
      .object(1, 18, jobIds({12, 13}))
      .object(2, 60, workIds({"a"}))
      .object(4, 175, Fields().integer(1, 3100).bytes())
      .object(5, 64, hostnameListBody({"r1"}))
      .bytes();
}

// A reply whose envelope names a content type and carries none.
Bytes typeWithoutContent(int type, int version) {
  return Fields().integer(1, 1).integer(4, type).integer(7, version).document();
}

// The ids of a result as texts, with the number of its error.
struct Seen {
  std::vector<std::string> jobs;
  std::vector<std::string> works;
  std::vector<std::string> hosts;
  int error = 0;
  bool operator==(const Seen& o) const {
    return jobs == o.jobs && works == o.works && hosts == o.hosts && error == o.error;
  }
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  auto list = [&](const std::vector<std::string>& v) {
    os << "[";
    for (const std::string& x : v) os << x << " ";
    os << "] ";
  };
  list(s.jobs);
  list(s.works);
  list(s.hosts);
  return os << s.error;
}
Seen seen(const ZtResult& r) {
  Seen s;
  r.jobIdList().forEach([&](const ZtJobId& id) { s.jobs.push_back(id.toString().c_str()); });
  r.workIdList().forEach([&](const ZtWorkId& id) { s.works.push_back(id.toString().c_str()); });
  r.hostnameList().forEach([&](const ZtHostname& h) { s.hosts.push_back(h.host().c_str()); });
  s.error = r.error().number();
  return s;
}

// A result that already holds job 1 and work 1:old.
void prefill(ZtResult& r) {
  r.jobIdList().append(new ZtJobId(1));
  r.workIdList().append(new ZtWorkId(1, "old"));
}

class CommandsTest : public ClientOpsTest {};

TEST_F(CommandsTest, RequestPerCode) {
  const struct {
    int code;
    int tag;
    int type;
    Bytes body;
  } rows[] = {
      {207, 207, 30, job12Body(207)},
      {201, 201, 30, job12Body(201)},
      {211, 211, 30, job12Body(211)},
      {615, 615, 30, job12Body(615)},
      {802, 802, 30, job12Body(802)},
      {223, 223, 30, job12Body(223)},
      // The moves to the top and the bottom go as a bump command: the
      // command's fields, diff 0 and the direction.
      {290, 223, 69, cat({job12Body(290), intField(10, 0), intField(11, 1)})},
      {291, 223, 69, cat({job12Body(291), intField(10, 0), intField(11, 2)})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    TcpPeer peer(Answer::framed(typedReply(1, 188, resultBody())));
    pointAt(peer);
    ZtCommand c = jobsCommand({12}, row.code);
    ZtResult result;
    ASSERT_TRUE(ztcommand(c, result));
    ASSERT_EQ(peer.requests().size(), 1u);
    Request r = readRequest(peer.requests()[0]);
    EXPECT_EQ(r.tag, row.tag);
    EXPECT_EQ(r.contentType, row.type);
    EXPECT_EQ(r.bodyType, row.type);
    EXPECT_EQ(r.body, row.body);
    // The caller's command is as it was.
    EXPECT_EQ(packed(c), cat({be(1), job12Body(row.code)}));
  }
}

TEST_F(CommandsTest, UnknownCodesSendNothing) {
  TcpPeer peer(Answer::framed(typedReply(1, 188, resultBody())));
  pointAt(peer);
  for (int code : {0, 202, 205, 206, 212, 214, 218, 222, 228, 230, 232, 289, 292, 603, 616, 801, 803, -207}) {
    SCOPED_TRACE(code);
    ZtCommand c = jobsCommand({12}, code);
    ZtResult result;
    prefill(result);
    bool ok = true;
    Caught s = captured([&] { ok = ztcommand(c, result); });
    EXPECT_FALSE(ok);
    EXPECT_NE(s.out.find("]: ERROR: unknown command: " + std::to_string(code) + "\n"), std::string::npos) << s.out;
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(seen(result), (Seen{{"1"}, {"1:old"}, {}, 0}));
  }
  EXPECT_EQ(peer.connections(), 0);
  EXPECT_FALSE(ztIsCommandCode(290 - 1));
  EXPECT_TRUE(ztIsCommandCode(290));
}

TEST(CommandCodes, TakesExactlyTheKnownCodes) {
  const std::set<int> taken = {201, 207, 208, 209, 210, 211, 215, 216, 217, 219, 220, 221, 223, 224, 225, 226, 227,
                               231, 290, 291, 604, 605, 606, 607, 608, 609, 610, 611, 612, 613, 614, 615, 802};
  for (int code = -1000; code <= 2000; ++code) EXPECT_EQ(ztIsCommandCode(code), taken.count(code) == 1) << code;
  EXPECT_FALSE(ztIsCommandCode(INT_MIN));
  EXPECT_FALSE(ztIsCommandCode(INT_MAX));
}

TEST_F(CommandsTest, ResultPerReply) {
  const Seen before{{"1"}, {"1:old"}, {}, 0};
  const struct {
    const char* what;
    Bytes reply;
    bool ok;
    const char* err;
    Seen after;
  } rows[] = {
      // A result replaces the caller's lists and error.
      {"result", typedReply(1, 188, resultBody()), true, "", {{"12", "13"}, {"12:a"}, {"r1"}, 3100}},
      {"result under another tag", typedReply(4, 188, resultBody()), true, "", {{"12", "13"}, {"12:a"}, {"r1"}, 3100}},
      {"id list from a new peer", typedReply(1, 18, jobIds({12})), false, "ERROR: report object returned invalid. - 18\n",
       before},
      {"refused with a text", refusedOld("locked"), true, "", before},
      {"new peer refused with a text", typedReply(4, 52, oldErrorBody("locked")), false,
       "ERROR: report object returned invalid. - 52\n", before},
      {"refused with an error", refusedNew(), false, "ERROR: report object returned invalid. - 175\n", before},
      {"envelope disagrees", reply(1, 188, 18, jobIds({12})), false, "ERROR: report object returned invalid. - 188\n",
       before},
      {"no content", reply(1), false, "ERROR: data returned blank\n", before},
      // Old peers: their id lists are appended; anything else is an empty answer.
      {"old job ids", typedReply(1, 18, jobIds({12, 13}), 520), true, "", {{"1", "12", "13"}, {"1:old"}, {}, 0}},
      {"old work ids", typedReply(1, 60, workIds({"a", "b"}), 520), true, "", {{"1"}, {"1:old", "12:a", "12:b"}, {}, 0}},
      {"old result", typedReply(1, 188, resultBody(), 520), true, "", before},
      {"old peer, no content", reply(1, 0, 0, {}, 520), true, "", before},
      {"old job ids announced, none came", typeWithoutContent(18, 520), false, "ERROR: data returned blank\n", before},
      {"old job ids announced, work ids came", reply(1, 18, 60, workIds({"a"}), 520), false,
       "ERROR: report object returned invalid. - 18\n", before},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    seedGlobalError();
    TcpPeer peer(Answer::framed(row.reply));
    pointAt(peer);
    ZtCommand c = jobsCommand({12}, 207);
    ZtResult result;
    prefill(result);
    bool ok = !row.ok;
    Caught s = captured([&] { ok = ztcommand(c, result); });
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(s.err, row.err);
    EXPECT_EQ(seen(result), row.after);
    EXPECT_EQ(zterror().number(), kUntouched);
  }
}

TEST_F(CommandsTest, FailedExchange) {
  TcpPeer silent(Answer::none());
  pointAt(silent);
  ZtCommand c = jobsCommand({12}, 290);
  ZtResult result;
  prefill(result);
  bool ok = true;
  Caught s = captured([&] { ok = ztcommand(c, result); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(seen(result), (Seen{{"1"}, {"1:old"}, {}, 0}));
  EXPECT_EQ(c.action(), 290);
}

// The modify command of the tests: the test command's selection, priority 7
// for the field "priority".
void fillModify(ZtModifyCommand& m) {
  m.copyFrom(jobsCommand({12}, 211));
  ZtJob job;
  job.setPriority(7);
  m.setJob(job);
  m.fieldList().append(new ZtField(ZtString("priority")));
}

TEST_F(CommandsTest, ModifyRequestAndReplies) {
  {
    TcpPeer peer(Answer::framed(typedReply(1, 188, resultBody())));
    pointAt(peer);
    ZtModifyCommand m;
    fillModify(m);
    ZtJobIdList out;
    ASSERT_TRUE(ztmodify(m, out));
    Request r = readRequest(peer.requests().at(0));
    EXPECT_EQ(r.tag, 211);
    EXPECT_EQ(r.contentType, 48);
    EXPECT_EQ(r.bodyType, 48);
    // The command's nine fields come first, then the job and the field names.
    const Bytes head = job12Body(211);
    ASSERT_GT(r.body.size(), head.size());
    EXPECT_EQ(Bytes(r.body.begin(), r.body.begin() + static_cast<long>(head.size())), head);
    const Bytes tail = objectField(11, 23, cat({intField(1, 1), objectField(10, 22, cat({stringField(1, "priority"),
                                                                                          header(2, 2), {0}}))}));
    EXPECT_EQ(Bytes(r.body.end() - static_cast<long>(tail.size()), r.body.end()), tail);
    EXPECT_EQ(m.job().priority(), 7);
  }
  const struct {
    const char* what;
    Bytes reply;
    bool ok;
    const char* err;
    std::vector<std::string> ids;
  } rows[] = {
      // Only the job ids of a result are taken; they follow the caller's.
      {"result", typedReply(1, 188, resultBody()), true, "", {"1", "12", "13"}},
      {"wrong type", typedReply(1, 18, jobIds({12})), false, "ERROR: report object returned invalid. - 18\n", {"1"}},
      {"refused with an error", refusedNew(), false, "ERROR: report object returned invalid. - 175\n", {"1"}},
      {"refused with a text", refusedOld(), true, "", {"1"}},
      {"no content", reply(1), false, "ERROR: data returned blank\n", {"1"}},
      {"old job ids", typedReply(1, 18, jobIds({12}), 520), true, "", {"1", "12"}},
      {"old work ids", typedReply(1, 60, workIds({"a"}), 520), true, "", {"1"}},
      {"old job ids announced, none came", typeWithoutContent(18, 520), false, "ERROR: data returned blank\n", {"1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    seedGlobalError();
    TcpPeer peer(Answer::framed(row.reply));
    pointAt(peer);
    ZtModifyCommand m;
    fillModify(m);
    ZtJobIdList out;
    out.append(new ZtJobId(1));
    bool ok = !row.ok;
    Caught s = captured([&] { ok = ztmodify(m, out); });
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(s.err, row.err);
    std::vector<std::string> ids;
    out.forEach([&](const ZtJobId& id) { ids.push_back(id.toString().c_str()); });
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(zterror().number(), kUntouched);
  }
  TcpPeer silent(Answer::none());
  pointAt(silent);
  ZtModifyCommand m;
  ZtJobIdList out;
  bool ok = true;
  captured([&] { ok = ztmodify(m, out); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(out.empty());
}

}  // namespace
