#pragma once

// Bytes of frames made by hand and with zlib itself, apart from the library's
// own encoder, for the decoder and connection tests.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace zttest {

using FrameBytes = std::vector<uint8_t>;

inline FrameBytes joined(std::initializer_list<FrameBytes> parts) {
  FrameBytes out;
  for (const FrameBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void putBigEndian32(FrameBytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

// The marker and the two lengths.
inline FrameBytes frameHeader(int32_t compressed, int32_t uncompressed) {
  FrameBytes h{0x02};
  putBigEndian32(h, static_cast<uint32_t>(compressed));
  putBigEndian32(h, static_cast<uint32_t>(uncompressed));
  return h;
}

// zlib's own compress at the default level.
inline FrameBytes zlibOf(const FrameBytes& data) {
  uLongf size = compressBound(data.size());
  FrameBytes z(size);
  compress(z.data(), &size, data.data(), data.size());
  z.resize(size);
  return z;
}

inline int32_t bigEndian32At(const FrameBytes& b, size_t at) {
  return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
                              uint32_t(b[at + 3]));
}

// What is wrong with a zlib stream of the payload at the default level, as
// zlib itself reads it (empty: nothing). Any compressor may have made it, so
// the deflate bytes are not compared.
inline std::string zlibStreamFault(const uint8_t* z, size_t n, const FrameBytes& payload) {
  // CMF 0x78 (deflate, 32 KiB window) and FLG 0x9c (the default level, no dictionary).
  if (n < 2 || z[0] != 0x78 || z[1] != 0x9c) return "no zlib header of the default level";
  // One byte of room more than the payload, so that a longer stream shows.
  FrameBytes back(payload.size() + 1);
  uLongf size = static_cast<uLongf>(back.size());
  int r = uncompress(back.data(), &size, z, static_cast<uLong>(n));
  if (r != Z_OK) return "zlib refuses the stream: " + std::to_string(r);
  back.resize(size);
  if (back != payload) return "the stream inflates to other bytes";
  return std::string();
}

// What is wrong with a frame of the payload (empty: nothing): the marker, the
// two lengths, and data that zlib inflates to the payload.
inline std::string frameFault(const FrameBytes& frame, const FrameBytes& payload) {
  if (frame.size() < 9 || frame[0] != 0x02) return "no frame header";
  if (bigEndian32At(frame, 1) != static_cast<int32_t>(frame.size() - 9)) return "compressed length is not the data's";
  if (bigEndian32At(frame, 5) != static_cast<int32_t>(payload.size())) return "uncompressed length is not the payload's";
  return zlibStreamFault(frame.data() + 9, frame.size() - 9, payload);
}

// A zlib stream of copies * 16 MiB zero bytes, made without holding that
// much: the deflate blocks of 16 MiB zeros, flushed to a byte boundary, are
// repeated (zeros copied from earlier zeros read the same wherever they
// stand), then an empty final block and the Adler-32 of the zeros. 128
// copies are about 2 MiB that inflate to 2 GiB.
inline FrameBytes zeroBomb(int copies) {
  const size_t piece = size_t(16) << 20;
  std::vector<uint8_t> zeros(piece, 0);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  FrameBytes raw(deflateBound(&z, piece) + 64);
  z.next_in = zeros.data();
  z.avail_in = static_cast<uInt>(piece);
  z.next_out = raw.data();
  z.avail_out = static_cast<uInt>(raw.size());
  deflate(&z, Z_SYNC_FLUSH);
  raw.resize(raw.size() - z.avail_out);
  deflateEnd(&z);
  FrameBytes out{0x78, 0x9c};
  for (int i = 0; i < copies; ++i) out.insert(out.end(), raw.begin(), raw.end());
  out.push_back(0x03);
  out.push_back(0x00);
  uint64_t n = uint64_t(piece) * uint64_t(copies);
  putBigEndian32(out, (static_cast<uint32_t>(n % 65521) << 16) | 1u);
  return out;
}

// Sets one of the connection's process-wide limits for the life of the object.
class LimitGuard {
 public:
  using Setter = void (*)(int64_t);
  using Getter = int64_t (*)();
  LimitGuard(Setter set, Getter get, int64_t value) : set_(set), old_(get()) { set_(value); }
  ~LimitGuard() { set_(old_); }
  LimitGuard(const LimitGuard&) = delete;
  LimitGuard& operator=(const LimitGuard&) = delete;

 private:
  Setter set_;
  int64_t old_;
};

}  // namespace zttest
