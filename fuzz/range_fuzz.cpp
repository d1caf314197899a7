// Frame range texts and range patterns: the first byte picks the expansion
// order and the chunk size, the rest is the text. The frame bound is lowered
// so that an execution stays short; the arithmetic is the same at any bound.
#include "foundation/zt_range.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  static const bool bounded = [] {
    ztSetRangeFrameLimit(100000);
    return true;
  }();
  (void)bounded;
  ztfuzz::Input in(data, size);
  const uint8_t shape = in.byte();
  const ZtString text(reinterpret_cast<const char*>(in.rest()), static_cast<int>(in.left()));

  ZtRange range;
  const bool taken = range.set(text);
  ZT_FUZZ_CHECK(taken ? range.error().empty() : !range.error().empty());
  ZT_FUZZ_CHECK(range.count() <= ztRangeFrameLimit());
  ZtRange::isRangeText(text);
  switch (shape & 3) {
    case 0: range.binaryOrder(); break;
    case 1: range.sort(); break;
    case 2: range.reverse(); break;
    default: break;
  }
  ZtStringList chunks;
  range.chunks(1 + (shape >> 4) * 50, chunks);

  ZtStringList texts;
  ZtString why;
  if (!expandRangePattern((shape >> 2) % 6, text, texts, &why)) ZT_FUZZ_CHECK(texts.count() == 0);
  ZT_FUZZ_CHECK(texts.count() <= ztRangeFrameLimit());
  return 0;
}
