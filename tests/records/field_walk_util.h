#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/record_test_util.h"

// The tags of a packed document's top-level fields, in the order they stand,
// read straight from the bytes (so independent of the record code).
inline std::vector<int> topLevelTags(const Bytes& doc) {
  std::vector<int> tags;
  size_t p = 4;
  auto be32 = [&](size_t at) {
    return static_cast<int32_t>((uint32_t(doc[at]) << 24) | (uint32_t(doc[at + 1]) << 16) |
                                (uint32_t(doc[at + 2]) << 8) | uint32_t(doc[at + 3]));
  };
  while (p + 4 <= doc.size()) {
    int tag = static_cast<int16_t>((doc[p] << 8) | doc[p + 1]);
    int kind = static_cast<int16_t>((doc[p + 2] << 8) | doc[p + 3]);
    p += 4;
    tags.push_back(tag);
    if (kind == 1) {
      p += 4;
    } else if (kind == 2 || kind == 6) {
      p += 1;
    } else if (kind == 3 && p + 4 <= doc.size()) {
      p += 4 + static_cast<size_t>(be32(p));
    } else if (kind == 4 && p + 8 <= doc.size()) {
      p += 8 + static_cast<size_t>(be32(p + 4));
    } else {
      break;
    }
  }
  return tags;
}

inline std::string xmlText(const ZtPack& r) {
  return std::string(reinterpret_cast<const char*>(r.buffer()), static_cast<size_t>(r.bufferLength()));
}

