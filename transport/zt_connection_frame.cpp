#include "transport/zt_connection_frame.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/zt_pack.h"

namespace {

constexpr uint8_t kMarker = 0x02;
constexpr int64_t kDatagramLimit = 65535;
// deflate cannot expand a byte into more than 1032 bytes; the margin covers
// the stream's header and trailer on tiny frames.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateMargin = 64;
// The output starts this big (or the announced size when smaller) and
// doubles as output really arrives.
constexpr int64_t kFirstOutputPiece = 64 * 1024;
// zlib counts its input in uInt: big inputs go in slices.
constexpr size_t kInflateSlice = size_t(1) << 30;

uint8_t* allocate(int64_t n) {
  if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
}

// Inflates into a buffer that grows with the output up to one byte past the
// announced length, so that a stream longer than announced shows itself
// without the buffer ever being bigger than needed.
struct Inflation {
  z_stream z;
  bool open = false;
  ZtBytes out;
  int64_t announced = 0;
  int64_t produced = 0;
  int64_t capacity = 0;
  int64_t peak = 0;
  bool ended = false;

  Inflation() { std::memset(&z, 0, sizeof z); }
  Inflation(const Inflation&) = delete;
  Inflation& operator=(const Inflation&) = delete;
  ~Inflation() { close(); }

  bool start(int64_t length) {
    close();
    std::memset(&z, 0, sizeof z);
    out.reset();
    announced = length;
    produced = capacity = peak = 0;
    ended = false;
    open = inflateInit(&z) == Z_OK;
    return open;
  }

  void close() {
    if (open) inflateEnd(&z);
    open = false;
  }

  bool grow() {
    int64_t most = announced + 1;
    int64_t wanted = std::min(most, std::max(capacity * 2, kFirstOutputPiece));
    if (wanted <= capacity || static_cast<uint64_t>(wanted) > SIZE_MAX) return false;
    void* bigger = std::realloc(out.get(), static_cast<size_t>(wanted));
    if (!bigger) return false;
    out.release();
    out.reset(static_cast<uint8_t*>(bigger));
    capacity = wanted;
    peak = std::max(peak, capacity);
    return true;
  }

  // Takes input until it is used up or the stream ends. 0, or the error
  // number: 14 when the output cannot be held, 21 when the data is not a
  // stream of the announced length.
  int run(const uint8_t* in, size_t n, size_t* used) {
    size_t taken = 0;
    int result = 0;
    while (taken < n && !ended) {
      if (produced == capacity && !grow()) {
        result = 14;
        break;
      }
      size_t slice = std::min(n - taken, kInflateSlice);
      z.next_in = const_cast<Bytef*>(in + taken);
      z.avail_in = static_cast<uInt>(slice);
      int64_t room = std::min<int64_t>(capacity - produced, UINT_MAX);
      z.next_out = out.get() + produced;
      z.avail_out = static_cast<uInt>(room);
      int r = inflate(&z, Z_NO_FLUSH);
      taken += slice - z.avail_in;
      produced += room - z.avail_out;
      if (produced > announced) {
        result = 21;
        break;
      }
      if (r == Z_STREAM_END) {
        ended = true;
        if (produced != announced) result = 21;
        break;
      }
      if (r == Z_MEM_ERROR) {
        result = 14;
        break;
      }
      // Z_BUF_ERROR with room on both sides cannot happen; anything but
      // progress is a damaged stream.
      if (r != Z_OK) {
        result = 21;
        break;
      }
    }
    if (used) *used = taken;
    return result;
  }
};

}  // namespace

struct ZtFrameDecoder::Stream {
  Inflation inflation;
};

ZtFrameDecoder::ZtFrameDecoder(int64_t compressedLimit, int64_t inflateLimit)
    : compressedLimit_(compressedLimit), inflateLimit_(inflateLimit), stream_(new Stream) {}

ZtFrameDecoder::~ZtFrameDecoder() = default;

void ZtFrameDecoder::reset() {
  status_ = kMore;
  error_ = ZtError();
  have_ = 0;
  compressed_ = uncompressed_ = 0;
  dataLeft_ = 0;
  streamEnded_ = false;
  stream_->inflation.close();
  stream_->inflation.out.reset();
  out_.reset();
  produced_ = capacity_ = peak_ = 0;
}

ZtFrameDecoder::Status ZtFrameDecoder::fail(int number) {
  error_ = ZtError();
  error_.setNumber(number);
  status_ = kFailed;
  stream_->inflation.close();
  stream_->inflation.out.reset();
  capacity_ = 0;
  return status_;
}

int64_t ZtFrameDecoder::wanted() const {
  if (status_ != kMore) return 0;
  if (have_ < kZtFrameHeaderSize) return have_ < 1 ? 1 : (have_ < 5 ? 5 - have_ : kZtFrameHeaderSize - have_);
  return dataLeft_;
}

// Looks at the header as far as it has come, so that a bad marker or length
// is refused before the peer is waited for any longer.
ZtFrameDecoder::Status ZtFrameDecoder::checkHeader() {
  if (have_ == 1 && header_[0] != kMarker) {
    fail(18);
    error_.setValue("VERSION", ZtString(static_cast<int>(header_[0])));
    return status_;
  }
  if (have_ == 5) {
    compressed_ = readNetworkInt32(header_ + 1);
    if (compressed_ <= 0) return fail(20);
    if (compressed_ > compressedLimit_) return fail(14);
  }
  if (have_ == kZtFrameHeaderSize) {
    uncompressed_ = readNetworkInt32(header_ + 5);
    if (uncompressed_ <= 0) return fail(20);
    if (uncompressed_ > inflateLimit_) return fail(14);
    if (uncompressed_ > kMaxInflateRatio * compressed_ + kInflateMargin) return fail(21);
    if (!stream_->inflation.start(uncompressed_)) return fail(14);
    dataLeft_ = compressed_;
  }
  return kMore;
}

ZtFrameDecoder::Status ZtFrameDecoder::feed(const uint8_t* data, size_t n, size_t* used) {
  size_t taken = 0;
  while (status_ == kMore && taken < n) {
    if (have_ < kZtFrameHeaderSize) {
      // Byte by byte up to each length, so that each check comes as early as it can.
      size_t part = std::min<size_t>(static_cast<size_t>(wanted()), n - taken);
      std::memcpy(header_ + have_, data + taken, part);
      have_ += static_cast<int>(part);
      taken += part;
      checkHeader();
      continue;
    }
    size_t part = static_cast<size_t>(std::min<int64_t>(dataLeft_, static_cast<int64_t>(n - taken)));
    size_t took = part;
    Inflation& inf = stream_->inflation;
    if (!streamEnded_) {
      int err = inf.run(data + taken, part, &took);
      capacity_ = inf.capacity;
      peak_ = std::max(peak_, inf.peak);
      if (err) {
        taken += took;
        fail(err);
        break;
      }
      streamEnded_ = inf.ended;
    }
    // Bytes after the end of the stream belong to the frame all the same.
    if (streamEnded_) took = part;
    taken += took;
    dataLeft_ -= static_cast<int64_t>(took);
    if (dataLeft_ == 0) {
      if (!streamEnded_) {
        fail(21);
        break;
      }
      out_ = std::move(inf.out);
      produced_ = inf.produced;
      inf.close();
      status_ = kDone;
    }
  }
  if (used) *used = taken;
  return status_;
}

ZtBytes ZtFrameDecoder::take(int& length) {
  length = 0;
  if (status_ != kDone) return nullptr;
  length = static_cast<int>(produced_);
  ZtBytes out = std::move(out_);
  reset();
  return out;
}

ZtBytes ztDecodeDatagram(const uint8_t* bytes, size_t n, int& length, ZtError& error) {
  length = 0;
  error = ZtError();
  if (!bytes || n < kZtDatagramHeaderSize + 1) {
    error.setNumber(30);
    return nullptr;
  }
  if (bytes[0] != kMarker) {
    error.setNumber(31);
    error.setValue("VERSION", ZtString(static_cast<int>(bytes[0])));
    return nullptr;
  }
  int32_t announced = readNetworkInt32(bytes + 1);
  // Counted in 64 bits: an announced 2^31 - 1 must not wrap round.
  if (int64_t(announced) + kZtDatagramHeaderSize >= kDatagramLimit) {
    error.setNumber(29);
    length = -1;
    return nullptr;
  }
  // The payload must be there: a datagram shorter than it announces is as
  // empty as one that announces nothing.
  if (announced <= 0 || static_cast<uint64_t>(announced) > n - kZtDatagramHeaderSize) {
    error.setNumber(30);
    return nullptr;
  }
  ZtBytes payload(allocate(announced));
  if (!payload) {
    error.setNumber(14);
    return nullptr;
  }
  std::memcpy(payload.get(), bytes + kZtDatagramHeaderSize, static_cast<size_t>(announced));
  length = announced;
  return payload;
}

ZtBytes ztEncodeFrame(const void* data, int length, int64_t& size) {
  size = 0;
  if (length < 0 || (length > 0 && !data)) return nullptr;
  uLong room = compressBound(static_cast<uLong>(length));
  ZtBytes out(allocate(int64_t(room) + kZtFrameHeaderSize));
  if (!out) return nullptr;
  uLongf produced = room;
  static const uint8_t nothing = 0;
  const Bytef* from = length > 0 ? static_cast<const Bytef*>(data) : &nothing;
  if (compress(out.get() + kZtFrameHeaderSize, &produced, from, static_cast<uLong>(length)) != Z_OK) return nullptr;
  if (produced > static_cast<uLongf>(INT_MAX)) return nullptr;
  out[0] = kMarker;
  writeNetworkInt32(out.get() + 1, static_cast<int32_t>(produced));
  writeNetworkInt32(out.get() + 5, length);
  size = int64_t(produced) + kZtFrameHeaderSize;
  return out;
}

ZtBytes ztEncodeDatagram(const void* data, int length, int64_t& size) {
  size = 0;
  if (length < 0 || (length > 0 && !data)) return nullptr;
  int64_t total = int64_t(length) + kZtDatagramHeaderSize;
  ZtBytes out(allocate(total));
  if (!out) return nullptr;
  out[0] = kMarker;
  writeNetworkInt32(out.get() + 1, length);
  if (length > 0) std::memcpy(out.get() + kZtDatagramHeaderSize, data, static_cast<size_t>(length));
  size = total;
  return out;
}

int ztFrameSendFailure(int64_t sent) {
  if (sent < 1) return 6;
  if (sent < 5) return 7;
  if (sent < kZtFrameHeaderSize) return 8;
  return 5;
}

ZtBytes compressBuffer(const void* data, int length, int& size) {
  size = 0;
  if (length < 0 || (length > 0 && !data)) return nullptr;
  uint64_t room = std::max<uint64_t>(compressBound(static_cast<uLong>(length)), uint64_t(length) * 2 + 12);
  if (room > static_cast<uint64_t>(INT_MAX)) return nullptr;
  ZtBytes out(allocate(static_cast<int64_t>(room)));
  if (!out) return nullptr;
  uLongf produced = static_cast<uLongf>(room);
  static const uint8_t nothing = 0;
  const Bytef* from = length > 0 ? static_cast<const Bytef*>(data) : &nothing;
  if (compress(out.get(), &produced, from, static_cast<uLong>(length)) != Z_OK) return nullptr;
  size = static_cast<int>(produced);
  return out;
}

ZtBytes decompressBuffer(const void* data, int compressedLength, int announcedLength) {
  if (!data || compressedLength <= 0 || announcedLength <= 0) return nullptr;
  Inflation inf;
  if (!inf.start(announcedLength)) return nullptr;
  size_t used = 0;
  if (inf.run(static_cast<const uint8_t*>(data), static_cast<size_t>(compressedLength), &used) != 0 || !inf.ended)
    return nullptr;
  return std::move(inf.out);
}
