#pragma once

#include <memory>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "records/zt_value.h"

// Resource classes, shared by resources and reservations.
enum ZtResourceClass {
  kZtResourceUnlimited = 1,
  kZtResourceHost = 2,
  kZtResourceGlobal = 3,
  kZtResourceScoped = 4,
  kZtResourceLicense = 5,
  kZtResourceScopedLicense = 6,
  kZtResourceGlobalHost = 7,
  kZtResourceLicenseHost = 8,
};

// Exact, case-sensitive; any other text is 0.
int ztResourceClassCode(const ZtString& name);
// "unknown" for 0 and for every code without a name.
const char* ztResourceClassName(int code);

// A countable resource with its total and used counts. It may own a value
// source made from its declaration; the source is never packed nor copied.
class ZtResource final : public ZtPack {
  ZT_RECORD(ZtPack, 10, "resource")
  template <class F>
  void fields(F& f) {
    f(1, "name", name_);
    f(2, "total", total_);
    f(3, "used", used_);
    f(4, "cls", cls_);
  }

  ZtResource() = default;
  ZtResource(const ZtResource& other) : ZtPack() { copyFrom(other); }
  ZtResource& operator=(const ZtResource& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtResource& other);

  const ZtString& name() const { return name_; }
  void setName(const ZtString& name) { name_ = name; }
  int total() const { return total_; }
  void setTotal(int total) { total_ = total; }
  int used() const { return used_; }
  void setUsed(int used) { used_ = used; }
  int cls() const { return cls_; }
  void setCls(int cls) { cls_ = cls; }

  const char* className() const { return ztResourceClassName(cls_); }
  void setClassName(const ZtString& name) { cls_ = ztResourceClassCode(name); }
  // Class name, ".", name.
  ZtString fullName() const;
  // The text up to its first "." names the class, the rest is the name.
  void setFullName(const ZtString& text);

  ZtValue* valueSource() const { return source_.get(); }
  // Takes the source; an earlier one is destroyed.
  void setValueSource(std::unique_ptr<ZtValue> source) { source_ = std::move(source); }

  // One declaration "class.name = definition": a value source, "total" or
  // "used / total". Without "=" nothing changes.
  void parse(const ZtString& text);

 private:
  ZtString name_;
  int total_ = 0;
  int used_ = 0;
  int cls_ = 0;
  std::unique_ptr<ZtValue> source_;
};

class ZtResourceList final : public ZtList<ZtResource> {
  ZT_RECORD_TYPE(11, "resource_list")
  ~ZtResourceList() override;
};

class ZtResourceHash final : public ZtHash<ZtResource> {
  ZT_RECORD_TYPE(67, "resource_hash")
  ~ZtResourceHash() override;
};

// Empties the list, then appends one resource per comma-separated declaration.
// False, after the line, when the list cannot grow.
bool parseResourceList(ZtResourceList& list, const ZtString& text);

// How much of one resource a sub-job asks for or holds.
class ZtReservation final : public ZtPack {
  ZT_RECORD(ZtPack, 27, "reservation")
  template <class F>
  void fields(F& f) {
    f(1, "name", name_);
    f(2, "count", count_);
    f(3, "cls", cls_);
    f(4, "maximum", maximum_);
    f(7, "greediness", greediness_);
  }

  // Greediness of a host reservation.
  static constexpr int kExact = 0;
  static constexpr int kAtLeast = -1;  // "+"
  static constexpr int kAll = -2;      // "*" or "all"
  static constexpr int kAtMost = -3;   // "-"

  ZtReservation() = default;
  ZtReservation(const ZtReservation&) = default;
  ZtReservation& operator=(const ZtReservation&) = default;
  void copyFrom(const ZtReservation& other) { *this = other; }

  const ZtString& name() const { return name_; }
  void setName(const ZtString& name) { name_ = name; }
  int count() const { return count_; }
  void setCount(int count) { count_ = count; }
  int cls() const { return cls_; }
  void setClsCode(int cls) { cls_ = cls; }
  int maximum() const { return maximum_; }
  void setMaximum(int maximum) { maximum_ = maximum; }
  int greediness() const { return greediness_; }
  void setGreediness(int greediness) { greediness_ = greediness; }

  const char* clsName() const { return ztResourceClassName(cls_); }
  void setCls(const ZtString& name) { cls_ = ztResourceClassCode(name); }
  // Class name, ".", name: also the key in a reservation hash.
  ZtString toString() const;

  // One entry such as "host.processors=2+", "host.processors=2-8" or "global.seats=3".
  void parse(const ZtString& text);

 private:
  ZtString name_;
  int count_ = 1;
  int cls_ = 0;
  int maximum_ = 0;
  int greediness_ = 0;
};

class ZtReservationList final : public ZtList<ZtReservation> {
  ZT_RECORD_TYPE(28, "reservation_list")
  ~ZtReservationList() override;
};

class ZtReservationHash final : public ZtHash<ZtReservation> {
  ZT_RECORD_TYPE(68, "reservation_hash")
  ~ZtReservationHash() override;
  // Empties the hash, then keys one reservation per comma-separated entry by
  // its full name; a later entry replaces an earlier one of the same name.
  void parse(const ZtString& text);
};

// Made in zt_resource.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtResource)
ZT_RECORD_EXTERN(ZtReservation)
ZT_CONTAINER_EXTERN(ZtList<ZtResource>)
ZT_CONTAINER_EXTERN(ZtHash<ZtResource>)
ZT_CONTAINER_EXTERN(ZtList<ZtReservation>)
ZT_CONTAINER_EXTERN(ZtHash<ZtReservation>)
