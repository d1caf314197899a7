#pragma once

// The fast field passes: one record's fields, with those of the records held
// in it whose fields are known from their class, written or read in one piece
// of code per record class with the cursor kept in registers.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/zt_bytes.h"
#include "foundation/zt_pack_format.h"
#include "foundation/zt_pack_io.h"
#include "foundation/zt_string.h"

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

// Whether a record of class R packs exactly its field table: a final class
// whose binary operations ZT_RECORD made over ZtPack. Its fields can then be
// written by whoever writes it.
template <class R, class = void>
struct ZtPacksFieldTable : std::false_type {};
template <class R>
struct ZtPacksFieldTable<R, std::enable_if_t<ZtDeclaresRecord<R>::value>>
    : std::bool_constant<std::is_final_v<R> && R::kZtFieldTableOnly> {};

// Whether such a record's fields are written among its holder's, in the
// holder's own pass. A class may say it is written apart (kZtWrittenApart):
// a big record held alone gains nothing there but a copy of its pass in every
// holder's, so its holders call its one pass instead.
template <class R, class = void>
struct ZtWrittenApart : std::false_type {};
template <class R>
struct ZtWrittenApart<R, std::void_t<decltype(R::kZtWrittenApart)>> : std::bool_constant<R::kZtWrittenApart> {};
template <class R>
struct ZtWrittenInHolder : std::bool_constant<ZtPacksFieldTable<R>::value && !ZtWrittenApart<R>::value> {};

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
    if constexpr (ZtWrittenInHolder<M>::value) {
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

  // The fields of a record of class R: one piece of code per class, made in
  // its source (ZT_RECORD_DEFINE).
  template <class R>
  [[gnu::noinline, gnu::flatten]] void fieldsOf(const R& record);
  // The lines of a container's items, one piece of code per container class,
  // made in the source of its elements (ZT_CONTAINER_DEFINE).
  template <class C>
  [[gnu::noinline, gnu::flatten]] void elements(const C& container);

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
        } else if constexpr (kApart || !ZtWrittenInHolder<M>::value) {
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


template <class R, class V>
inline void ztVisitFields(const R* record, V& visitor) {
  const_cast<R*>(record)->fields(visitor);
}

// Not inline: a class whose passes are declared made elsewhere
// (ZT_RECORD_EXTERN, ZT_CONTAINER_EXTERN) does not have them made again.
template <class R>
void ZtXmlFieldWriter::fieldsOf(const R& record) {
  const_cast<R&>(record).fields(*this);
}
template <class C>
void ZtXmlFieldWriter::elements(const C& container) {
  container.packXmlElements(*this);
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
