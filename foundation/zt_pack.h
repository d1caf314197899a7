#pragma once

#include <cstdint>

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
};

// Results of ZtPack::fromXml.
enum ZtXmlResult {
  kZtXmlOk = 0,
  kZtXmlNoVersion = 1,
  kZtXmlBadVersion = 3,
  kZtXmlMalformed = 4,
  kZtXmlNoParser = 5,
  kZtXmlTooDeep = 6,
};

// Owned, growable bytes. Sizes are checked in 64 bits: a document that would
// not fit a signed 32-bit length fails with std::length_error.
class ZtPackBuffer {
 public:
  ZtPackBuffer() = default;
  ZtPackBuffer(const ZtPackBuffer&) = delete;
  ZtPackBuffer& operator=(const ZtPackBuffer&) = delete;
  ~ZtPackBuffer() { free(); }

  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  int length() const { return length_; }
  int capacity() const { return capacity_; }
  void reset() { length_ = 0; }
  void free();
  // Hands the bytes to the caller (who delete[]s them); the buffer is empty after.
  uint8_t* detach();

  void appendBytes(const void* bytes, int n);
  // Bytes plus a zero byte that is not counted.
  void appendText(const void* bytes, int n);
  void appendText(const char* text);
  void appendInt16(int v);
  void appendInt32(int32_t v);
  void appendByte(uint8_t b);
  // Overwrites 4 bytes at pos with a big-endian value.
  void patchInt32(int pos, int32_t v);

 private:
  void ensure(int64_t needed, int64_t grownTo);

  uint8_t* data_ = nullptr;
  int length_ = 0;
  int capacity_ = 0;
};

int16_t readNetworkInt16(const void* p);
int32_t readNetworkInt32(const void* p);
void writeNetworkInt32(void* p, int32_t v);

// Writes fields of the binary form into a buffer.
class ZtBinWriter {
 public:
  explicit ZtBinWriter(ZtPackBuffer& out) : out_(out) {}

  void writeFieldHeader(short tag, short kind);
  void packInt(short tag, int v);
  void packChar(short tag, char c);
  void packString(short tag, const ZtString& s);
  void packBool(short tag, bool b);
  void packObject(short tag, const ZtPack& member);

  void operator()(short tag, const char*, const int& v) { packInt(tag, v); }
  void operator()(short tag, const char*, const uint32_t& v) { packInt(tag, static_cast<int>(v)); }
  void operator()(short tag, const char*, const char& v) { packChar(tag, v); }
  void operator()(short tag, const char*, const bool& v) { packBool(tag, v); }
  void operator()(short tag, const char*, const ZtString& v) { packString(tag, v); }
  void operator()(short tag, const char*, const ZtPack& v) { packObject(tag, v); }

  ZtPackBuffer& out() { return out_; }

 private:
  ZtPackBuffer& out_;
};

// Reads the fields of one record's body: its own cursor over its own bytes.
class ZtBinReader {
 public:
  ZtBinReader(const uint8_t* p, int n, int depth = 0, bool* tooDeep = nullptr)
      : p_(p), left_(n < 0 ? 0 : n), depth_(depth), tooDeep_(tooDeep) {}

  // Reads the next field header; false once fewer than 4 bytes are left.
  bool readFieldHeader();
  // The field loop: every header goes to the record, unclaimed fields are skipped.
  void run(ZtPack& record);

  short tag() const { return tag_; }
  short kind() const { return kind_; }
  bool found() const { return found_; }
  void setFound() { found_ = true; }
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

  bool unpackInt(short tag, int& v);
  bool unpackChar(short tag, char& c);
  bool unpackString(short tag, ZtString& s);
  bool unpackBool(short tag, bool& b);
  bool unpackObject(short tag, ZtPack& member);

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
  void operator()(short tag, const char*, ZtPack& v) {
    if (tag == tag_ && !found_) unpackObject(tag, v);
  }

 private:
  bool matches(short tag, short kind) const { return !found_ && tag_ == tag && kind_ == kind; }
  bool take(int n);  // false (and the rest consumed) when fewer than n bytes are left

  const uint8_t* p_;
  int left_;
  short tag_ = 0;
  short kind_ = 0;
  bool found_ = false;
  int depth_;
  bool* tooDeep_;
};

// Writes the indented XML form.
class ZtXmlWriter {
 public:
  ZtXmlWriter(ZtPackBuffer& out, int depth) : out_(out), depth_(depth) {}

  void packXmlString(const char* name, const ZtString& v);
  void packXmlInt(const char* name, int v);
  void packXmlChar(const char* name, char c);
  void packXmlBool(const char* name, bool b);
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
  ZtPackBuffer& out() { return out_; }

 private:
  void indent(int depth);
  void escaped(const ZtString& v);
  void simple(const char* name, const char* value, int n);

  ZtPackBuffer& out_;
  int depth_;
  bool representable_ = true;
};

// Reads a record's fields from one parsed XML node.
class ZtXmlReader {
 public:
  ZtXmlReader(const ZtPackObj* node, int depth = 0, bool* tooDeep = nullptr)
      : node_(node), depth_(depth), tooDeep_(tooDeep) {}

  // True when the node holds a child object or a text value of that name.
  bool has(const ZtString& name) const;
  bool unpackXmlString(const ZtString& name, ZtString& v);
  bool unpackXmlInt(const ZtString& name, int& v);
  bool unpackXmlChar(const ZtString& name, char& c);
  bool unpackXmlBool(const ZtString& name, bool& b);
  bool unpackXmlObject(const ZtString& name, ZtPack& member);
  const ZtString* value(const ZtString& name) const;

  void operator()(short, const char* name, int& v) { unpackXmlInt(name, v); }
  void operator()(short, const char* name, uint32_t& v) {
    int i = static_cast<int>(v);
    if (unpackXmlInt(name, i)) v = static_cast<uint32_t>(i);
  }
  void operator()(short, const char* name, char& v) { unpackXmlChar(name, v); }
  void operator()(short, const char* name, bool& v) { unpackXmlBool(name, v); }
  void operator()(short, const char* name, ZtString& v) { unpackXmlString(name, v); }
  void operator()(short, const char* name, ZtPack& v) { unpackXmlObject(name, v); }

  const ZtPackObj* node() const { return node_; }
  int depth() const { return depth_; }

 private:
  const ZtPackObj* node_;
  int depth_;
  bool* tooDeep_;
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

  // Binary document: the version int 1, then the fields.
  void pack();
  void packFields();
  int unpack(const void* bytes, int n);
  // The field loop over a body of fields (no version int); always 0.
  int parseFields(const void* bytes, int n);

  // XML document; false when some value cannot be carried by XML (the text is still built).
  bool toXml();
  int fromXml(const ZtString& text);
  int fromXml(const char* text, int n);
  // Reads this record's fields from a parsed node; nothing for a null node.
  void unpackFromNode(const ZtPackObj* node);

  const uint8_t* buffer() const { return buffer_.data(); }
  int bufferLength() const { return buffer_.length(); }
  void freeBuffer() { buffer_.free(); }

  // Files: the byte count written or read, 0 on any failure. Saving writes a
  // temporary file and renames it over the target only once it is complete.
  int save(const ZtString& path);
  int load(const ZtString& path);
  int saveXml(const ZtString& path);
  int loadXml(const ZtString& path);

 private:
  ZtPackBuffer buffer_;
};

// Pure, but with empty bodies so that a derived record can run its base's fields first.
inline void ZtPack::packBinary(ZtBinWriter&) const {}
inline void ZtPack::unpackBinary(ZtBinReader&) {}
inline void ZtPack::packXml(ZtXmlWriter&) const {}
inline void ZtPack::unpackXml(ZtXmlReader&) {}

template <class R, class V>
inline void ztVisitFields(const R* record, V& visitor) {
  const_cast<R*>(record)->fields(visitor);
}

// Declares a record's type and derives its four field operations from one
// member template, `template <class F> void fields(F& f)`, that names every
// field once, in wire order: f(tag, "xml name", member).
#define ZT_RECORD(Base, id, name)                                                         \
 public:                                                                                  \
  int typeId() const override { return id; }                                              \
  const char* typeName() const override { return name; }                                  \
  void packBinary(ZtBinWriter& w) const override {                                        \
    Base::packBinary(w);                                                                  \
    ztVisitFields(this, w);                                                               \
  }                                                                                       \
  void unpackBinary(ZtBinReader& r) override {                                            \
    Base::unpackBinary(r);                                                                \
    fields(r);                                                                            \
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
