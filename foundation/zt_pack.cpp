#include "foundation/zt_pack.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/zt_log.h"
#include "platform/zt_fs.h"

// ---- read budget ----

// Budgets on several threads draw at least this much at a time.
constexpr int64_t kZtBudgetDraw = int64_t(64) << 10;

bool ZtReadBudget::draw() {
  if (!pool_) return false;
  const int64_t needed = -left_;
  int64_t have = pool_->load(std::memory_order_relaxed);
  for (;;) {
    if (have < needed) return false;
    const int64_t take = have < needed + kZtBudgetDraw ? have : needed + kZtBudgetDraw;
    if (pool_->compare_exchange_weak(have, have - take, std::memory_order_relaxed)) {
      left_ += take;
      return true;
    }
  }
}

void ZtReadBudget::giveBack() {
  if (!pool_ || left_ <= 0) return;
  pool_->fetch_add(left_, std::memory_order_relaxed);
  left_ = 0;
}

// ---- buffer ----

// Packed bytes may hold secrets (passwords travel inside records): every
// buffer is wiped before it goes, as far as anything was ever written to it
// (the rest of a buffer that grew by four was never touched).
void ZtPackBuffer::free() {
  if (data_) ztSecureZero(data_, static_cast<size_t>(written()));
  delete[] data_;
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
  written_ = 0;
}

uint8_t* ZtPackBuffer::detach() {
  uint8_t* p = data_;
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
  written_ = 0;
  return p;
}

void ZtPackBuffer::ensure(int64_t needed, int64_t grownTo) {
  if (needed <= capacity_) return;
  if (needed > INT_MAX) throw std::length_error("packed record exceeds 2 GiB");
  int64_t cap = grownTo;
  if (cap > INT_MAX) cap = INT_MAX;
  uint8_t* fresh = new uint8_t[static_cast<size_t>(cap)];
  if (length_ > 0) std::memcpy(fresh, data_, static_cast<size_t>(length_));
  if (data_) ztSecureZero(data_, static_cast<size_t>(written()));
  delete[] data_;
  data_ = fresh;
  capacity_ = static_cast<int>(cap);
  written_ = length_;
}

void ZtPackBuffer::appendGrowing(const void* bytes, int n) {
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

uint8_t* ZtPackBuffer::textRoomGrowing(int64_t n) {
  int64_t needed = static_cast<int64_t>(length_) + n;
  ensure(needed + 1, needed * 4 + 20);
  return data_ + length_;
}

void ZtPackBuffer::appendText(const char* text) {
  if (text) appendText(text, static_cast<int>(std::strlen(text)));
}

// ---- binary writer ----

void ZtBinWriter::packObject(short tag, const ZtPack& member) { packObjectOf(tag, member); }

bool ZtBinWriter::beginObject(short tag, int typeId, int& countAt) {
  // A record no reader would take is not written at all, and the recursion
  // stops here whatever the depth of the tree.
  if (tooDeep_) return false;
  if (depth_ + 1 > kZtMaxNesting) {
    tooDeep_ = true;
    return false;
  }
  // The member's fields go straight into this buffer; the count is filled in after.
  if (uint8_t* p = out_.room(12)) {
    putHeader(p, tag, kZtKindObject);
    writeNetworkInt32(p + 4, typeId);
    writeNetworkInt32(p + 8, 0);
    out_.advance(12);
    countAt = out_.length() - 4;
  } else {
    writeFieldHeader(tag, kZtKindObject);
    out_.appendInt32(typeId);
    countAt = out_.length();
    out_.appendInt32(0);
  }
  ++depth_;
  return true;
}

// ---- binary reader ----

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

bool ZtBinReader::unpackObject(short tag, ZtPack& member) { return unpackObjectOf(tag, member); }

bool ZtBinReader::enterObject(short tag, int typeId, int& n) {
  if (!matches(tag, kZtKindObject)) return false;
  found_ = true;
  if (!take(4)) return false;
  int type = readNetworkInt32(p_);
  if (type != typeId) {
    // The rest of this record's body is dropped; the member stays untouched.
    left_ = 0;
    return false;
  }
  if (!take(8)) return false;
  n = readNetworkInt32(p_ + 4);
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
  return true;
}

// ---- field index ----

namespace {
const short kSlotKinds[] = {kZtKindInt, kZtKindInt, kZtKindChar, kZtKindBool, kZtKindString, kZtKindObject};
// Records of more fields than this are read by their own reading.
constexpr int kMostFlatFields = 16;
}  // namespace

void ZtFieldIndex::add(short tag, Slot slot, const void* member, ReadObject readObject) {
  fields_.push_back(Field{static_cast<int>(static_cast<const char*>(member) - base_), tag, kSlotKinds[slot], slot,
                          false, -1, -1, ztFieldHeader(tag, kSlotKinds[slot]), readObject});
}

void ZtFieldIndex::addFlatField(short tag, Slot slot, const void* member) {
  flatFields_.push_back(
      FlatField{ztFieldHeader(tag, kSlotKinds[slot]), static_cast<int>(static_cast<const char*>(member) - base_), slot});
}

void ZtFieldIndex::addFlat(int typeId, bool flat, int first) {
  const int count = static_cast<int>(flatFields_.size()) - first;
  // With two fields of one tag the first would take both values.
  for (int i = first; flat && i < first + count; ++i)
    for (int j = first; j < i; ++j)
      if (flatFields_[static_cast<size_t>(i)].header >> 16 == flatFields_[static_cast<size_t>(j)].header >> 16)
        flat = false;
  if (!flat || count < 1 || count > kMostFlatFields || flats_.size() >= 0x7FFF) {
    flatFields_.resize(static_cast<size_t>(first));
    return;
  }
  int bytes = 0;
  for (int i = first; i < first + count; ++i) bytes += flatFields_[static_cast<size_t>(i)].slot <= kUint32 ? 8 : 5;
  fields_.back().flat = static_cast<short>(flats_.size());
  flats_.push_back(Flat{typeId, bytes, first, count});
}

void ZtFieldIndex::finish() {
  if (fields_.empty()) return;
  int lowest = fields_[0].tag, highest = fields_[0].tag;
  for (const Field& f : fields_) {
    if (f.tag < lowest) lowest = f.tag;
    if (f.tag > highest) highest = f.tag;
  }
  lowest_ = lowest;
  firstOfTag_.assign(static_cast<size_t>(highest - lowest + 1), -1);
  // Fields of one tag are chained in table order: the first whose kind fits takes the value.
  std::vector<int> lastOfTag(firstOfTag_.size(), -1);
  for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
    size_t at = static_cast<size_t>(fields_[i].tag - lowest_);
    if (lastOfTag[at] < 0) {
      firstOfTag_[at] = i;
    } else {
      fields_[static_cast<size_t>(lastOfTag[at])].next = i;
    }
    lastOfTag[at] = i;
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    fields_[i].first = true;
    for (size_t j = 0; j < i && fields_[i].first; ++j)
      if (fields_[j].header == fields_[i].header) fields_[i].first = false;
  }
  base_ = nullptr;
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
    ZtPackBuffer& out = ownBuffer();
    out.reset();
    if (withVersion) out.appendInt32(1);
    ZtBinWriter w(out);
    packBinary(w);
    complete = w.complete();
    if (!complete) ztLogPackRefusal("pack", typeName(), "", ztTooDeepToPack());
  } catch (const std::bad_alloc&) {
    ztLogPackRefusal("pack", typeName(), "", "not enough memory");
  } catch (const std::length_error&) {
    ztLogPackRefusal("pack", typeName(), "", "the document would exceed 2 GiB");
  }
  if (!complete) freeBuffer();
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
  const uint8_t* own = buffer();
  if (own && p >= own && p < own + buffer_->capacity()) {
    heldSize = static_cast<size_t>(buffer_->capacity());
    held = buffer_->detach();
  }
  freeBuffer();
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
  if (!ztWriteFileReplacing(path.c_str(), buffer(), static_cast<size_t>(bufferLength()), &why)) {
    ztLogError(std::string("cannot save ") + path.c_str() + ": " + why);
    return 0;
  }
  return bufferLength();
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
