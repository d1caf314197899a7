/*
 * Runs whole exchanges of ZtClient against small peers on the loopback address and pins what goes
 * out on the wire, what comes back in the reply, and which errors, log lines and waits result. The
 * fixture points the configuration at a scratch folder and replaces sleeping with a recorder, so
 * waits of many seconds are compared as numbers and cost no time. Random waits become predictable
 * because a test seeds the generator just before the call under test. Where a test looks at what a
 * peer recorded, it stops that peer first. The broadcast tests add a loopback destination and a
 * UDP responder whose script chooses the answer for each datagram.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/zt_localaddr.h"
#include "foundation/zt_random.h"
#include "platform/zt_user.h"
#include "records/zt_host.h"
#include "records/zt_supe.h"
#include "transport/client_peers.h"
#include "transport/client_test_util.h"
#include "transport/zt_client.h"
#include "transport/zt_message.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::ClientFolders;
using zttest::FakeTime;
using zttest::Field;
using zttest::Fields;
using zttest::TcpPeer;
using zttest::UdpResponder;

const ZtString kLoopbackHost("127.0.0.1");

// The seed after which the generator's next value is r (0..32767): its
// state must then hold r in bits 16..30.
unsigned seedForDraw(int r) {
  // The generator steps as state * a + 2531011 modulo 2^32, so the seed is found by running one
  // step backwards from the wanted state r << 16. That needs the inverse of a modulo 2^32, which
  // exists because a is odd.
  const uint32_t a = 214013u;
  uint32_t inverse = a;  // Newton's iteration doubles the correct low bits each step
  // The square of an odd number is 1 modulo 8, so a itself starts with three correct bits. The
  // steps then give 6, 12, 24, 48 and 96 bits, which passes the 32 needed.
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  // Unsigned arithmetic wraps modulo 2^32, which is what the inverse relies on. For r = 0 the
  // subtraction wraps below zero and the next state comes out as 0.
  return ((static_cast<uint32_t>(r) << 16) - 2531011u) * inverse;
}

// The wait of 1 to `most` seconds drawn after this seed.
int waitAfterSeed(unsigned seed, int most) {
  // Seeding twice lets the test look at the draw and then rewind, so the client draws the same
  // value. This holds only if nothing else calls ztRand() between this function and the client's
  // own draw.
  ztSeedRandom(seed);
  // Integer division maps the draw to 0..most-1 before 1 is added. With most = 10 a draw of 3277
  // gives 32770 / 32768 = 1, so 2000 ms, and the highest draw, 32767, gives 9, so 10000 ms.
  int ms = (1 + ztRand() * most / 32768) * 1000;
  ztSeedRandom(seed);
  return ms;
}

// GoogleTest builds a new fixture for each test, so no test sees the configuration file or the
// recorded sleeps of another.
class ClientExchange : public ::testing::Test {
 protected:
  ClientFolders folders_;
  FakeTime time_;
};

// What the peer received, field by field in wire order, is the stamped request.
TEST_F(ClientExchange, TheRequestCarriesTheSenderIdentityAndVersion530) {
  // The last two fields of the request, checked at the end as "farm" and "west", come from these
  // settings, so the file must be in place before the exchange.
  folders_.writeConf("zt_domain = farm\nzt_region = west\n");
  TcpPeer peer(Answer::framed(zttest::replyWithTag(42)));
  ASSERT_TRUE(peer.ok());

  ZtClient client;
  // The record lives on the stack and is only lent, so the message must never delete it. It is
  // declared before the request and therefore outlives it.
  ZtHostname lent(ZtString("target"));
  lent.setPort(9);
  ZtMessage request(123);
  request.lendContent(&lent);
  ZtMessage reply;
  ASSERT_TRUE(client.converse(kLoopbackHost, peer.port(), request, reply));
  peer.stop();
  EXPECT_EQ(reply.tag(), 42);
  EXPECT_EQ(reply.peerAddress().toString(), kLoopbackHost);
  EXPECT_EQ(client.lastHost(), kLoopbackHost);

  ASSERT_EQ(peer.requests().size(), 1u);
  std::vector<Field> f;
  ASSERT_TRUE(zttest::readDocument(peer.requests()[0], f));
  // The order on the wire is not the order of the tags: 5 and 6 come before 4, and 4 before 3. As
  // the checks below read them, kind 1 carries a number, kind 3 a text and kind 4 a nested record
  // with a type and a body.
  const struct {
    int tag;
    int kind;
  } order[] = {{1, 1}, {2, 3}, {5, 3}, {6, 4}, {4, 1}, {3, 4}, {7, 1}, {8, 3}, {9, 3}};
  // This has to stop the test on a mismatch, because the loop and the checks after it index both
  // lists by position.
  ASSERT_EQ(f.size(), sizeof order / sizeof order[0]);
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].tag, order[i].tag) << i;
    EXPECT_EQ(f[i].kind, order[i].kind) << i;
  }
  EXPECT_EQ(f[0].number, 123);
  EXPECT_EQ(f[1].text, ztLogonUserName());
  // No client_host_domain is configured here, so the sender's domain falls back to a dot.
  EXPECT_EQ(f[2].text, ".");
  // The MAC address record: its one text field, empty for the null address.
  ZtMacAddress mac = hostMacAddress();
  EXPECT_EQ(f[3].type, 155);
  std::vector<Field> macFields;
  ASSERT_TRUE(zttest::readFields(f[3].body.data(), f[3].body.size(), macFields));
  ASSERT_EQ(macFields.size(), 1u);
  EXPECT_EQ(macFields[0].tag, 1);
  EXPECT_EQ(macFields[0].text, mac.isNull() ? std::string() : std::string(mac.text().c_str()));
  // The type number of the content is sent as a field of its own just ahead of the content, and
  // must agree with the type of the nested record that follows.
  EXPECT_EQ(f[4].number, 63);
  EXPECT_EQ(f[5].type, 63);
  // Comparing whole bodies also pins the third field, which goes out as -1 although the test never
  // sets it.
  EXPECT_EQ(f[5].body, Fields().text(1, "target").integer(2, 9).integer(3, -1).bytes());
  EXPECT_EQ(f[6].number, 530);
  EXPECT_EQ(f[7].text, "farm");
  EXPECT_EQ(f[8].text, "west");

  // The lent record is still the caller's.
  EXPECT_EQ(request.content(), &lent);
  // Detaching the record must leave it intact. Had the message taken ownership, this call would be
  // the one to destroy it.
  request.setContent(nullptr);
  EXPECT_EQ(lent.host(), "target");
}

TEST_F(ClientExchange, TheDomainIsTheConfiguredHostDomainOrADot) {
  // No zt.conf exists yet at this point. Once the file is written, the same call in the same
  // process must give the new value, so the first result may not be kept.
  EXPECT_EQ(ZtClient::userDomain(), ".");
  EXPECT_EQ(ZtClient::userName(), ZtString(ztLogonUserName().c_str()));
  folders_.writeConf("client_host_domain = CORP\n");
  EXPECT_EQ(ZtClient::userDomain(), "CORP");

  TcpPeer peer(Answer::framed(zttest::replyWithTag(1)));
  ZtClient client;
  ZtMessage request(1), reply;
  ASSERT_TRUE(client.converse(kLoopbackHost, peer.port(), request, reply));
  peer.stop();
  std::vector<Field> f;
  ASSERT_TRUE(zttest::readDocument(peer.requests().at(0), f));
  ASSERT_GE(f.size(), 3u);
  EXPECT_EQ(f[2].tag, 5);
  EXPECT_EQ(f[2].text, "CORP");
}

TEST_F(ClientExchange, ReplyTagsDecideTheResultAndTheWaits) {
  // Only tags 0 and 5 turn an exchange that did get its reply into a failure with a wait. Any
  // other tag here counts as success, including 602 and the negative -3, so the client does not
  // judge tags it has no rule for.
  const struct {
    int tag;
    bool result;
    bool maxConnections;
    bool waits;
    const char* log;
  } table[] = {
      {0, false, false, true, ""},
      {5, false, true, true, "ERROR: max connections reached for 127.0.0.1 - connection rejected.\n"},
      {7, true, false, false, ""},
      {4, true, false, false, ""},
      {1, true, false, false, ""},
      {602, true, false, false, ""},
      {-3, true, false, false, ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.tag);
    TcpPeer peer(Answer::framed(zttest::replyWithTag(row.tag)));
    ZtClient client;
    ZtMessage request(100), reply;
    time_.clearSleeps();
    // The seed differs from row to row, for example 4242 - 3 = 4239 for tag -3. This comes after
    // the peer and the client are built, so that only the exchange itself stands between the
    // seeding and the draw.
    int wait = waitAfterSeed(4242u + row.tag, 10);
    testing::internal::CaptureStdout();
    bool ok = client.converse(kLoopbackHost, peer.port(), request, reply);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, row.result);
    EXPECT_EQ(reply.tag(), row.tag);
    EXPECT_EQ(client.maxConnectionsReached(), row.maxConnections);
    EXPECT_EQ(out, row.log);
    // Comparing the whole list also fails on a second sleep, or on a sleep where the row expects
    // none.
    EXPECT_EQ(time_.sleeps(), row.waits ? std::vector<int>{wait} : std::vector<int>{});
    if (row.waits) {
      EXPECT_GE(wait, 1000);
      EXPECT_LE(wait, 10000);
    }
    // A busy reply carries no error, but the failure still says why.
    if (row.tag == 0) {
      EXPECT_EQ(client.lastError().number(), 100000);
      EXPECT_EQ(client.lastError().message(), "127.0.0.1 is busy");
    }
    // The flag holds until the next exchange.
    if (row.maxConnections) {
      // An empty host fails before any connection is made, so the flag must be cleared at the
      // start of an exchange and not when a new reply arrives.
      EXPECT_FALSE(client.converse("", 1, request, reply));
      EXPECT_FALSE(client.maxConnectionsReached());
    }
  }
}

TEST_F(ClientExchange, BusyWaitsSpanOneToTenSeconds) {
  // The rows sit on the edges of the division: 3276 * 10 / 32768 is still 0 and gives 1 s, 3277
  // gives 1 and so 2 s, 16384 gives exactly 5 and so 6 s, and the two ends of the generator's
  // range give 1 s and 10 s.
  const struct {
    int r;
    int ms;
  } table[] = {{0, 1000}, {3276, 1000}, {3277, 2000}, {16384, 6000}, {32767, 10000}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.r);
    ztSeedRandom(seedForDraw(row.r));
    // Confirms the seed calculation before anything depends on it. The check uses up the draw,
    // which is why the generator is seeded again right before the exchange.
    ASSERT_EQ(ztRand(), row.r);
    TcpPeer peer(Answer::framed(zttest::replyWithTag(0)));
    ZtClient client;
    ZtMessage request(1), reply;
    time_.clearSleeps();
    ztSeedRandom(seedForDraw(row.r));
    EXPECT_FALSE(client.converse(kLoopbackHost, peer.port(), request, reply));
    EXPECT_EQ(time_.sleeps(), std::vector<int>{row.ms});
  }
}

TEST_F(ClientExchange, AnEmptyHostSendsNothingAndSaysWhy) {
  ZtClient client;
  TcpPeer peer(Answer::framed(zttest::replyWithTag(1)));
  ZtMessage request(1), reply;
  ASSERT_TRUE(client.converse(kLoopbackHost, peer.port(), request, reply));
  // Plants a number that neither exchange produces, so that the 32 expected below can only have
  // been set by the second call.
  client.lastError().setNumber(99);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(client.converse("", peer.port(), request, reply));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(client.lastError().number(), 32);
  // The refused call leaves both the last host and the earlier reply as the first exchange set
  // them.
  EXPECT_EQ(client.lastHost(), kLoopbackHost);
  EXPECT_EQ(reply.tag(), 1);
  peer.stop();
  // One connection in total belongs to the first exchange, so the second never reached the peer
  // although its port was valid.
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(ClientExchange, ARefusedPortGivesOneLineAndError35) {
  ZtClient client;
  int port = zttest::refusedPort();
  ZtMessage request(1), reply;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(client.converse(kLoopbackHost, port, request, reply));
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR: unable to establish tcp connection with 127.0.0.1 - unable to connect to host.\n");
  EXPECT_EQ(client.lastError().number(), 35);
  EXPECT_EQ(client.lastHost(), kLoopbackHost);
  // Waiting is tied to a busy or full reply. A failure to connect returns at once.
  EXPECT_TRUE(time_.sleeps().empty());
}

// Each of these replies is no reply: false, a line, no wait, and nothing of an
// earlier reply left in the message.
TEST_F(ClientExchange, AReplyThatCannotBeReadIsNoReply) {
  // The rows fail at different depths. Framed answers arrive whole and fail when their content is
  // read as a message (3055), the raw one is refused at its marker (18), and the last closes
  // before any marker (16).
  const struct {
    const char* what;
    Answer answer;
    int error;
    const char* text;
  } table[] = {
      {"a frame of garbage", Answer::framed({'g', 'a', 'r', 'b', 'a', 'g', 'e'}), 3055, "message invalid"},
      {"version 2", Answer::framed({0, 0, 0, 2, 0, 1, 0, 1, 0, 0, 0, 7}), 3055, "message invalid"},
      {"the version alone", Answer::framed({0, 0, 0, 1}), 3055, "message invalid"},
      {"three bytes", Answer::framed({0, 0, 0}), 3055, "message invalid"},
      {"no frame marker", Answer::raw({0x03, 0, 0, 0, 1, 0, 0, 0, 1, 0}), 18,
       "tcp comm version doesn't match - version: 3"},
      {"closed without a reply", Answer::none(), 16, "blank message"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ZtClient client;
    // The reply still holds an earlier redirect with its content.
    ZtMessage reply;
    {
      // The first peer lives only in this block, while the reply outlives it and carries its
      // redirect into the damaged exchange.
      TcpPeer first(Answer::framed(zttest::redirectTo("elsewhere")));
      ZtMessage request(1);
      ASSERT_TRUE(client.converse(kLoopbackHost, first.port(), request, reply));
      ASSERT_EQ(reply.tag(), 7);
      ASSERT_NE(reply.content(), nullptr);
    }
    TcpPeer peer(row.answer);
    ZtMessage request(1);
    time_.clearSleeps();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(client.converse(kLoopbackHost, peer.port(), request, reply));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string("ERROR: unable to receive from 127.0.0.1 - ") + row.text + ".\n");
    EXPECT_EQ(client.lastError().number(), row.error);
    EXPECT_TRUE(time_.sleeps().empty());
    // In these rows a frame did arrive and its reading began, which must already have emptied the
    // message. For the other two errors the state of the reply is not pinned.
    if (row.error == 3055) {
      EXPECT_EQ(reply.tag(), 0);
      EXPECT_EQ(reply.content(), nullptr);
      EXPECT_EQ(reply.contentType(), 0);
    }
  }
}

TEST_F(ClientExchange, AReplyIsReadAfreshEachTime) {
  ZtClient client;
  ZtMessage request(1), reply;
  {
    TcpPeer peer(Answer::framed(zttest::redirectTo("elsewhere")));
    ASSERT_TRUE(client.converse(kLoopbackHost, peer.port(), request, reply));
  }
  ASSERT_EQ(reply.contentType(), 63);
  // A reply that names only its tag: the content, its type and the identity are gone.
  TcpPeer peer(Answer::framed(Fields().integer(1, 9).document()));
  ASSERT_TRUE(client.converse(kLoopbackHost, peer.port(), request, reply));
  EXPECT_EQ(reply.tag(), 9);
  EXPECT_EQ(reply.content(), nullptr);
  EXPECT_EQ(reply.contentType(), 0);
  // The reply did not carry a version, so 530 is what a message falls back to when the field is
  // absent.
  EXPECT_EQ(reply.version(), 530);
}

TEST_F(ClientExchange, LentRecordsComeBackOnEveryPath) {
  // A stack record lent to the request and another lent to the reply must
  // survive success, a garbage reply, a refused port and an empty host
  // (ASan reports a delete of either).
  TcpPeer good(Answer::framed(zttest::redirectTo("x")), 1);
  TcpPeer bad(Answer::framed({1, 2, 3, 4, 5}), 1);
  // Four ports select four paths: a good reply, a reply that is no message, a refused connection,
  // and 0, which the loop turns into an empty host.
  const int ports[] = {good.port(), bad.port(), zttest::refusedPort(), 0};
  for (int port : ports) {
    ZtClient client;
    ZtDomain mine(ZtString("d"), ZtString("r"));
    ZtHostname theirs(ZtString("kept"));
    {
      // Both messages are destroyed at the end of this block while the records still exist, so a
      // wrong delete would happen before the two checks that read the records again.
      ZtMessage request(1);
      request.lendContent(&mine);
      ZtMessage reply;
      reply.lendContent(&theirs);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      // The result is left unchecked because it differs by path. This test is about ownership
      // alone.
      client.converse(port ? kLoopbackHost : ZtString(), port, request, reply);
      testing::internal::GetCapturedStderr();
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(request.content(), &mine);
      // The reply holds what came back, or still the lent record when nothing was read.
      if (port == good.port()) {
        EXPECT_NE(reply.content(), &theirs);
      }
    }
    EXPECT_EQ(mine.name(), "d");
    EXPECT_EQ(theirs.host(), "kept");
  }
}

TEST_F(ClientExchange, TheWorkerExchangeUsesTheWorkerPort) {
  TcpPeer peer(Answer::framed(zttest::replyWithTag(3)));
  // The call below takes no port, so the setting is the only way it can find the peer. The peer
  // must be built first because its port is not known earlier.
  folders_.writeConf("worker_port = " + std::to_string(peer.port()) + "\n");
  ZtClient client;
  ZtMessage request(100), reply;
  ASSERT_TRUE(client.converseWorker(kLoopbackHost, request, reply));
  EXPECT_EQ(reply.tag(), 3);
}

// Being a base class, the exchange fixture sets up the scratch configuration and the recorded time
// before the broadcast settings are made, and takes them down after.
class ClientBroadcast : public ClientExchange {
 protected:
  // Rounds that are answered wait long enough for a responder on a loaded
  // machine; only silence waits out a round.
  zttest::LoopbackBroadcast broadcast_{5000};
};

TEST_F(ClientBroadcast, TheAnswerNamesTheSupervisor) {
  UdpResponder responder([](int, const Bytes&) { return Answer::framed(zttest::replyWithTag(402)); });
  ASSERT_TRUE(responder.ok());
  ZtClient client;
  ZtMessage request(401), reply;
  ASSERT_TRUE(client.broadcast(responder.port(), request, reply));
  EXPECT_EQ(reply.tag(), 402);
  EXPECT_EQ(reply.peerAddress().toString(), kLoopbackHost);
  responder.stop();
  ASSERT_EQ(responder.datagrams(), 1);
  std::vector<Field> f;
  ASSERT_TRUE(zttest::readDocument(responder.payloads()[0], f));
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f[0].number, 401);
}

TEST_F(ClientBroadcast, BusyAndFullAnswersWait) {
  // The two answers draw from different ranges, up to 20 s when busy and up to 10 s when full. The
  // log line for a full answer names no host here, unlike the one for a direct exchange.
  const struct {
    int tag;
    int most;
    bool flag;
    const char* log;
  } table[] = {
      {0, 20, false, ""},
      {5, 10, true, "ERROR: max connections reached.\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.tag);
    UdpResponder responder([&](int, const Bytes&) { return Answer::framed(zttest::replyWithTag(row.tag)); });
    ZtClient client;
    ZtMessage request(401), reply;
    time_.clearSleeps();
    int wait = waitAfterSeed(77u + row.tag, row.most);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(client.broadcast(responder.port(), request, reply));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.log);
    EXPECT_EQ(client.maxConnectionsReached(), row.flag);
    EXPECT_EQ(time_.sleeps(), std::vector<int>{wait});
    responder.stop();
    // A busy or full answer ends the broadcast. It is not treated like a missing answer, which
    // would lead to another round.
    EXPECT_EQ(responder.datagrams(), 1);
  }
  // A busy broadcast waits 1 to 20 seconds.
  for (int r : {0, 32767}) {
    UdpResponder responder([](int, const Bytes&) { return Answer::framed(zttest::replyWithTag(0)); });
    ZtClient client;
    ZtMessage request(401), reply;
    time_.clearSleeps();
    ztSeedRandom(seedForDraw(r));
    EXPECT_FALSE(client.broadcast(responder.port(), request, reply));
    // The ends of the range again: a draw of 0 gives 1 s, and 32767 * 20 / 32768 = 19 gives 20 s.
    EXPECT_EQ(time_.sleeps(), std::vector<int>{r ? 20000 : 1000});
  }
}

TEST_F(ClientBroadcast, SixRoundsWithoutAnAnswerEndInOneLine) {
  // Silence uses up the timeout in each round, so it gets 100 ms and the row takes about 600 ms.
  // The damaged answers arrive at once, so their 5000 ms is only a margin. The single expected
  // line shows that failures are not logged per round.
  const struct {
    const char* what;
    Answer answer;
    const char* log;
    int error;
    int waitMs;
  } table[] = {
      {"silence", Answer::none(), "ERROR: udp receive socket timed out.\n", 28, 100},
      {"datagrams with a bad marker", Answer::raw({0x07, 0, 0, 0, 1, 'x'}),
       "ERROR: udp comm version doesn't match - version: 7.\n", 31, 5000},
      {"datagrams that are no message", Answer::framed({'n', 'o', 'p', 'e', '!'}), "ERROR: message invalid.\n",
       3055, 5000},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ZtClient::setBroadcastTimeout(row.waitMs);
    UdpResponder responder([&](int, const Bytes&) { return row.answer; }, 10);
    ZtClient client;
    ZtMessage request(401), reply;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(client.broadcast(responder.port(), request, reply));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.log);
    EXPECT_EQ(client.lastError().number(), row.error);
    responder.stop();
    // One datagram per round shows that a damaged answer uses up its round just as silence does.
    EXPECT_EQ(responder.datagrams(), 6);
    EXPECT_TRUE(time_.sleeps().empty());
  }
}

TEST_F(ClientBroadcast, AnAnswerAfterGarbageIsStillTaken) {
  // The first answer is no message; the next round must broadcast again and
  // take the second answer.
  UdpResponder responder([](int i, const Bytes&) {
    return i == 0 ? Answer::framed({'j', 'u', 'n', 'k', '!'}) : Answer::framed(zttest::replyWithTag(402));
  });
  ZtClient client;
  ZtMessage request(401), reply;
  ASSERT_TRUE(client.broadcast(responder.port(), request, reply));
  EXPECT_EQ(reply.tag(), 402);
  responder.stop();
  EXPECT_EQ(responder.datagrams(), 2);
}

TEST_F(ClientBroadcast, GarbageFromAnotherSenderDoesNotRedirectTheBroadcast) {
  // The first broadcast is answered with garbage from another socket; the
  // next round must still go to the broadcast destination, not to that socket.
  UdpResponder responder(UdpResponder::SenderScript([](int i, const Bytes&, int clientPort) {
    // The script's own socket stays silent in the first round, so the garbage from the other
    // socket is the only thing the client receives.
    if (i == 0) {
      zttest::sendDatagramFromElsewhere(clientPort, zttest::datagram({'j', 'u', 'n', 'k', '!'}));
      return Answer::none();
    }
    return Answer::framed(zttest::replyWithTag(402));
  }));
  ZtClient client;
  ZtMessage request(401), reply;
  ASSERT_TRUE(client.broadcast(responder.port(), request, reply));
  EXPECT_EQ(reply.tag(), 402);
  responder.stop();
  // Receiving a datagram makes its sender the connection's peer. If that carried over to the next
  // round, the second datagram would go to the other socket and this count would stay at 1.
  EXPECT_EQ(responder.datagrams(), 2);
}

}  // namespace
