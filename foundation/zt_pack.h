#pragma once

// Records: ZtPack, the base of every record, and the macros that make a
// record class from its field table. Including this gives the whole packer:
// the binary form (zt_pack_format.h), its plain readers and writers
// (zt_pack_io.h) and the fast field passes (zt_pack_pass.h).

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "foundation/zt_base.h"
#include "foundation/zt_bytes.h"
#include "foundation/zt_pack_format.h"
#include "foundation/zt_pack_io.h"
#include "foundation/zt_pack_pass.h"
#include "foundation/zt_string.h"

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


// Declares a record's type and its four field operations, which follow from
// one member template, `template <class F> void fields(F& f)`, that names
// every field once, in wire order: f(tag, "xml name", member). The table is
// the same for every record of the class (binary reading indexes it once per
// class); a class whose tags vary from record to record writes its own
// operations.
//
// The operations are defined once, in the record's own source, by
// ZT_RECORD_DEFINE(Class). They are the class's first virtual functions not
// defined in it, so its virtual table is made there too; ZT_RECORD_EXTERN
// after the class keeps every other source from making its passes again.
#define ZT_RECORD(Base, id, name)                                         \
 public:                                                                  \
  static constexpr int kTypeId = id;                                      \
  using ZtRecordBase = Base;                                              \
  void ztFieldTableMarker() const {}                                      \
  [[maybe_unused]] static constexpr bool kZtFieldTableOnly = std::is_same_v<Base, ZtPack>; \
  int typeId() const override { return kTypeId; }                         \
  const char* typeName() const override { return name; }                  \
  void packBinary(ZtBinWriter& w) const override;                         \
  void unpackBinary(ZtBinReader& r) override;                             \
  void packXml(ZtXmlWriter& w) const override;                            \
  void unpackXml(ZtXmlReader& r) override;

// The four operations of a ZT_RECORD class, each after its base's. prefix is
// empty for a class; for a class template it is its template head
// (`template <class S>`), and Class names it with its parameters.
#define ZT_RECORD_OPERATIONS(prefix, Class)       \
  prefix void Class::packBinary(ZtBinWriter& w) const { \
    ZtRecordBase::packBinary(w);                  \
    ztVisitFields(this, w);                       \
  }                                               \
  prefix void Class::unpackBinary(ZtBinReader& r) {     \
    ZtRecordBase::unpackBinary(r);                \
    ztUnpackFields(this, r);                      \
  }                                               \
  prefix void Class::packXml(ZtXmlWriter& w) const {    \
    ZtRecordBase::packXml(w);                     \
    ztVisitFields(this, w);                       \
  }                                               \
  prefix void Class::unpackXml(ZtXmlReader& r) {        \
    ZtRecordBase::unpackXml(r);                   \
    fields(r);                                    \
  }

// In the record's source, at file scope (Class qualified by its namespace
// when it has one): the operations of a ZT_RECORD class and the passes made
// for its class alone, each made here once.
#define ZT_RECORD_DEFINE(Class)                                         \
  ZT_RECORD_OPERATIONS(, Class)                                         \
  template void ZtBinReader::run<Class>(Class&);                        \
  template void ZtBinWriter::packObjectOf<Class>(short, const Class&);  \
  template void ZtXmlFieldWriter::fieldsOf<Class>(const Class&);

// After a ZT_RECORD class in its header: its passes are made in its source.
#define ZT_RECORD_EXTERN(Class)                                                \
  extern template void ZtBinReader::run<Class>(Class&);                        \
  extern template void ZtBinWriter::packObjectOf<Class>(short, const Class&);  \
  extern template void ZtXmlFieldWriter::fieldsOf<Class>(const Class&);

// The record operations of a list or hash of records (ZtList<T>, ZtHash<T>)
// made once, in the source of its elements (ZT_CONTAINER_DEFINE) where their
// passes are, and declared so in their header (ZT_CONTAINER_EXTERN).
#define ZT_CONTAINER_DEFINE(Container)                                     \
  template void Container::packBinary(ZtBinWriter&) const;                 \
  template void Container::unpackBinary(ZtBinReader&);                     \
  template void Container::packXml(ZtXmlWriter&) const;                    \
  template void Container::unpackXml(ZtXmlReader&);                        \
  template void ZtXmlFieldWriter::elements<Container>(const Container&);
#define ZT_CONTAINER_EXTERN(Container)                                     \
  extern template void Container::packBinary(ZtBinWriter&) const;          \
  extern template void Container::unpackBinary(ZtBinReader&);              \
  extern template void Container::packXml(ZtXmlWriter&) const;             \
  extern template void Container::unpackXml(ZtXmlReader&);                 \
  extern template void ZtXmlFieldWriter::elements<Container>(const Container&);

// Declares only a record's type; the class writes its four field operations itself.
#define ZT_RECORD_TYPE(id, name)                         \
 public:                                                 \
  static constexpr int kTypeId = id;                     \
  int typeId() const override { return kTypeId; }        \
  const char* typeName() const override { return name; }
