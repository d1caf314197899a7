#include "transport/zt_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zt_list.h"
#include "transport/zt_connection_frame.h"
#include "support/zt_test_peer.h"

namespace {

const ZtAddress kLoopbackAddress(kLoopback);

// Keeps what it was handed and answers tag 1 with "got " and the first string.
class RecordingDaemon : public ZtDaemon {
 public:
  std::atomic<int> calls{0};
  int seenTag = -1;
  int seenVersion = -1;
  std::string seenText;
  ZtString seenPeer;

 protected:
  void dispatch(int tag, ZtMessage& request, ZtMessage& reply) override {
    ++calls;
    seenTag = tag;
    seenVersion = request.version();
    seenPeer = request.peerAddress().toString();
    seenText.clear();
    if (request.content() && request.content()->typeId() == 55) {
      const ZtString* first = static_cast<ZtStringList*>(request.content())->at(0);
      if (first) seenText = first->c_str();
    }
    reply.setTag(1);
    ZtStringList* answer = new ZtStringList();
    answer->append(new ZtString(("got " + seenText).c_str()));
    reply.setContent(answer);
  }
};

// Serves in short rounds until `answers` replies went back or about 5 s passed.
std::thread serveUntil(ZtDaemon& daemon, int answers, std::atomic<int>* rounds = nullptr) {
  return std::thread([&daemon, answers, rounds] {
    int answered = 0;
    for (int i = 0; i < 50 && answered < answers; ++i) {
      int r = daemon.serve(100);
      if (rounds) ++*rounds;
      if (r > 0) answered += r;
    }
  });
}

std::string firstString(const ZtMessage& m) {
  if (!m.content() || m.content()->typeId() != 55) return "<none>";
  const ZtString* s = static_cast<ZtStringList*>(m.content())->at(0);
  return s ? s->c_str() : "<empty>";
}

// One request over a new connection of the kind; false when no reply came.
bool exchange(int kind, int port, const void* bytes, int length, ZtMessage& reply) {
  ZtConnection c("127.0.0.1", port, kind, 3000);
  c.setTimeout(3000);
  if (c.send(bytes, length) <= 0) return false;
  int n = 0;
  ZtBytes data = c.receive(n);
  if (!data) return false;
  return reply.unpack(data.get(), n) == kZtUnpackOk;
}

bool exchange(int kind, int port, ZtMessage& request, ZtMessage& reply) {
  request.pack();
  return exchange(kind, port, request.buffer(), request.bufferLength(), reply);
}

// A request of tag 1104 holding one string.
struct TextRequest {
  ZtStringList event;
  ZtMessage message{1104};
  explicit TextRequest(const char* text) {
    event.append(new ZtString(text));
    message.lendContent(&event);
  }
};

bool exchangeText(int kind, int port, const char* text, ZtMessage& reply) {
  TextRequest request(text);
  return exchange(kind, port, request.message, reply);
}

}  // namespace

TEST(Server, ListensOnPortsTheSystemChoosesUpTo128) {
  ZtServer server;
  EXPECT_EQ(server.typeId(), 85);
  std::set<int> ports;
  for (int i = 0; i < ZtServer::kMaxSockets; ++i) {
    int kind = i % 2 ? kZtUdp : kZtTcp;
    ASSERT_EQ(server.listen(kind, 0, kLoopbackAddress), i) << server.error().message();
    EXPECT_EQ(server.kind(i), kind);
    EXPECT_GT(server.port(i), 0);
    ports.insert(server.port(i) * 2 + (kind == kZtUdp));
  }
  EXPECT_EQ(ports.size(), 128u);
  EXPECT_EQ(server.listen(kZtTcp, 0, kLoopbackAddress), -1);
  EXPECT_EQ(server.error().number(), 1047);
  EXPECT_EQ(server.count(), 128);
  EXPECT_EQ(server.port(128), -1);
  server.close();
  EXPECT_EQ(server.count(), 0);
  EXPECT_EQ(server.listen(kZtTcp, 0, kLoopbackAddress), 0);
}

TEST(Server, BusyPortIsRefused) {
  ZtServer first;
  ASSERT_EQ(first.listen(kZtTcp, 0, kLoopbackAddress), 0);
  ZtServer second;
  EXPECT_EQ(second.listen(kZtTcp, first.port(0), kLoopbackAddress), -1);
  EXPECT_EQ(second.error().number(), 1050);
  EXPECT_EQ(second.error().message(), ZtString("tcp bind fail: Address already in use"));
}

TEST(Server, AcceptWaitsNoLongerThanAsked) {
  ZtServer server;
  ASSERT_EQ(server.listen(kZtTcp, 0, kLoopbackAddress), 0);
  auto start = std::chrono::steady_clock::now();
  bool failed = true;
  EXPECT_EQ(server.accept(50, &failed), nullptr);
  EXPECT_FALSE(failed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Server, AcceptedConnectionCarriesFrames) {
  ZtServer server;
  ASSERT_EQ(server.listen(kZtTcp, 0, kLoopbackAddress), 0);
  server.setTimeout(3000);
  ZtConnection client("127.0.0.1", server.port(0), kZtTcp, 3000);
  ASSERT_TRUE(client.isActive());
  std::unique_ptr<ZtConnection> accepted = server.accept(3000);
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(accepted->isActive());
  EXPECT_EQ(accepted->typeId(), kZtTcp);
  EXPECT_EQ(accepted->timeout(), 3000);
  EXPECT_EQ(accepted->remoteAddress().toString(), ZtString("127.0.0.1"));
  const int sent = client.send("ping", 4);
  ASSERT_GT(sent, 0);
  EXPECT_EQ(client.byteCount(), sent);
  int n = 0;
  ZtBytes data = accepted->receive(n);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), static_cast<size_t>(n)), "ping");
}

TEST(Daemon, ServesAFramedMessageAndReplies) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(3000);
  std::thread server = serveUntil(daemon, 1);

  ZtMessage reply;
  bool ok = exchangeText(kZtTcp, daemon.port(0), "render done", reply);
  server.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(daemon.calls.load(), 1);
  EXPECT_EQ(daemon.seenTag, 1104);
  EXPECT_EQ(daemon.seenText, "render done");
  EXPECT_EQ(daemon.seenVersion, 530);
  EXPECT_EQ(daemon.seenPeer, ZtString("127.0.0.1"));
  EXPECT_EQ(reply.tag(), 1);
  EXPECT_EQ(reply.contentType(), 55);
  EXPECT_EQ(firstString(reply), "got render done");
}

TEST(Daemon, PeerWithoutVersionCountsAsVersion350) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(3000);
  std::thread server = serveUntil(daemon, 1);
  // A document holding only the tag 1101.
  const uint8_t bytes[] = {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0x04, 0x4d};
  ZtMessage reply;
  bool ok = exchange(kZtTcp, daemon.port(0), bytes, sizeof bytes, reply);
  server.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(daemon.seenTag, 1101);
  EXPECT_EQ(daemon.seenVersion, 350);
  EXPECT_EQ(firstString(reply), "got ");
}

TEST(Daemon, BadPeersDoNotStopTheService) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(500);
  testing::internal::CaptureStdout();
  std::thread server = serveUntil(daemon, 1);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"marker 3", {0x03, 0, 0, 0, 0x0d, 0, 0, 0, 0x05}},
      {"huge length, then gone", {0x02, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0x05}},
      {"half a header", {0x02, 0, 0}},
  };
  for (const auto& row : bad) {
    ZtConnection raw("127.0.0.1", daemon.port(0), kZtRawTcp, 3000);
    ASSERT_TRUE(raw.isActive()) << row.what;
    raw.send(row.bytes.data(), static_cast<int>(row.bytes.size()));
    raw.close();
  }
  // A frame whose document is not one: no dispatch, no reply.
  {
    ZtConnection c("127.0.0.1", daemon.port(0), kZtTcp, 3000);
    const uint8_t notADocument[] = {0, 0, 0, 2, 0, 1, 0, 1};
    c.send(notADocument, sizeof notADocument);
    c.setTimeout(2000);
    int n = 0;
    EXPECT_FALSE(c.receive(n));
  }
  ZtMessage reply;
  bool ok = exchangeText(kZtTcp, daemon.port(0), "still here", reply);
  server.join();
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok);
  EXPECT_EQ(daemon.calls.load(), 1);
  EXPECT_EQ(firstString(reply), "got still here");
  EXPECT_NE(log.find("ERROR: daemon couldn't receive message - tcp comm version doesn't match - version: 3"),
            std::string::npos);
  EXPECT_NE(log.find("ERROR: daemon received an unreadable message"), std::string::npos);
}

TEST(Daemon, AnswersDatagramsToTheirSender) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtUdp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(3000);
  std::thread server = serveUntil(daemon, 1);
  ZtMessage reply;
  bool ok = exchangeText(kZtUdp, daemon.port(0), "by datagram", reply);
  server.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(daemon.seenText, "by datagram");
  EXPECT_EQ(firstString(reply), "got by datagram");
}

TEST(Daemon, RoundWithoutVisitorsEndsInTime) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(daemon.serve(50), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(daemon.calls.load(), 0);
}

namespace {

long msSince(std::chrono::steady_clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// The frame of a request holding one string.
std::vector<uint8_t> requestFrame(const char* text) {
  TextRequest request(text);
  request.message.pack();
  int64_t size = 0;
  ZtBytes frame = ztEncodeFrame(request.message.buffer(), request.message.bufferLength(), size);
  return std::vector<uint8_t>(frame.get(), frame.get() + size);
}

// A raw loopback connection of the test's own.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(Daemon, ASilentVisitorHoldsNoRoundAndNoOneBehindIt) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(30000);
  int silent = connectTo(daemon.port(0));
  ASSERT_GE(silent, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(daemon.serve(300), 0);
  long took = msSince(start);
  EXPECT_GE(took, 250);
  EXPECT_LT(took, 1500);
  EXPECT_EQ(daemon.visitorCount(), 1);

  // The next visitor is answered while the silent one still waits.
  std::thread server = serveUntil(daemon, 1);
  ZtMessage reply;
  bool ok = exchangeText(kZtTcp, daemon.port(0), "behind a silent one", reply);
  server.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(firstString(reply), "got behind a silent one");
  EXPECT_EQ(daemon.visitorCount(), 1);
  ::close(silent);
}

TEST(Daemon, AFrameNotCompleteByItsDeadlineIsDropped) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(300);
  const std::vector<uint8_t> frame = requestFrame("slowly");
  int fd = connectTo(daemon.port(0));
  ASSERT_GE(fd, 0);
  // One byte every 50 ms: the whole frame would take seconds, each wait a
  // fraction of the time-out. Stops once the daemon has dropped it.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (size_t i = 0; i < frame.size() && !stop; ++i) {
      if (::send(fd, &frame[i], 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  testing::internal::CaptureStdout();
  auto start = std::chrono::steady_clock::now();
  long droppedAfter = -1;
  bool seen = false;
  for (int i = 0; i < 30 && droppedAfter < 0; ++i) {
    daemon.serve(100);
    if (daemon.visitorCount() > 0) seen = true;
    if (seen && daemon.visitorCount() == 0) droppedAfter = msSince(start);
  }
  stop = true;
  trickle.join();
  std::string log = testing::internal::GetCapturedStdout();
  ::close(fd);
  EXPECT_GE(droppedAfter, 250);
  EXPECT_LT(droppedAfter, 1000);
  EXPECT_EQ(daemon.calls.load(), 0);
  EXPECT_NE(log.find("ERROR: daemon couldn't receive message - tcp receive socket timed out"), std::string::npos)
      << log;
}

TEST(Daemon, AVisitorSlowToStartIsAnsweredAcrossShortRounds) {
  RecordingDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(3000);
  std::atomic<int> rounds{0};
  std::thread server([&] {
    for (int i = 0; i < 60 && daemon.calls.load() == 0; ++i) {
      daemon.serve(20);
      ++rounds;
    }
  });
  // Connects, then takes a while before it sends: many rounds pass meanwhile.
  int fd = connectTo(daemon.port(0));
  ASSERT_GE(fd, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<uint8_t> frame = requestFrame("late");
  ASSERT_TRUE(peerSend(fd, frame));
  std::vector<uint8_t> head = peerRead(fd, 9, 3000);
  server.join();
  ::close(fd);
  EXPECT_EQ(daemon.calls.load(), 1);
  EXPECT_EQ(daemon.seenText, "late");
  ASSERT_EQ(head.size(), 9u);
  EXPECT_EQ(head[0], 0x02);
  EXPECT_GT(rounds.load(), 3);
}

TEST(Daemon, AReplyNotTakenByItsDeadlineIsDropped) {
  // Answers with more than the socket buffers hold.
  class BigReplyDaemon : public ZtDaemon {
   protected:
    void dispatch(int, ZtMessage&, ZtMessage& reply) override {
      std::string noise(8 << 20, '\0');
      uint32_t x = 1;
      for (char& ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 23);
      }
      ZtStringList* list = new ZtStringList();
      list->append(new ZtString(noise.data(), static_cast<int>(noise.size())));
      reply.setTag(1);
      reply.setContent(list);
    }
  } daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, kLoopbackAddress), 0);
  daemon.setTimeout(300);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in sa = loopbackAddress(daemon.port(0));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_TRUE(peerSend(fd, requestFrame("then never reads")));
  testing::internal::CaptureStdout();
  int result = 1;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 30 && (i == 0 || daemon.visitorCount() > 0); ++i) result = daemon.serve(100);
  long took = msSince(start);
  std::string log = testing::internal::GetCapturedStdout();
  ::close(fd);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(daemon.visitorCount(), 0);
  EXPECT_LT(took, 3000);
  EXPECT_NE(log.find("ERROR: daemon couldn't send reply - tcp send socket timed out"), std::string::npos) << log;
}
