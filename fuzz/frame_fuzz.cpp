// TCP frames as they arrive: fed in pieces of a chosen size, one frame after
// the other, under the default or small limits; each whole frame is read as
// a reply message.
#include "fuzz/fuzz_util.h"
#include "transport/zt_connection.h"
#include "transport/zt_connection_frame.h"
#include "transport/zt_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  ztfuzz::Input in(data, size);
  const uint8_t shape = in.byte();
  // 0: everything at once; else pieces of 1 to 31 bytes.
  const size_t piece = shape & 0x1F;
  const bool small = shape & 0x20;
  const int64_t compressedLimit = small ? 4096 : ZtConnection::kDefaultReceiveLimit;
  const int64_t inflateLimit = small ? 65536 : ZtConnection::kDefaultInflateLimit;

  ZtFrameDecoder decoder(compressedLimit, inflateLimit);
  const uint8_t* p = in.rest();
  size_t n = in.left();
  for (int frames = 0; n > 0 && frames < 64; ++frames) {
    while (n > 0 && decoder.status() == ZtFrameDecoder::kMore) {
      ZT_FUZZ_CHECK(decoder.wanted() > 0);
      size_t offer = piece == 0 ? n : std::min(piece, n);
      size_t used = 0;
      decoder.feed(p, offer, &used);
      ZT_FUZZ_CHECK(used <= offer);
      p += used;
      n -= used;
      if (used == 0) break;
    }
    if (decoder.status() != ZtFrameDecoder::kDone) break;
    int length = 0;
    ZtBytes frame = decoder.take(length);
    ZT_FUZZ_CHECK(frame && length > 0 && length <= inflateLimit);
    ZtMessage reply;
    reply.unpackReceived(frame.get(), length);
  }
  return 0;
}
