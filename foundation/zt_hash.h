#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_random.h"
#include "foundation/zt_string.h"

// Open-addressing table of string keys, shared by the owning hashes (V is a
// pointer to an owned value) and the int hashes (V is int).
//
// The probe run is the one peers and stored files were written with. Keys it
// cannot place (many keys of one hash value, easy to make on purpose) go to a
// free slot and into an ordered side index, which find consults once a run
// ends full: every operation stays logarithmic whatever the keys.
//
// Keys are equal when all their bytes are, as the hash reads them all: two
// keys that differ only after a zero byte (a peer can send such) are two
// entries, never one entry under two slots.
template <class V>
class ZtHashTable {
 public:
  static constexpr int kInitialSize = 17;

  // The slots are made on the first insert: most tables of a parsed document stay empty.
  ZtHashTable() = default;
  ZtHashTable(const ZtHashTable&) = delete;
  ZtHashTable& operator=(const ZtHashTable&) = delete;
  virtual ~ZtHashTable() {
    clear();
    freeSlots(keys_, size_);
    freeSlots(values_, size_);
    delete overflow_;
  }

  static uint32_t hashKey(const char* key, int n) {
    uint32_t h = 0, power = 1;
    for (int i = 0; i < n; ++i) {
      h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i]))) * power;
      power *= 7u;
    }
    return h;
  }
  static uint32_t hashKey(const ZtString& key) { return hashKey(key.c_str(), key.length()); }

  int count() const { return count_; }
  int size() const { return size_ ? size_ : kInitialSize; }
  const ZtString* keyAt(int slot) const { return (slot >= 0 && slot < size_) ? keys_[slot] : nullptr; }
  const V& valueAt(int slot) const { return values_[slot]; }

  // One probe run: false when the run holds neither a free slot nor an equal key
  // (nothing changed; the caller keeps value and key).
  bool insert(V value, ZtString* key) {
    if (!key) return false;
    if (!keys_) allocate(kInitialSize);
    int slot = probe(*key, false);
    if (slot < 0) return false;
    place(slot, value, key);
    return true;
  }

  // Inserts whatever the keys; false only for a null key.
  bool insertOrRegrow(V value, ZtString* key) {
    if (!key) return false;
    if (!keys_) allocate(kInitialSize);
    if (insert(value, key)) return true;
    // A full run at low load means colliding keys: growing would not help.
    if ((static_cast<int64_t>(count_) + 1) * 2 > size_) {
      rebuild();
      if (insert(value, key)) return true;
    }
    int slot = overflowSlot(key->c_str(), key->length());
    if (slot < 0) slot = placeOutsideRun(*key);
    place(slot, value, key);
    return true;
  }

  bool insertKeyCopy(V value, const ZtString& key) { return insertOrRegrow(value, new ZtString(key)); }

  // insertOrRegrow for a reader: what the insert allocates for the slots and
  // the side index is counted against the document's budget. False (nothing
  // changed, the caller keeps value and key) when it might not fit.
  bool insertWithin(ZtReadBudget& budget, V value, ZtString* key) {
    if (!key) return false;
    constexpr int64_t kSlot = int64_t(sizeof(ZtString*) + sizeof(V));
    // The first table, or a rebuild once half full, and a side index entry.
    int64_t most = kOverflowEntryBytes + key->length();
    if (!keys_) {
      most += kInitialSize * kSlot;
    } else if ((static_cast<int64_t>(count_) + 1) * 2 > size_) {
      most += (4 * static_cast<int64_t>(size_) + 100) * kSlot;
    }
    if (!budget.affords(most)) {
      budget.exhaust();
      return false;
    }
    int oldSize = keys_ ? size_ : 0;
    size_t oldOverflow = overflow_ ? overflow_->size() : 0;
    insertOrRegrow(value, key);
    int64_t used = 0;
    if (size_ != oldSize) used += static_cast<int64_t>(size_) * kSlot;
    if (overflow_ && overflow_->size() != oldOverflow) used += kOverflowEntryBytes + key->length();
    budget.charge(used);
    return true;
  }

  // The slot of an equal key, or -1.
  int findSlot(const char* key, int n) const {
    if (count_ < 1 || size_ < 2) return -1;
    uint32_t h = hashKey(key, n);
    int s = static_cast<int>(h % static_cast<uint32_t>(size_));
    if (!keys_[s]) return -1;
    if (equal(*keys_[s], key, n)) return s;
    int steps = runLength();
    for (int i = 1; i <= steps; ++i) {
      s = static_cast<int>((h + (2u << (i % 32))) % static_cast<uint32_t>(size_));
      if (!keys_[s]) return -1;
      if (equal(*keys_[s], key, n)) return s;
    }
    // The run ended full: the key may have been placed outside it.
    return overflowSlot(key, n);
  }
  int findSlot(const ZtString& key) const { return findSlot(key.c_str(), key.length()); }

  void clear() {
    for (int i = 0; i < size_; ++i) {
      if (keys_[i]) {
        delete keys_[i];
        keys_[i] = nullptr;
        destroyValue(values_[i]);
      }
    }
    count_ = 0;
    resetOverflow();
  }

  // Appends the table's own key strings, in slot order, to a cleared list. A
  // list that cannot take them all is memory run out (std::bad_alloc), not a
  // shorter set of keys.
  void keys(ZtBaseList<ZtString>& out) const {
    out.clear();
    for (int i = 0; i < size_; ++i)
      if (keys_[i] && !out.append(keys_[i])) throw std::bad_alloc();
  }
  void copyKeys(ZtBaseList<ZtString>& out) const {
    out.clear();
    for (int i = 0; i < size_; ++i)
      if (keys_[i]) ztAppendOrThrow(out, new ZtString(*keys_[i]));
  }

  // Visits the entries in slot order.
  template <class F>
  void forEach(F&& f) const {
    int seen = 0;
    for (int i = 0; i < size_ && seen < count_; ++i) {
      if (keys_[i]) {
        ++seen;
        f(*keys_[i], values_[i]);
      }
    }
  }

 protected:
  static bool equal(const ZtString& a, const char* b, int n) {
    return a.length() == n && (n == 0 || std::memcmp(a.c_str(), b, static_cast<size_t>(n)) == 0);
  }

  static void destroyValue(V& v) {
    if constexpr (std::is_pointer_v<V>) {
      delete v;
      v = nullptr;
    }
  }

  // Probe run for key: the slot of an equal key or the first free slot; -1
  // when full. freeOnly looks for a free slot alone, for keys known to be absent.
  int probe(const ZtString& key, bool freeOnly) const {
    if (size_ < 2) return -1;
    uint32_t h = hashKey(key);
    int s = static_cast<int>(h % static_cast<uint32_t>(size_));
    if (!keys_[s] || (!freeOnly && equal(*keys_[s], key.c_str(), key.length()))) return s;
    int steps = runLength();
    for (int i = 1; i <= steps; ++i) {
      s = static_cast<int>((h + (2u << (i % 32))) % static_cast<uint32_t>(size_));
      if (!keys_[s] || (!freeOnly && equal(*keys_[s], key.c_str(), key.length()))) return s;
    }
    return -1;
  }

  // i runs while i < size / 2; past i = 32 the offsets repeat slots already seen.
  int runLength() const {
    int n = size_ / 2 - 1;
    return n < 32 ? n : 32;
  }

  // A generous figure for one node of the side index with its key.
  static constexpr int64_t kOverflowEntryBytes = 160;

  // Every byte of the key, as equal compares them.
  using OverflowKey = std::string;
  static OverflowKey overflowKey(const char* key, int n) { return OverflowKey(key, static_cast<size_t>(n)); }

  int overflowSlot(const char* key, int n) const {
    if (!overflow_) return -1;
    auto it = overflow_->find(overflowKey(key, n));
    return it == overflow_->end() ? -1 : it->second;
  }

  // A free slot for a key whose run is full, recorded in the side index.
  // Slots below the cursor are all taken (slots are only freed all at once).
  int placeOutsideRun(const ZtString& key) {
    while (freeCursor_ < size_ && keys_[freeCursor_]) ++freeCursor_;
    if (freeCursor_ >= size_) throw std::length_error("ZtHash: no free slot");
    if (!overflow_) overflow_ = new std::map<OverflowKey, int>();
    (*overflow_)[overflowKey(key.c_str(), key.length())] = freeCursor_;
    return freeCursor_;
  }

  void resetOverflow() {
    delete overflow_;
    overflow_ = nullptr;
    freeCursor_ = 0;
  }

  void place(int slot, V value, ZtString* key) {
    if (keys_[slot]) {
      if (keys_[slot] != key) delete keys_[slot];
      if constexpr (std::is_pointer_v<V>) {
        if (values_[slot] != value) delete values_[slot];
      }
    } else {
      ++count_;
    }
    keys_[slot] = key;
    values_[slot] = value;
  }

  void allocate(int64_t n) {
    if (n < 1 || n > (INT32_MAX / 2)) throw std::length_error("ZtHash: table too large");
    ZtString** keys = newSlots<ZtString*>(n);
    try {
      values_ = newSlots<V>(n);
    } catch (...) {
      freeSlots(keys, n);
      throw;
    }
    keys_ = keys;
    size_ = static_cast<int>(n);
    count_ = 0;
    resetOverflow();
  }

  // Grows to 4 x size + (r mod 100) + 1 slots and moves every entry across.
  void rebuild() {
    ZtString** oldKeys = keys_;
    V* oldValues = values_;
    int oldSize = size_;
    int oldCount = count_;
    std::map<OverflowKey, int>* oldOverflow = overflow_;
    int oldCursor = freeCursor_;
    int64_t n = 4 * static_cast<int64_t>(oldSize) + (ztRand() % 100) + 1;
    keys_ = nullptr;
    values_ = nullptr;
    overflow_ = nullptr;
    try {
      allocate(n);
    } catch (...) {
      keys_ = oldKeys;
      values_ = oldValues;
      size_ = oldSize;
      count_ = oldCount;
      overflow_ = oldOverflow;
      freeCursor_ = oldCursor;
      throw;
    }
    delete oldOverflow;
    // The old keys are all different: each takes a free slot, none is overwritten.
    for (int i = 0; i < oldSize; ++i) {
      if (!oldKeys[i]) continue;
      int slot = probe(*oldKeys[i], true);
      if (slot < 0) slot = placeOutsideRun(*oldKeys[i]);
      keys_[slot] = oldKeys[i];
      values_[slot] = oldValues[i];
      ++count_;
    }
    freeSlots(oldKeys, oldSize);
    freeSlots(oldValues, oldSize);
  }

  void swapTable(ZtHashTable& other) {
    std::swap(keys_, other.keys_);
    std::swap(values_, other.values_);
    std::swap(size_, other.size_);
    std::swap(count_, other.count_);
    std::swap(overflow_, other.overflow_);
    std::swap(freeCursor_, other.freeCursor_);
  }

  // Same keys at the same slots, values copied by copyValue.
  template <class C>
  void copyTable(const ZtHashTable& other, C copyValue) {
    if (&other == this) return;
    ZtHashTable fresh;
    if (other.keys_) fresh.allocate(other.size_);
    for (int i = 0; i < other.size_; ++i) {
      if (!other.keys_[i]) continue;
      fresh.keys_[i] = new ZtString(*other.keys_[i]);
      fresh.values_[i] = copyValue(other.values_[i]);
      ++fresh.count_;
    }
    if (other.overflow_) fresh.overflow_ = new std::map<OverflowKey, int>(*other.overflow_);
    fresh.freeCursor_ = other.freeCursor_;
    // The old entries go only now: the source may live inside one of them.
    swapTable(fresh);
  }

  // The slots come from the pool like the keys: a parsed document holds
  // many small tables.
  template <class X>
  static X* newSlots(int64_t n) {
    static_assert(std::is_trivial_v<X>, "slots are zeroed, not constructed");
    X* p = static_cast<X*>(ztAllocate(static_cast<size_t>(n) * sizeof(X)));
    std::memset(static_cast<void*>(p), 0, static_cast<size_t>(n) * sizeof(X));
    return p;
  }
  template <class X>
  static void freeSlots(X* p, int64_t n) noexcept {
    if (p) ztRelease(p, static_cast<size_t>(n) * sizeof(X));
  }

  ZtString** keys_ = nullptr;
  V* values_ = nullptr;
  int size_ = 0;
  int count_ = 0;
  std::map<OverflowKey, int>* overflow_ = nullptr;
  int freeCursor_ = 0;
};

// String keys to owned values.
template <class T>
class ZtBaseHash : public ZtHashTable<T*> {
 public:
  T* find(const ZtString& key) const {
    int s = this->findSlot(key);
    return s < 0 ? nullptr : this->values_[s];
  }
  T* find(const char* key) const {
    int s = this->findSlot(key, key ? static_cast<int>(std::strlen(key)) : 0);
    return s < 0 ? nullptr : this->values_[s];
  }
  // Every slot free; the keys are destroyed, the values now belong to whoever holds them.
  void releaseAll() {
    for (int i = 0; i < this->size_; ++i) {
      if (this->keys_[i]) {
        delete this->keys_[i];
        this->keys_[i] = nullptr;
        this->values_[i] = nullptr;
      }
    }
    this->count_ = 0;
    this->resetOverflow();
  }
  void copyFrom(const ZtBaseHash& other) {
    this->copyTable(other, [](T* const& v) {
      T* copy = new T();
      if (v) ztCopyElement(*copy, *v);
      return copy;
    });
  }
};

// String keys to ints; an absent key reads as 0.
template <class V>
class ZtSimpleHash : public ZtHashTable<V> {
  static_assert(std::is_arithmetic_v<V>, "plain values only");

 public:
  V find(const ZtString& key) const {
    int s = this->findSlot(key);
    return s < 0 ? V() : this->values_[s];
  }
  V find(const char* key) const {
    int s = this->findSlot(key, key ? static_cast<int>(std::strlen(key)) : 0);
    return s < 0 ? V() : this->values_[s];
  }
  void copyFrom(const ZtSimpleHash& other) {
    this->copyTable(other, [](const V& v) { return v; });
  }
};

// A hash that is also a record: count under tag 1, then key (tag 10) and
// value (tag 30) pairs; in XML "key"/"element" pairs.
template <class T>
class ZtHash : public ZtBaseHash<T>, public ZtPack {
 public:
  ZtHash() = default;
  ZtHash(const ZtHash& other) : ZtBaseHash<T>(), ZtPack() { this->copyFrom(other); }
  ZtHash& operator=(const ZtHash& other) {
    this->copyFrom(other);
    return *this;
  }

  void packBinary(ZtBinWriter& w) const override {
    w.packInt(1, this->count());
    this->forEach([&w](const ZtString& key, T* const& value) {
      w.packString(10, key);
      if constexpr (std::is_same_v<T, ZtString>) {
        w.packString(30, value ? *value : ZtString());
      } else if (value) {
        w.packObjectOf(30, *value);
      } else {
        T empty;
        w.packObjectOf(30, empty);
      }
    });
  }

  void unpackBinary(ZtBinReader& r) override {
    int count = 0;
    r.unpackInt(1, count);
    if (count < 1) return;
    // Each key (a string field) with the field after it as its value gives
    // one entry; a field that cannot be a key is skipped, and so is a key
    // whose next field cannot be its value. A lone trailing key gives an
    // entry with a default value.
    while (r.readFieldHeader()) {
      if (r.kind() != kZtKindString) {
        r.skipField();
        continue;
      }
      if (!r.charge(int64_t(sizeof(ZtString)))) break;
      std::unique_ptr<ZtString> key(new ZtString());
      r.unpackString(10, *key);
      if (!r.found()) r.skipField();
      bool last = !r.readFieldHeader();
      if (!last && !valueFits(r)) {
        if (r.kind() == kZtKindObject) {
          // A record of another type ends the body.
          r.consumeAll();
          break;
        }
        r.skipField();
        continue;
      }
      if (!r.charge(int64_t(sizeof(T)))) break;
      std::unique_ptr<T> value(new T());
      if (!last) {
        if constexpr (std::is_same_v<T, ZtString>) {
          r.unpackString(30, *value);
        } else {
          r.unpackObjectOf(30, *value);
        }
      }
      bool taken = last || r.found();
      if (!this->insertWithin(r.budget(), value.get(), key.get())) break;
      value.release();
      key.release();
      if (last) break;
      if (!taken) r.skipField();
    }
    r.setFound();
  }

  using ZtXmlContainer = ZtHash;
  void packXml(ZtXmlWriter& w) const override { ztPackXmlElements(*this, w); }
  // Each key and its element as fields of w's pass.
  template <class W>
  void packXmlElements(W& w) const {
    this->forEach([&w](const ZtString& key, T* const& value) {
      w.item(10, "key", key);
      if (value) {
        w.item(30, "element", *value);
      } else {
        T empty;
        w.item(30, "element", empty);
      }
    });
  }

  void unpackXml(ZtXmlReader& r) override {
    ZtString keyName("key"), elementName("element");
    for (int n = 1; r.has(keyName); ++n) {
      if (!r.charge(int64_t(sizeof(ZtString) + sizeof(T)))) break;
      std::unique_ptr<ZtString> key(new ZtString());
      r.unpackXmlString(keyName, *key);
      std::unique_ptr<T> value(new T());
      if constexpr (std::is_same_v<T, ZtString>) {
        r.unpackXmlString(elementName, *value);
      } else {
        r.unpackXmlObject(elementName, *value);
      }
      if (!this->insertWithin(r.budget(), value.get(), key.get())) break;
      value.release();
      key.release();
      keyName = "key";
      keyName.appendInt(n);
      elementName = "element";
      elementName.appendInt(n);
    }
  }

 private:
  // Whether the current field can be a value: a string for a string hash, a
  // record of the value's type for the others.
  static bool valueFits(const ZtBinReader& r) {
    if constexpr (std::is_same_v<T, ZtString>) {
      return r.kind() == kZtKindString;
    } else {
      static const int id = T().typeId();
      return r.currentIsObjectOf(id);
    }
  }
};

// The int hash with its record part.
template <class V>
class ZtDataHash : public ZtSimpleHash<V>, public ZtPack {
 public:
  ZtDataHash() = default;
  ZtDataHash(const ZtDataHash& other) : ZtSimpleHash<V>(), ZtPack() { this->copyFrom(other); }
  ZtDataHash& operator=(const ZtDataHash& other) {
    this->copyFrom(other);
    return *this;
  }

  void packBinary(ZtBinWriter& w) const override {
    w.packInt(1, this->count());
    this->forEach([&w](const ZtString& key, const V& value) {
      w.packString(10, key);
      w.packInt(30, static_cast<int>(value));
    });
  }

  void unpackBinary(ZtBinReader& r) override {
    int count = 0;
    r.unpackInt(1, count);
    if (count < 1) return;
    // As in ZtHash: a string key, then an int value.
    while (r.readFieldHeader()) {
      if (r.kind() != kZtKindString) {
        r.skipField();
        continue;
      }
      if (!r.charge(int64_t(sizeof(ZtString)))) break;
      std::unique_ptr<ZtString> key(new ZtString());
      r.unpackString(10, *key);
      if (!r.found()) r.skipField();
      int value = 0;
      bool last = !r.readFieldHeader();
      if (!last && r.kind() != kZtKindInt) {
        r.skipField();
        continue;
      }
      if (!last) r.unpackInt(30, value);
      bool taken = last || r.found();
      if (!this->insertWithin(r.budget(), static_cast<V>(value), key.get())) break;
      key.release();
      if (last) break;
      if (!taken) r.skipField();
    }
    r.setFound();
  }

  using ZtXmlContainer = ZtDataHash;
  void packXml(ZtXmlWriter& w) const override { ztPackXmlElements(*this, w); }
  template <class W>
  void packXmlElements(W& w) const {
    this->forEach([&w](const ZtString& key, const V& value) {
      w.item(10, "key", key);
      w.item(30, "element", static_cast<int>(value));
    });
  }

  void unpackXml(ZtXmlReader& r) override {
    ZtString keyName("key"), elementName("element");
    for (int n = 1; r.has(keyName); ++n) {
      if (!r.charge(int64_t(sizeof(ZtString)))) break;
      std::unique_ptr<ZtString> key(new ZtString());
      r.unpackXmlString(keyName, *key);
      int value = 0;
      r.unpackXmlInt(elementName, value);
      if (!this->insertWithin(r.budget(), static_cast<V>(value), key.get())) break;
      key.release();
      keyName = "key";
      keyName.appendInt(n);
      elementName = "element";
      elementName.appendInt(n);
    }
  }
};

class ZtStringHash final : public ZtHash<ZtString> {
  ZT_RECORD_TYPE(56, "string_hash")
  ~ZtStringHash() override;
};

class ZtIntHash final : public ZtDataHash<int> {
  ZT_RECORD_TYPE(176, "int_hash")
  ~ZtIntHash() override;
};

class ZtPackObjHash : public ZtBaseHash<ZtPackObj> {};

// Made in zt_pack_xml.cpp, beside the string list.
ZT_CONTAINER_EXTERN(ZtHash<ZtString>)
ZT_CONTAINER_EXTERN(ZtDataHash<int>)
