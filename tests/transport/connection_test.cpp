/*
 * Exercises ZtConnection over real loopback sockets against scripted peers, checking exact bytes
 * on the wire, error numbers, byte counts and elapsed time. A TCP frame is a marker byte, the
 * compressed length, the uncompressed length and zlib data; a datagram is a marker, a length and
 * the plain payload; raw TCP has no framing. The peer scripts run beside the test body, so
 * variables shared with them are atomic or read only after the peer is joined. A script that
 * drains until the connection closes ends only when the client side closes, so close() has to come
 * before join(). The receive and inflate limits and the broadcast address belong to the class, so
 * tests that change them must put them back.
 */
#include "transport/zt_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/zt_socket.h"
#include "support/zt_test_asan.h"
#include "support/zt_test_peer.h"
#include "transport/frame_test_util.h"

#ifdef ZT_TEST_ASAN
// From the sanitizer's allocator interface: the bytes the heap holds now.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
// Defined only when the address sanitizer is present, since the heap figure comes from its
// allocator. Without it the memory tests still check errors and timing.
#define ZT_TEST_HEAP_BYTES 1
#endif

namespace {

using Bytes = PeerBytes;

using zttest::joined;
using zttest::frameHeader;
using zttest::zlibOf;

// The terminating zero is not copied, and the text ends at its first zero byte.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// zlib.compress(b"hello") at the default level, worked out apart from the library.
const Bytes kHelloZlib = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
// marker, compressed length 13, uncompressed length 5, the zlib bytes.
const Bytes kHelloFrame = joined({{0x02, 0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x05}, kHelloZlib});
// marker, payload length 5, the payload.
const Bytes kHelloDatagram = {0x02, 0x00, 0x00, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};

// A failed receive yields no buffer. Mapping that to a fixed word lets a comparison fail with a
// readable value instead of reading through a null pointer.
std::string asText(const ZtBytes& data, int length) {
  return data ? std::string(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(length)) : "<none>";
}

// The steady clock cannot be set back or forward, so a change of the system time does not disturb
// the limits checked with it.
long elapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Bytes no compressor can shrink much (a fixed linear congruential run).
Bytes noise(size_t n) {
  // The same size always gives the same bytes, so a test may call this once to send and again to
  // compare.
  Bytes out(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The high bits are used because the low bits of such a generator repeat after short periods
    // and would compress well.
    out[i] = static_cast<uint8_t>(x >> 23);
  }
  return out;
}

// The limit is a static setting of the class, so a value left behind would reach every later
// connection in the process. The base gets the setter, the getter and the value to use.
class ReceiveLimitGuard : public zttest::LimitGuard {
 public:
  explicit ReceiveLimitGuard(int64_t limit)
      : LimitGuard(&ZtConnection::setReceiveLimit, &ZtConnection::receiveLimit, limit) {}
};

// Works like ReceiveLimitGuard, but for the cap on the uncompressed length.
class InflateLimitGuard : public zttest::LimitGuard {
 public:
  explicit InflateLimitGuard(int64_t limit)
      : LimitGuard(&ZtConnection::setInflateLimit, &ZtConnection::inflateLimit, limit) {}
};

// Under the default action SIGPIPE ends the process. With it in force, a send that lets the signal
// through kills the test run instead of passing unnoticed. The previous handler comes back when
// the object goes.
class SigpipeDefault {
 public:
  SigpipeDefault() { old_ = std::signal(SIGPIPE, SIG_DFL); }
  ~SigpipeDefault() { std::signal(SIGPIPE, old_); }

 private:
  void (*old_)(int);
};

// A peer that answers every frame with the same frame, over the library's own
// connection wrapped round the accepted socket (which then owns it).
TcpTestPeer::Script echoFrames() {
  return [](int& fd, int) {
    ZtConnection c(fd, kZtTcp);
    // The descriptor is passed by reference, and -1 tells the peer that it no longer owns the
    // socket. Otherwise both the peer and the connection would close it.
    fd = -1;
    c.setTimeout(3000);
    int length = 0;
    ZtBytes data = c.receive(length);
    if (data) c.send(data.get(), length);
  };
}

}  // namespace

TEST(Compression, TinyPayloadIsAZlibStreamZlibReads) {
  int size = 0;
  ZtBytes packed = compressBuffer("hello", 5, size);
  ASSERT_TRUE(packed);
  // The packed bytes may differ between zlib builds, so they are judged by reading them back and
  // not against a constant. An empty string means that no fault was found.
  EXPECT_EQ(zttest::zlibStreamFault(packed.get(), static_cast<size_t>(size), text("hello")), "");

  ZtBytes back = decompressBuffer(kHelloZlib.data(), 13, 5);
  EXPECT_EQ(asText(back, 5), "hello");
  // The announced length must be exactly what the stream holds.
  EXPECT_FALSE(decompressBuffer(kHelloZlib.data(), 13, 4));
  EXPECT_FALSE(decompressBuffer(kHelloZlib.data(), 13, 6));
  // Leaving off the last byte cuts into the checksum that ends a zlib stream, so the text itself
  // could be recovered but the stream is incomplete.
  EXPECT_FALSE(decompressBuffer(kHelloZlib.data(), 12, 5));
  EXPECT_FALSE(decompressBuffer("hello", 5, 5));
}

TEST(Connection, KindNamesIdsAndTypeId) {
  // Kinds without a name, such as 3 and 0, give "unknown" and not a null pointer.
  const struct {
    int kind;
    const char* name;
  } table[] = {{1, "tcp"}, {2, "udp"}, {4, "raw_tcp"}, {5, "ssl_tcp"}, {7, "ssl_raw_tcp"}, {3, "unknown"}, {0, "unknown"}};
  for (const auto& row : table) EXPECT_STREQ(ZtConnection::kindName(row.kind), row.name) << row.kind;

  ZtConnection a("127.0.0.1", 9, kZtUdp);
  ZtConnection b("127.0.0.1", 9, kZtUdp);
  // Numbers are handed out one after another, so this holds only while no other connection is
  // created between the two.
  EXPECT_EQ(b.id(), a.id() + 1);
  EXPECT_EQ(a.typeId(), kZtUdp);
  EXPECT_STREQ(a.typeName(), "udp");
  EXPECT_EQ(a.timeout(), 30000);
  // A UDP endpoint opens its socket on first use only.
  EXPECT_FALSE(a.isActive());
}

TEST(Connection, FrameGoldenBytesBothWays) {
  // Filled in by the peer's script and read only after peer.join() below.
  Bytes captured;
  TcpTestPeer peer([&](int& fd, int) {
    // The header, then the data it announces.
    captured = peerRead(fd, kZtFrameHeaderSize);
    if (captured.size() == size_t(kZtFrameHeaderSize)) {
      // The compressed length starts at offset 1, just behind the marker. Reading exactly that
      // many bytes also proves that the announced length matches what was sent.
      Bytes data = peerRead(fd, static_cast<size_t>(zttest::bigEndian32At(captured, 1)));
      captured.insert(captured.end(), data.begin(), data.end());
    }
    peerSend(fd, kHelloFrame);
    peerDrainUntilClosed(fd);
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  ASSERT_TRUE(c.isActive()) << c.error().message();
  EXPECT_EQ(c.remoteAddress().toString(), ZtString("127.0.0.1"));
  const int sent = c.send("hello", 5);
  EXPECT_GT(sent, 0);
  int length = 0;
  ZtBytes data = c.receive(length);
  EXPECT_EQ(asText(data, length), "hello");
  EXPECT_EQ(length, 5);
  // Compressed bytes out, uncompressed bytes in; headers are not counted.
  EXPECT_EQ(c.byteCount(), sent + 5);
  // The script is draining until the connection closes, so joining before this call would wait on
  // a peer that waits for the client.
  c.close();
  EXPECT_FALSE(c.isActive());
  peer.join();
  EXPECT_EQ(zttest::frameFault(captured, text("hello")), "");
  // The value returned by send() counts compressed data only, so the frame on the wire is longer
  // by the header.
  EXPECT_EQ(captured.size(), size_t(kZtFrameHeaderSize + sent));
}

TEST(Connection, DamagedFramesFailWithTheirOwnNumbers) {
  // Long enough to tell an immediate refusal from a wait that ran out, and short enough that the
  // rows which do wait stay cheap.
  const int kTimeout = 600;
  // Most rows with holdOpen set keep the peer silent after a bad header, so a quick failure proves
  // that the header alone was enough. The pair around zlib's reach differs by one: 0x2891 is 10385
  // and is refused at once, while 0x2890 is 10384 and is accepted, so that receive runs into the
  // timeout.
  const struct {
    const char* what;
    Bytes bytes;
    bool holdOpen;  // the peer stays (silent) instead of closing
    int error;
    bool fast;  // refused without waiting for more bytes
    const char* valueName;
    const char* value;
  } table[] = {
      {"marker 3", joined({{0x03, 0, 0, 0, 0x0d, 0, 0, 0, 0x05}, kHelloZlib}), false, 18, true, "VERSION", "3"},
      {"compressed length 0", {0x02, 0, 0, 0, 0}, true, 20, true, nullptr, nullptr},
      {"negative compressed length", {0x02, 0xff, 0xff, 0xff, 0xff}, true, 20, true, nullptr, nullptr},
      {"uncompressed length 0", {0x02, 0, 0, 0, 0x0d, 0, 0, 0, 0}, true, 20, true, nullptr, nullptr},
      {"compressed length past the cap", {0x02, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0x05}, true, 42, true, nullptr,
       nullptr},
      // 10 compressed bytes inflate to at most 10 * 1032 + 64 = 10384.
      {"uncompressed length out of zlib's reach", {0x02, 0, 0, 0, 0x0a, 0, 0, 0x28, 0x91}, true, 21, true, nullptr,
       nullptr},
      {"uncompressed length just in reach waits for data", {0x02, 0, 0, 0, 0x0a, 0, 0, 0x28, 0x90}, true, 15, false,
       nullptr, nullptr},
      {"uncompressed length over-announced", joined({{0x02, 0, 0, 0, 0x0d, 0, 0, 0, 0x06}, kHelloZlib}), false, 21, true,
       nullptr, nullptr},
      {"uncompressed length under-announced", joined({{0x02, 0, 0, 0, 0x0d, 0, 0, 0, 0x04}, kHelloZlib}), false, 21,
       true, nullptr, nullptr},
      {"compressed length over-announced", joined({{0x02, 0, 0, 0x01, 0, 0, 0, 0, 0x05}, kHelloZlib}), true, 15, false,
       nullptr, nullptr},
      {"close mid-data", {0x02, 0, 0, 0, 0x0d, 0, 0, 0, 0x05, 0x78, 0x9c, 0xcb, 0x48}, false, 41, true, nullptr,
       nullptr},
      {"close before the marker", {}, false, 16, true, nullptr, nullptr},
      {"close mid-length", {0x02, 0, 0}, false, 19, true, "ERROR", "connection closed"},
      {"silence", {}, true, 15, false, nullptr, nullptr},
      {"data that is not zlib", joined({{0x02, 0, 0, 0, 0x05, 0, 0, 0, 0x05}, text("hello")}), false, 21, true, nullptr,
       nullptr},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    TcpTestPeer peer([&](int& fd, int) {
      peerSend(fd, row.bytes);
      if (row.holdOpen) peerDrainUntilClosed(fd);
    });
    ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
    ASSERT_TRUE(c.isActive());
    // Connecting may take up to 3000 ms. The shorter limit is set afterwards and applies to the
    // receive alone.
    c.setTimeout(kTimeout);
    auto start = std::chrono::steady_clock::now();
    // Starts at a value that no row expects, so the 0 checked below must have been written by the
    // failed receive.
    int length = 99;
    ZtBytes data = c.receive(length);
    long took = elapsedMs(start);
    c.close();
    EXPECT_FALSE(data);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(c.error().number(), row.error) << c.error().message();
    if (row.fast) {
      // A refusal must come within 400 ms of the 600 allowed, which leaves room for a slow machine
      // and is still clearly below a full timeout.
      EXPECT_LT(took, kTimeout * 2 / 3);
    } else {
      // Allows 50 ms of slack for timers that fire slightly early.
      EXPECT_GE(took, kTimeout - 50);
    }
    if (row.valueName) {
      const ZtString* v = c.error().value(row.valueName);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, ZtString(row.value));
    }
    // Nothing is counted for a frame that fails, even where part of its data had arrived.
    EXPECT_EQ(c.byteCount(), 0);
  }
}

TEST(Connection, ErrorTextsOfDamagedFrames) {
  // The last two rows put the same length, 0x7fffffff, first in the compressed and then in the
  // uncompressed field. Both give the same text, and the default cap they name is 1 << 30.
  const struct {
    Bytes bytes;
    const char* message;
  } table[] = {
      {{0x03}, "tcp comm version doesn't match - version: 3"},
      {{0x02, 0, 0, 0, 0}, "no data in comm"},
      {{}, "blank message"},
      {{0x02, 0x7f, 0xff, 0xff, 0xff}, "tcp comm length over the limit - length: 2147483647, limit: 1073741824"},
      {{0x02, 0, 0, 0, 0x0d, 0x7f, 0xff, 0xff, 0xff},
       "tcp comm length over the limit - length: 2147483647, limit: 1073741824"},
  };
  for (const auto& row : table) {
    TcpTestPeer peer([&](int& fd, int) { peerSend(fd, row.bytes); });
    ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
    int length = 0;
    EXPECT_FALSE(c.receive(length));
    EXPECT_EQ(c.error().message(), ZtString(row.message));
  }
}

TEST(Connection, LoweredCapRefusesLongerFrames) {
  // Must come before the receive, which is where the cap is applied. The default cap would let
  // both lengths through.
  ReceiveLimitGuard guard(1000);
  const struct {
    uint8_t low;  // compressed length 0x03xx
    int error;
  } table[] = {{0xe9, 42}, {0xe8, 15}};  // 1001 is past the cap; 1000 is allowed and waits for data
  for (const auto& row : table) {
    TcpTestPeer peer([&](int& fd, int) {
      peerSend(fd, {0x02, 0, 0, 0x03, row.low, 0, 0, 0, 0x05});
      peerDrainUntilClosed(fd);
    });
    // The allowed length ends in a timeout because its data never comes, so the wait is kept to
    // 300 ms.
    ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 300);
    int length = 0;
    EXPECT_FALSE(c.receive(length));
    EXPECT_EQ(c.error().number(), row.error);
    c.close();
  }
}

TEST(Connection, HeaderDeliveredOneByteAtATime) {
  TcpTestPeer peer([&](int& fd, int) {
    // Each read may return a single byte, so the receive has to go on collecting until the nine
    // header bytes and then the data are complete.
    peerSendByteByByte(fd, kHelloFrame, 2);
    peerDrainUntilClosed(fd);
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  int length = 0;
  ZtBytes data = c.receive(length);
  EXPECT_EQ(asText(data, length), "hello") << c.error().message();
  c.close();
}

TEST(Connection, HugeAnnouncedLengthTakesMemoryOnlyAsBytesArrive) {
  // 512 MiB announced, under the cap; only the first 100 bytes of a real
  // zlib stream ever come (damaged data would be refused at once).
  const Bytes header = {0x02, 0x20, 0, 0, 0, 0x20, 0, 0, 0};
  Bytes streamStart = zlibOf(noise(4000));
  streamStart.resize(100);
#ifdef ZT_TEST_HEAP_BYTES
  std::atomic<long long> heapBefore{0};
  // Stays at -1 until the peer has measured, so the check below can tell a missing measurement
  // from a small one.
  std::atomic<long long> heapDuring{-1};
#endif
  TcpTestPeer peer([&](int& fd, int) {
    peerSend(fd, joined({header, streamStart}));
    // The client now waits for the rest; look at its heap meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
#ifdef ZT_TEST_HEAP_BYTES
    heapDuring = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#endif
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
#ifdef ZT_TEST_HEAP_BYTES
  heapBefore = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#endif
  auto start = std::chrono::steady_clock::now();
  int length = 0;
  EXPECT_FALSE(c.receive(length));
  // The script ends after its pause and the connection closes with data still owed, so the failure
  // is a close in mid-data and not a timeout.
  EXPECT_EQ(c.error().number(), 41);
  EXPECT_LT(elapsedMs(start), 2500);
  // Joining makes sure the peer's measurement is finished before it is read.
  peer.join();
#ifdef ZT_TEST_HEAP_BYTES
  ASSERT_GE(heapDuring.load(), 0);
  // 8 MiB leaves room for a first buffer and for the test's own allocations, yet is far below the
  // 512 MiB that reserving the announced length would take.
  EXPECT_LT(heapDuring.load() - heapBefore.load(), 8LL << 20);
#endif
}

TEST(Connection, LargeFrameRoundTrip) {
  // Incompressible, so the compressed data outgrows the first piece of the buffer.
  const Bytes payload = noise(300000);
  TcpTestPeer peer(echoFrames());
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  int sent = c.send(payload.data(), static_cast<int>(payload.size()));
  // Confirms that the payload really resists compression. If it shrank to a few bytes, the test
  // would pass without the buffer ever having to grow.
  EXPECT_GT(sent, 200000);
  int length = 0;
  ZtBytes data = c.receive(length);
  ASSERT_TRUE(data) << c.error().message();
  EXPECT_EQ(Bytes(data.get(), data.get() + length), payload);
  EXPECT_EQ(c.byteCount(), sent + static_cast<int64_t>(payload.size()));
}

TEST(Connection, FrameCutShortByThePeerIsAFailure) {
  SigpipeDefault sigpipe;
  // 4 MiB of noise stays large after compression, so the peer's reset comes while the frame is
  // still being sent.
  const Bytes payload = noise(4 << 20);
  TcpTestPeer peer(
      [&](int& fd, int) {
        peerRead(fd, 100);
        peerResetClose(fd);
      },
      1, 4096);
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  ASSERT_TRUE(c.isActive());
  int r = c.send(payload.data(), static_cast<int>(payload.size()));
  EXPECT_EQ(r, -1);
  // Number 5 stands for a frame broken off part way. When not even the marker goes out the number
  // is 6, as SendToAPeerThatHasGoneFailsOnTheMarker shows.
  EXPECT_EQ(c.error().number(), 5);
  // Some of the frame did go: not a success all the same.
  EXPECT_GT(c.byteCount(), 0);
  EXPECT_LT(c.byteCount(), static_cast<int64_t>(payload.size()));
}

TEST(Connection, NoSigpipeOnceThePeerHasGone) {
  SigpipeDefault sigpipe;
  const struct {
    int kind;
    bool reset;
  } table[] = {{kZtTcp, true}, {kZtTcp, false}, {kZtRawTcp, true}, {kZtRawTcp, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(ZtConnection::kindName(row.kind)) + (row.reset ? " reset" : " closed"));
    // The peer goes only once the connection stands, so that the connect
    // itself never meets the reset.
    std::atomic<bool> connected{false};
    TcpTestPeer peer([&](int& fd, int) {
      // Waits at most 300 * 10 ms, so the script ends even if the connection is never made.
      for (int i = 0; i < 300 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (row.reset) {
        peerResetClose(fd);
      } else {
        peerClose(fd);
      }
    });
    ZtConnection c("127.0.0.1", peer.port(), row.kind, 3000);
    // Must be set before the join, since the script holds on to the socket until it sees this
    // flag.
    connected = true;
    peer.join();
    ASSERT_TRUE(c.isActive());
    // An orderly close lets the first sends through; the reset that answers
    // them makes a later send fail. Bounded in count and time.
    int failures = 0;
    for (int i = 0; i < 50 && failures < 3; ++i) {
      int r = c.send("hello", 5);
      // A raw send may report the loss as 0 as well as -1, so both count as a failure for that
      // kind.
      if (r == -1 || (row.kind == kZtRawTcp && r == 0)) {
        ++failures;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    // Three failures are wanted because a send after the first failure must not raise the signal
    // either.
    EXPECT_EQ(failures, 3);
    EXPECT_NE(c.error().number(), 0);
  }
}

// The fixed descriptor set of select() ends at 1024 entries, so waiting on a higher number needs
// poll(). The test pushes its sockets past that mark and runs ordinary exchanges.
TEST(Connection, PollCopesWithDescriptorsAbove1024) {
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 1200) GTEST_SKIP() << "descriptor limit too low";
  rlimit raised = old;
  // Only the soft limit is raised, which needs no privilege as long as it stays within the hard
  // limit checked above.
  if (raised.rlim_cur != RLIM_INFINITY && raised.rlim_cur < 1200) raised.rlim_cur = 1200;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  std::vector<int> fillers;
  // The system hands out the lowest free number. Once the numbers up to 1030 are taken, every
  // socket opened below must lie above 1024. The bound of 1200 keeps the loop finite.
  while (fillers.size() < 1200 && (fillers.empty() || fillers.back() < 1030)) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  const int kExchanges = 20;
  {
    // The inner block ends the peer and its sockets before the fillers are closed and the old
    // limit returns.
    TcpTestPeer peer(echoFrames(), kExchanges);
    for (int i = 0; i < kExchanges; ++i) {
      ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
      ASSERT_TRUE(c.isActive()) << c.error().message();
      EXPECT_GT(c.socket(), 1024);
      std::string msg = "exchange " + std::to_string(i);
      ASSERT_GT(c.send(msg.data(), static_cast<int>(msg.size())), 0);
      int length = 0;
      ZtBytes data = c.receive(length);
      EXPECT_EQ(asText(data, length), msg) << c.error().message();
    }
  }
  for (int fd : fillers) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
}

TEST(Connection, FailedConnectLeavesAnInactiveConnection) {
  // A bound socket that does not listen refuses connections.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system pick a free port, which boundPort() then reads back. The socket stays
  // bound through the loop so that no other program can take the port and start listening.
  sockaddr_in sa = loopbackAddress(0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  int port = boundPort(fd);
  for (int kind : {kZtTcp, kZtRawTcp, kZtSslTcp}) {
    SCOPED_TRACE(ZtConnection::kindName(kind));
    testing::internal::CaptureStderr();
    ZtConnection c("127.0.0.1", port, kind, 2000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(c.isActive());
    EXPECT_EQ(c.error().number(), 35);
    EXPECT_EQ(c.error().message(), ZtString("unable to connect to host"));
    EXPECT_EQ(err, "connect(): Connection refused\n");
    int length = 7;
    EXPECT_FALSE(c.receive(length));
    EXPECT_EQ(c.error().number(), 3);
    // The receive has just left number 3 behind. Clearing it shows that the send sets the same
    // number itself.
    c.error().setNumber(0);
    EXPECT_LE(c.send("x", 1), 0);
    EXPECT_EQ(c.error().number(), 3);
  }
  ::close(fd);

  // Without a host a TCP connection fails with its own number, 32, whereas an empty host on a UDP
  // connection means broadcast.
  ZtConnection none("", 50001, kZtTcp);
  EXPECT_FALSE(none.isActive());
  EXPECT_EQ(none.error().number(), 32);
}

TEST(Connection, ConnectGivesUpAfterTheTimeout) {
  // A listener that never accepts, with its queue full: further connection
  // attempts get no answer at all.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = loopbackAddress(0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  sockaddr_in to = loopbackAddress(boundPort(listener));
  std::vector<int> fillers;
  // The sockets are non-blocking, so the attempts that get no answer do not hold up the test. They
  // stay open to keep the queue full.
  for (int i = 0; i < 8; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&to), sizeof to);
    fillers.push_back(f);
  }
  // Gives the attempts time to reach the queue before the one under test is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  ZtConnection c("127.0.0.1", boundPort(listener), kZtTcp, 300);
  long took = elapsedMs(start);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(c.isActive());
  EXPECT_EQ(c.error().number(), 35);
  // The lower bound proves that the connection really waited and was not refused. The upper one
  // proves that it gave up by its own timeout of 300 ms, with room for a slow machine.
  EXPECT_GE(took, 250);
  EXPECT_LT(took, 3000);
  EXPECT_EQ(err, "connect(): Connection timed out\n");
  for (int f : fillers) ::close(f);
  ::close(listener);
}

TEST(Connection, SslKindsMoveNothing) {
  TcpTestPeer peer([](int& fd, int) { peerDrainUntilClosed(fd); });
  ZtConnection c("127.0.0.1", peer.port(), kZtSslTcp, 3000);
  ASSERT_TRUE(c.isActive());
  // The socket connects, but these kinds carry no data. A return of 0 with error number 0
  // therefore means that nothing was sent, and a caller cannot take it for success.
  EXPECT_EQ(c.send("hello", 5), 0);
  EXPECT_EQ(c.error().number(), 0);
  int length = 3;
  EXPECT_FALSE(c.receive(length));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(c.error().number(), 0);
}

TEST(Connection, DatagramGoldenBytesBothWays) {
  UdpTestPeer peer;
  ZtConnection c("127.0.0.1", peer.port(), kZtUdp);
  c.setTimeout(3000);
  // The return value is the payload length. The five header bytes are not counted, although they
  // travel in the same datagram.
  EXPECT_EQ(c.send("hello", 5), 5);
  EXPECT_TRUE(c.isActive());
  EXPECT_EQ(c.remoteAddress().toString(), ZtString("127.0.0.1"));
  Bytes got;
  int from = 0;
  // The sender's port is kept because the client's socket has a port chosen by the system, and the
  // answer must go there.
  ASSERT_TRUE(peer.receive(got, &from));
  EXPECT_EQ(got, kHelloDatagram);

  ASSERT_TRUE(peer.sendTo(from, joined({{0x02, 0, 0, 0, 0x03}, text("abc")})));
  int length = 0;
  ZtBytes data = c.receive(length);
  EXPECT_EQ(asText(data, length), "abc") << c.error().message();
  // The sender becomes the peer.
  EXPECT_EQ(c.port(), peer.port());
  EXPECT_EQ(c.remoteAddress().toString(), ZtString("127.0.0.1"));
  // Datagrams are not compressed, so both directions add the plain payload length.
  EXPECT_EQ(c.byteCount(), 5 + 3);
}

TEST(Connection, BroadcastGoesToTheSetDestinationAndRemembersIt) {
  EXPECT_EQ(ZtConnection::broadcastAddress().toString(), ZtString("255.255.255.255"));
  UdpTestPeer peer;
  // Must be set before the first send, which is when a connection without a host takes its
  // destination.
  ZtConnection::setBroadcastAddress(ZtAddress(kLoopback));
  ZtConnection c("", peer.port(), kZtUdp);
  int sent = c.send("hello", 5);
  // Restores the default for the rest of the process, and also sets up the second send, which must
  // not follow this change.
  ZtConnection::setBroadcastAddress(ZtAddress(0xFFFFFFFFu));
  EXPECT_EQ(sent, 5) << c.error().message();
  EXPECT_EQ(c.remoteAddress().toString(), ZtString("127.0.0.1"));
  Bytes got;
  ASSERT_TRUE(peer.receive(got));
  EXPECT_EQ(got, kHelloDatagram);
  // Later sends use the remembered destination, whatever the setting says now.
  EXPECT_EQ(c.send("hello", 5), 5);
  ASSERT_TRUE(peer.receive(got));
  EXPECT_EQ(got, kHelloDatagram);
}

TEST(Connection, DamagedDatagramsAreRefused) {
  // The length tells two groups apart. An announced length that is too large gives error 29 and
  // -1, while the other refusals give 0. The first row has a header but no payload byte, so it is
  // too short even though it announces 1.
  const struct {
    const char* what;
    Bytes bytes;
    int error;
    int length;
    const char* version;
  } table[] = {
      {"five bytes", {0x02, 0, 0, 0, 0x01}, 30, 0, nullptr},
      {"65530 announced", {0x02, 0, 0, 0xff, 0xfa, 'x'}, 29, -1, nullptr},
      {"2^31 - 1 announced", {0x02, 0x7f, 0xff, 0xff, 0xff, 'x'}, 29, -1, nullptr},
      {"0 announced", {0x02, 0, 0, 0, 0, 'x'}, 30, 0, nullptr},
      {"negative announced", {0x02, 0xff, 0xff, 0xff, 0xfe, 'x'}, 30, 0, nullptr},
      {"more announced than arrived", {0x02, 0, 0, 0, 0x0a, 'a', 'b', 'c'}, 30, 0, nullptr},
      {"marker 3", {0x03, 0, 0, 0, 0x01, 'x'}, 31, 0, "3"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    UdpTestPeer peer;
    ZtConnection c("127.0.0.1", peer.port(), kZtUdp);
    c.setTimeout(3000);
    // Sending first opens the client's socket and shows the peer where to send the damaged
    // datagram.
    ASSERT_EQ(c.send("hi", 2), 2);
    Bytes got;
    int from = 0;
    ASSERT_TRUE(peer.receive(got, &from));
    ASSERT_TRUE(peer.sendTo(from, row.bytes));
    int length = 99;
    EXPECT_FALSE(c.receive(length));
    EXPECT_EQ(c.error().number(), row.error);
    EXPECT_EQ(length, row.length);
    // Only the two bytes of "hi" are counted; the refused datagram adds nothing.
    EXPECT_EQ(c.byteCount(), 2);
    if (row.version) {
      const ZtString* v = c.error().value("VERSION");
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, ZtString(row.version));
    }
  }
}

TEST(Connection, DatagramLongerThanAnnouncedGivesTheAnnouncedPayload) {
  UdpTestPeer peer;
  ZtConnection c("127.0.0.1", peer.port(), kZtUdp);
  c.setTimeout(3000);
  ASSERT_EQ(c.send("hi", 2), 2);
  Bytes got;
  int from = 0;
  ASSERT_TRUE(peer.receive(got, &from));
  // Seven payload bytes arrive but two are announced, so the rest is dropped without an error. The
  // opposite case, fewer bytes than announced, is refused.
  ASSERT_TRUE(peer.sendTo(from, joined({{0x02, 0, 0, 0, 0x02}, text("okextra")})));
  int length = 0;
  ZtBytes data = c.receive(length);
  EXPECT_EQ(asText(data, length), "ok");
}

TEST(Connection, DatagramWaitTimesOut) {
  UdpTestPeer peer;
  ZtConnection c("127.0.0.1", peer.port(), kZtUdp);
  c.setTimeout(100);
  int length = 0;
  EXPECT_FALSE(c.receive(length));
  EXPECT_EQ(c.error().number(), 28);
  // A timeout does not close the socket, so the caller can go on using the connection.
  EXPECT_TRUE(c.isActive());
}

TEST(Connection, RawBytesTravelAsTheyAre) {
  // Under the highest limit (clamped to what an int counts) as under the default.
  for (int64_t limit : {ZtConnection::kDefaultReceiveLimit, int64_t(5) << 30}) {
    SCOPED_TRACE(limit);
    ReceiveLimitGuard guard(limit);
    // Holds a zero byte and the value of the frame marker, so any treatment as text or as a frame
    // would show.
    const Bytes raw = {'a', 'b', 0x00, 0x02, 'c'};
    Bytes captured;
    TcpTestPeer peer([&](int& fd, int) {
      captured = peerRead(fd, raw.size());
      peerSend(fd, noise(300));
      peerDrainUntilClosed(fd);
    });
    ZtConnection c("127.0.0.1", peer.port(), kZtRawTcp, 3000);
    EXPECT_EQ(c.send(raw.data(), static_cast<int>(raw.size())), 5);
    int length = 0;
    int capacity = 0;
    ZtBytes data = c.receiveRawTcp(length, &capacity);
    ASSERT_TRUE(data);
    // 300 bytes and a pause: the buffer of 256 doubled once.
    EXPECT_EQ(length, 300);
    EXPECT_EQ(capacity, 512);
    EXPECT_EQ(Bytes(data.get(), data.get() + length), noise(300));
    EXPECT_EQ(c.byteCount(), 5 + 300);
    // Ends the script's drain so that the join can return, after which the captured bytes may be
    // read.
    c.close();
    peer.join();
    EXPECT_EQ(captured, raw);
  }
}

TEST(Connection, RawReceiveStopsAtTheCap) {
  ReceiveLimitGuard guard(1000);
  TcpTestPeer peer([&](int& fd, int) {
    peerSend(fd, noise(2000));
    peerDrainUntilClosed(fd);
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtRawTcp, 3000);
  int length = 0;
  // Bounded: the peer has sent everything before the reading starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Reaching the cap fails the whole receive. The first 1000 bytes are not handed out as if they
  // were a complete answer.
  EXPECT_FALSE(c.receive(length));
  EXPECT_EQ(c.error().number(), 14);
  EXPECT_EQ(length, 0);
}

TEST(Connection, InflationBombIsRefusedWithoutItsMemory) {
  const Bytes bomb = zttest::zeroBomb(128);
  // The compressed length is announced truthfully, so the uncompressed length is the only false
  // statement in the header.
  const int32_t z = static_cast<int32_t>(bomb.size());
  const struct {
    const char* what;
    int32_t announced;
    int error;
  } table[] = {
      // What it holds, as near as an int32 goes: past the inflate cap.
      {"announcing 2 GiB", INT32_MAX, 42},
      // Under the cap, but the data inflates past it.
      {"announcing 1 MiB", 1 << 20, 21},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    TcpTestPeer peer([&](int& fd, int) {
      peerSend(fd, joined({frameHeader(z, row.announced), bomb}));
      peerDrainUntilClosed(fd);
    });
    ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
#ifdef ZT_TEST_HEAP_BYTES
    // Give the peer time to send it all, so that the receive does its work at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Taken after the pause, so that the bytes the peer builds for sending are less likely to
    // count against the receive.
    long long before = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#endif
    auto start = std::chrono::steady_clock::now();
    int length = 0;
    EXPECT_FALSE(c.receive(length));
    EXPECT_EQ(c.error().number(), row.error);
    // The first row can be refused from its header alone. The second has to start inflating, and
    // must stop when the output exceeds what was announced.
    EXPECT_LT(elapsedMs(start), 2000);
#ifdef ZT_TEST_HEAP_BYTES
    long long after = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    EXPECT_LT(after - before, 8LL << 20);
#endif
    c.close();
  }
}

TEST(Connection, LoweredInflateCapRefusesLongerFrames) {
  // One less than the five bytes that the frame announces.
  InflateLimitGuard guard(4);
  TcpTestPeer peer([&](int& fd, int) {
    peerSend(fd, kHelloFrame);
    peerDrainUntilClosed(fd);
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  int length = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.receive(length));
  EXPECT_EQ(c.error().number(), 42);
  // The refusal rests on the header, so it must come well before the timeout of 3000 ms.
  EXPECT_LT(elapsedMs(start), 1000);
  c.close();
  // The cap is inclusive: with 5 the same frame is accepted. The guard is still alive, so this
  // change lasts only as long as the test.
  ZtConnection::setInflateLimit(5);
  TcpTestPeer again([&](int& fd, int) {
    peerSend(fd, kHelloFrame);
    peerDrainUntilClosed(fd);
  });
  ZtConnection d("127.0.0.1", again.port(), kZtTcp, 3000);
  ZtBytes data = d.receive(length);
  EXPECT_EQ(asText(data, length), "hello");
}

TEST(Connection, LimitsAreClampedToWhatAnIntCounts) {
  ReceiveLimitGuard receive(int64_t(5) << 30);
  InflateLimitGuard inflate(INT64_MAX);
  // 5 << 30 is cut to 2147483647, the largest length that the int interfaces can report.
  EXPECT_EQ(ZtConnection::receiveLimit(), int64_t(INT32_MAX));
  EXPECT_EQ(ZtConnection::inflateLimit(), int64_t(INT32_MAX));
  // A negative cap becomes 0 and does not mean "no limit".
  ZtConnection::setInflateLimit(-5);
  EXPECT_EQ(ZtConnection::inflateLimit(), 0);
  // A cap of 0 would refuse the five bytes of the frame below, so the high limit is set again
  // first.
  ZtConnection::setInflateLimit(INT64_MAX);
  // Frames are read under them (raw receives: above).
  TcpTestPeer framed([&](int& fd, int) {
    peerSend(fd, kHelloFrame);
    peerDrainUntilClosed(fd);
  });
  ZtConnection f("127.0.0.1", framed.port(), kZtTcp, 3000);
  int length = 0;
  ZtBytes data = f.receive(length);
  EXPECT_EQ(asText(data, length), "hello");
}

TEST(Connection, EveryTcpSocketSendsAtOnce) {
  std::atomic<bool> wrappedSendsAtOnce{false};
  TcpTestPeer peer(
      [&](int& fd, int) {
        // The test peer's own socket does not; wrapping it makes it so.
        ZtConnection wrapped(fd, kZtTcp);
        fd = -1;
        wrappedSendsAtOnce = ztNoDelay(wrapped.socket());
        // Keeps the wrapped socket open until the client has made its own check and closed.
        peerDrainUntilClosed(wrapped.socket());
      },
      2);
  // The two kinds make the two connections that the peer is set up to accept. Each client closes
  // at the end of its turn, which lets the script move on.
  for (int kind : {kZtTcp, kZtRawTcp}) {
    SCOPED_TRACE(ZtConnection::kindName(kind));
    ZtConnection c("127.0.0.1", peer.port(), kind, 3000);
    ASSERT_TRUE(c.isActive());
    EXPECT_TRUE(ztNoDelay(c.socket()));
  }
  peer.join();
  EXPECT_TRUE(wrappedSendsAtOnce.load());
}

TEST(Connection, ManyFramesOnOneConnectionWaitForNoAcknowledgement) {
  // Small frames both ways on one connection: sent in pieces without
  // TCP_NODELAY, each exchange waited for a delayed acknowledgement (about
  // 40 ms on Linux), 200 of them some 8 s.
  const int kTrips = 200;
  TcpTestPeer peer([&](int& fd, int) {
    ZtConnection c(fd, kZtTcp);
    fd = -1;
    c.setTimeout(3000);
    for (int i = 0; i < kTrips; ++i) {
      int length = 0;
      ZtBytes data = c.receive(length);
      // Returning on the first failure closes the connection, so the client's next receive ends
      // instead of waiting for an echo that will not come.
      if (!data || c.send(data.get(), length) <= 0) return;
    }
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  ASSERT_TRUE(c.isActive());
  auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (int i = 0; i < kTrips; ++i) {
    std::string msg = "trip " + std::to_string(i);
    // A failure leaves the loop at once, so the count below says how many trips worked and a
    // broken run does not sit through 200 timeouts.
    if (c.send(msg.data(), static_cast<int>(msg.size())) <= 0) break;
    int length = 0;
    ZtBytes data = c.receive(length);
    if (asText(data, length) != msg) break;
    ++done;
  }
  long took = elapsedMs(start);
  EXPECT_EQ(done, kTrips) << c.error().message();
  // Far above what 200 loopback trips need and far below the 8 s that delayed acknowledgements
  // would cost.
  EXPECT_LT(took, 2500);
}

TEST(Connection, SendToAPeerThatHasGoneFailsOnTheMarker) {
  SigpipeDefault sigpipe;
  std::atomic<bool> connected{false};
  TcpTestPeer peer([&](int& fd, int) {
    for (int i = 0; i < 300 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    peerResetClose(fd);
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  // The script resets the connection only after seeing this flag, so the connect itself succeeds
  // and the join below can finish.
  connected = true;
  peer.join();
  ASSERT_TRUE(c.isActive());
  // The reset has arrived once the socket shows it.
  EXPECT_EQ(ztWaitSocket(c.socket(), false, 2000), kZtWaitReady);
  // The reset is already known to the socket, so the first write fails. Without the wait above,
  // the marker might still be accepted and the error would be a different one.
  EXPECT_EQ(c.send("hello", 5), -1);
  // Nothing of the frame went.
  EXPECT_EQ(c.error().number(), 6);
  EXPECT_EQ(c.byteCount(), 0);
}

TEST(Connection, AFrameTrickledByteByByteStillArrivesWithinEachWait) {
  // The client's receive bounds each wait, not the frame: its peer is the
  // supervisor it chose (the daemon bounds whole frames, see its tests).
  TcpTestPeer peer([&](int& fd, int) {
    peerSendByteByByte(fd, kHelloFrame, 20);
    peerDrainUntilClosed(fd);
  });
  ZtConnection c("127.0.0.1", peer.port(), kZtTcp, 3000);
  // The frame has 22 bytes, so pauses of 20 between them add up to more than 400, past the 300
  // allowed here. A limit on the frame as a whole would make this fail.
  c.setTimeout(300);
  int length = 0;
  ZtBytes data = c.receive(length);
  EXPECT_EQ(asText(data, length), "hello") << c.error().message();
}
