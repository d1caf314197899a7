// One UDP datagram as it arrived; a datagram that decodes is read as a
// reply message, as the broadcast reads its answers.
#include <cstring>

#include "fuzz/fuzz_util.h"
#include "transport/zt_connection_frame.h"
#include "transport/zt_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  int length = 0;
  ZtError error;
  ZtBytes payload = ztDecodeDatagram(data, size, length, error);
  if (!payload) {
    ZT_FUZZ_CHECK(error.number() != 0);
    return 0;
  }
  // The payload is what follows the header, no more.
  ZT_FUZZ_CHECK(length > 0 && static_cast<size_t>(length) <= size - kZtDatagramHeaderSize);
  ZT_FUZZ_CHECK(std::memcmp(payload.get(), data + kZtDatagramHeaderSize, static_cast<size_t>(length)) == 0);
  ZtMessage reply;
  reply.unpackReceived(payload.get(), length);
  return 0;
}
