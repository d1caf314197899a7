#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/zt_base.h"
#include "foundation/zt_string.h"

class ZtPack;
class ZtPackObj;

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

// The allocation budget of one document, shared by the readers of all its
// nested records: a reader counts what it is about to allocate against it, and
// once it is spent the reading stops and the document is refused.
class ZtReadBudget {
 public:
  ZtReadBudget(int64_t documentBytes, int bytesPerByte)
      : left_((documentBytes > 0 ? documentBytes : 0) * bytesPerByte + kZtReadBaseBytes - kZtReadReserveBytes) {}
  // A budget of readers on other threads that share one document: it starts
  // empty and draws from pool as it is spent (a piece at a time, so the
  // threads seldom meet there); what it does not use goes back with
  // giveBack().
  explicit ZtReadBudget(std::atomic<int64_t>& pool) : left_(0), pool_(&pool) {}

  // False, from now on, once the bytes do not fit.
  bool charge(int64_t bytes) {
    left_ -= bytes;
    if (left_ < 0 && !exceeded_ && !draw()) exceeded_ = true;
    return !exceeded_;
  }
  // Whether bytes would still fit, without counting them.
  bool affords(int64_t bytes) {
    if (exceeded_) return false;
    if (bytes <= left_) return true;
    left_ -= bytes;
    const bool fits = draw();
    left_ += bytes;
    return fits;
  }
  // Spends the rest: nothing more is read.
  void exhaust() { exceeded_ = true; }
  bool exceeded() const { return exceeded_; }
  int64_t left() const { return left_; }
  // Returns what was drawn and not spent to the pool.
  void giveBack();

  bool tooDeep = false;

 private:
  // Covers a negative left from the pool; false when the pool cannot.
  bool draw();

  int64_t left_;
  bool exceeded_ = false;
  std::atomic<int64_t>* pool_ = nullptr;
};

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

// Asks for an object's bytes ahead of their use. Always inlined, as is every
// function made of such calls alone: the compiler takes a call of one for a
// call that does nothing, and drops it.
[[gnu::always_inline]] inline void ztPrefetch(const void* object, size_t size) {
  const char* p = static_cast<const char*>(object);
  for (size_t at = 0; at < size; at += 64) __builtin_prefetch(p + at);
}

// The allocation of a string that grows to hold n bytes (ZtString's rule).
inline int64_t ztStringAllocation(int64_t n) { return n * 4 + 4 < 16 ? 16 : n * 4 + 4; }

// Owned, growable bytes. Sizes are checked in 64 bits: a document that would
// not fit a signed 32-bit length fails with std::length_error.
class ZtPackBuffer {
 public:
  ZtPackBuffer() = default;
  ZtPackBuffer(const ZtPackBuffer&) = delete;
  ZtPackBuffer& operator=(const ZtPackBuffer&) = delete;
  ~ZtPackBuffer() {
    if (data_) free();
  }

  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  int length() const { return length_; }
  int capacity() const { return capacity_; }
  void reset() {
    written_ = written();
    length_ = 0;
  }
  void free();
  // Hands the bytes to the caller (who delete[]s them); the buffer is empty after.
  uint8_t* detach();

  // Appends that fit are inline; the rest grow the buffer out of line.
  void appendBytes(const void* bytes, int n) {
    if (n > 0 && bytes && n <= capacity_ - length_) {
      std::memcpy(data_ + length_, bytes, static_cast<size_t>(n));
      length_ += n;
    } else {
      appendGrowing(bytes, n);
    }
  }
  // Bytes plus a zero byte that is not counted.
  void appendText(const void* bytes, int n);
  // Room for n more bytes and the zero after them, grown as appendText grows
  // for n bytes; where they go (written, they are counted with advance).
  uint8_t* textRoom(int64_t n) {
    if (n + 1 <= capacity_ - length_) return data_ + length_;
    return textRoomGrowing(n);
  }
  void appendText(const char* text);
  void appendInt16(int v) {
    uint8_t b[2] = {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)};
    appendBytes(b, 2);
  }
  void appendInt32(int32_t v) {
    uint8_t b[4];
    writeNetworkInt32(b, v);
    appendBytes(b, 4);
  }
  void appendByte(uint8_t b) { appendBytes(&b, 1); }
  // Overwrites 4 bytes at pos with a big-endian value.
  void patchInt32(int pos, int32_t v) {
    if (pos >= 0 && pos + 4 <= length_) writeNetworkInt32(data_ + pos, v);
  }
  // Where n more bytes go when they fit without growing, else null; the
  // caller writes them and then counts them with advance.
  uint8_t* room(int64_t n) { return n <= capacity_ - length_ ? data_ + length_ : nullptr; }
  void advance(int n) { length_ += n; }
  // A writer's cursor: where the next byte goes, where the room ends, and
  // the length once it has written up to p.
  uint8_t* cursor() { return data_ + length_; }
  uint8_t* limit() { return data_ + capacity_; }
  void setCursor(uint8_t* p) { length_ = static_cast<int>(p - data_); }

 private:
  void ensure(int64_t needed, int64_t grownTo);
  void appendGrowing(const void* bytes, int n);
  uint8_t* textRoomGrowing(int64_t n);

  // How far bytes may have been written: the longest length since the
  // buffer was made, and the text zero after it.
  int written() const {
    int64_t w = (length_ > written_ ? length_ : written_) + int64_t(1);
    return static_cast<int>(w < capacity_ ? w : capacity_);
  }

  uint8_t* data_ = nullptr;
  int length_ = 0;
  int capacity_ = 0;
  int written_ = 0;  // the longest length before the last reset
};


// Writes fields of the binary form into a buffer.
class ZtBinWriter {
 public:
  explicit ZtBinWriter(ZtPackBuffer& out) : out_(out) {}

  // A field that fits the buffer is written in one step; otherwise its parts
  // are appended one by one, so that the buffer grows as it always has.
  void writeFieldHeader(short tag, short kind) {
    uint8_t b[4];
    putHeader(b, tag, kind);
    out_.appendBytes(b, 4);
  }
  void packInt(short tag, int v) {
    if (uint8_t* p = out_.room(8)) {
      putHeader(p, tag, kZtKindInt);
      writeNetworkInt32(p + 4, v);
      out_.advance(8);
      return;
    }
    writeFieldHeader(tag, kZtKindInt);
    out_.appendInt32(v);
  }
  void packChar(short tag, char c) { packByte(tag, kZtKindChar, static_cast<uint8_t>(c)); }
  void packString(short tag, const ZtString& s) {
    int n = s.length();
    if (uint8_t* p = out_.room(int64_t(8) + n)) {
      putHeader(p, tag, kZtKindString);
      writeNetworkInt32(p + 4, n);
      if (n > 0) std::memcpy(p + 8, s.c_str(), static_cast<size_t>(n));
      out_.advance(8 + n);
      return;
    }
    writeFieldHeader(tag, kZtKindString);
    out_.appendInt32(n);
    out_.appendBytes(s.c_str(), n);
  }
  void packBool(short tag, bool b) { packByte(tag, kZtKindBool, b ? 1 : 0); }
  void packObject(short tag, const ZtPack& member);
  // The same for a member of class M: when M is final, its type id and its
  // fields are known here without asking the member. Kept out of line: the
  // pass over a record's fields stops here.
  template <class M>
  [[gnu::noinline]] void packObjectOf(short tag, const M& member);

  void operator()(short tag, const char*, const int& v) { packInt(tag, v); }
  void operator()(short tag, const char*, const uint32_t& v) { packInt(tag, static_cast<int>(v)); }
  void operator()(short tag, const char*, const char& v) { packChar(tag, v); }
  void operator()(short tag, const char*, const bool& v) { packBool(tag, v); }
  void operator()(short tag, const char*, const ZtString& v) { packString(tag, v); }
  void operator()(short tag, const char*, const ZtPack& v) { packObject(tag, v); }

  ZtPackBuffer& out() { return out_; }
  // False once a record lay deeper than a reader takes (kZtMaxNesting); its
  // fields were not written.
  bool complete() const { return !tooDeep_; }
  // One level down for a nested record, unless it lies too deep to be
  // written (nothing of it is written then); leave() comes back up.
  bool enter() {
    if (tooDeep_) return false;
    if (depth_ + 1 > kZtMaxNesting) {
      tooDeep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  void leave() { --depth_; }

 private:
  static void putHeader(uint8_t* p, short tag, short kind) {
    p[0] = static_cast<uint8_t>((tag >> 8) & 0xFF);
    p[1] = static_cast<uint8_t>(tag & 0xFF);
    p[2] = static_cast<uint8_t>((kind >> 8) & 0xFF);
    p[3] = static_cast<uint8_t>(kind & 0xFF);
  }
  void packByte(short tag, short kind, uint8_t b) {
    if (uint8_t* p = out_.room(5)) {
      putHeader(p, tag, kind);
      p[4] = b;
      out_.advance(5);
      return;
    }
    writeFieldHeader(tag, kind);
    out_.appendByte(b);
  }

  // The header of a nested record and the place of its count; false when
  // it lies too deep to be written.
  bool beginObject(short tag, int typeId, int& countAt);
  void endObject(int countAt) {
    --depth_;
    out_.patchInt32(countAt, out_.length() - countAt - 4);
  }

  ZtPackBuffer& out_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

// Big-endian header of a field, as one value.
constexpr uint32_t ztFieldHeader(short tag, short kind) {
  return (uint32_t(uint16_t(tag)) << 16) | uint16_t(kind);
}

// Copies n bytes; short runs, the usual case of a field's text, without a call.
[[gnu::always_inline]] inline void ztCopyBytes(uint8_t* to, const char* from, int n) {
  if (n > 16) {
    std::memcpy(to, from, static_cast<size_t>(n));
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    to[0] = static_cast<uint8_t>(from[0]);
    to[n / 2] = static_cast<uint8_t>(from[n / 2]);
    to[n - 1] = static_cast<uint8_t>(from[n - 1]);
  }
}

class ZtFieldPrefetcher;

// Whether records of class R name their fields in a field table.
template <class R, class = void>
struct ZtHasFieldTable : std::false_type {};
template <class R>
struct ZtHasFieldTable<R, std::void_t<decltype(std::declval<R&>().fields(std::declval<ZtFieldPrefetcher&>()))>>
    : std::true_type {};

template <class T>
class ZtBaseList;
template <class T>
std::true_type ztIsList(const ZtBaseList<T>*);
std::false_type ztIsList(const void*);
// Whether R holds elements to walk (a list).
template <class R>
using ZtHasElements = decltype(ztIsList(static_cast<const R*>(nullptr)));

template <class P>
struct ZtMemberClass;
template <class C, class T>
struct ZtMemberClass<T C::*> {
  using type = C;
};

// Whether a record of class R packs exactly its field table: a final class
// whose binary operations ZT_RECORD made over ZtPack. Its fields can then be
// written by whoever writes it.
template <class R, class = void>
struct ZtPacksFieldTable : std::false_type {};
template <class R>
struct ZtPacksFieldTable<R, std::void_t<decltype(&R::ztFieldTableMarker)>>
    : std::bool_constant<std::is_final_v<R> &&
                         std::is_same_v<typename ZtMemberClass<decltype(&R::ztFieldTableMarker)>::type, R> &&
                         R::kZtFieldTableOnly> {};

// Writes the fields of one record with the writer's cursor held here, where
// the compiler can keep it in registers. A field that does not fit the room
// goes to the writer, which grows the buffer as it always does, and so does
// every nested record.
class ZtFieldPacker {
 public:
  explicit ZtFieldPacker(ZtBinWriter& w) : w_(w) { load(); }
  ZtFieldPacker(const ZtFieldPacker&) = delete;
  ZtFieldPacker& operator=(const ZtFieldPacker&) = delete;

  [[gnu::always_inline]] void operator()(short tag, const char*, const int& v) { putInt(tag, v); }
  [[gnu::always_inline]] void operator()(short tag, const char*, const uint32_t& v) {
    putInt(tag, static_cast<int>(v));
  }
  [[gnu::always_inline]] void operator()(short tag, const char*, const char& v) {
    putByte(tag, kZtKindChar, static_cast<uint8_t>(v));
  }
  [[gnu::always_inline]] void operator()(short tag, const char*, const bool& v) {
    putByte(tag, kZtKindBool, v ? 1 : 0);
  }
  [[gnu::always_inline]] void operator()(short tag, const char*, const ZtString& v) {
    int n = v.length();
    if (end_ - p_ < int64_t(8) + n) return byWriter([&](ZtBinWriter& w) { w.packString(tag, v); });
    put32(p_, ztFieldHeader(tag, kZtKindString));
    put32(p_ + 4, static_cast<uint32_t>(n));
    ztCopyBytes(p_ + 8, v.c_str(), n);
    p_ += 8 + n;
  }
  template <class M, class = std::enable_if_t<std::is_base_of_v<ZtPack, M>>>
  void operator()(short tag, const char*, const M& v) {
    // A record made of its field table alone is written here as well, in
    // the same pass; the rest write themselves.
    if constexpr (ZtPacksFieldTable<M>::value) {
      if (end_ - p_ >= 12) {
        if (!w_.enter()) return;
        put32(p_, ztFieldHeader(tag, kZtKindObject));
        put32(p_ + 4, static_cast<uint32_t>(v.typeId()));
        int64_t countAt = p_ + 8 - base_;
        p_ += 12;
        const_cast<M&>(v).fields(*this);
        w_.leave();
        put32(base_ + countAt, static_cast<uint32_t>(p_ - base_ - countAt - 4));
        return;
      }
    }
    byWriter([&](ZtBinWriter& w) { w.packObjectOf(tag, v); });
  }

  // Hands the cursor back to the writer.
  void finish() { store(); }

 private:
  static void put32(uint8_t* p, uint32_t v) { writeNetworkInt32(p, static_cast<int32_t>(v)); }
  [[gnu::always_inline]] void putInt(short tag, int v) {
    if (end_ - p_ < 8) return byWriter([&](ZtBinWriter& w) { w.packInt(tag, v); });
    put32(p_, ztFieldHeader(tag, kZtKindInt));
    put32(p_ + 4, static_cast<uint32_t>(v));
    p_ += 8;
  }
  [[gnu::always_inline]] void putByte(short tag, short kind, uint8_t b) {
    if (end_ - p_ < 5) {
      return byWriter([&](ZtBinWriter& w) {
        if (kind == kZtKindBool) {
          w.packBool(tag, b != 0);
        } else {
          w.packChar(tag, static_cast<char>(b));
        }
      });
    }
    put32(p_, ztFieldHeader(tag, kind));
    p_[4] = b;
    p_ += 5;
  }
  void load() {
    base_ = w_.out().data();
    p_ = w_.out().cursor();
    end_ = w_.out().limit();
  }
  void store() { w_.out().setCursor(p_); }
  // What the writer itself writes, with the cursor handed over and back.
  template <class F>
  void byWriter(F&& write) {
    store();
    write(w_);
    load();
  }

  ZtBinWriter& w_;
  uint8_t* base_;
  uint8_t* p_;
  uint8_t* end_;
};

// Fetches ahead the texts of a record's fields, with those of the records
// held in it, and the elements of the lists it holds.
class ZtFieldPrefetcher {
 public:
  template <class V>
  void operator()(short, const char*, const V& v) {
    if constexpr (std::is_base_of_v<ZtString, V>) {
      __builtin_prefetch(v.c_str());
    } else if constexpr (ZtHasFieldTable<V>::value) {
      const_cast<V&>(v).fields(*this);
    } else if constexpr (ZtHasElements<V>::value) {
      v.forEach([](const auto& e) { ztPrefetch(&e, sizeof(e)); });
    }
  }
};

// Reads the fields of one record's body: its own cursor over its own bytes.
class ZtBinReader {
 public:
  ZtBinReader(const uint8_t* p, int n, ZtReadBudget& budget, int depth = 0)
      : p_(p), left_(n < 0 ? 0 : n), depth_(depth), budget_(budget) {}

  // Reads the next field header; false once fewer than 4 bytes are left or
  // the document's budget is spent.
  bool readFieldHeader() {
    if (left_ < 4 || budget_.exceeded()) return false;
    tag_ = readNetworkInt16(p_);
    kind_ = readNetworkInt16(p_ + 2);
    p_ += 4;
    left_ -= 4;
    found_ = false;
    return true;
  }
  // The field loop: every header goes to the record, unclaimed fields are
  // skipped. For a record of a final class its field operation is known
  // here, without asking the record for each field.
  template <class R>
  void run(R& record) {
    while (readFieldHeader()) {
      record.unpackBinary(*this);
      if (!found_) skipField();
    }
    p_ = nullptr;
    left_ = 0;
  }

  short tag() const { return tag_; }
  short kind() const { return kind_; }
  bool found() const { return found_; }
  void setFound() { found_ = true; }
  // Where a field index looks first for the next field of this body.
  unsigned nextField() const { return nextField_; }
  void setNextField(unsigned i) { nextField_ = i; }
  int left() const { return left_; }
  // The next 4 bytes as a big-endian value, without moving; false when fewer are left.
  bool peekInt32(int32_t& v) const {
    if (left_ < 4) return false;
    v = readNetworkInt32(p_);
    return true;
  }
  int depth() const { return depth_; }
  // Ends the loop: every remaining byte counts as read.
  void consumeAll() { left_ = 0; }
  void skipField();
  // Counts bytes about to be allocated for the document; false (and the
  // reading ends) when they do not fit its budget.
  bool charge(int64_t bytes) {
    if (budget_.charge(bytes)) return true;
    left_ = 0;
    return false;
  }
  ZtReadBudget& budget() { return budget_; }
  // True when the current field could be read as a nested record of typeId:
  // kind 4 and that type id.
  bool currentIsObjectOf(int typeId) const {
    int32_t type = 0;
    return kind_ == kZtKindObject && peekInt32(type) && type == typeId;
  }

  bool unpackInt(short tag, int& v) {
    if (!matches(tag, kZtKindInt) || !take(4)) return false;
    v = readNetworkInt32(p_);
    p_ += 4;
    left_ -= 4;
    found_ = true;
    return true;
  }
  bool unpackChar(short tag, char& c) {
    if (!matches(tag, kZtKindChar) || !take(1)) return false;
    c = static_cast<char>(*p_);
    p_ += 1;
    left_ -= 1;
    found_ = true;
    return true;
  }
  bool unpackString(short tag, ZtString& s);
  bool unpackBool(short tag, bool& b) {
    if (!matches(tag, kZtKindBool) || !take(1)) return false;
    b = *p_ != 0;
    p_ += 1;
    left_ -= 1;
    found_ = true;
    return true;
  }
  bool unpackObject(short tag, ZtPack& member);
  // The same for a member of class M (see run).
  template <class M>
  bool unpackObjectOf(short tag, M& member) {
    int n;
    if (!enterObject(tag, member.typeId(), n)) return false;
    ZtBinReader inner(p_, n, budget_, depth_ + 1);
    inner.run(member);
    p_ += n;
    left_ -= n;
    return true;
  }
  // The body of the current field when it is a nested record of typeId
  // with a body of exactly n bytes, one that unpackObject would read; null
  // otherwise. Nothing moves: passBody takes it once it is read.
  const uint8_t* exactBody(int typeId, int n) const {
    if (left_ - 8 < n || depth_ + 1 > kZtMaxNesting || budget_.exceeded()) return nullptr;
    if (readNetworkInt32(p_) != typeId || readNetworkInt32(p_ + 4) != n) return nullptr;
    return p_ + 8;
  }
  void passBody(int n) {
    p_ += 8 + n;
    left_ -= 8 + n;
    found_ = true;
  }
  // Takes the current field as unpackObject would for a member of typeId,
  // but hands back the body instead of reading it (the cursor moves past it).
  bool takeObject(short tag, int typeId, const uint8_t*& body, int& n) {
    if (!enterObject(tag, typeId, n)) return false;
    body = p_;
    p_ += n;
    left_ -= n;
    return true;
  }

  // A record's field table is walked once per field header: the tag test is
  // inline so that the fields that do not match cost next to nothing.
  void operator()(short tag, const char*, int& v) {
    if (tag == tag_ && !found_) unpackInt(tag, v);
  }
  void operator()(short tag, const char*, uint32_t& v) {
    if (tag != tag_ || found_) return;
    int i = static_cast<int>(v);
    if (unpackInt(tag, i)) v = static_cast<uint32_t>(i);
  }
  void operator()(short tag, const char*, char& v) {
    if (tag == tag_ && !found_) unpackChar(tag, v);
  }
  void operator()(short tag, const char*, bool& v) {
    if (tag == tag_ && !found_) unpackBool(tag, v);
  }
  void operator()(short tag, const char*, ZtString& v) {
    if (tag == tag_ && !found_) unpackString(tag, v);
  }
  template <class M, class = std::enable_if_t<std::is_base_of_v<ZtPack, M>>>
  void operator()(short tag, const char*, M& v) {
    if (tag == tag_ && !found_) unpackObjectOf(tag, v);
  }

 private:
  // Checks the header of a nested record of typeId and takes it up to its
  // body of n bytes; false when it cannot be read (what is left dropped as
  // the rules say).
  bool enterObject(short tag, int typeId, int& n);
  bool matches(short tag, short kind) const { return !found_ && tag_ == tag && kind_ == kind; }
  // False (and the rest consumed) when fewer than n bytes are left.
  bool take(int n) {
    if (left_ >= n) return true;
    left_ = 0;
    return false;
  }

  const uint8_t* p_;
  int left_;
  short tag_ = 0;
  short kind_ = 0;
  bool found_ = false;
  unsigned nextField_ = 0;
  int depth_;
  ZtReadBudget& budget_;
};

// A record class's field table by tag, made once from its field table: a
// field header finds its field at once instead of after a walk of the table.
class ZtFieldIndex {
 public:
  template <class R>
  explicit ZtFieldIndex(R* record) : base_(reinterpret_cast<const char*>(record)) {
    record->fields(*this);
    finish();
  }
  ZtFieldIndex(const ZtFieldIndex&) = delete;
  ZtFieldIndex& operator=(const ZtFieldIndex&) = delete;

  // Reads the current field into the record's member of its tag, as the walk
  // of the table would: the first member of that tag that takes it.
  [[gnu::always_inline]] void read(void* record, ZtBinReader& r) const {
    char* base = static_cast<char*>(record);
    // Fields come in table order as they were written: the one after the
    // last read is tried first, and taken when it is the one the walk finds.
    const unsigned guess = r.nextField();
    if (guess < fields_.size()) {
      const Field& f = fields_[guess];
      if (f.first && f.header == ztFieldHeader(r.tag(), r.kind())) {
        readField(f, base, r);
        r.setNextField(guess + 1);
        return;
      }
    }
    unsigned at = static_cast<unsigned>(r.tag() - lowest_);
    if (at >= firstOfTag_.size()) return;
    for (int i = firstOfTag_[at]; i >= 0 && !r.found(); i = fields_[static_cast<unsigned>(i)].next) {
      const Field& f = fields_[static_cast<unsigned>(i)];
      // A member of another kind would not take it.
      if (f.kind != r.kind()) continue;
      readField(f, base, r);
      r.setNextField(static_cast<unsigned>(i) + 1);
    }
  }

  // The table's entries while it is built.
  void operator()(short tag, const char*, int& v) { add(tag, kInt, &v); }
  void operator()(short tag, const char*, uint32_t& v) { add(tag, kUint32, &v); }
  void operator()(short tag, const char*, char& v) { add(tag, kChar, &v); }
  void operator()(short tag, const char*, bool& v) { add(tag, kBool, &v); }
  void operator()(short tag, const char*, ZtString& v) { add(tag, kString, &v); }
  template <class M, class = std::enable_if_t<std::is_base_of_v<ZtPack, M>>>
  void operator()(short tag, const char*, M& v) {
    add(tag, kObject, &v, [](ZtBinReader& r, short t, void* m) { r.unpackObjectOf(t, *static_cast<M*>(m)); });
    // Its binary reading is its field table's: when that holds scalars
    // alone, the record is read as one of this record's fields.
    if constexpr (ZtPacksFieldTable<M>::value) {
      FlatProbe probe{*this};
      v.fields(probe);
      addFlat(v.typeId(), probe.flat, probe.first);
    }
  }

 private:
  using ReadObject = void (*)(ZtBinReader& r, short tag, void* member);
  enum Slot : uint8_t { kInt, kUint32, kChar, kBool, kString, kObject };
  struct Field {
    int offset;  // of the member in the record
    short tag;
    short kind;  // the field kind it takes
    Slot slot;
    bool first;  // the first of its tag and kind: the one the walk finds
    short flat;  // the nested record's layout in flats_, or -1
    int next;  // the next field of the same tag, or -1
    uint32_t header;  // ztFieldHeader of tag and kind
    ReadObject readObject;  // a nested record's reading, made for its class
  };
  // A nested record whose fields are all scalars of distinct tags, as the
  // writer lays it out: its fields in table order, each once.
  struct FlatField {
    uint32_t header;  // ztFieldHeader of the field
    int offset;       // of the member in the holding record
    Slot slot;
  };
  struct Flat {
    int typeId;
    int bytes;  // of its body
    int first;  // in flatFields_
    int count;
  };
  // Lists a nested record's fields into flatFields_; flat is cleared by
  // the first field that is no scalar.
  struct FlatProbe {
    ZtFieldIndex& index;
    bool flat = true;
    int first = static_cast<int>(index.flatFields_.size());
    template <class V>
    void operator()(short tag, const char*, V& v) {
      if constexpr (std::is_same_v<V, int>) {
        index.addFlatField(tag, kInt, &v);
      } else if constexpr (std::is_same_v<V, uint32_t>) {
        index.addFlatField(tag, kUint32, &v);
      } else if constexpr (std::is_same_v<V, char>) {
        index.addFlatField(tag, kChar, &v);
      } else if constexpr (std::is_same_v<V, bool>) {
        index.addFlatField(tag, kBool, &v);
      } else {
        flat = false;
      }
    }
  };
  // Reads the current field into the member of f.
  [[gnu::always_inline]] void readField(const Field& f, char* base, ZtBinReader& r) const {
    void* member = base + f.offset;
    switch (f.slot) {
      case kInt:
        r.unpackInt(f.tag, *static_cast<int*>(member));
        break;
      case kUint32: {
        uint32_t& v = *static_cast<uint32_t*>(member);
        int value = static_cast<int>(v);
        if (r.unpackInt(f.tag, value)) v = static_cast<uint32_t>(value);
        break;
      }
      case kChar:
        r.unpackChar(f.tag, *static_cast<char*>(member));
        break;
      case kBool:
        r.unpackBool(f.tag, *static_cast<bool*>(member));
        break;
      case kString:
        r.unpackString(f.tag, *static_cast<ZtString*>(member));
        break;
      case kObject:
        // A record of scalars laid out as it is written is read here, in
        // this pass; any other shape the record's own reading takes.
        if (f.flat < 0 || !readFlat(flats_[static_cast<unsigned>(f.flat)], r, base))
          f.readObject(r, f.tag, member);
        break;
    }
  }
  void add(short tag, Slot slot, const void* member, ReadObject readObject = nullptr);
  void addFlatField(short tag, Slot slot, const void* member);
  // Makes the fields listed from first the layout of the last field added,
  // when they can be one.
  void addFlat(int typeId, bool flat, int first);
  // Reads the current field as the nested record of that layout when its
  // bytes are laid out so; false, with nothing moved, for any other bytes.
  bool readFlat(const Flat& flat, ZtBinReader& r, char* base) const;
  void finish();

  const char* base_;
  std::vector<Field> fields_;
  std::vector<int> firstOfTag_;  // by tag - lowest_: the first field of the tag, or -1
  int lowest_ = 0;
  std::vector<Flat> flats_;
  std::vector<FlatField> flatFields_;
};

inline bool ZtFieldIndex::readFlat(const Flat& flat, ZtBinReader& r, char* base) const {
  const uint8_t* p = r.exactBody(flat.typeId, flat.bytes);
  if (!p) return false;
  // Every field as its reading would take it; a field out of place leaves
  // the whole record to that reading, which writes the same values again.
  const FlatField* f = flatFields_.data() + flat.first;
  for (const FlatField* end = f + flat.count; f < end; ++f) {
    if (static_cast<uint32_t>(readNetworkInt32(p)) != f->header) return false;
    void* member = base + f->offset;
    switch (f->slot) {
      case kInt:
        *static_cast<int*>(member) = readNetworkInt32(p + 4);
        p += 8;
        break;
      case kUint32:
        *static_cast<uint32_t*>(member) = static_cast<uint32_t>(readNetworkInt32(p + 4));
        p += 8;
        break;
      case kChar:
        *static_cast<char*>(member) = static_cast<char>(p[4]);
        p += 5;
        break;
      case kBool:
        *static_cast<bool*>(member) = p[4] != 0;
        p += 5;
        break;
      default:
        return false;
    }
  }
  r.passBody(flat.bytes);
  return true;
}

// The binary field loop's step for a record class: made thread-safe once, on
// the first record of the class read.
template <class R>
inline void ztUnpackFields(R* record, ZtBinReader& r) {
  if (r.found()) return;
  static const ZtFieldIndex index(record);
  index.read(record, r);
}

// ztCopyBytes for text: the end of the copy.
[[gnu::always_inline]] inline char* ztCopyIn(char* d, const char* s, int n) {
  ztCopyBytes(reinterpret_cast<uint8_t*>(d), s, n);
  return d + n;
}

// Writes the indented XML form straight into the buffer, a line at a time:
// each line takes its room in one step, and its pieces are copied in. The
// lines of a record's own fields are written where its field table names
// them, so that their element names are known there.
class ZtXmlFieldWriter;

// The longest entity: what one byte of a value may take at most.
constexpr int64_t kZtXmlEntityMost = 6;
// Values longer than this are escaped piece by piece, each with its own room.
constexpr int kZtXmlEscapePiece = 4096;

class ZtXmlWriter {
  friend class ZtXmlFieldWriter;

 public:
  // nesting: how many records enclose the ones this writer writes.
  ZtXmlWriter(ZtPackBuffer& out, int depth, int nesting = 0) : out_(out), depth_(depth), nesting_(nesting) {}
  ZtXmlWriter(const ZtXmlWriter&) = delete;
  ZtXmlWriter& operator=(const ZtXmlWriter&) = delete;

  void packXmlString(const char* name, const ZtString& v) { stringLine(name, length(name), v); }
  void packXmlInt(const char* name, int v) { intLine(name, length(name), v); }
  void packXmlChar(const char* name, char c) { intLine(name, length(name), static_cast<signed char>(c)); }
  void packXmlBool(const char* name, bool b) { valueLine(name, length(name), b ? "1" : "0", 1); }
  void packXmlObject(const char* name, const ZtPack& member);
  // The "<object type = '...'>" lines around a record's fields, at the current depth.
  void packXmlObjectElement(const ZtPack& member);

  void operator()(short, const char* name, const int& v) { packXmlInt(name, v); }
  void operator()(short, const char* name, const uint32_t& v) { packXmlInt(name, static_cast<int>(v)); }
  void operator()(short, const char* name, const char& v) { packXmlChar(name, v); }
  void operator()(short, const char* name, const bool& v) { packXmlBool(name, v); }
  void operator()(short, const char* name, const ZtString& v) { packXmlString(name, v); }
  void operator()(short, const char* name, const ZtPack& v) { packXmlObject(name, v); }

  int depth() const { return depth_; }
  // False once a value held a byte the XML form cannot carry.
  bool representable() const { return representable_; }
  // False once a record lay deeper than a reader takes; its fields were not written.
  bool complete() const { return !tooDeep_; }
  ZtPackBuffer& out() { return out_; }

 private:
  static int length(const char* name) { return static_cast<int>(std::strlen(name)); }
  // Room for n bytes of text and its closing zero; end() counts what was written.
  char* room(int64_t n) { return reinterpret_cast<char*>(out_.textRoom(n)); }
  void end(char* p) { out_.advance(static_cast<int>(p - reinterpret_cast<char*>(out_.data()) - out_.length())); }
  char* tabs(char* p) const { return tabs(p, depth_); }
  static char* tabs(char* p, int depth) {
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    while (depth > 16) {
      p = ztCopyIn(p, kTabs, 16);
      depth -= 16;
    }
    return ztCopyIn(p, kTabs, depth);
  }
  char* open(char* p, const char* name, int length) const {
    p = tabs(p);
    *p++ = '<';
    p = ztCopyIn(p, name, length);
    *p++ = '>';
    return p;
  }
  static char* close(char* p, const char* name, int length) {
    *p++ = '<';
    *p++ = '/';
    p = ztCopyIn(p, name, length);
    *p++ = '>';
    *p++ = '\n';
    return p;
  }
  // The bytes of a line around a value of n bytes.
  int64_t lineRoom(int length, int64_t n) const { return int64_t(depth_) + 2 * int64_t(length) + 5 + n; }
  void valueLine(const char* name, int length, const char* value, int n) {
    char* p = open(room(lineRoom(length, n)), name, length);
    end(close(ztCopyIn(p, value, n), name, length));
  }
  void intLine(const char* name, int length, int v) {
    char digits[12];
    char* last = digits + sizeof digits;
    char* p = ztMagnitudeDigits(last, v);
    if (v < 0) *--p = '-';
    valueLine(name, length, p, static_cast<int>(last - p));
  }
  void stringLine(const char* name, int length, const ZtString& v);
  // The lines that close a record's element: "</object>" one level in, then "</name>".
  void closeObject(const char* name, int length);
  // A long value escaped piece by piece, each piece with its own room.
  void longStringLine(const char* name, int length, const ZtString& v);
  char* escapeInto(char* p, const char* s, int n);
  // "<open><name><close>" at the current depth.
  void tagLine(const char* open, int openLength, const char* name, int length, const char* close, int closeLength);
  void takeFlags(const ZtXmlWriter& inner);
  // False (and the tree marked too deep) when a record here lies deeper than a reader takes.
  bool admits();

  ZtPackBuffer& out_;
  int depth_;
  int nesting_;
  bool representable_ = true;
  bool tooDeep_ = false;
};

// Whether a record of class M is written in XML as its container class C
// writes it (a list's items, a hash's keys and elements): a final class that
// leaves packXml to C. Its lines can then be written by whoever writes it.
template <class M, class = void>
struct ZtWritesXmlElements : std::false_type {};
template <class M>
struct ZtWritesXmlElements<M, std::void_t<typename M::ZtXmlContainer>>
    : std::bool_constant<std::is_final_v<M> &&
                         std::is_same_v<decltype(&M::packXml), void (M::ZtXmlContainer::*)(ZtXmlWriter&) const>> {};

// Whether no byte of s[0, n) needs an entity or is one XML cannot carry; the
// bytes are copied to p as they are scanned. When some byte does, what was
// copied is to be written over.
bool ztXmlCopyPlain(char* p, const char* s, int n);

// Writes the XML lines of one record's fields with the writer's cursor held
// here, and in the same pass those of the records held in it whose lines are
// known from their class: records made of their field table, lists and
// hashes. A line that does not fit the room with a margin goes to the
// writer, which grows the buffer exactly as it always does; so does every
// record that writes itself.
class ZtXmlFieldWriter {
 public:
  explicit ZtXmlFieldWriter(ZtXmlWriter& w) : w_(w), depth_(w.depth_), nesting_(w.nesting_) { load(); }
  ZtXmlFieldWriter(const ZtXmlFieldWriter&) = delete;
  ZtXmlFieldWriter& operator=(const ZtXmlFieldWriter&) = delete;

  [[gnu::always_inline]] void operator()(short, const char* name, const int& v) {
    intLine(name, ZtXmlWriter::length(name), v);
  }
  [[gnu::always_inline]] void operator()(short, const char* name, const uint32_t& v) {
    intLine(name, ZtXmlWriter::length(name), static_cast<int>(v));
  }
  [[gnu::always_inline]] void operator()(short, const char* name, const char& v) {
    intLine(name, ZtXmlWriter::length(name), static_cast<signed char>(v));
  }
  [[gnu::always_inline]] void operator()(short, const char* name, const bool& v) {
    const int n = ZtXmlWriter::length(name);
    if (!fits(lineRoom(n, 1))) return byWriter([&](ZtXmlWriter& w) { w.packXmlBool(name, v); });
    char* p = open(p_, name, n);
    *p++ = v ? '1' : '0';
    p_ = ZtXmlWriter::close(p, name, n);
  }
  [[gnu::always_inline]] void operator()(short, const char* name, const ZtString& v) {
    const int n = ZtXmlWriter::length(name);
    const int size = v.length();
    if (size > kZtXmlEscapePiece || !fits(lineRoom(n, int64_t(size) * kZtXmlEntityMost)))
      return slowString(name, n, v);
    char* p = open(p_, name, n);
    char* value = p;
    if (!ztXmlCopyPlain(value, v.c_str(), size)) {
      p = w_.escapeInto(value, v.c_str(), size);
    } else {
      p = value + size;
    }
    p_ = ZtXmlWriter::close(p, name, n);
  }
  // A record held in a record: one made of its field table is written in
  // this pass, its fields among the holder's.
  template <class M, class = std::enable_if_t<std::is_base_of_v<ZtPack, M>>>
  void operator()(short, const char* name, const M& v) {
    object<false>(name, v);
  }
  // An item of a container (see ZtWritesXmlElements): a record's fields are
  // written by the one pass of their class, so that the code of a class is
  // made once however many containers hold it.
  template <class V>
  void item(short tag, const char* name, const V& v) {
    if constexpr (std::is_base_of_v<ZtPack, V>) {
      object<true>(name, v);
    } else {
      (*this)(tag, name, v);
    }
  }

  // The fields of a record of class R: one piece of code per class.
  template <class R>
  [[gnu::noinline, gnu::flatten]] void fieldsOf(const R& record) {
    const_cast<R&>(record).fields(*this);
  }
  // The lines of a container's items, one piece of code per container class.
  template <class C>
  [[gnu::noinline, gnu::flatten]] void elements(const C& container) {
    container.packXmlElements(*this);
  }

  // Hands the cursor back to the writer.
  void finish() { store(); }

 private:
  // Room kept past a line's bytes: tabs go in whole runs of 16.
  static constexpr int64_t kMargin = 32;

  template <bool kApart, class M>
  [[gnu::always_inline]] void object(const char* name, const M& v) {
    if constexpr (ZtPacksFieldTable<M>::value || ZtWritesXmlElements<M>::value) {
      if (w_.tooDeep_) return;
      const int n = ZtXmlWriter::length(name);
      // Known here: the class is final.
      const char* type = v.typeName();
      const int typeLength = ZtXmlWriter::length(type);
      if (nesting_ + 1 <= kZtMaxNesting && fits(2 * int64_t(depth_) + n + typeLength + 23)) {
        openObject(name, n, type, typeLength);
        depth_ += 2;
        ++nesting_;
        if constexpr (!ZtPacksFieldTable<M>::value) {
          elements(static_cast<const typename M::ZtXmlContainer&>(v));
        } else if constexpr (kApart) {
          fieldsOf(v);
        } else {
          const_cast<M&>(v).fields(*this);
        }
        depth_ -= 2;
        --nesting_;
        if (!fits(2 * int64_t(depth_) + n + 15)) return byWriter([&](ZtXmlWriter& w) { w.closeObject(name, n); });
        char* p = tabs(p_, depth_ + 1);
        p = ztCopyIn(p, "</object>\n", 10);
        p_ = ZtXmlWriter::close(tabs(p, depth_), name, n);
        return;
      }
    }
    byWriter([&](ZtXmlWriter& w) { w.packXmlObject(name, v); });
  }

  int64_t lineRoom(int n, int64_t value) const { return int64_t(depth_) + 2 * int64_t(n) + 5 + value; }
  // Whether n bytes fit where the writer would take room for them without
  // growing, with the margin on top.
  bool fits(int64_t n) const { return end_ - p_ >= n + 1 + kMargin; }
  static char* tabs(char* p, int depth) {
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    while (depth > 16) {
      std::memcpy(p, kTabs, 16);
      p += 16;
      depth -= 16;
    }
    // A whole run: what lies past the depth is written over by the line.
    std::memcpy(p, kTabs, 16);
    return p + depth;
  }
  char* open(char* p, const char* name, int n) const {
    p = tabs(p, depth_);
    *p++ = '<';
    p = ztCopyIn(p, name, n);
    *p++ = '>';
    return p;
  }
  void openObject(const char* name, int n, const char* type, int typeLength) {
    char* p = tabs(p_, depth_);
    *p++ = '<';
    p = ztCopyIn(p, name, n);
    *p++ = '>';
    *p++ = '\n';
    p = tabs(p, depth_ + 1);
    p = ztCopyIn(p, "<object type = '", 16);
    p = ztCopyIn(p, type, typeLength);
    p_ = ztCopyIn(p, "'>\n", 3);
  }
  [[gnu::always_inline]] void intLine(const char* name, int n, int v) {
    if (!fits(lineRoom(n, 11))) return byWriter([&](ZtXmlWriter& w) { w.intLine(name, n, v); });
    p_ = ZtXmlWriter::close(digits(open(p_, name, n), v), name, n);
  }
  // v in decimal at p; the end of its digits.
  static char* digits(char* p, int v) {
    uint32_t u = static_cast<uint32_t>(v);
    if (v < 0) {
      *p++ = '-';
      u = 0u - u;
    }
    int count = 1;
    for (uint32_t bound = 10; count < 10 && u >= bound; bound *= 10) ++count;
    char* end = p + count;
    ztMagnitudeDigits(end, v);
    return end;
  }
  [[gnu::noinline]] void slowString(const char* name, int n, const ZtString& v) {
    byWriter([&](ZtXmlWriter& w) { w.stringLine(name, n, v); });
  }

  void load() {
    p_ = reinterpret_cast<char*>(w_.out_.cursor());
    end_ = reinterpret_cast<char*>(w_.out_.limit());
  }
  void store() { w_.out_.setCursor(reinterpret_cast<uint8_t*>(p_)); }
  // What the writer itself writes, at this pass's depth, with the cursor
  // handed over and back.
  template <class F>
  [[gnu::noinline, gnu::cold]] void byWriter(F&& write) {
    store();
    ZtXmlWriter at(w_.out_, depth_, nesting_);
    at.tooDeep_ = w_.tooDeep_;
    write(at);
    w_.takeFlags(at);
    load();
  }

  ZtXmlWriter& w_;
  int depth_;
  int nesting_;
  char* p_;
  char* end_;
};

struct ZtXmlEntry;
struct ZtXmlNode;
class ZtXmlDoc;

// An element name as a record asks for it: its bytes, not copied.
struct ZtXmlName {
  ZtXmlName(const char* s) : text(s ? s : ""), length(s ? static_cast<int>(std::strlen(s)) : 0) {}  // NOLINT
  ZtXmlName(const ZtString& s) : text(s.c_str()), length(s.length()) {}                              // NOLINT
  const char* text;
  int length;
};

// Reads a record's fields from one parsed XML node.
class ZtXmlReader {
 public:
  ZtXmlReader(ZtXmlDoc& doc, const ZtXmlNode* node, ZtReadBudget& budget, int depth = 0)
      : doc_(doc), node_(node), depth_(depth), budget_(budget) {}

  // True when the node holds a child object or a text value of that name.
  bool has(ZtXmlName name);
  // True when the node holds a child object of that name.
  bool hasObject(ZtXmlName name);
  // True when the node holds a text value of that name.
  bool hasValue(ZtXmlName name);
  // Counts bytes about to be allocated for the document; false once they do not fit.
  bool charge(int64_t bytes) { return budget_.charge(bytes); }
  ZtReadBudget& budget() { return budget_; }
  bool unpackXmlString(ZtXmlName name, ZtString& v);
  bool unpackXmlInt(ZtXmlName name, int& v);
  bool unpackXmlChar(ZtXmlName name, char& c);
  bool unpackXmlBool(ZtXmlName name, bool& b);
  bool unpackXmlObject(ZtXmlName name, ZtPack& member);

  void operator()(short, const char* name, int& v) { unpackXmlInt(name, v); }
  void operator()(short, const char* name, uint32_t& v) {
    int i = static_cast<int>(v);
    if (unpackXmlInt(name, i)) v = static_cast<uint32_t>(i);
  }
  void operator()(short, const char* name, char& v) { unpackXmlChar(name, v); }
  void operator()(short, const char* name, bool& v) { unpackXmlBool(name, v); }
  void operator()(short, const char* name, ZtString& v) { unpackXmlString(name, v); }
  void operator()(short, const char* name, ZtPack& v) { unpackXmlObject(name, v); }

  int depth() const { return depth_; }

 private:
  // The entry of that kind and name in the node, or null.
  const ZtXmlEntry* find(bool child, ZtXmlName name);

  ZtXmlDoc& doc_;
  const ZtXmlNode* node_;
  int next_ = 0;  // where the next lookup starts: records read in the order they wrote
  int depth_;
  ZtReadBudget& budget_;
};

// Base of every record: its type, its four field operations and the document
// level of both forms.
class ZtPack : public ZtBase {
 public:
  ZtPack() = default;
  // A copy never carries the packed bytes.
  ZtPack(const ZtPack&) : ZtBase() {}
  ZtPack& operator=(const ZtPack&) { return *this; }
  ~ZtPack() override = default;

  int typeId() const override { return 71; }
  virtual const char* typeName() const { return "pack"; }
  virtual void packBinary(ZtBinWriter& w) const = 0;
  virtual void unpackBinary(ZtBinReader& r) = 0;
  virtual void packXml(ZtXmlWriter& w) const = 0;
  virtual void unpackXml(ZtXmlReader& r) = 0;

  // Binary document: the version int 1, then the fields. False, with an error
  // line and an empty buffer, when the record nests deeper than a reader
  // takes (kZtMaxNesting) or the document cannot be held.
  bool pack();
  bool packFields();
  int unpack(const void* bytes, int n);
  // The field loop over a body of fields (no version int); 0, or the refusal
  // of unpack (too deep, too large).
  int parseFields(const void* bytes, int n);

  // XML document; false when some value cannot be carried by XML (the text is
  // still built). False with an error line and an empty buffer, as for pack,
  // when the record nests too deep or the text cannot be held.
  bool toXml();
  int fromXml(const ZtString& text);
  int fromXml(const char* text, int n);
  // Reads this record's fields from a parsed node; nothing for a null node.
  void unpackFromNode(const ZtPackObj* node);

  const uint8_t* buffer() const { return buffer_ ? buffer_->data() : nullptr; }
  int bufferLength() const { return buffer_ ? buffer_->length() : 0; }
  void freeBuffer() { buffer_.reset(); }

  // Files: the byte count written or read, 0 on any failure. Saving writes a
  // temporary file and renames it over the target only once it is complete.
  int save(const ZtString& path);
  int load(const ZtString& path);
  int saveXml(const ZtString& path);
  int loadXml(const ZtString& path);

 private:
  enum class Built { kOk, kUnrepresentable, kRefused };
  Built buildXml();
  bool buildBinary(bool withVersion);
  int readBinary(const uint8_t* p, int n, int documentBytes);
  int readXml(const char* text, int n);
  // The file's bytes; false (with an error line) when it is missing or unreadable.
  static bool readFile(const ZtString& path, std::string& out);
  // Writes the buffer over the file; its length, or 0 (with an error line).
  int writeBuffer(const ZtString& path);

  // The buffer of the record's own document, made when it is first packed:
  // most records only ever travel inside another one's.
  ZtPackBuffer& ownBuffer() {
    if (!buffer_) buffer_.reset(new ZtPackBuffer());
    return *buffer_;
  }

  std::unique_ptr<ZtPackBuffer> buffer_;
};

// Pure, but with empty bodies so that a derived record can run its base's fields first.
inline void ZtPack::packBinary(ZtBinWriter&) const {}
inline void ZtPack::unpackBinary(ZtBinReader&) {}
inline void ZtPack::packXml(ZtXmlWriter&) const {}
inline void ZtPack::unpackXml(ZtXmlReader&) {}

// The error line of a document or file refused because memory ran out or a
// size could not be held; never throws (a line that cannot be made is dropped).
void ztLogExhaustion(const char* what, const char* name, bool outOfMemory) noexcept;
// "cannot <doing> <type><form>: <why>" as an error line; never throws.
void ztLogPackRefusal(const char* doing, const char* type, const char* form, const std::string& why) noexcept;
// Why a tree too deep for any reader is not written.
const std::string& ztTooDeepToPack();

// Runs read; an allocation that fails inside it refuses the document (result
// refused and an error line naming what was read) instead of ending the process.
template <class F>
int ztRefusingExhaustion(const char* what, const char* name, int refused, F read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    ztLogExhaustion(what, name, true);
  } catch (const std::length_error&) {
    ztLogExhaustion(what, name, false);
  }
  return refused;
}

template <class R, class V>
inline void ztVisitFields(const R* record, V& visitor) {
  const_cast<R*>(record)->fields(visitor);
}

// A record's XML fields, as one piece of code in the same way.
template <class R>
inline void ztVisitFields(const R* record, ZtXmlWriter& w) {
  ZtXmlFieldWriter fields(w);
  fields.fieldsOf(*record);
  fields.finish();
}

// A container's XML items (see ZtWritesXmlElements) in one pass.
template <class C>
inline void ztPackXmlElements(const C& container, ZtXmlWriter& w) {
  ZtXmlFieldWriter items(w);
  items.elements(container);
  items.finish();
}

// A record's binary fields: the field table and the writes of its fields
// made into one piece of code, nested records apart.
template <class R>
[[gnu::flatten]] inline void ztVisitFields(const R* record, ZtBinWriter& w) {
  ZtFieldPacker packer(w);
  const_cast<R*>(record)->fields(packer);
  packer.finish();
}

template <class M>
void ZtBinWriter::packObjectOf(short tag, const M& member) {
  int countAt;
  if (!beginObject(tag, member.typeId(), countAt)) return;
  member.packBinary(*this);
  endObject(countAt);
}

// Declares a record's type and derives its four field operations from one
// member template, `template <class F> void fields(F& f)`, that names every
// field once, in wire order: f(tag, "xml name", member). The table is the same
// for every record of the class (binary reading indexes it once per class); a
// class whose tags vary from record to record writes its own operations.
#define ZT_RECORD(Base, id, name)                                                         \
 public:                                                                                  \
  void ztFieldTableMarker() const {}                                                      \
  [[maybe_unused]] static constexpr bool kZtFieldTableOnly = std::is_same_v<Base, ZtPack>; \
  int typeId() const override { return id; }                                              \
  const char* typeName() const override { return name; }                                  \
  void packBinary(ZtBinWriter& w) const override {                                        \
    Base::packBinary(w);                                                                  \
    ztVisitFields(this, w);                                                               \
  }                                                                                       \
  void unpackBinary(ZtBinReader& r) override {                                            \
    Base::unpackBinary(r);                                                                \
    ztUnpackFields(this, r);                                                              \
  }                                                                                       \
  void packXml(ZtXmlWriter& w) const override {                                           \
    Base::packXml(w);                                                                     \
    ztVisitFields(this, w);                                                               \
  }                                                                                       \
  void unpackXml(ZtXmlReader& r) override {                                               \
    Base::unpackXml(r);                                                                   \
    fields(r);                                                                            \
  }

// Declares only a record's type; the class writes its four field operations itself.
#define ZT_RECORD_TYPE(id, name)                         \
 public:                                                 \
  int typeId() const override { return id; }             \
  const char* typeName() const override { return name; }
