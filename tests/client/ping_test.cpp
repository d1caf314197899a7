#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_ping.h"

namespace {

using namespace zttest;

// A reply with tag 1 whose envelope also carries a MAC address.
Bytes introWithMac(const std::string& mac, const std::string& values) {
  return Fields()
      .integer(1, 1)
      .object(6, 155, Fields().text(1, mac).bytes())
      .integer(4, 170)
      .object(3, 170, Fields().text(1, values).bytes())
      .integer(7, 530)
      .document();
}

struct Ping {
  const char* name;
  const char* marker;
  // Runs the ping against the peer (configuring what it needs).
  std::function<bool(ClientOpsTest&, const TcpPeer&, ZtString&)> run;
};

class PingTest : public ClientOpsTest {
 protected:
  std::vector<Ping> pings() {
    return {
        {"ztping", " <3.0-8",
         [](ClientOpsTest& t, const TcpPeer& peer, ZtString& out) {
           static_cast<PingTest&>(t).pointAt(peer);
           return ztping(out);
         }},
        {"ztworkerping", " <3.0-22",
         [](ClientOpsTest& t, const TcpPeer& peer, ZtString& out) {
           static_cast<PingTest&>(t).folders.writeConf("worker_port = " + std::to_string(peer.port()) + "\n");
           return ztworkerping("127.0.0.1", out);
         }},
        {"zthostping", " <3.0-22",
         [](ClientOpsTest&, const TcpPeer& peer, ZtString& out) { return zthostping("127.0.0.1", peer.port(), out); }},
    };
  }
};

TEST_F(PingTest, RequestIsTag400WithoutContent) {
  for (const Ping& p : pings()) {
    SCOPED_TRACE(p.name);
    TcpPeer peer(Answer::framed(reply(1)));
    ZtString out;
    ASSERT_TRUE(p.run(*this, peer, out));
    ASSERT_EQ(peer.requests().size(), 1u);
    Request r = readRequest(peer.requests()[0]);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.tag, 400);
    EXPECT_FALSE(r.hasContent);
    EXPECT_EQ(r.contentType, 0);
  }
}

TEST_F(PingTest, TextPerReply) {
  struct Row {
    const char* what;
    Bytes reply;
    bool ok;
    // The text after the address; null when the text stays as it was.
    const char* text;
  };
  const Bytes jobList = Fields().integer(1, 0).bytes();
  for (const Ping& p : pings()) {
    const std::string marker = p.marker;
    const std::vector<Row> rows = {
        {"old peer, no content", reply(1, 0, 0, {}, 520), true, marker.c_str()},
        {"old peer's text", typedReply(1, 52, oldErrorBody("supervisor 2.9"), 520), true, " supervisor 2.9"},
        {"introduction", introWithMac("AA:BB:CC:DD:EE:FF", "worker 6.5"), true, " AA:BB:CC:DD:EE:FF worker 6.5"},
        {"introduction without MAC", typedReply(1, 170, Fields().text(1, "sup 6.5").bytes()), true,
         " 00:00:00:00:00:00 sup 6.5"},
        {"another record", typedReply(1, 5, jobList), true, nullptr},
        // The envelope says introduction, the record is an old error: not read as either.
        {"envelope disagrees", reply(1, 170, 52, oldErrorBody("x")), true, nullptr},
        {"refused with a text", refusedOld(), false, nullptr},
        {"refused with an error", refusedNew(), false, nullptr},
        {"failed", typedReply(3, 170, Fields().text(1, "x").bytes()), false, nullptr},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(p.name) + ": " + row.what);
      seedGlobalError();
      TcpPeer peer(Answer::framed(row.reply));
      ZtString out("before");
      bool ok = false;
      Caught s = captured([&] { ok = p.run(*this, peer, out); });
      EXPECT_EQ(ok, row.ok);
      EXPECT_EQ(s.err, "");
      EXPECT_EQ(std::string(out.c_str()), row.text ? "127.0.0.1" + std::string(row.text) : "before");
      EXPECT_EQ(zterror().number(), kUntouched);
    }
    // No reply at all.
    SCOPED_TRACE(std::string(p.name) + ": no reply");
    TcpPeer silent(Answer::none());
    ZtString out("before");
    bool ok = true;
    captured([&] { ok = p.run(*this, silent, out); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "before");
    EXPECT_EQ(zterror().number(), kUntouched);
  }
}

TEST_F(PingTest, GivenHostBeatsTheOverrideForOneCall) {
  TcpPeer peer(Answer::framed(reply(1)));
  // The override is a host without a port: both go to the configured port,
  // where nothing listens on 127.0.0.2.
  const ZtString dead("127.0.0.2");
  ztsetsupervisor(dead);
  folders.writeConf("supervisor_port = " + std::to_string(peer.port()) + "\n");
  ZtString out;
  const ZtString host("127.0.0.1");
  ASSERT_TRUE(ztping(out, &host));
  EXPECT_EQ(out, "127.0.0.1 <3.0-8");
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_EQ(ztgetsupervisor(), dead);
  // Without a host the override holds again: nothing answers there.
  out = "before";
  bool ok = true;
  captured([&] { ok = ztping(out); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "before");
  EXPECT_EQ(peer.connections(), 1);
}

}  // namespace
