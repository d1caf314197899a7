#include "transport/zt_connection_frame.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef ZT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "foundation/zt_alloc.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_threads.h"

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
// zlib's default level, which the peers expect and the stream's header names.
constexpr int kLevel = 6;

uint8_t* allocate(int64_t n) {
  if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
}

// Grows a buffer to `wanted` bytes, keeping what it holds.
bool regrow(ZtBytes& buffer, int64_t& capacity, int64_t wanted) {
  if (wanted <= capacity || static_cast<uint64_t>(wanted) > SIZE_MAX) return false;
  void* bigger = std::realloc(buffer.get(), static_cast<size_t>(wanted));
  if (!bigger) return false;
  buffer.release();
  buffer.reset(static_cast<uint8_t*>(bigger));
  capacity = wanted;
  return true;
}

#ifdef ZT_HAVE_LIBDEFLATE
// libdeflate keeps its state between calls but is not to be shared between
// threads: one of each per thread, made on first use.
struct Deflater {
  libdeflate_compressor* c = libdeflate_alloc_compressor(kLevel);
  ~Deflater() {
    if (c) libdeflate_free_compressor(c);
  }
};
struct Inflater {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Inflater() {
    if (d) libdeflate_free_decompressor(d);
  }
};

libdeflate_compressor* deflater() {
  thread_local Deflater one;
  return one.c;
}

libdeflate_decompressor* inflater() {
  thread_local Inflater one;
  return one.d;
}
#endif

// The most a zlib stream of n bytes can take.
uint64_t zlibBound(uint64_t n) {
  uint64_t bound = compressBound(static_cast<uLong>(n));
#ifdef ZT_HAVE_LIBDEFLATE
  if (libdeflate_compressor* c = deflater()) bound = std::max<uint64_t>(bound, libdeflate_zlib_compress_bound(c, n));
#endif
  return bound;
}

// A zlib stream of the n bytes at the default level into room bytes at out;
// its size, or 0 when it cannot be made. libdeflate when it is built in (the
// same format, faster), zlib otherwise.
uint64_t zlibCompress(const void* data, uint64_t n, uint8_t* out, uint64_t room) {
  static const uint8_t nothing = 0;
  const void* from = n > 0 ? data : &nothing;
#ifdef ZT_HAVE_LIBDEFLATE
  if (libdeflate_compressor* c = deflater()) return libdeflate_zlib_compress(c, from, n, out, room);
#endif
  if (n > ULONG_MAX || room > ULONG_MAX) return 0;
  uLongf produced = static_cast<uLongf>(room);
  if (compress2(out, &produced, static_cast<const Bytef*>(from), static_cast<uLong>(n), kLevel) != Z_OK) return 0;
  return produced;
}

// Big payloads are compressed in pieces on several threads at once, into one
// zlib stream as any zlib reads it: each piece deflated at the default level
// with the 32 KiB before it as its dictionary and ended on a byte boundary
// (a sync flush), the checksums combined. The pieces are cut at fixed places,
// so the bytes do not depend on how many threads there were.
constexpr uint64_t kPieceBytes = uint64_t(1) << 20;
constexpr unsigned kMostThreads = 8;
// Below this many threads (and pieces) one call of the compressor that is
// built in is as quick.
#ifdef ZT_HAVE_LIBDEFLATE
constexpr unsigned kFewestThreads = 3;
#else
constexpr unsigned kFewestThreads = 2;
#endif
constexpr uint64_t kWindow = 32768;
// A sync flush adds an empty stored block to what deflateBound allows for.
constexpr uint64_t kFlushMargin = 16;

struct Piece {
  ZtBytes out;
  uint64_t size = 0;
  uLong adler = 0;
  bool ok = false;
};

void deflatePiece(const uint8_t* data, uint64_t n, uint64_t at, Piece& piece) {
  const uint64_t len = std::min(kPieceBytes, n - at);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const uInt dictionary = static_cast<uInt>(std::min(kWindow, at));
  const uint64_t room = deflateBound(&z, static_cast<uLong>(len)) + kFlushMargin;
  piece.out.reset(allocate(static_cast<int64_t>(room)));
  if (piece.out && (dictionary == 0 || deflateSetDictionary(&z, data + at - dictionary, dictionary) == Z_OK)) {
    const bool last = at + len == n;
    z.next_in = const_cast<Bytef*>(data + at);
    z.avail_in = static_cast<uInt>(len);
    z.next_out = piece.out.get();
    z.avail_out = static_cast<uInt>(room);
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A flush that filled the room may not be whole.
    piece.ok = z.avail_in == 0 && (last ? r == Z_STREAM_END : r == Z_OK && z.avail_out > 0);
    piece.size = room - z.avail_out;
    piece.adler = adler32(adler32(0, nullptr, 0), data + at, static_cast<uInt>(len));
  }
  deflateEnd(&z);
  if (!piece.ok) {
    piece.out.reset();
    return;
  }
  // Held until every piece is done: no more room than the piece took.
  if (void* fitted = std::realloc(piece.out.get(), static_cast<size_t>(std::max<uint64_t>(piece.size, 1)))) {
    piece.out.release();
    piece.out.reset(static_cast<uint8_t*>(fitted));
  }
}

unsigned pieceThreads(uint64_t n) {
  return ztThreadsFor(n + kPieceBytes - 1, kPieceBytes, kMostThreads, kFewestThreads);
}

// The zlib stream of n bytes made in pieces, behind headroom bytes left for
// the caller; null when there are too few threads to gain from it or a piece
// could not be made.
ZtBytes zlibInPieces(const uint8_t* data, uint64_t n, uint64_t headroom, uint64_t& size) {
  size = 0;
  const unsigned threads = pieceThreads(n);
  if (threads == 0) return nullptr;
  std::vector<Piece> pieces(static_cast<size_t>((n + kPieceBytes - 1) / kPieceBytes));
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < pieces.size();) deflatePiece(data, n, i * kPieceBytes, pieces[i]);
  };
  // Fewer threads make the same bytes.
  ztRunOnThreads(threads, work);

  uint64_t total = headroom + 2 + 4;
  uLong adler = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].ok) return nullptr;
    total += pieces[i].size;
    const uint64_t len = std::min(kPieceBytes, n - i * kPieceBytes);
    adler = i == 0 ? pieces[i].adler : adler32_combine(adler, pieces[i].adler, static_cast<z_off_t>(len));
  }
  ZtBytes out(allocate(static_cast<int64_t>(total)));
  if (!out) return nullptr;
  uint8_t* p = out.get() + headroom;
  // Deflate with a 32 KiB window, the default level, no dictionary.
  *p++ = 0x78;
  *p++ = 0x9c;
  for (const Piece& piece : pieces) {
    std::memcpy(p, piece.out.get(), piece.size);
    p += piece.size;
  }
  writeNetworkInt32(p, static_cast<int32_t>(static_cast<uint32_t>(adler)));
  size = total - headroom;
  return out;
}

// The zlib stream of n bytes behind headroom bytes; size is the stream's.
// Null when it cannot be made.
ZtBytes zlibStream(const void* data, uint64_t n, uint64_t headroom, uint64_t& size) {
  size = 0;
  ZtBytes out = zlibInPieces(static_cast<const uint8_t*>(data), n, headroom, size);
  if (out) return out;
  const uint64_t room = zlibBound(n);
  if (room > static_cast<uint64_t>(INT64_MAX) - headroom) return nullptr;
  out.reset(allocate(static_cast<int64_t>(room + headroom)));
  if (!out) return nullptr;
  size = zlibCompress(data, n, out.get() + headroom, room);
  if (size == 0) return nullptr;
  return out;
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
    if (!regrow(out, capacity, std::min(most, std::max(capacity * 2, kFirstOutputPiece)))) return false;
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

#ifdef ZT_HAVE_LIBDEFLATE
// A big output written all at once is better held in huge pages.
constexpr int64_t kHugePagesFrom = 4 * int64_t(kZtHugePage);
#endif

// The output of a stream inflated in one call, into exactly the announced
// length: null unless the stream holds exactly that many bytes. Only when
// ztFrameInflatesWhole says so.
ZtBytes inflateWhole(const uint8_t* in, int64_t n, int64_t announced, int& error) {
  error = 14;
#ifdef ZT_HAVE_LIBDEFLATE
  libdeflate_decompressor* d = inflater();
  ZtBytes out(allocate(announced));
  if (!d || !out) return nullptr;
  if (announced >= kHugePagesFrom) ztAskForHugePages(out.get(), static_cast<size_t>(announced));
  // Without a place for the length it made, libdeflate refuses a stream
  // shorter than the room as well as a longer one.
  if (libdeflate_zlib_decompress(d, in, static_cast<size_t>(n), out.get(), static_cast<size_t>(announced), nullptr) ==
      LIBDEFLATE_SUCCESS) {
    error = 0;
    return out;
  }
  error = 21;
#else
  (void)in;
  (void)n;
  (void)announced;
#endif
  return nullptr;
}

// Whether no n bytes of zlib stream can inflate to announced bytes.
bool outOfReach(int64_t n, int64_t announced) { return announced > kMaxInflateRatio * n + kInflateMargin; }

}  // namespace

bool ztFrameInflatesWhole(int64_t announced) {
#ifdef ZT_HAVE_LIBDEFLATE
  return announced > 0 && announced <= kZtWholeInflateMost;
#else
  (void)announced;
  return false;
#endif
}

// The data of a frame inflated whole is gathered first, in a buffer that
// grows as it arrives.
struct ZtFrameDecoder::Stream {
  Inflation inflation;
  bool whole = false;
  ZtBytes in;
  int64_t inHave = 0;
  int64_t inCapacity = 0;

  void drop() {
    inflation.close();
    inflation.out.reset();
    in.reset();
    inHave = inCapacity = 0;
  }

  // total: the frame's compressed length, which no gathering goes past.
  bool gather(const uint8_t* data, size_t n, int64_t total) {
    const int64_t need = inHave + static_cast<int64_t>(n);
    if (need > inCapacity) {
      int64_t wanted = std::max(inCapacity, std::min(total, kFirstOutputPiece));
      while (wanted < need) wanted = std::min(total, wanted * 2);
      if (!regrow(in, inCapacity, wanted)) return false;
    }
    std::memcpy(in.get() + inHave, data, n);
    inHave = need;
    return true;
  }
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
  stream_->drop();
  stream_->whole = false;
  out_.reset();
  produced_ = capacity_ = peak_ = 0;
}

ZtFrameDecoder::Status ZtFrameDecoder::fail(int number) {
  error_ = ZtError();
  error_.setNumber(number);
  status_ = kFailed;
  stream_->drop();
  capacity_ = 0;
  return status_;
}

ZtFrameDecoder::Status ZtFrameDecoder::overLimit(int64_t announced, int64_t limit) {
  fail(kZtFrameOverLimit);
  error_.setValue("SIZE", ZtString(std::to_string(announced).c_str()));
  error_.setValue("LIMIT", ZtString(std::to_string(limit).c_str()));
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
    if (compressed_ > compressedLimit_) return overLimit(compressed_, compressedLimit_);
  }
  if (have_ == kZtFrameHeaderSize) {
    uncompressed_ = readNetworkInt32(header_ + 5);
    if (uncompressed_ <= 0) return fail(20);
    if (uncompressed_ > inflateLimit_) return overLimit(uncompressed_, inflateLimit_);
    if (outOfReach(compressed_, uncompressed_)) return fail(21);
    stream_->whole = ztFrameInflatesWhole(uncompressed_);
    if (!stream_->whole && !stream_->inflation.start(uncompressed_)) return fail(14);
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
    if (stream_->whole) {
      if (!stream_->gather(data + taken, part, compressed_)) {
        fail(14);
        break;
      }
      taken += part;
      dataLeft_ -= static_cast<int64_t>(part);
      if (dataLeft_ == 0) finishWhole();
      continue;
    }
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

// All the data is there: its output is allocated at the announced length at
// once. That length is capped and within deflate's reach of the bytes that
// really came, and a stream that would yield more stops at it.
ZtFrameDecoder::Status ZtFrameDecoder::finishWhole() {
  capacity_ = uncompressed_;
  peak_ = std::max(peak_, capacity_);
  int err = 0;
  ZtBytes out = inflateWhole(stream_->in.get(), stream_->inHave, uncompressed_, err);
  if (!out) return fail(err);
  stream_->drop();
  out_ = std::move(out);
  produced_ = uncompressed_;
  status_ = kDone;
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
  uint64_t produced = 0;
  ZtBytes out = zlibStream(data, static_cast<uint64_t>(length), kZtFrameHeaderSize, produced);
  if (!out || produced > static_cast<uint64_t>(INT_MAX)) return nullptr;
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
  uint64_t produced = 0;
  ZtBytes out = zlibStream(data, static_cast<uint64_t>(length), 0, produced);
  if (!out || produced > static_cast<uint64_t>(INT_MAX)) return nullptr;
  size = static_cast<int>(produced);
  return out;
}

ZtBytes decompressBuffer(const void* data, int compressedLength, int announcedLength) {
  if (!data || compressedLength <= 0 || announcedLength <= 0) return nullptr;
  if (outOfReach(compressedLength, announcedLength)) return nullptr;
  if (ztFrameInflatesWhole(announcedLength)) {
    int err = 0;
    return inflateWhole(static_cast<const uint8_t*>(data), compressedLength, announcedLength, err);
  }
  Inflation inf;
  if (!inf.start(announcedLength)) return nullptr;
  size_t used = 0;
  if (inf.run(static_cast<const uint8_t*>(data), static_cast<size_t>(compressedLength), &used) != 0 || !inf.ended)
    return nullptr;
  return std::move(inf.out);
}
