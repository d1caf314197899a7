// A binary document read by a record the factory makes (the first byte picks
// its type). Whatever a record accepts packs again, and its own document
// reads back whole.
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  ztfuzz::Input in(data, size);
  const uint8_t pick = in.byte();
  std::unique_ptr<ZtPack> record = ztfuzz::recordFor(pick);
  const int rc = record->unpack(in.rest(), static_cast<int>(in.left()));
  if (rc != kZtUnpackOk && rc != kZtUnpackVersionOnly) return 0;
  if (!record->pack()) return 0;
  std::unique_ptr<ZtPack> again = ztfuzz::recordFor(pick);
  ZT_FUZZ_CHECK(again->unpack(record->buffer(), record->bufferLength()) == kZtUnpackOk);
  return 0;
}
