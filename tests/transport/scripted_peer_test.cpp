// The scripted peer as the client sees it: started as a process, answered
// through ZtClient::converse, and read back through its log.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zt_list.h"
#include "records/zt_event.h"
#include "records/zt_job.h"
#include "records/zt_other.h"
#include "support/zt_peer_process.h"
#include "transport/client_test_util.h"
#include "transport/zt_client.h"
#include "transport/zt_message.h"
#include "transport/zt_server.h"

namespace {

using zttest::PeerLogEntry;
using zttest::PeerProcess;

std::string xmlOf(ZtPack& record) {
  record.toXml();
  return std::string(reinterpret_cast<const char*>(record.buffer()), static_cast<size_t>(record.bufferLength()));
}

std::string introXml(const char* text) {
  ZtIntro intro{ZtString(text)};
  return xmlOf(intro);
}

class ScriptedPeerTest : public ::testing::Test {
 protected:
  ScriptedPeerTest() {
    folders_.writeConf("zt_domain = farm\nzt_region = north\n");
    client_.reset(new ZtClient());
    client_->setTimeout(5000);
  }

  bool converse(int port, int tag, ZtMessage& reply, ZtPack* content = nullptr) {
    ZtMessage request(tag);
    if (content) request.lendContent(content);
    bool ok = client_->converse("127.0.0.1", port, request, reply);
    request.setContent(nullptr);
    return ok;
  }

  zttest::ClientFolders folders_;
  zttest::FakeTime time_;
  std::unique_ptr<ZtClient> client_;
  PeerProcess peer_;
};

TEST_F(ScriptedPeerTest, AnswersEachTagAsScripted) {
  peer_.writeFile("intro.xml", introXml("peer 5.30"));
  ASSERT_TRUE(peer_.start(
      "# pings and the like\n"
      "reply 400 tag=1 content=intro.xml mac=02:00:5e:10:00:01\n"
      "\n"
      "reply 401 tag=1 content=intro.xml type=52\n"
      "reply 402 tag=1 version=520\n"
      "reply default tag=3\n"))
      << peer_.error();

  struct Case {
    int tag;
    int replyTag;
    int contentType;
    bool content;
    int version;
    const char* mac;
  } cases[] = {
      {400, 1, 170, true, 530, "02:00:5E:10:00:01"},
      {401, 1, 52, true, 530, "00:00:00:00:00:00"},
      {402, 1, 0, false, 520, "00:00:00:00:00:00"},
      {999, 3, 0, false, 530, "00:00:00:00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ZtMessage reply;
    ASSERT_TRUE(converse(peer_.port(), c.tag, reply));
    EXPECT_EQ(reply.tag(), c.replyTag);
    EXPECT_EQ(reply.contentType(), c.contentType);
    EXPECT_EQ(reply.version(), c.version);
    EXPECT_EQ(std::string(reply.macAddress().text().c_str()), c.mac);
    ASSERT_EQ(reply.content() != nullptr, c.content);
    if (c.content) {
      // The envelope's type may disagree; the record is the file's.
      const ZtIntro* intro = dynamic_cast<const ZtIntro*>(reply.content());
      ASSERT_NE(intro, nullptr);
      EXPECT_STREQ(intro->values().c_str(), "peer 5.30");
    }
  }
}

TEST_F(ScriptedPeerTest, EntriesOfOneTagComeInTurnAndTheLastRepeats) {
  ASSERT_TRUE(peer_.start("reply 100 tag=0\nreply 100 tag=0\nreply 100 tag=1\nreply 200 tag=5\n")) << peer_.error();
  std::vector<bool> results;
  for (int i = 0; i < 4; ++i) {
    ZtMessage reply;
    results.push_back(converse(peer_.port(), 100, reply));
  }
  EXPECT_EQ(results, (std::vector<bool>{false, false, true, true}));
  // The busy replies slept through the replaceable sleep.
  EXPECT_EQ(time_.sleeps().size(), 2u);

  ZtMessage reply;
  EXPECT_FALSE(converse(peer_.port(), 200, reply));
  EXPECT_TRUE(client_->maxConnectionsReached());
}

TEST_F(ScriptedPeerTest, EntriesPerPortWinOverEntriesForEveryPort) {
  ASSERT_TRUE(peer_.start("reply 400 tag=4\nreply 400@1 tag=1\nreply default@2 tag=7\nreply default tag=3\n",
                          {"--ports", "3"}))
      << peer_.error();
  ASSERT_EQ(peer_.ports().size(), 3u);
  struct Case {
    size_t listener;
    int tag;
    int replyTag;
  } cases[] = {{0, 400, 4}, {1, 400, 1}, {2, 400, 4}, {2, 500, 7}, {1, 500, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listener * 1000 + c.tag);
    ZtMessage reply;
    ASSERT_TRUE(converse(peer_.port(c.listener), c.tag, reply));
    EXPECT_EQ(reply.tag(), c.replyTag);
  }
  std::vector<PeerLogEntry> log = peer_.requests();
  ASSERT_EQ(log.size(), 5u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].port(), peer_.port(cases[i].listener));
    EXPECT_EQ(log[i].number("listener"), static_cast<int>(cases[i].listener));
  }
}

TEST_F(ScriptedPeerTest, UnscriptedTagsAreRefused) {
  ASSERT_TRUE(peer_.start("")) << peer_.error();
  ZtMessage reply;
  ASSERT_TRUE(converse(peer_.port(), 123, reply));
  EXPECT_EQ(reply.tag(), 4);
  EXPECT_EQ(reply.content(), nullptr);
}

TEST_F(ScriptedPeerTest, CloseGarbageAndDelayFailTheExchangeAsTheyWould) {
  ASSERT_TRUE(peer_.start(
      "reply 1 action=close\n"
      "reply 2 action=garbage\n"
      // A whole frame whose data is no message: a zlib stream of the four bytes 00 00 00 02.
      "reply 3 action=garbage bytes=020000000c00000004789c63606060020000060003\n"
      "reply 4 tag=1 delay=400\n"))
      << peer_.error();
  struct Case {
    int tag;
    int error;
  } cases[] = {{1, 16}, {2, 18}, {3, 3055}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ZtMessage reply;
    EXPECT_FALSE(converse(peer_.port(), c.tag, reply));
    EXPECT_EQ(client_->lastError().number(), c.error);
  }

  ZtMessage reply;
  client_->setTimeout(100);
  EXPECT_FALSE(converse(peer_.port(), 4, reply));
  EXPECT_EQ(client_->lastError().number(), 15);

  client_->setTimeout(5000);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(converse(peer_.port(), 4, reply));
  EXPECT_EQ(reply.tag(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

  std::vector<PeerLogEntry> log = peer_.requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].field("action"), "close");
  EXPECT_EQ(log[1].field("action"), "garbage");
  EXPECT_EQ(log[4].field("action"), "reply");
  EXPECT_EQ(log[4].number("reply_tag"), 1);
}

TEST_F(ScriptedPeerTest, LogsTheEnvelopeAndTheContentOfEveryRequest) {
  ASSERT_TRUE(peer_.start("reply 100 tag=1\n")) << peer_.error();
  ZtStringList names;
  names.append(new ZtString("first name"));
  names.append(new ZtString("a=b%c"));
  ZtMessage reply;
  ASSERT_TRUE(converse(peer_.port(), 100, reply, &names));
  ASSERT_TRUE(converse(peer_.port(), 101, reply));

  std::vector<PeerLogEntry> log = peer_.requests();
  ASSERT_EQ(log.size(), 2u);
  const PeerLogEntry& e = log[0];
  EXPECT_EQ(e.number("seq"), 1);
  EXPECT_EQ(e.port(), peer_.port());
  EXPECT_EQ(e.tag(), 100);
  EXPECT_EQ(e.field("user"), ZtClient::userName().c_str());
  EXPECT_EQ(e.field("domain"), ".");
  EXPECT_EQ(e.field("mac"), ZtClient::macAddress().text().c_str());
  EXPECT_EQ(e.number("content_type"), 55);
  EXPECT_EQ(e.number("version"), 530);
  EXPECT_EQ(e.field("velt_domain"), "farm");
  EXPECT_EQ(e.field("velt_region"), "north");
  EXPECT_EQ(e.field("peer"), "127.0.0.1");
  EXPECT_EQ(e.xml, xmlOf(names) + "\n");
  // The XML form reads back into the record that was sent.
  ZtStringList back;
  ASSERT_EQ(back.fromXml(ZtString(e.xml.c_str())), kZtXmlOk);
  ASSERT_EQ(back.count(), 2);
  EXPECT_STREQ(back.at(1)->c_str(), "a=b%c");

  EXPECT_EQ(log[1].tag(), 101);
  EXPECT_EQ(log[1].number("content_type"), 0);
  EXPECT_EQ(log[1].xml, "");
}

TEST(ScriptedPeerLog, ParsesEscapesAndLeavesOutABlockCutShort) {
  std::string text =
      "request seq=1 port=5 user=a%20b%3Dc%25 velt_region= xml_bytes=4\nabc\nend\n"
      "callback seq=2 to=127.0.0.1:9 sent=1 xml_bytes=0\nend\n"
      "request seq=3 port=5 xml_bytes=10\nabc";
  std::vector<PeerLogEntry> log = zttest::parsePeerLog(text);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, "request");
  EXPECT_EQ(log[0].field("user"), "a b=c%");
  EXPECT_TRUE(log[0].has("velt_region"));
  EXPECT_EQ(log[0].field("velt_region"), "");
  EXPECT_EQ(log[0].xml, "abc\n");
  EXPECT_EQ(log[1].kind, "callback");
  EXPECT_EQ(log[1].field("to"), "127.0.0.1:9");
  EXPECT_EQ(log[1].xml, "");
}

// A listener of the test standing in for the event wait's mediator.
class Mediator {
 public:
  Mediator() { server_.listen(kZtTcp, 0, ZtAddress(0x7F000001u)); }
  int port() const { return server_.port(0); }

  // Takes one message and answers it with tag 1; false when none came.
  bool take(ZtMessage& got, ZtAddress& from, int ms = 5000) {
    std::unique_ptr<ZtConnection> c = server_.accept(ms);
    if (!c) return false;
    from = c->remoteAddress();
    int length = 0;
    ZtBytes data = c->receive(length);
    if (!data || got.unpack(data.get(), length) != kZtUnpackOk) return false;
    ZtMessage reply(1);
    reply.pack();
    return c->send(reply.buffer(), reply.bufferLength()) > 0;
  }

 private:
  ZtServer server_;
};

TEST_F(ScriptedPeerTest, CallsBackThePostsPortAfterItsReply) {
  peer_.writeFile("event.xml", introXml("fired"));
  ASSERT_TRUE(peer_.start(
      "reply 1100 tag=1\n"
      "callback 1100 delay=50\n"
      "callback 1100@0 tag=1104 content=event.xml from=127.0.0.2\n"))
      << peer_.error();
  Mediator mediator;
  ZtPostList posts;
  ZtPost* post = new ZtPost();
  post->setPort(mediator.port());
  post->setTriggers(ZtString("render_done"));
  posts.append(post);
  ZtMessage reply;
  ASSERT_TRUE(converse(peer_.port(), 1100, reply, &posts));
  EXPECT_EQ(reply.tag(), 1);

  // Both callbacks come; the one without delay first.
  ZtMessage first, second;
  ZtAddress firstFrom, secondFrom;
  ASSERT_TRUE(mediator.take(first, firstFrom));
  ASSERT_TRUE(mediator.take(second, secondFrom));
  EXPECT_EQ(first.tag(), 1104);
  EXPECT_EQ(firstFrom.toString(), ZtString("127.0.0.2"));
  const ZtIntro* intro = dynamic_cast<const ZtIntro*>(first.content());
  ASSERT_NE(intro, nullptr);
  EXPECT_STREQ(intro->values().c_str(), "fired");

  EXPECT_EQ(second.tag(), 1101);
  EXPECT_EQ(secondFrom.toString(), ZtString("127.0.0.1"));
  const ZtPost* echoed = dynamic_cast<const ZtPost*>(second.content());
  ASSERT_NE(echoed, nullptr);
  EXPECT_EQ(echoed->port(), mediator.port());
  EXPECT_STREQ(echoed->triggers().c_str(), "render_done");

  std::vector<PeerLogEntry> calls = peer_.waitFor("callback", 2);
  ASSERT_EQ(calls.size(), 2u);
  for (const PeerLogEntry& c : calls) {
    EXPECT_EQ(c.field("to"), "127.0.0.1:" + std::to_string(mediator.port()));
    EXPECT_EQ(c.number("sent"), 1);
    EXPECT_EQ(c.number("reply_tag"), 1);
  }
}

TEST_F(ScriptedPeerTest, NoCallbackWithoutAPost) {
  ASSERT_TRUE(peer_.start("reply 1100 tag=1\ncallback 1100\n", {"--max-requests", "1"})) << peer_.error();
  ZtMessage reply;
  ASSERT_TRUE(converse(peer_.port(), 1100, reply));
  EXPECT_EQ(peer_.wait(5000), 0);
  EXPECT_TRUE(peer_.callbacks().empty());
}

TEST(ScriptedPeerBounds, EndsAfterItsRequestsItsLifetimeItsInputOrASignal) {
  zttest::ClientFolders folders;
  zttest::FakeTime time;
  {
    PeerProcess peer;
    ASSERT_TRUE(peer.start("reply default tag=1\n", {"--max-requests", "2"})) << peer.error();
    ZtClient client;
    client.setTimeout(5000);
    for (int i = 0; i < 2; ++i) {
      ZtMessage request(400), reply;
      EXPECT_TRUE(client.converse("127.0.0.1", peer.port(), request, reply));
    }
    EXPECT_EQ(peer.wait(5000), 0);
  }
  {
    PeerProcess peer;
    ASSERT_TRUE(peer.start("", {"--lifetime", "1"})) << peer.error();
    EXPECT_EQ(peer.wait(100), -1);
    EXPECT_EQ(peer.wait(5000), 0);
  }
  {
    PeerProcess peer;
    ASSERT_TRUE(peer.start("")) << peer.error();
    peer.closeInput();
    EXPECT_EQ(peer.wait(5000), 0);
  }
  {
    PeerProcess peer;
    ASSERT_TRUE(peer.start("reply 1 tag=1 delay=600000\n")) << peer.error();
    // A signal ends even a long delay.
    std::thread asker([&] {
      ZtClient client;
      client.setTimeout(5000);
      ZtMessage request(1), reply;
      client.converse("127.0.0.1", peer.port(), request, reply);
    });
    peer.waitFor("request", 1);
    EXPECT_EQ(peer.stop(), 0);
    asker.join();
  }
}

TEST(ScriptedPeerBounds, RefusesBadScriptsAndAddressesOutsideLoopback) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"reply 1 tag=x\n", {}},
      {"reply 1 colour=red\n", {}},
      {"reply 1 action=explode\n", {}},
      {"reply 1 content=missing.xml\n", {}},
      {"reply 1@3 tag=1\n", {"--ports", "2"}},
      {"callback 1 to=10.0.0.1\n", {}},
      {"frobnicate 1\n", {}},
      {"", {"--address", "10.0.0.1"}},
      {"", {"--address", "0.0.0.0"}},
      {"", {"--lifetime", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + (c.second.empty() ? "" : c.second[1]));
    PeerProcess peer;
    EXPECT_FALSE(peer.start(c.first, c.second));
    EXPECT_EQ(peer.wait(5000), 2);
  }
}

TEST(ScriptedPeerBounds, ListensOnAnotherLoopbackAddress) {
  zttest::ClientFolders folders;
  PeerProcess peer;
  ASSERT_TRUE(peer.start("reply 400 tag=1\n", {"--address", "127.0.0.2", "--port", "0", "--port", "0"}))
      << peer.error();
  ASSERT_EQ(peer.ports().size(), 2u);
  ZtClient client;
  client.setTimeout(5000);
  ZtMessage request(400), reply;
  EXPECT_TRUE(client.converse("127.0.0.2", peer.port(1), request, reply));
  EXPECT_EQ(reply.tag(), 1);
  EXPECT_FALSE(client.converse("127.0.0.1", peer.port(1), request, reply));
}

TEST_F(ScriptedPeerTest, ServesALargeJobListFromOneReading) {
  // Jobs named and nothing else, so that reading the file stays quick; the
  // reply carries every field of every job all the same.
  std::string xml = "<version>1</version>\n<object type = 'job_list'>\n";
  for (int i = 0; i < 10000; ++i)
    xml += "<item><object type = 'job'><name>job " + std::to_string(i) + "</name></object></item>\n";
  xml += "</object>";
  peer_.writeFile("jobs.xml", xml);
  ASSERT_TRUE(peer_.start("reply 100 tag=1 content=jobs.xml\n")) << peer_.error();
  for (int round = 0; round < 2; ++round) {
    ZtMessage reply;
    ASSERT_TRUE(converse(peer_.port(), 100, reply));
    const ZtJobList* got = dynamic_cast<const ZtJobList*>(reply.content());
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->count(), 10000);
    EXPECT_STREQ(got->at(9999)->name().c_str(), "job 9999");
  }
}

}  // namespace
