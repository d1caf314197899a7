// The frame and datagram decoders over plain bytes, without sockets.
#include "transport/zt_connection_frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "transport/frame_test_util.h"
#include "transport/zt_connection.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr int64_t kMiB = int64_t(1) << 20;
// The output buffer's first piece: no decoder holds less for a frame that
// announces at least this much.
constexpr int64_t kFirstPiece = 64 * 1024;

using zttest::joined;
using zttest::zlibOf;
using zttest::zeroBomb;

Bytes header(int32_t compressed, int32_t uncompressed) { return zttest::frameHeader(compressed, uncompressed); }

// A frame as zlib makes it, worked out apart from the library's encoder.
Bytes frameOf(const Bytes& payload) {
  Bytes z = zlibOf(payload);
  return joined({header(static_cast<int32_t>(z.size()), static_cast<int32_t>(payload.size())), z});
}

// zlib.compress(b"hello") at the default level.
const Bytes kHelloZlib = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
const Bytes kHelloFrame = joined({header(13, 5), kHelloZlib});

std::string text(const ZtBytes& data, int length) {
  return data ? std::string(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(length)) : "<none>";
}

struct Decoded {
  ZtFrameDecoder::Status status = ZtFrameDecoder::kMore;
  int error = 0;
  Bytes data;
  size_t used = 0;
  int64_t peak = 0;
};

// Feeds the bytes in pieces of the given sizes (cycled; empty: all at once).
Decoded decode(const Bytes& bytes, const std::vector<size_t>& pieces = {},
               int64_t compressedLimit = ZtConnection::kDefaultReceiveLimit,
               int64_t inflateLimit = ZtConnection::kDefaultInflateLimit) {
  ZtFrameDecoder d(compressedLimit, inflateLimit);
  Decoded out;
  size_t at = 0;
  size_t k = 0;
  while (at < bytes.size() && d.status() == ZtFrameDecoder::kMore) {
    size_t n = pieces.empty() ? bytes.size() - at : std::min(pieces[k++ % pieces.size()], bytes.size() - at);
    size_t used = 0;
    d.feed(bytes.data() + at, n, &used);
    at += used;
    if (used < n) break;
  }
  out.status = d.status();
  out.error = d.error().number();
  out.used = at;
  out.peak = d.peakCapacity();
  if (out.status == ZtFrameDecoder::kDone) {
    int length = 0;
    ZtBytes data = d.take(length);
    out.data.assign(data.get(), data.get() + length);
  }
  return out;
}

Bytes noise(size_t n, uint32_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(seed >> 23);
  }
  return out;
}

}  // namespace

TEST(FrameDecoder, GoldenFrameWholeAndByteByByte) {
  for (const std::vector<size_t>& pieces : {std::vector<size_t>{}, std::vector<size_t>{1}, std::vector<size_t>{4, 7}}) {
    Decoded d = decode(kHelloFrame, pieces);
    ASSERT_EQ(d.status, ZtFrameDecoder::kDone) << d.error;
    EXPECT_EQ(std::string(d.data.begin(), d.data.end()), "hello");
    EXPECT_EQ(d.used, kHelloFrame.size());
  }
}

TEST(FrameDecoder, StopsAtTheEndOfItsFrame) {
  // Two frames back to back: the first feed takes exactly the first one.
  const Bytes second = frameOf({'w', 'o', 'r', 'l', 'd'});
  const Bytes both = joined({kHelloFrame, second});
  ZtFrameDecoder d(1 << 20, 1 << 20);
  size_t used = 0;
  ASSERT_EQ(d.feed(both.data(), both.size(), &used), ZtFrameDecoder::kDone);
  EXPECT_EQ(used, kHelloFrame.size());
  EXPECT_EQ(d.wanted(), 0);
  // Nothing more is taken until the frame has been handed out.
  size_t more = 7;
  EXPECT_EQ(d.feed(both.data() + used, both.size() - used, &more), ZtFrameDecoder::kDone);
  EXPECT_EQ(more, 0u);
  int length = 0;
  ZtBytes first = d.take(length);
  EXPECT_EQ(text(first, length), "hello");
  EXPECT_EQ(d.wanted(), 1);
  ASSERT_EQ(d.feed(both.data() + used, both.size() - used, &more), ZtFrameDecoder::kDone);
  EXPECT_EQ(more, second.size());
  ZtBytes next = d.take(length);
  EXPECT_EQ(text(next, length), "world");
}

TEST(FrameDecoder, WantsNoMoreThanTheFrameHolds) {
  ZtFrameDecoder d(1 << 20, 1 << 20);
  // The marker, then each length, then the data.
  const int64_t expected[] = {1, 4, 3, 2, 1, 4, 3, 2, 1, 13};
  const size_t steps[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  size_t at = 0;
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(d.wanted(), expected[i]) << i;
    d.feed(kHelloFrame.data() + at, steps[i]);
    at += steps[i];
    EXPECT_EQ(d.headerBytes(), static_cast<int>(at));
  }
  EXPECT_EQ(d.wanted(), 13);
  d.feed(kHelloFrame.data() + at, 5);
  EXPECT_EQ(d.wanted(), 8);
}

TEST(FrameDecoder, DamagedFramesAreRefusedAsSoonAsTheyShow) {
  const struct {
    const char* what;
    Bytes bytes;
    int error;        // 0: waits for more
    size_t usedMost;  // the bytes taken before the refusal, at most
  } table[] = {
      {"marker 3", joined({{0x03}, header(13, 5), kHelloZlib}), 18, 1},
      {"compressed length 0", header(0, 5), 20, 5},
      {"negative compressed length", header(-1, 5), 20, 5},
      {"compressed length past the cap", header(0x7fffffff, 5), 42, 5},
      {"uncompressed length 0", header(13, 0), 20, 9},
      {"negative uncompressed length", header(13, INT_MIN), 20, 9},
      {"uncompressed length past the inflate cap", header(0x200000, 0x7fffffff), 42, 9},
      {"uncompressed length out of zlib's reach", header(10, 10 * 1032 + 65), 21, 9},
      {"uncompressed length just in reach waits for data", header(10, 10 * 1032 + 64), 0, 9},
      {"over-announced uncompressed length", joined({header(13, 6), kHelloZlib}), 21, 22},
      {"under-announced uncompressed length", joined({header(13, 4), kHelloZlib}), 21, 22},
      {"data that is not zlib", joined({header(5, 5), {'h', 'e', 'l', 'l', 'o'}}), 21, 14},
      {"stream cut short", joined({header(8, 5), Bytes(kHelloZlib.begin(), kHelloZlib.begin() + 8)}), 21, 17},
      {"compressed length over-announced waits for the rest", joined({header(256, 5), kHelloZlib}), 0, 22},
      {"header cut short", {0x02, 0, 0}, 0, 3},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    for (const std::vector<size_t>& pieces : {std::vector<size_t>{}, std::vector<size_t>{1}}) {
      Decoded d = decode(row.bytes, pieces);
      if (row.error == 0) {
        EXPECT_EQ(d.status, ZtFrameDecoder::kMore);
      } else {
        EXPECT_EQ(d.status, ZtFrameDecoder::kFailed);
      }
      EXPECT_EQ(d.error, row.error);
      EXPECT_LE(d.used, row.usedMost);
    }
  }
  ZtFrameDecoder d(1 << 20, 1 << 20);
  const uint8_t three = 3;
  d.feed(&three, 1);
  const ZtString* version = d.error().value("VERSION");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(*version, ZtString("3"));
}

TEST(FrameDecoder, OverLimitNamesTheLengthAndTheLimit) {
  const struct {
    const char* what;
    Bytes bytes;
    int64_t compressedLimit, inflateLimit;
    const char* message;
  } table[] = {
      {"compressed length", header(0x7fffffff, 5), ZtConnection::kDefaultReceiveLimit,
       ZtConnection::kDefaultInflateLimit, "tcp comm length over the limit - length: 2147483647, limit: 1073741824"},
      {"lowered receive cap", header(1001, 5), 1000, kMiB, "tcp comm length over the limit - length: 1001, limit: 1000"},
      {"uncompressed length", header(13, 0x7fffffff), ZtConnection::kDefaultReceiveLimit,
       ZtConnection::kDefaultInflateLimit, "tcp comm length over the limit - length: 2147483647, limit: 1073741824"},
      {"lowered inflate cap", kHelloFrame, kMiB, 4, "tcp comm length over the limit - length: 5, limit: 4"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ZtFrameDecoder d(row.compressedLimit, row.inflateLimit);
    EXPECT_EQ(d.feed(row.bytes.data(), row.bytes.size()), ZtFrameDecoder::kFailed);
    EXPECT_EQ(d.error().number(), kZtFrameOverLimit);
    EXPECT_EQ(std::string(d.error().message().c_str()), row.message);
  }
}

TEST(FrameDecoder, BytesAfterTheStreamBelongToTheFrame) {
  // zlib's own uncompress ignores them; so does the decoder, but it takes
  // them, so that the next frame starts where this one says it ends.
  const Bytes frame = joined({header(16, 5), kHelloZlib, {0xAA, 0xBB, 0xCC}});
  Decoded d = decode(joined({frame, kHelloFrame}), {2});
  ASSERT_EQ(d.status, ZtFrameDecoder::kDone) << d.error;
  EXPECT_EQ(d.used, frame.size());
  EXPECT_EQ(std::string(d.data.begin(), d.data.end()), "hello");
}

TEST(FrameDecoder, InflationAllocatesWithTheOutputNotTheAnnouncement) {
  // About 2 MiB that inflate to 2 GiB of zeros.
  const Bytes bomb = zeroBomb(128);
  ASSERT_LT(bomb.size(), size_t(3) << 20);
  const int32_t z = static_cast<int32_t>(bomb.size());

  // Announcing what it holds (as near as an int32 goes) is past the inflate
  // cap: refused on the header, nothing held.
  Decoded d = decode(joined({header(z, INT32_MAX), bomb}));
  EXPECT_EQ(d.error, 42);
  EXPECT_EQ(d.used, size_t(kZtFrameHeaderSize));
  EXPECT_EQ(d.peak, 0);

  // Announcing little: refused once the output passes the announcement,
  // holding no more than one byte past it. Inflated as it comes, the frame
  // is refused before its end; inflated whole, once its data is all there.
  for (int64_t announced : {int64_t(1000), kMiB, 8 * kMiB}) {
    SCOPED_TRACE(announced);
    d = decode(joined({header(z, static_cast<int32_t>(announced)), bomb}), {64 * 1024});
    EXPECT_EQ(d.status, ZtFrameDecoder::kFailed);
    EXPECT_EQ(d.error, 21);
    EXPECT_LE(d.peak, announced + 1);
    if (ztFrameInflatesWhole(announced)) {
      EXPECT_EQ(d.used, bomb.size() + kZtFrameHeaderSize);
    } else {
      EXPECT_LT(d.used, bomb.size());
    }
  }

  // Announcing much (within zlib's reach of the compressed length) and
  // holding little: the buffer grows with what comes.
  const Bytes small = zlibOf(noise(600000, 3));
  ASSERT_GT(int64_t(small.size()) * 1032, 512 * kMiB);
  d = decode(joined({header(static_cast<int32_t>(small.size()), 512 << 20), small}), {4096});
  EXPECT_EQ(d.status, ZtFrameDecoder::kFailed);
  EXPECT_EQ(d.error, 21);
  EXPECT_EQ(d.used, small.size() + kZtFrameHeaderSize);
  EXPECT_LE(d.peak, 2 * 600000);

  // A lowered inflate cap refuses on the header too.
  d = decode(kHelloFrame, {}, 1 << 20, 4);
  EXPECT_EQ(d.error, 42);
  d = decode(kHelloFrame, {}, 1 << 20, 5);
  EXPECT_EQ(d.status, ZtFrameDecoder::kDone);
}

TEST(FrameDecoder, InflateLimitHoldsHoweverTheFrameIsInflated) {
  // About 2 MiB that inflate to 2 GiB of zeros; each limit is inflated whole
  // when libdeflate is built in, as it comes otherwise.
  const Bytes bomb = zeroBomb(128);
  const int32_t z = static_cast<int32_t>(bomb.size());
  for (int64_t limit : {kFirstPiece, kMiB, 8 * kMiB}) {
    SCOPED_TRACE(limit);
    const int32_t most = static_cast<int32_t>(limit);
    // Announcing past the limit: refused on the header, nothing held.
    Decoded d = decode(joined({header(z, most + 1), bomb}), {}, kGiB, limit);
    EXPECT_EQ(d.error, 42);
    EXPECT_EQ(d.used, size_t(kZtFrameHeaderSize));
    EXPECT_EQ(d.peak, 0);
    // Announcing the limit and inflating past it: refused, never holding more
    // than one byte past the limit.
    d = decode(joined({header(z, most), bomb}), {256 * 1024}, kGiB, limit);
    EXPECT_EQ(d.status, ZtFrameDecoder::kFailed);
    EXPECT_EQ(d.error, 21);
    EXPECT_LE(d.peak, limit + 1);
    // What the limit lets through.
    const Bytes payload(static_cast<size_t>(limit), 'a');
    d = decode(frameOf(payload), {}, kGiB, limit);
    ASSERT_EQ(d.status, ZtFrameDecoder::kDone) << d.error;
    EXPECT_EQ(d.data, payload);
  }
}

TEST(FrameDecoder, OutputIsAllocatedOnlyOnceTheDataIsThere) {
  // 128 MiB announced from 1 MiB of data, of which 100 bytes come.
  for (int64_t announced : {128 * kMiB, kZtWholeInflateMost + 1}) {
    SCOPED_TRACE(announced);
    ZtFrameDecoder d(kGiB, kGiB);
    Bytes stream = zlibOf(noise(4000, 5));
    stream.resize(100);
    const Bytes start = joined({header(static_cast<int32_t>(kMiB), static_cast<int32_t>(announced)), stream});
    ASSERT_EQ(d.feed(start.data(), start.size()), ZtFrameDecoder::kMore) << d.error().number();
    EXPECT_LE(d.peakCapacity(), kFirstPiece);
    EXPECT_EQ(d.wanted(), kMiB - 100);
  }
}

TEST(FrameDecoder, LargeFrameInflatesWhole) {
  const Bytes payload = joined({noise(300000, 7), Bytes(700000, 'a')});
  const Bytes frame = frameOf(payload);
  for (const std::vector<size_t>& pieces : {std::vector<size_t>{}, std::vector<size_t>{4096, 1, 65536}}) {
    Decoded d = decode(frame, pieces);
    ASSERT_EQ(d.status, ZtFrameDecoder::kDone) << d.error;
    EXPECT_EQ(d.data, payload);
    EXPECT_LE(d.peak, int64_t(payload.size()) + 1);
  }
}

TEST(FrameDecoder, RandomAndDamagedBytesNeverCrashAndAgreeHoweverFed) {
  std::mt19937 rng(20240601);
  auto below = [&rng](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(rng() % n); };
  int done = 0, failed = 0, waiting = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes payload = (round % 3 == 0) ? noise(below(3000) + 1, static_cast<uint32_t>(round))
                                     : Bytes(below(5000) + 1, static_cast<uint8_t>('a' + round % 26));
    Bytes bytes = frameOf(payload);
    const Bytes original = bytes;
    switch (round % 6) {
      case 0:  // untouched
        break;
      case 1:  // a few bytes changed anywhere
        for (int k = 0, n = 1 + static_cast<int>(below(4)); k < n; ++k) bytes[below(bytes.size())] ^= 1 + below(255);
        break;
      case 2:  // a byte changed in the header
        bytes[below(kZtFrameHeaderSize)] = static_cast<uint8_t>(rng());
        break;
      case 3:  // cut short
        bytes.resize(below(bytes.size()));
        break;
      case 4: {  // random bytes behind a marker (drawn in turn: argument order is the compiler's)
        const uint32_t seed = static_cast<uint32_t>(rng());
        bytes = noise(below(200) + 1, seed);
        bytes[0] = 0x02;
        break;
      }
      default:  // bytes of the next frame behind it
        bytes = joined({bytes, noise(below(50), static_cast<uint32_t>(round))});
        break;
    }
    std::vector<size_t> pieces;
    for (int k = 0; k < 3; ++k) pieces.push_back(1 + below(64));
    Decoded whole = decode(bytes, {}, 1 << 20, 1 << 20);
    Decoded parts = decode(bytes, pieces, 1 << 20, 1 << 20);
    ASSERT_EQ(whole.status, parts.status) << round;
    ASSERT_EQ(whole.error, parts.error) << round;
    ASSERT_EQ(whole.data, parts.data) << round;
    ASSERT_LE(whole.used, bytes.size());
    if (whole.status == ZtFrameDecoder::kDone) {
      ++done;
      // The decoder hands out exactly what the header announced.
      int32_t announced = static_cast<int32_t>((uint32_t(bytes[5]) << 24) | (uint32_t(bytes[6]) << 16) |
                                               (uint32_t(bytes[7]) << 8) | bytes[8]);
      ASSERT_EQ(static_cast<int32_t>(whole.data.size()), announced) << round;
      ASSERT_LE(whole.peak, std::max<int64_t>(kFirstPiece, 2 * int64_t(whole.data.size()))) << round;
      if (round % 6 == 0 || round % 6 == 5) {
        ASSERT_EQ(whole.data, payload) << round;
        ASSERT_EQ(whole.used, original.size()) << round;
      }
    } else if (whole.status == ZtFrameDecoder::kFailed) {
      ++failed;
      ASSERT_NE(whole.error, 0) << round;
    } else {
      ++waiting;
      ASSERT_EQ(whole.used, bytes.size()) << round;
    }
  }
  // The rounds reach every outcome.
  EXPECT_GT(done, 500);
  EXPECT_GT(failed, 500);
  EXPECT_GT(waiting, 100);
}

TEST(DatagramDecoder, GoldenAndDamagedDatagrams) {
  const struct {
    const char* what;
    Bytes bytes;
    int error;
    int length;
    const char* payload;
  } table[] = {
      {"hello", {0x02, 0, 0, 0, 0x05, 'h', 'e', 'l', 'l', 'o'}, 0, 5, "hello"},
      {"longer than announced", {0x02, 0, 0, 0, 0x02, 'o', 'k', 'x'}, 0, 2, "ok"},
      {"five bytes", {0x02, 0, 0, 0, 0x01}, 30, 0, nullptr},
      {"nothing", {}, 30, 0, nullptr},
      {"65530 announced", {0x02, 0, 0, 0xff, 0xfa, 'x'}, 29, -1, nullptr},
      {"2^31 - 1 announced", {0x02, 0x7f, 0xff, 0xff, 0xff, 'x'}, 29, -1, nullptr},
      {"0 announced", {0x02, 0, 0, 0, 0, 'x'}, 30, 0, nullptr},
      {"negative announced", {0x02, 0xff, 0xff, 0xff, 0xfe, 'x'}, 30, 0, nullptr},
      {"more announced than arrived", {0x02, 0, 0, 0, 0x0a, 'a', 'b', 'c'}, 30, 0, nullptr},
      {"marker 3", {0x03, 0, 0, 0, 0x01, 'x'}, 31, 0, nullptr},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    int length = 99;
    ZtError error;
    ZtBytes data = ztDecodeDatagram(row.bytes.data(), row.bytes.size(), length, error);
    EXPECT_EQ(error.number(), row.error);
    EXPECT_EQ(length, row.length);
    if (row.payload) {
      EXPECT_EQ(text(data, length), row.payload);
    } else {
      EXPECT_FALSE(data);
    }
  }
}

TEST(DatagramDecoder, RandomBytesNeverCrash) {
  std::mt19937 rng(7);
  for (int round = 0; round < 5000; ++round) {
    const uint32_t seed = static_cast<uint32_t>(rng());
    Bytes bytes = noise(rng() % 40, seed);
    if (!bytes.empty() && round % 2) bytes[0] = 0x02;
    if (bytes.size() >= 5 && round % 4 == 1) bytes[1] = bytes[2] = bytes[3] = 0;
    int length = 0;
    ZtError error;
    ZtBytes data = ztDecodeDatagram(bytes.data(), bytes.size(), length, error);
    if (data) {
      ASSERT_EQ(error.number(), 0);
      ASSERT_GT(length, 0);
      ASSERT_LE(size_t(length) + kZtDatagramHeaderSize, bytes.size());
      ASSERT_EQ(0, std::memcmp(data.get(), bytes.data() + kZtDatagramHeaderSize, size_t(length)));
    } else {
      ASSERT_NE(error.number(), 0);
    }
  }
}

TEST(FrameEncoder, FramesThatZlibReadsBackAndTheDecoderToo) {
  // Header worked out by hand; the data is whatever zlib inflates to the
  // payload, since any compressor of the zlib format may have made it.
  int64_t size = 0;
  ZtBytes frame = ztEncodeFrame("hello", 5, size);
  ASSERT_TRUE(frame);
  ASSERT_GT(size, kZtFrameHeaderSize);
  const Bytes hello(frame.get(), frame.get() + size);
  EXPECT_EQ(Bytes(hello.begin(), hello.begin() + kZtFrameHeaderSize),
            header(static_cast<int32_t>(size - kZtFrameHeaderSize), 5));
  EXPECT_EQ(zttest::frameFault(hello, {'h', 'e', 'l', 'l', 'o'}), "");

  const Bytes listing = [] {
    std::string t;
    for (int i = 0; i < 20000; ++i) t += "job " + std::to_string(100000 + i) + " shot" + std::to_string(i % 300) + "\n";
    return Bytes(t.begin(), t.end());
  }();
  for (const Bytes& payload : {Bytes{'x'}, Bytes(kFirstPiece + 1, 'a'), noise(300000, 11), listing}) {
    SCOPED_TRACE(payload.size());
    frame = ztEncodeFrame(payload.data(), static_cast<int>(payload.size()), size);
    ASSERT_TRUE(frame);
    const Bytes bytes(frame.get(), frame.get() + size);
    EXPECT_EQ(zttest::frameFault(bytes, payload), "");
    Decoded d = decode(bytes, {65536});
    ASSERT_EQ(d.status, ZtFrameDecoder::kDone) << d.error;
    EXPECT_EQ(d.data, payload);
    EXPECT_EQ(d.used, bytes.size());
  }
}

TEST(FrameEncoder, BigPayloadsAreOneStreamThatZlibReadsBack) {
  // Big enough to be deflated in pieces: texts that repeat across the cuts,
  // noise, and runs of one byte, ending in a short piece.
  Bytes payload;
  for (int i = 0; payload.size() < 5 * kMiB; ++i) {
    const std::string line = "job " + std::to_string(100000 + i % 5000) + " shot" + std::to_string(i % 300) + "\n";
    payload.insert(payload.end(), line.begin(), line.end());
    if (i % 20000 == 0) payload = joined({payload, noise(70000, static_cast<uint32_t>(i)), Bytes(40000, 'z')});
  }
  payload.resize(6 * kMiB + 12345, 'q');
  int64_t size = 0;
  ZtBytes frame = ztEncodeFrame(payload.data(), static_cast<int>(payload.size()), size);
  ASSERT_TRUE(frame);
  const Bytes bytes(frame.get(), frame.get() + size);
  EXPECT_EQ(zttest::frameFault(bytes, payload), "");
  // About what zlib makes of it in one piece.
  const double zlibSize = static_cast<double>(zlibOf(payload).size());
  EXPECT_LT(static_cast<double>(bytes.size() - kZtFrameHeaderSize), zlibSize * 1.02);
  Decoded d = decode(bytes, {65536});
  ASSERT_EQ(d.status, ZtFrameDecoder::kDone) << d.error;
  EXPECT_EQ(d.data, payload);
  // The same bytes every time, however the work was shared out.
  ZtBytes again = ztEncodeFrame(payload.data(), static_cast<int>(payload.size()), size);
  ASSERT_TRUE(again);
  EXPECT_EQ(Bytes(again.get(), again.get() + size), bytes);

  // Noise that does not compress still fits.
  const Bytes raw = noise(5 * kMiB, 99);
  int zsize = 0;
  ZtBytes z = compressBuffer(raw.data(), static_cast<int>(raw.size()), zsize);
  ASSERT_TRUE(z);
  EXPECT_EQ(zttest::zlibStreamFault(z.get(), static_cast<size_t>(zsize), raw), "");
}

TEST(FrameEncoder, HeaderAndDataInOneBufferAndTheSendFailures) {
  int64_t size = 0;
  ZtBytes frame = ztEncodeFrame("hello", 5, size);
  ASSERT_TRUE(frame);
  EXPECT_EQ(zttest::frameFault(Bytes(frame.get(), frame.get() + size), {'h', 'e', 'l', 'l', 'o'}), "");
  frame = ztEncodeDatagram("hello", 5, size);
  EXPECT_EQ(Bytes(frame.get(), frame.get() + size), (Bytes{0x02, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}));
  EXPECT_FALSE(ztEncodeFrame(nullptr, 3, size));
  EXPECT_FALSE(ztEncodeFrame("x", -1, size));

  // The piece of the frame that did not go decides the number.
  const struct {
    int64_t sent;
    int error;
  } table[] = {{0, 6}, {1, 7}, {4, 7}, {5, 8}, {8, 8}, {9, 5}, {100, 5}};
  for (const auto& row : table) EXPECT_EQ(ztFrameSendFailure(row.sent), row.error) << row.sent;
}
