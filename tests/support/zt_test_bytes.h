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

// Big-endian bytes of an int.
inline Bytes be(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

// Fields of the binary form, built by hand: tag and kind, then the value.
inline Bytes header(int tag, int kind) {
  return {uint8_t(tag >> 8), uint8_t(tag), uint8_t(kind >> 8), uint8_t(kind)};
}
inline Bytes intField(int tag, int32_t v) { return cat({header(tag, 1), be(v)}); }
inline Bytes boolField(int tag, bool v) { return cat({header(tag, 6), {uint8_t(v ? 1 : 0)}}); }
inline Bytes charField(int tag, char c) { return cat({header(tag, 2), {uint8_t(c)}}); }
inline Bytes stringField(int tag, const std::string& s) {
  return cat({header(tag, 3), be(static_cast<int32_t>(s.size())), Bytes(s.begin(), s.end())});
}
inline Bytes objectField(int tag, int32_t typeId, const Bytes& body) {
  return cat({header(tag, 4), be(typeId), be(static_cast<int32_t>(body.size())), body});
}

inline int unpackBytes(ZtPack& r, const Bytes& b) { return r.unpack(b.data(), static_cast<int>(b.size())); }

inline int fromXmlText(ZtPack& r, const std::string& xml) {
  return r.fromXml(xml.c_str(), static_cast<int>(xml.size()));
}

// Reads a whole document into r; the test stops when it is refused.
inline void fromBytes(ZtPack& r, const Bytes& doc) {
  ASSERT_EQ(r.unpack(doc.data(), static_cast<int>(doc.size())), kZtUnpackOk);
}

// Writes from as XML and reads it into to.
inline void throughXml(ZtPack& from, ZtPack& to) {
  ASSERT_TRUE(from.toXml());
  ASSERT_EQ(to.fromXml(reinterpret_cast<const char*>(from.buffer()), from.bufferLength()), kZtXmlOk);
}
