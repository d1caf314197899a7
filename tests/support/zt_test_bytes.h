#pragma once

// Bytes written out by hand in tests, and the packed forms of records to compare them with.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/zt_pack.h"

using Bytes = std::vector<uint8_t>;

// The binary document of a record.
inline Bytes packed(ZtPack& r) {
  r.pack();
  return Bytes(r.buffer(), r.buffer() + r.bufferLength());
}

// The XML document of a record; every value must be one XML can carry.
inline std::string xmlOf(ZtPack& r) {
  EXPECT_TRUE(r.toXml());
  return std::string(reinterpret_cast<const char*>(r.buffer()), static_cast<size_t>(r.bufferLength()));
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline int unpackBytes(ZtPack& r, const Bytes& b) { return r.unpack(b.data(), static_cast<int>(b.size())); }

inline int fromXmlText(ZtPack& r, const std::string& xml) {
  return r.fromXml(xml.c_str(), static_cast<int>(xml.size()));
}
