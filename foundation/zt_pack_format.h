#pragma once

// The binary pack form: field kinds, the field header, the document results
// and the limits every reader keeps.

#include <cstdint>

// The binary form. Every integer is big-endian (network byte order) and may
// lie at any alignment.
//
//   document    offset  bytes  content
//               0       4      format version, int32: 1
//               4       ...    fields, back to back, up to the end
//
//   field       offset  bytes  content
//               0       2      tag, int16: which member of the record
//               2       2      kind, int16 (below)
//               4       ...    value, laid out by the kind:
//
//   kind        value bytes    value
//   1 int       4              int32
//   2 char      1              the byte
//   3 string    4 + n          int32 n, then n bytes (no terminator; n >= 0)
//   4 object    8 + n          int32 type id, int32 n, then n bytes of the
//                              nested record's fields (no version int)
//   6 bool      1              0 false, anything else true (written 0 or 1)
//
// Kinds 0, 5 and 7 and above never occur; a reader stops at one. Lists and
// hashes are nested records whose fields are their count and elements. Two
// fields as bytes, an int 7 under tag 2 and the string "ab" under tag 5:
//   00 02 00 01  00 00 00 07
//   00 05 00 03  00 00 00 02  61 62

// Field kinds of the binary form.
enum ZtKind : short {
  kZtKindInt = 1,
  kZtKindChar = 2,
  kZtKindString = 3,
  kZtKindObject = 4,
  kZtKindBool = 6,
};

// Records nested deeper than this are refused on reading and copying.
constexpr int kZtMaxNesting = 200;

// Results of ZtPack::unpack.
enum ZtUnpackResult {
  kZtUnpackOk = 0,
  kZtUnpackShort = 1,        // fewer than 4 bytes
  kZtUnpackVersionOnly = 2,  // the version int alone
  kZtUnpackBadVersion = 3,   // version not 1
  kZtUnpackTooDeep = 4,      // nesting past kZtMaxNesting; what came before it was read
  kZtUnpackTooLarge = 5,     // asked for more memory than its size allows (or than there is)
};

// Results of ZtPack::fromXml.
enum ZtXmlResult {
  kZtXmlOk = 0,
  kZtXmlNoVersion = 1,
  kZtXmlBadVersion = 3,
  kZtXmlMalformed = 4,
  kZtXmlNoParser = 5,
  kZtXmlTooDeep = 6,
  kZtXmlTooLarge = 7,  // asked for more memory than its size allows (or than there is)
};

// What reading one document may allocate: this many bytes for each of its
// bytes, plus kZtReadBaseBytes. Realistic lists take 2 to 4 times their binary
// form and about 10 times their XML text, whose parsed tree is held as well.
constexpr int kZtReadBytesPerByte = 16;
constexpr int kZtReadXmlBytesPerByte = 64;
constexpr int64_t kZtReadBaseBytes = int64_t(1) << 20;
// Kept back from the budget for the refusal itself (its error line).
constexpr int64_t kZtReadReserveBytes = 4096;

inline int16_t readNetworkInt16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
}

inline int32_t readNetworkInt32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  uint32_t u = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
  return static_cast<int32_t>(u);
}

inline void writeNetworkInt32(void* p, int32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  uint32_t u = static_cast<uint32_t>(v);
  b[0] = static_cast<uint8_t>(u >> 24);
  b[1] = static_cast<uint8_t>(u >> 16);
  b[2] = static_cast<uint8_t>(u >> 8);
  b[3] = static_cast<uint8_t>(u);
}
// Big-endian header of a field, as one value.
constexpr uint32_t ztFieldHeader(short tag, short kind) {
  return (uint32_t(uint16_t(tag)) << 16) | uint16_t(kind);
}
