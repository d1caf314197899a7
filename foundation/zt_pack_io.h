#pragma once

// The plain readers and writers of both pack forms: a document's buffer and
// read budget, the binary field writer and reader, the XML line writer and the
// reader of a parsed XML node.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/zt_bytes.h"
#include "foundation/zt_pack_format.h"
#include "foundation/zt_string.h"

class ZtPack;
class ZtPackObj;

template <class P>
struct ZtMemberClass;
template <class C, class T>
struct ZtMemberClass<T C::*> {
  using type = C;
};

// Whether ZT_RECORD declared the operations of class R itself (not only of a
// base of R): they are defined once, in R's source, with R's field loop
// beside them (ZT_RECORD_DEFINE).
template <class R, class = void>
struct ZtDeclaresRecord : std::false_type {};
template <class R>
struct ZtDeclaresRecord<R, std::void_t<decltype(&R::ztFieldTableMarker)>>
    : std::is_same<typename ZtMemberClass<decltype(&R::ztFieldTableMarker)>::type, R> {};

// The class a member of class M is packed and read as: M itself when its
// operations are its record's (they are known, and made once, in its source),
// the record base otherwise. Lists and hashes then go through their virtual
// operations, once for their whole body, instead of being made again in
// every source that holds one.
template <class M>
using ZtPackedAs = std::conditional_t<ZtDeclaresRecord<M>::value, M, ZtPack>;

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
  // pass over a record's fields stops here. Made once for a record class, in
  // its source (ZT_RECORD_DEFINE).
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
  // here, without asking the record for each field: the loop of a record
  // class is made once, in its source, where that operation is inlined.
  template <class R>
  void run(R& record);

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
    inner.run(static_cast<ZtPackedAs<M>&>(member));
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

template <class M>
void ZtBinWriter::packObjectOf(short tag, const M& member) {
  int countAt;
  if (!beginObject(tag, member.typeId(), countAt)) return;
  static_cast<const ZtPackedAs<M>&>(member).packBinary(*this);
  endObject(countAt);
}

template <class R>
void ZtBinReader::run(R& record) {
  while (readFieldHeader()) {
    record.unpackBinary(*this);
    if (!found_) skipField();
  }
  p_ = nullptr;
  left_ = 0;
}
