#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/zt_alloc.h"
#include "foundation/zt_list_read.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// Makes dst equal to src for the element types that copy; false when the
// element refused the copy (a job tree too deep).
template <class T>
inline bool ztCopyElement(T& dst, const T& src) {
  if constexpr (std::is_same_v<T, ZtString>) {
    dst = src;
    return true;
  } else if constexpr (std::is_same_v<decltype(dst.copyFrom(src)), bool>) {
    return dst.copyFrom(src);
  } else {
    dst.copyFrom(src);
    return true;
  }
}

// For tests: on the calling thread, the arrays of lists of T grow left more
// times, then refuse to, as when memory has run out (negative: no limit).
template <class T>
struct ZtListGrowthLimit {
  static inline thread_local int left = -1;
};

// Ordered list of owned element pointers; elements can be taken from both ends.
template <class T>
class ZtBaseList {
 public:
  ZtBaseList() = default;
  ZtBaseList(const ZtBaseList&) = delete;
  ZtBaseList& operator=(const ZtBaseList&) = delete;
  virtual ~ZtBaseList() {
    for (int i = first_; i <= last_; ++i) delete items_[i];
    freeArray(items_, capacity_);
  }

  // Takes ownership of p. False (and nothing changed) when the array cannot grow.
  bool append(T* p) {
    if (last_ + 1 >= capacity_) {
      int64_t wanted = 2 * static_cast<int64_t>(capacity_) + 1;
      int& growths = ZtListGrowthLimit<T>::left;
      if (wanted > INT32_MAX || growths == 0) return false;
      T** fresh = newArray(wanted, std::nothrow);
      if (!fresh) return false;
      if (growths > 0) --growths;
      for (int i = first_; i <= last_; ++i) fresh[i] = items_[i];
      freeArray(items_, capacity_);
      items_ = fresh;
      capacity_ = static_cast<int>(wanted);
    }
    items_[++last_] = p;
    return true;
  }

  T* at(int i) const {
    if (i < 0 || last_ < first_) return nullptr;
    int64_t pos = static_cast<int64_t>(first_) + i;
    if (pos > last_) return nullptr;
    return items_[pos];
  }

  // For a reader that makes elements in place: the slot of element i, which
  // may have been appended empty.
  T*& slotAt(int i) { return items_[first_ + i]; }
  // Closes up the slots left empty.
  void dropEmptySlots() noexcept {
    int to = first_;
    for (int i = first_; i <= last_; ++i)
      if (items_[i]) items_[to++] = items_[i];
    last_ = to - 1;
  }

  int count() const { return last_ < first_ ? 0 : last_ - first_ + 1; }
  int capacity() const { return capacity_; }
  // Bytes the next append allocates for the array (0 when it has room).
  int64_t appendAllocation() const {
    return last_ + 1 >= capacity_ ? (2 * static_cast<int64_t>(capacity_) + 1) * int64_t(sizeof(T*)) : 0;
  }
  bool empty() const { return count() == 0; }
  // The array that appending n elements grows to, made at once for a list
  // that has none yet; std::bad_alloc when it cannot be had.
  void reserveForAppends(int n) {
    if (capacity_ != 0 || n < 1) return;
    int64_t wanted = capacityForAppends(n);
    items_ = newArray(wanted);
    capacity_ = static_cast<int>(wanted);
  }
  // 1, 3, 7, ...: the first capacity of the growth rule that holds n elements.
  static int64_t capacityForAppends(int n) {
    int64_t c = 0;
    while (c < n) c = 2 * c + 1;
    return c;
  }

  void clear() {
    for (int i = first_; i <= last_; ++i) {
      T* p = items_[i];
      items_[i] = nullptr;
      delete p;
    }
    last_ = -1;
    first_ = 0;
  }

  void releaseAll() {
    last_ = -1;
    first_ = 0;
  }

  T* shift() {
    if (capacity_ < 1 || last_ < first_ || first_ >= capacity_) return nullptr;
    return items_[first_++];
  }

  T* pop() {
    if (capacity_ < 1 || last_ < first_) return nullptr;
    return items_[last_--];
  }

  T* removeAt(int i) {
    if (last_ < first_ || i < 0) return nullptr;
    int64_t pos = static_cast<int64_t>(first_) + i;
    if (pos > last_) return nullptr;
    T* p = items_[pos];
    for (int64_t k = pos; k < last_; ++k) items_[k] = items_[k + 1];
    --last_;
    return p;
  }

  // Deep copy. The copy is built before the old elements go, so copying from a
  // list held inside one of this list's own elements is safe. False, and this
  // list unchanged, when an element refused its copy or the copy cannot grow.
  bool copyFrom(const ZtBaseList& other) {
    if (&other == this) return true;
    ZtBaseList fresh;
    for (int i = 0, n = other.count(); i < n; ++i) {
      T* e = new T();
      if (!fresh.append(e)) {
        delete e;
        return false;
      }
      const T* src = other.at(i);
      if (src && !ztCopyElement(*e, *src)) return false;
    }
    swapElements(fresh);
    return true;
  }

  // Exchanges the elements (not the record part) of two lists.
  void swapElements(ZtBaseList& other) {
    std::swap(items_, other.items_);
    std::swap(capacity_, other.capacity_);
    std::swap(last_, other.last_);
    std::swap(first_, other.first_);
  }

  // Walking the elements in order.
  template <class F>
  void forEach(F&& f) const {
    for (int i = first_; i <= last_; ++i)
      if (items_[i]) f(*items_[i]);
  }

 private:
  // The arrays come from the pool like the elements: small lists are many.
  static T** newArray(int64_t n) { return static_cast<T**>(ztAllocate(static_cast<size_t>(n) * sizeof(T*))); }
  static T** newArray(int64_t n, const std::nothrow_t&) noexcept {
    try {
      return newArray(n);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  static void freeArray(T** a, int n) noexcept {
    if (a) ztRelease(a, static_cast<size_t>(n) * sizeof(T*));
  }

  T** items_ = nullptr;
  int capacity_ = 0;
  int last_ = -1;
  int first_ = 0;
};

// Appends p, which the list then owns, where no failure can be returned: a
// list that cannot grow is memory run out, so p is freed and std::bad_alloc
// thrown.
template <class T>
void ztAppendOrThrow(ZtBaseList<T>& list, T* p) {
  if (list.append(p)) return;
  delete p;
  throw std::bad_alloc();
}

// A list that is also a record: count under tag 1, each element under tag 10;
// in XML "item", "item1", "item2", ...
template <class T>
class ZtList : public ZtBaseList<T>, public ZtPack {
 public:
  ZtList() = default;
  ZtList(const ZtList& other) : ZtBaseList<T>(), ZtPack() { this->copyFrom(other); }
  ZtList& operator=(const ZtList& other) {
    this->copyFrom(other);
    return *this;
  }

  void packBinary(ZtBinWriter& w) const override;
  void unpackBinary(ZtBinReader& r) override;

  using ZtXmlContainer = ZtList;
  void packXml(ZtXmlWriter& w) const override;
  // The items, each as a field of w's pass.
  template <class W>
  void packXmlElements(W& w) const {
    for (int i = 0, n = this->count(); i < n; ++i) {
      fetchAhead(i);
      if (const T* e = this->at(i)) w.item(10, "item", *e);
    }
  }

  void unpackXml(ZtXmlReader& r) override;

 private:
  // Writing is bound by fetching the elements from memory: the one after
  // next is on its way while element i is written, and the texts of the next.
  [[gnu::always_inline]] void fetchAhead(int i) const {
    if (const T* ahead = this->at(i + 2)) ztPrefetch(ahead, sizeof(T));
    if constexpr (ZtHasFieldTable<T>::value) {
      ZtFieldPrefetcher texts;
      if (const T* next = this->at(i + 1)) ztVisitFields(next, texts);
    }
  }
  static int elementTypeId() {
    static const int id = T().typeId();
    return id;
  }
};

// The record operations are not inline: a list whose elements' source makes
// it (ZT_CONTAINER_DEFINE) is made there alone.
template <class T>
void ZtList<T>::packBinary(ZtBinWriter& w) const {
  int n = this->count();
  w.packInt(1, n);
  for (int i = 0; i < n; ++i) {
    fetchAhead(i);
    const T* e = this->at(i);
    if (!e) continue;
    if constexpr (std::is_same_v<T, ZtString>) {
      w.packString(10, *e);
    } else {
      w.packObjectOf(10, *e);
    }
  }
}

template <class T>
void ZtList<T>::unpackBinary(ZtBinReader& r) {
  int count = 0;
  r.unpackInt(1, count);
  if (count < 1) return;
  // The array for the elements announced, in one allocation, as far as the
  // bytes left can hold them: an element takes 8 bytes at the least.
  int announced = count < r.left() / 8 ? count : r.left() / 8;
  if (announced > 1 && this->capacity() == 0 &&
      r.charge(ZtBaseList<T>::capacityForAppends(announced) * int64_t(sizeof(T*))))
    this->reserveForAppends(announced);
  if constexpr (!std::is_same_v<T, ZtString>) {
    if (ztReadElementsInParallel<T>(*this, r, elementTypeId())) {
      r.setFound();
      return;
    }
  }
  // Every further field of the body that can be an element becomes one (the
  // count only decides whether elements are read at all): a string for a
  // string list, a record of the element's type for the others. Other
  // fields are skipped; a record of another type ends the body.
  while (r.readFieldHeader()) {
    if constexpr (std::is_same_v<T, ZtString>) {
      if (r.kind() != kZtKindString) {
        r.skipField();
        continue;
      }
    } else if (r.kind() != kZtKindObject) {
      r.skipField();
      continue;
    } else if (!r.currentIsObjectOf(elementTypeId())) {
      r.consumeAll();
      break;
    }
    if (!r.charge(int64_t(sizeof(T)) + this->appendAllocation())) break;
    T* e = new T();
    // An array that cannot grow is memory run out: the document is refused,
    // not cut short as if it had ended there.
    ztAppendOrThrow(*this, e);
    // Owned by the list from here, so an exception while it reads leaks nothing.
    if constexpr (std::is_same_v<T, ZtString>) {
      r.unpackString(10, *e);
    } else {
      r.unpackObjectOf(10, *e);
    }
    if (!r.found()) r.skipField();
  }
  r.setFound();
}

template <class T>
void ZtList<T>::packXml(ZtXmlWriter& w) const {
  ztPackXmlElements(*this, w);
}

template <class T>
void ZtList<T>::unpackXml(ZtXmlReader& r) {
  // An element only for an item that can be one: a text for a string list,
  // an object for the others.
  ZtString name("item");
  for (int n = 1; r.has(name); ++n) {
    bool usable;
    if constexpr (std::is_same_v<T, ZtString>) {
      usable = r.hasValue(name);
    } else {
      usable = r.hasObject(name);
    }
    if (usable) {
      if (!r.charge(int64_t(sizeof(T)) + this->appendAllocation())) break;
      T* e = new T();
      ztAppendOrThrow(*this, e);
      if constexpr (std::is_same_v<T, ZtString>) {
        r.unpackXmlString(name, *e);
      } else {
        r.unpackXmlObject(name, *e);
      }
    }
    name = "item";
    name.appendInt(n);
  }
}

ZT_CONTAINER_EXTERN(ZtList<ZtString>)

class ZtStringList final : public ZtList<ZtString> {
  ZT_RECORD_TYPE(55, "string_list")
  ~ZtStringList() override;
  ZtString join(const ZtString& separator) const;
};

class ZtPackObj;
class ZtPackObjList : public ZtBaseList<ZtPackObj> {};

