#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/zt_pack.h"

// Bytes written out by hand in tests.
using Bytes = std::vector<uint8_t>;

inline Bytes packed(ZtPack& r) {
  r.pack();
  return Bytes(r.buffer(), r.buffer() + r.bufferLength());
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
