#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_query_ops.h"
#include "support/zt_test_bytes.h"

namespace {

using namespace zttest;

// A host list (12) of hosts h0, h1, ...
Bytes hostListBody(int n) {
  Fields f;
  f.integer(1, n);
  for (int i = 0; i < n; ++i) f.object(10, 9, Fields().text(2, "h" + std::to_string(i)).bytes());
  return f.bytes();
}

// The query of the tests: field "id", filter user = "x"; written out by hand.
ZtQuery testQuery() {
  ZtQuery q;
  q.fieldList().append(new ZtField(ZtString("id")));
  q.filterList().append(new ZtFilter("user", "x"));
  return q;
}
Bytes testQueryBody() {
  Bytes field = cat({stringField(1, "id"), charField(2, 0)});
  Bytes value = cat({stringField(1, "x"), charField(2, 0)});
  Bytes filter = cat({stringField(1, "user"), boolField(3, false),
                      objectField(4, 23, cat({intField(1, 1), objectField(10, 22, value)})), charField(5, '=')});
  return cat({objectField(2, 23, cat({intField(1, 1), objectField(10, 22, field)})),
              objectField(1, 21, cat({intField(1, 1), objectField(10, 20, filter)}))});
}

// One operation of the table: its tag, its list, and whether it reads
// refusals and reports a failed exchange.
struct Op {
  const char* name;
  int tag;
  bool jobs;
  bool refusals;
  bool reportContact;
  // Runs the operation into a list that holds one record already; the
  // result and the names of the records in the list, in order.
  std::function<bool(ZtQuery&, std::vector<std::string>&)> run;
};

template <class L, class F>
std::function<bool(ZtQuery&, std::vector<std::string>&)> runner(F op) {
  return [op](ZtQuery& q, std::vector<std::string>& names) {
    L list;
    if constexpr (std::is_same_v<L, ZtJobList>) {
      ZtJob* j = new ZtJob;
      j->setId(1);
      list.append(j);
    } else {
      ZtHost* h = new ZtHost;
      h->setName("first");
      list.append(h);
    }
    bool ok = op(q, list);
    names.clear();
    list.forEach([&](const auto& r) {
      if constexpr (std::is_same_v<L, ZtJobList>)
        names.push_back(std::to_string(r.id()));
      else
        names.push_back(r.name().c_str());
    });
    return ok;
  };
}

const std::vector<Op>& ops() {
  static const std::vector<Op> all = {
      {"ztjobinfo", 100, true, true, true, runner<ZtJobList>(ztjobinfo)},
      {"zthostinfo", 101, false, false, false, runner<ZtHostList>(zthostinfo)},
      {"ztjoborder", 1002, true, true, false, runner<ZtJobList>(ztjoborder)},
      {"zthostorder", 1003, false, true, false, runner<ZtHostList>(zthostorder)},
  };
  return all;
}

class QueryOpsTest : public ClientOpsTest {};

TEST_F(QueryOpsTest, RequestCarriesTheQuery) {
  for (const Op& op : ops()) {
    SCOPED_TRACE(op.name);
    TcpPeer peer(Answer::framed(op.jobs ? typedReply(1, 5, jobListBody(0)) : typedReply(1, 12, hostListBody(0))));
    pointAt(peer);
    ZtQuery q = testQuery();
    std::vector<std::string> names;
    ASSERT_TRUE(op.run(q, names));
    ASSERT_EQ(peer.requests().size(), 1u);
    Request r = readRequest(peer.requests()[0]);
    EXPECT_EQ(r.tag, op.tag);
    EXPECT_EQ(r.contentType, 24);
    EXPECT_EQ(r.bodyType, 24);
    EXPECT_EQ(r.body, testQueryBody());
    // The query came back to the caller whole.
    EXPECT_EQ(q.fieldList().count(), 1);
    EXPECT_EQ(q.filterList().count(), 1);
  }
}

TEST_F(QueryOpsTest, ResultPerReply) {
  struct Outcome {
    bool ok;
    std::string err;
    int global;
    std::string errorText;
  };
  const Outcome untouched{false, "", kUntouched, ""};
  struct Row {
    const char* what;
    // The reply for job operations and for host operations.
    Bytes jobReply;
    Bytes hostReply;
    // What the refusing operations and zthostinfo make of it.
    Outcome refusing;
    Outcome hostinfo;
  };
  const Outcome taken{true, "", kUntouched, ""};
  const std::vector<Row> rows = {
      {"records", typedReply(1, 5, jobListBody(2)), typedReply(1, 12, hostListBody(2)), taken, taken},
      {"old peer's records", typedReply(1, 5, jobListBody(2), 520), typedReply(1, 12, hostListBody(2), 520), taken,
       taken},
      {"records under another tag", typedReply(9, 5, jobListBody(2)), typedReply(9, 12, hostListBody(2)), taken,
       taken},
      {"wrong list", typedReply(1, 12, hostListBody(1)), typedReply(1, 5, jobListBody(1)),
       {false, "", kUntouched, ""}, {false, "", kUntouched, ""}},
      {"refused with a text", refusedOld(), refusedOld(), {false, "", 100000, "job is locked"},
       {false, "ERROR: list object returned invalid. - 52\n", kUntouched, ""}},
      {"refused with an error", refusedNew(), refusedNew(), {false, "", 3001, "no such job"},
       {false, "ERROR: list object returned invalid. - 175\n", kUntouched, ""}},
      {"refused without content", reply(4), reply(4), {false, "", 2051, ""},
       {false, "ERROR: data returned blank\n", kUntouched, ""}},
      {"no content", reply(1), reply(1), {false, "ERROR: data returned blank\n", kUntouched, ""},
       {false, "ERROR: data returned blank\n", kUntouched, ""}},
  };
  for (const Op& op : ops()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(op.name) + ": " + row.what);
      Outcome want = op.refusals ? row.refusing : row.hostinfo;
      // The other operation's list: the line names the type that came.
      if (row.jobReply == typedReply(1, 12, hostListBody(1)))
        want.err = std::string("ERROR: list object returned invalid. - ") + (op.jobs ? "12" : "5") + "\n";
      seedGlobalError();
      TcpPeer peer(Answer::framed(op.jobs ? row.jobReply : row.hostReply));
      pointAt(peer);
      ZtQuery q;
      std::vector<std::string> names;
      bool ok = false;
      Caught s = captured([&] { ok = op.run(q, names); });
      EXPECT_EQ(ok, want.ok);
      EXPECT_EQ(s.err, want.err);
      EXPECT_EQ(zterror().number(), want.global);
      if (want.global != kUntouched) {
        EXPECT_EQ(globalErrorText(), want.errorText);
      }
      // Records follow the caller's earlier one; nothing is added on failure.
      std::vector<std::string> expected = op.jobs ? std::vector<std::string>{"1"}
                                                  : std::vector<std::string>{"first"};
      if (want.ok) {
        for (const char* n : op.jobs ? std::vector<const char*>{"100", "101"} : std::vector<const char*>{"h0", "h1"})
          expected.push_back(n);
      }
      EXPECT_EQ(names, expected);
    }
  }
}

TEST_F(QueryOpsTest, FailedExchange) {
  for (const Op& op : ops()) {
    SCOPED_TRACE(op.name);
    seedGlobalError();
    TcpPeer silent(Answer::none());
    pointAt(silent);
    ZtQuery q;
    std::vector<std::string> names;
    bool ok = true;
    Caught s = captured([&] { ok = op.run(q, names); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.err, op.reportContact ? "ERROR: unable to contact supervisor.\n" : "");
    EXPECT_NE(s.out.find("ERROR: unable to receive from"), std::string::npos);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(zterror().number(), kUntouched);
  }
}

}  // namespace
