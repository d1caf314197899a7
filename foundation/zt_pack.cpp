#include "foundation/zt_pack.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/zt_log.h"
#include "platform/zt_fs.h"

// ---- buffer ----

// Packed bytes may hold secrets (passwords travel inside records): every
// buffer is wiped before it goes.
void ZtPackBuffer::free() {
  if (data_) ztSecureZero(data_, static_cast<size_t>(capacity_));
  delete[] data_;
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

uint8_t* ZtPackBuffer::detach() {
  uint8_t* p = data_;
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
  return p;
}

void ZtPackBuffer::ensure(int64_t needed, int64_t grownTo) {
  if (needed <= capacity_) return;
  if (needed > INT_MAX) throw std::length_error("packed record exceeds 2 GiB");
  int64_t cap = grownTo;
  if (cap > INT_MAX) cap = INT_MAX;
  uint8_t* fresh = new uint8_t[static_cast<size_t>(cap)];
  if (length_ > 0) std::memcpy(fresh, data_, static_cast<size_t>(length_));
  if (data_) ztSecureZero(data_, static_cast<size_t>(capacity_));
  delete[] data_;
  data_ = fresh;
  capacity_ = static_cast<int>(cap);
}

void ZtPackBuffer::appendBytes(const void* bytes, int n) {
  if (!bytes || n <= 0) return;
  // (length + n) * 4 + 16 when it grows.
  int64_t needed = static_cast<int64_t>(length_) + n;
  ensure(needed, needed * 4 + 16);
  std::memcpy(data_ + length_, bytes, static_cast<size_t>(n));
  length_ += n;
}

void ZtPackBuffer::appendText(const void* bytes, int n) {
  if (!bytes || n <= 0) return;
  // (length + n) * 4 + 20 when it grows; room for the uncounted zero byte.
  int64_t needed = static_cast<int64_t>(length_) + n;
  ensure(needed + 1, needed * 4 + 20);
  std::memcpy(data_ + length_, bytes, static_cast<size_t>(n));
  length_ += n;
  data_[length_] = 0;
}

void ZtPackBuffer::appendText(const char* text) {
  if (text) appendText(text, static_cast<int>(std::strlen(text)));
}

void ZtPackBuffer::appendInt16(int v) {
  uint8_t b[2] = {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)};
  appendBytes(b, 2);
}

void ZtPackBuffer::appendInt32(int32_t v) {
  uint8_t b[4];
  writeNetworkInt32(b, v);
  appendBytes(b, 4);
}

void ZtPackBuffer::appendByte(uint8_t b) { appendBytes(&b, 1); }

void ZtPackBuffer::patchInt32(int pos, int32_t v) {
  if (pos >= 0 && pos + 4 <= length_) writeNetworkInt32(data_ + pos, v);
}

int16_t readNetworkInt16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
}

int32_t readNetworkInt32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  uint32_t u = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
  return static_cast<int32_t>(u);
}

void writeNetworkInt32(void* p, int32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  uint32_t u = static_cast<uint32_t>(v);
  b[0] = static_cast<uint8_t>(u >> 24);
  b[1] = static_cast<uint8_t>(u >> 16);
  b[2] = static_cast<uint8_t>(u >> 8);
  b[3] = static_cast<uint8_t>(u);
}

// ---- binary writer ----

void ZtBinWriter::writeFieldHeader(short tag, short kind) {
  uint8_t b[4] = {static_cast<uint8_t>((tag >> 8) & 0xFF), static_cast<uint8_t>(tag & 0xFF),
                  static_cast<uint8_t>((kind >> 8) & 0xFF), static_cast<uint8_t>(kind & 0xFF)};
  out_.appendBytes(b, 4);
}

void ZtBinWriter::packInt(short tag, int v) {
  writeFieldHeader(tag, kZtKindInt);
  out_.appendInt32(v);
}

void ZtBinWriter::packChar(short tag, char c) {
  writeFieldHeader(tag, kZtKindChar);
  out_.appendByte(static_cast<uint8_t>(c));
}

void ZtBinWriter::packString(short tag, const ZtString& s) {
  writeFieldHeader(tag, kZtKindString);
  out_.appendInt32(s.length());
  out_.appendBytes(s.c_str(), s.length());
}

void ZtBinWriter::packBool(short tag, bool b) {
  writeFieldHeader(tag, kZtKindBool);
  out_.appendByte(b ? 1 : 0);
}

void ZtBinWriter::packObject(short tag, const ZtPack& member) {
  // A record no reader would take is not written at all, and the recursion
  // stops here whatever the depth of the tree.
  if (tooDeep_) return;
  if (depth_ + 1 > kZtMaxNesting) {
    tooDeep_ = true;
    return;
  }
  writeFieldHeader(tag, kZtKindObject);
  out_.appendInt32(member.typeId());
  // The member's fields go straight into this buffer; the count is filled in after.
  int countAt = out_.length();
  out_.appendInt32(0);
  ++depth_;
  member.packBinary(*this);
  --depth_;
  out_.patchInt32(countAt, out_.length() - countAt - 4);
}

// ---- binary reader ----

bool ZtBinReader::readFieldHeader() {
  if (left_ < 4 || budget_.exceeded()) return false;
  tag_ = readNetworkInt16(p_);
  kind_ = readNetworkInt16(p_ + 2);
  p_ += 4;
  left_ -= 4;
  found_ = false;
  return true;
}

void ZtBinReader::run(ZtPack& record) {
  while (readFieldHeader()) {
    record.unpackBinary(*this);
    if (!found_) skipField();
  }
  p_ = nullptr;
  left_ = 0;
}

bool ZtBinReader::take(int n) {
  if (left_ < n) {
    left_ = 0;
    return false;
  }
  return true;
}

void ZtBinReader::skipField() {
  switch (kind_) {
    case kZtKindInt:
      if (take(4)) {
        p_ += 4;
        left_ -= 4;
      }
      break;
    case kZtKindChar:
    case kZtKindBool:
      if (take(1)) {
        p_ += 1;
        left_ -= 1;
      }
      break;
    case kZtKindString: {
      if (!take(4)) break;
      int n = readNetworkInt32(p_);
      p_ += 4;
      left_ -= 4;
      if (n < 0 || n > left_) {
        left_ = 0;
        break;
      }
      p_ += n;
      left_ -= n;
      break;
    }
    case kZtKindObject: {
      if (!take(8)) break;
      int n = readNetworkInt32(p_ + 4);
      p_ += 8;
      left_ -= 8;
      if (n < 0 || n > left_) {
        left_ = 0;
        break;
      }
      p_ += n;
      left_ -= n;
      break;
    }
    default:
      left_ = 0;
      break;
  }
}

bool ZtBinReader::unpackInt(short tag, int& v) {
  if (!matches(tag, kZtKindInt)) return false;
  if (!take(4)) return false;
  v = readNetworkInt32(p_);
  p_ += 4;
  left_ -= 4;
  found_ = true;
  return true;
}

bool ZtBinReader::unpackChar(short tag, char& c) {
  if (!matches(tag, kZtKindChar)) return false;
  if (!take(1)) return false;
  c = static_cast<char>(*p_);
  p_ += 1;
  left_ -= 1;
  found_ = true;
  return true;
}

bool ZtBinReader::unpackBool(short tag, bool& b) {
  if (!matches(tag, kZtKindBool)) return false;
  if (!take(1)) return false;
  b = *p_ != 0;
  p_ += 1;
  left_ -= 1;
  found_ = true;
  return true;
}

bool ZtBinReader::unpackString(short tag, ZtString& s) {
  if (!matches(tag, kZtKindString)) return false;
  if (!take(4)) return false;
  int n = readNetworkInt32(p_);
  if (n < 0 || n > left_ - 4) {
    left_ = 0;
    return false;
  }
  p_ += 4;
  left_ -= 4;
  // A zero count leaves the target as it was; the field still counts as taken.
  if (n > 0) {
    if (s.capacity() <= n && !charge(ztStringAllocation(n))) return false;
    s.setBytes(p_, n);
  }
  p_ += n;
  left_ -= n;
  found_ = true;
  return true;
}

bool ZtBinReader::unpackObject(short tag, ZtPack& member) {
  if (!matches(tag, kZtKindObject)) return false;
  found_ = true;
  if (!take(4)) return false;
  int type = readNetworkInt32(p_);
  if (type != member.typeId()) {
    // The rest of this record's body is dropped; the member stays untouched.
    left_ = 0;
    return false;
  }
  if (!take(8)) return false;
  int n = readNetworkInt32(p_ + 4);
  p_ += 8;
  left_ -= 8;
  if (n < 0 || n > left_) {
    left_ = 0;
    return false;
  }
  if (depth_ + 1 > kZtMaxNesting) {
    budget_.tooDeep = true;
    left_ = 0;
    return false;
  }
  ZtBinReader inner(p_, n, budget_, depth_ + 1);
  inner.run(member);
  p_ += n;
  left_ -= n;
  return true;
}

// ---- document level ----

void ztLogExhaustion(const char* what, const char* name, bool outOfMemory) noexcept {
  try {
    ztLogError(std::string(what) + (name && *name ? " " : "") + (name ? name : "") +
               (outOfMemory ? " refused: not enough memory to hold it" : " refused: it holds more than a record can"));
  } catch (...) {
  }
}

void ztLogPackRefusal(const char* doing, const char* type, const char* form, const std::string& why) noexcept {
  try {
    ztLogError(std::string("cannot ") + doing + " " + type + form + ": " + why);
  } catch (...) {
  }
}

const std::string& ztTooDeepToPack() {
  static const std::string reason = "records nested deeper than " + std::to_string(kZtMaxNesting) + " levels";
  return reason;
}

bool ZtPack::buildBinary(bool withVersion) {
  bool complete = false;
  try {
    buffer_.reset();
    if (withVersion) buffer_.appendInt32(1);
    ZtBinWriter w(buffer_);
    packBinary(w);
    complete = w.complete();
    if (!complete) ztLogPackRefusal("pack", typeName(), "", ztTooDeepToPack());
  } catch (const std::bad_alloc&) {
    ztLogPackRefusal("pack", typeName(), "", "not enough memory");
  } catch (const std::length_error&) {
    ztLogPackRefusal("pack", typeName(), "", "the document would exceed 2 GiB");
  }
  if (!complete) buffer_.free();
  return complete;
}

bool ZtPack::pack() { return buildBinary(true); }

bool ZtPack::packFields() { return buildBinary(false); }

int ZtPack::readBinary(const uint8_t* p, int n, int documentBytes) {
  ZtReadBudget budget(n, kZtReadBytesPerByte);
  ZtBinReader r(p, n, budget, 0);
  r.run(*this);
  if (budget.exceeded()) {
    ztLogError(std::string(typeName()) + " document of " + std::to_string(documentBytes) +
               " bytes refused: it asks for more memory than a document of its size may");
    return kZtUnpackTooLarge;
  }
  return budget.tooDeep ? kZtUnpackTooDeep : kZtUnpackOk;
}

int ZtPack::unpack(const void* bytes, int n) {
  if (!bytes || n < 4) return kZtUnpackShort;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // Reading this record's own packed bytes: keep them alive until the end.
  uint8_t* held = nullptr;
  size_t heldSize = 0;
  const uint8_t* own = buffer_.data();
  if (own && p >= own && p < own + buffer_.capacity()) {
    heldSize = static_cast<size_t>(buffer_.capacity());
    held = buffer_.detach();
  } else {
    buffer_.free();
  }
  int result;
  if (readNetworkInt32(p) != 1) {
    result = kZtUnpackBadVersion;
  } else if (n - 4 < 1) {
    result = kZtUnpackVersionOnly;
  } else {
    result = ztRefusingExhaustion(typeName(), "document", kZtUnpackTooLarge,
                                  [&] { return readBinary(p + 4, n - 4, n); });
  }
  if (held) ztSecureZero(held, heldSize);
  delete[] held;
  return result;
}

int ZtPack::parseFields(const void* bytes, int n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  if (!p) n = 0;
  return ztRefusingExhaustion(typeName(), "document", kZtUnpackTooLarge, [&] { return readBinary(p, n, n); });
}

int ZtPack::save(const ZtString& path) {
  if (!pack()) {
    ztLogError(std::string("cannot save ") + path.c_str() + ": the record cannot be packed");
    return 0;
  }
  return writeBuffer(path);
}

bool ZtPack::readFile(const ZtString& path, std::string& out) {
  if (!ztPathExists(path.c_str())) return false;
  std::string why;
  if (!ztReadWholeFile(path.c_str(), out, kZtMaxReadFileBytes, &why)) {
    ztLogError(std::string("cannot load ") + path.c_str() + ": " + why);
    return false;
  }
  return true;
}

int ZtPack::writeBuffer(const ZtString& path) {
  std::string why;
  if (!ztWriteFileReplacing(path.c_str(), buffer_.data(), static_cast<size_t>(buffer_.length()), &why)) {
    ztLogError(std::string("cannot save ") + path.c_str() + ": " + why);
    return 0;
  }
  return buffer_.length();
}

int ZtPack::load(const ZtString& path) {
  return ztRefusingExhaustion("file", path.c_str(), 0, [&] {
    std::string bytes;
    if (!readFile(path, bytes) || bytes.size() > static_cast<size_t>(INT_MAX)) return 0;
    int n = static_cast<int>(bytes.size());
    if (unpack(bytes.data(), n) != kZtUnpackOk) return 0;
    return n;
  });
}
