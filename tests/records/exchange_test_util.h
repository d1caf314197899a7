#pragma once

#include <cstdint>
#include <string>

#include "records/field_walk_util.h"
#include "records/record_test_util.h"

// Hand-built fields of the binary form, for golden documents of the exchange records.
namespace wire {

// The header of a nested record: tag, kind 4, type id, body length.
inline Bytes nested(int tag, int typeId, int32_t bodyLength) {
  return cat({header(tag, 4), be(typeId), be(bodyLength)});
}
// A list or hash with nothing in it: its body is the count 0 alone.
inline Bytes emptyContainer(int tag, int typeId) { return cat({nested(tag, typeId, 8), intField(1, 0)}); }
// A default error (number 0, no values): 40 bytes of body.
inline Bytes defaultError(int tag) {
  return cat({nested(tag, 175, 40), intField(1, 0), nested(2, 98, 20), emptyContainer(1, 56)});
}

inline Bytes doc(std::initializer_list<Bytes> fields) {
  Bytes out = {0, 0, 0, 1};
  for (const Bytes& f : fields) out.insert(out.end(), f.begin(), f.end());
  return out;
}


inline int fromXmlText(ZtPack& r, const ZtPack& source) {
  return r.fromXml(reinterpret_cast<const char*>(source.buffer()), source.bufferLength());
}

}  // namespace wire
