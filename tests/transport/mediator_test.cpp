#include <gtest/gtest.h>

#include <future>
#include <string>

#include "transport/client_peers.h"
#include "transport/reply_bytes.h"
#include "transport/zt_mediator.h"

namespace {

using zttest::Bytes;
using zttest::Fields;
using zttest::typedReply;

constexpr uint32_t kOtherLoopback = 0x7F000002;

class MediatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZtMediator::setListenAddress(ZtAddress(zttest::kLoopbackAddress));
    ASSERT_GT(mediator.start(), 0);
  }
  void TearDown() override { ZtMediator::setListenAddress(ZtAddress(0u)); }

  // Sends one message from source while the mediator serves one round; the
  // reply's tag (-1 when none came).
  int deliver(const Bytes& payload, uint32_t source = zttest::kLoopbackAddress) {
    int port = mediator.listeningPort();
    auto reply = std::async(std::launch::async, [=] { return zttest::exchangeFrame(port, payload, source); });
    int served = mediator.serve(3000);
    Bytes r = reply.get();
    EXPECT_EQ(served, r.empty() ? 0 : 1);
    return zttest::tagOf(r);
  }

  ZtMediator mediator;
};

TEST_F(MediatorTest, IdentityAndPort) {
  EXPECT_EQ(mediator.typeId(), 200000);
  EXPECT_STREQ(mediator.typeName(), "mediator");
  EXPECT_EQ(mediator.count(), 1);
  EXPECT_EQ(mediator.timeout(), ZtMediator::kConnectionTimeoutMs);
  EXPECT_FALSE(mediator.hasPost());
  EXPECT_EQ(mediator.post(), nullptr);
}

TEST_F(MediatorTest, KeepsWhatTheExpectedPeerSends) {
  mediator.expectFrom(ZtAddress(zttest::kLoopbackAddress));

  EXPECT_EQ(deliver(typedReply(1104, 55, zttest::stringListBody({"frame 1 ", "ignored"}))), 1);
  EXPECT_EQ(deliver(typedReply(1104, 55, zttest::stringListBody({"frame 2"}))), 1);
  EXPECT_EQ(mediator.text(), "frame 1 frame 2");

  // A property hash: "gpu" -> a property with value "2", name "gpu", class 2.
  Bytes property = Fields().text(2, "2").text(1, "gpu").integer(3, 2).bytes();
  Bytes hash = Fields().integer(1, 1).text(10, "gpu").object(30, 90, property).bytes();
  EXPECT_EQ(deliver(typedReply(1201, 92, hash)), 1);
  ASSERT_NE(mediator.properties().find("gpu"), nullptr);
  EXPECT_EQ(mediator.properties().count(), 1);

  EXPECT_EQ(deliver(typedReply(1101, 133, zttest::postBody(12, 77, 4000, "render_done"))), 1);
  ASSERT_TRUE(mediator.hasPost());
  EXPECT_EQ(mediator.post()->pid(), 12);
  EXPECT_EQ(mediator.post()->id(), 77);
  EXPECT_EQ(mediator.post()->port(), 4000);
  EXPECT_EQ(mediator.post()->triggers(), "render_done");
}

TEST_F(MediatorTest, RefusesOtherPeersAndOtherMessages) {
  const Bytes post = typedReply(1101, 133, zttest::postBody(1, 2, 3, "ev"));
  // Nobody expected yet.
  EXPECT_EQ(deliver(post), 4);
  EXPECT_FALSE(mediator.hasPost());

  mediator.expectFrom(ZtAddress(zttest::kLoopbackAddress));
  // Another address.
  EXPECT_EQ(deliver(post, kOtherLoopback), 4);
  EXPECT_FALSE(mediator.hasPost());
  // A tag with the wrong content, an envelope that disagrees with its
  // content, and a tag the mediator does not serve.
  EXPECT_EQ(deliver(typedReply(1101, 55, zttest::stringListBody({"x"}))), 4);
  EXPECT_EQ(deliver(Fields()
                        .integer(1, 1101)
                        .integer(4, 55)
                        .object(3, 133, zttest::postBody(1, 2, 3, "ev"))
                        .integer(7, 530)
                        .document()),
            4);
  EXPECT_EQ(deliver(typedReply(1104, 133, zttest::postBody(1, 2, 3, "ev"))), 4);
  EXPECT_EQ(deliver(typedReply(999, 133, zttest::postBody(1, 2, 3, "ev"))), 4);
  EXPECT_FALSE(mediator.hasPost());
  EXPECT_TRUE(mediator.text().empty());
}

TEST_F(MediatorTest, DamagedFramesAreDroppedWithinTheRound) {
  mediator.expectFrom(ZtAddress(zttest::kLoopbackAddress));
  int port = mediator.listeningPort();
  struct Case {
    const char* what;
    Bytes raw;
  };
  Bytes huge{0x02};
  zttest::putInt32(huge, 0x7FFFFFF0);
  zttest::putInt32(huge, 0x7FFFFFF0);
  Bytes shortFrame = zttest::frame(typedReply(1101, 133, zttest::postBody(1, 2, 3, "ev")));
  shortFrame.resize(shortFrame.size() - 3);
  const Case cases[] = {
      {"announces more than the cap", huge},
      {"ends early", shortFrame},
      {"not a frame", Bytes{'G', 'E', 'T', ' ', '/'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sender = std::async(std::launch::async, [&] {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in to = loopbackAddress(port);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) peerSend(fd, c.raw);
      // Holds the connection open past the mediator's own time-out.
      uint8_t b;
      zttest::readExactly(fd, &b, 1, std::chrono::steady_clock::now() + std::chrono::milliseconds(3000));
      ::close(fd);
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(mediator.serve(3000), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(ms.count(), ZtMediator::kConnectionTimeoutMs + 1500);
    sender.get();
    EXPECT_FALSE(mediator.hasPost());
  }
}

}  // namespace
