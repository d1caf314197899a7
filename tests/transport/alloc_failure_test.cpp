// Memory that runs out while a peer's message is read refuses the message;
// it never ends the process. The test program's operator new fails, on the
// thread that asks for it, every allocation above a threshold, as a machine
// without that much memory would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "foundation/zt_list.h"
#include "records/zt_host.h"
#include "transport/client_peers.h"
#include "transport/client_test_util.h"
#include "transport/zt_client.h"
#include "transport/zt_server.h"

namespace {

// 0: no allocation fails.
thread_local size_t failAbove = 0;

void* allocate(size_t n) {
  if (failAbove != 0 && n > failAbove) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

// Every form below allocates with malloc and frees with free, which the
// compiler cannot see across the replaced operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  void* p = allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) {
  void* p = allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::Fields;

constexpr size_t kThreshold = 1 << 20;
const std::string kBigText(2 << 20, 'x');

// Fails big allocations on this thread for the life of the object.
class ScarceMemory {
 public:
  ScarceMemory() { failAbove = kThreshold; }
  ~ScarceMemory() { failAbove = 0; }
  ScarceMemory(const ScarceMemory&) = delete;
  ScarceMemory& operator=(const ScarceMemory&) = delete;
};

// A message with the tag whose content is a host name record (type 63) of
// that text: reading it takes an allocation as big as the text.
Bytes messageWithText(int tag, const std::string& text) {
  return zttest::typedReply(tag, 63, zttest::hostnameBody(text));
}

std::string hostOf(const ZtMessage& m) {
  const ZtHostname* h = dynamic_cast<const ZtHostname*>(m.content());
  return h ? std::string(h->host().c_str(), static_cast<size_t>(h->host().length())) : "<none>";
}

std::string firstString(const ZtMessage& m) {
  if (!m.content() || m.content()->typeId() != 55) return "<none>";
  const ZtString* s = static_cast<ZtStringList*>(m.content())->at(0);
  return s ? std::string(s->c_str(), static_cast<size_t>(s->length())) : "<empty>";
}

class ScarceMemoryClient : public ::testing::Test {
 protected:
  zttest::ClientFolders folders_;
  zttest::FakeTime time_;
};

TEST_F(ScarceMemoryClient, AReplyTooBigForMemoryIsNoReply) {
  ZtClient client;
  zttest::TcpPeer peer(Answer::framed(messageWithText(1, kBigText)), 2);
  ZtMessage request(1);
  ZtMessage reply;
  bool ok = true;
  testing::internal::CaptureStdout();
  {
    ScarceMemory scarce;
    EXPECT_NO_THROW(ok = client.converse("127.0.0.1", peer.port(), request, reply));
  }
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(client.lastError().number(), 3055);
  EXPECT_EQ(log, "ERROR: unable to receive from 127.0.0.1 - message invalid.\n");
  EXPECT_EQ(reply.tag(), 0);
  EXPECT_EQ(reply.content(), nullptr);
  EXPECT_TRUE(time_.sleeps().empty());

  // With the memory there, the same reply reads.
  ASSERT_TRUE(client.converse("127.0.0.1", peer.port(), request, reply));
  EXPECT_TRUE(hostOf(reply) == kBigText);
}

TEST_F(ScarceMemoryClient, ABroadcastAnswerTooBigForMemoryIsNoAnswer) {
  // Every round is answered: a long wait costs nothing unless the machine is slow.
  zttest::LoopbackBroadcast loopback(5000);
  // Fits a datagram; the text alone is past a lowered threshold.
  const std::string text(60000, 'y');
  zttest::UdpResponder responder(
      [&](int, const Bytes&) { return Answer::framed(messageWithText(1, text)); }, 6);
  ZtClient client;
  ZtMessage request(401);
  ZtMessage reply;
  bool ok = true;
  testing::internal::CaptureStdout();
  failAbove = 50000;
  EXPECT_NO_THROW(ok = client.broadcast(responder.port(), request, reply));
  failAbove = 0;
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(client.lastError().number(), 3055);
  EXPECT_EQ(reply.content(), nullptr);
}

// Answers with "got " and the length of the host name it was sent.
class LengthDaemon : public ZtDaemon {
 public:
  std::atomic<int> calls{0};

 protected:
  void dispatch(int, ZtMessage& request, ZtMessage& reply) override {
    ++calls;
    reply.setTag(1);
    ZtStringList* answer = new ZtStringList();
    std::string text = "got " + std::to_string(hostOf(request).size());
    answer->append(new ZtString(text.c_str()));
    reply.setContent(answer);
  }
};

TEST(ScarceMemoryDaemon, ARequestTooBigForMemoryIsUnreadableAndTheServiceGoesOn) {
  LengthDaemon daemon;
  ASSERT_EQ(daemon.listen(kZtTcp, 0, ZtAddress(zttest::kLoopbackAddress)), 0);
  daemon.setTimeout(3000);
  std::atomic<int> answered{0};
  std::atomic<bool> escaped{false};
  testing::internal::CaptureStdout();
  std::thread server([&] {
    ScarceMemory scarce;
    for (int i = 0; i < 50 && answered.load() < 1; ++i) {
      try {
        if (daemon.serve(100) > 0) ++answered;
      } catch (...) {
        escaped = true;
        return;
      }
    }
  });
  auto exchange = [&](const std::string& text, ZtMessage& reply) {
    ZtConnection c("127.0.0.1", daemon.port(0), kZtTcp, 3000);
    Bytes request = messageWithText(1104, text);
    if (c.send(request.data(), static_cast<int>(request.size())) <= 0) return false;
    int n = 0;
    ZtBytes data = c.receive(n);
    return data && reply.unpackReceived(data.get(), n);
  };
  ZtMessage reply;
  EXPECT_FALSE(exchange(kBigText, reply));
  EXPECT_TRUE(exchange("small", reply));
  server.join();
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(escaped.load());
  EXPECT_EQ(daemon.calls.load(), 1);
  EXPECT_EQ(firstString(reply), "got 5");
  EXPECT_NE(log.find("ERROR: daemon received an unreadable message"), std::string::npos) << log;
}

}  // namespace
