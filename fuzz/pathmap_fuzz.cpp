// A path map's text (the "direct" section of a worker's configuration) and
// paths converted through it: the text, then after a zero byte the paths,
// one a line.
#include "client/zt_settings.h"
#include "foundation/zt_pathmap.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t mapBytes = zero ? static_cast<size_t>(zero - data) : size;
  ZtPathMap map;
  map.parse(ZtString(reinterpret_cast<const char*>(data), static_cast<int>(mapBytes)));
  if (!zero) return 0;
  const std::vector<ztfuzz::Bytes> paths = ztfuzz::splitAt(zero + 1, size - mapBytes - 1, "\n");
  for (size_t i = 0; i < paths.size() && i < 16; ++i) {
    const ZtString path(reinterpret_cast<const char*>(paths[i].data()), static_cast<int>(paths[i].size()));
    ZtString out;
    ztconvertpath(path, map, out);
  }
  ZtPathMap copy(map);
  copy.pack();
  return 0;
}
