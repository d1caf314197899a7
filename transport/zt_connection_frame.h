#pragma once

// The bytes of TCP frames and UDP datagrams, apart from any socket: the
// connection feeds what it reads, and tests feed what they like.
//
//   frame:    0x02, compressed length (int32), uncompressed length (int32), zlib data
//   datagram: 0x02, payload length (int32), payload
//
// Integers are in network byte order. Failures carry the connection's error
// numbers; nothing is thrown.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "foundation/zt_error.h"

struct ZtFreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
// Owned bytes (from malloc, so that a growing buffer can be reallocated in
// place), or null.
using ZtBytes = std::unique_ptr<uint8_t[], ZtFreeBytes>;

constexpr int kZtFrameHeaderSize = 9;
constexpr int kZtDatagramHeaderSize = 5;

// A frame that announces more than a limit allows: the error carries the
// announced length as SIZE and the limit as LIMIT.
constexpr int kZtFrameOverLimit = 42;

// The most a frame may announce and still be inflated in one piece.
constexpr int64_t kZtWholeInflateMost = int64_t(256) << 20;

// Reads one frame from bytes handed in as they arrive. The announced lengths
// are checked as soon as they are there, before anything is allocated for
// them.
//
// Frames up to kZtWholeInflateMost are inflated whole by libdeflate when it
// is built in: the data is gathered as it comes, into a buffer that grows
// with it, then inflated into exactly the announced length, allocated at once.
// A frame can only make that allocation after sending one 1032th of it, and
// never past the inflate limit; a stream that would yield more stops at it.
// Other frames, and every frame without libdeflate, are inflated by zlib as
// they come, into a buffer that grows with the output, so that a frame that
// announces much and holds little costs little.
class ZtFrameDecoder {
 public:
  enum Status { kMore, kDone, kFailed };

  // compressedLimit and inflateLimit bound what a frame may announce.
  ZtFrameDecoder(int64_t compressedLimit, int64_t inflateLimit);
  ZtFrameDecoder(const ZtFrameDecoder&) = delete;
  ZtFrameDecoder& operator=(const ZtFrameDecoder&) = delete;
  ~ZtFrameDecoder();

  // Takes up to n bytes, never past the end of the frame; *used, when given,
  // tells how many were taken. Bytes fed after the end or a failure are not
  // taken.
  Status feed(const uint8_t* data, size_t n, size_t* used = nullptr);
  Status status() const { return status_; }
  const ZtError& error() const { return error_; }
  // The most bytes the next feed can take: what is left of the header, else
  // of the data; 0 once done or failed. Reading no more than this never eats
  // into the next frame.
  int64_t wanted() const;
  // How many of the header's bytes have come (kZtFrameHeaderSize once the
  // data has begun).
  int headerBytes() const { return have_; }
  // The bytes held for the output now, and the most held at any time (the
  // data gathered for a whole inflation is not counted).
  int64_t capacity() const { return capacity_; }
  int64_t peakCapacity() const { return peak_; }
  // Once done: the data and its length; the decoder is ready for the next frame.
  ZtBytes take(int& length);
  // Back to the start of a frame.
  void reset();

 private:
  Status fail(int number);
  Status overLimit(int64_t announced, int64_t limit);
  Status checkHeader();
  Status finishWhole();

  int64_t compressedLimit_;
  int64_t inflateLimit_;
  Status status_ = kMore;
  ZtError error_;
  uint8_t header_[kZtFrameHeaderSize];
  int have_ = 0;
  int32_t compressed_ = 0;
  int32_t uncompressed_ = 0;
  int64_t dataLeft_ = 0;
  bool streamEnded_ = false;
  struct Stream;
  std::unique_ptr<Stream> stream_;
  ZtBytes out_;
  int64_t produced_ = 0;
  int64_t capacity_ = 0;
  int64_t peak_ = 0;
};

// One whole datagram as it arrived (n bytes). Null with the error set when it
// is refused: fewer than 6 bytes or no payload (30), a marker other than 2
// (31, VERSION), a length that no datagram can hold (29; length is then -1)
// or more than arrived (30).
ZtBytes ztDecodeDatagram(const uint8_t* bytes, size_t n, int& length, ZtError& error);

// The whole frame of length bytes of data, header and zlib data (made as
// compressBuffer makes it) in one buffer, ready for one send; null when the
// data cannot be compressed.
ZtBytes ztEncodeFrame(const void* data, int length, int64_t& size);
// The bytes of a datagram; null when they cannot be had.
ZtBytes ztEncodeDatagram(const void* data, int length, int64_t& size);

// The error of a frame send that stopped after `sent` bytes had gone: the
// marker (6), the compressed length (7), the uncompressed length (8), else
// the data (5).
int ztFrameSendFailure(int64_t sent);

// Whether a frame announcing that many uncompressed bytes is inflated in one
// piece (see ZtFrameDecoder).
bool ztFrameInflatesWhole(int64_t announced);

// A zlib stream at the default level: a big payload deflated by zlib in
// pieces on several threads when the machine has them, else by libdeflate
// when it is built in, else by zlib; null and size 0 on failure.
ZtBytes compressBuffer(const void* data, int length, int& size);
// Inflates into exactly the announced length; null unless the data inflates
// to exactly that many bytes.
ZtBytes decompressBuffer(const void* data, int compressedLength, int announcedLength);
