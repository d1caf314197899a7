#pragma once

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// A name with a one-character comparison sign: a field to return, or a value to compare with.
class ZtField final : public ZtPack {
  ZT_RECORD(ZtPack, 22, "field")
  template <class F>
  void fields(F& f) {
    f(1, "name", name_);
    f(2, "sign", sign_);
  }

  ZtField() = default;
  explicit ZtField(const ZtString& text) { set(text); }
  ZtField(const ZtField&) = default;
  ZtField& operator=(const ZtField&) = default;
  void copyFrom(const ZtField& other) { *this = other; }

  // A leading sign character becomes the sign and the rest the name; any other
  // text is the whole name and leaves the sign as it was.
  void set(const ZtString& text);
  static bool isSign(char c);

  const ZtString& name() const { return name_; }
  void setName(const ZtString& name) { name_ = name; }
  char sign() const { return sign_; }
  void setSign(char sign) { sign_ = sign; }

 private:
  ZtString name_;
  char sign_ = 0;
};

class ZtFieldList final : public ZtList<ZtField> {
  ZT_RECORD_TYPE(23, "field_list")
  ~ZtFieldList() override;
};

// One record field and the values it is compared with.
class ZtFilter final : public ZtPack {
  ZT_RECORD(ZtPack, 20, "filter")
  template <class F>
  void fields(F& f) {
    f(1, "name", name_);
    f(3, "neg", neg_);
    f(4, "fields", values_);
    f(5, "sign", sign_);
  }

  ZtFilter() = default;
  explicit ZtFilter(const ZtString& name) : name_(name) {}
  ZtFilter(const ZtString& name, const ZtString& valueText);
  ZtFilter(const ZtFilter& other) : ZtPack() { copyFrom(other); }
  ZtFilter& operator=(const ZtFilter& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtFilter& other);

  const ZtString& name() const { return name_; }
  void setName(const ZtString& name) { name_ = name; }
  bool neg() const { return neg_; }
  void setNeg(bool neg) { neg_ = neg; }
  char sign() const { return sign_; }
  void setSign(char sign) { sign_ = sign; }
  ZtFieldList& values() { return values_; }
  const ZtFieldList& values() const { return values_; }

 private:
  ZtString name_;
  bool neg_ = false;
  ZtFieldList values_;
  char sign_ = '=';
};

class ZtFilterList final : public ZtList<ZtFilter> {
  ZT_RECORD_TYPE(21, "filter_list")
  ~ZtFilterList() override;
};

// The fields to return and the filters that select the records.
class ZtQuery final : public ZtPack {
  ZT_RECORD(ZtPack, 24, "query")
  template <class F>
  void fields(F& f) {
    f(2, "field_list", fieldList_);
    f(1, "filter_list", filterList_);
  }

  ZtQuery() = default;
  ZtQuery(const ZtQuery& other) : ZtPack() { copyFrom(other); }
  ZtQuery& operator=(const ZtQuery& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtQuery& other) {
    fieldList_.copyFrom(other.fieldList_);
    filterList_.copyFrom(other.filterList_);
  }

  ZtFieldList& fieldList() { return fieldList_; }
  const ZtFieldList& fieldList() const { return fieldList_; }
  ZtFilterList& filterList() { return filterList_; }
  const ZtFilterList& filterList() const { return filterList_; }

 private:
  ZtFieldList fieldList_;
  ZtFilterList filterList_;
};

// A filter list with a text argument and an action code.
class ZtOrder : public ZtPack {
  ZT_RECORD(ZtPack, 169, "order")
  template <class F>
  void fields(F& f) {
    f(1, "filter_list", filterList_);
    f(2, "order_value", value_);
    f(3, "action", action_);
  }

  ZtOrder() = default;
  ZtOrder(const ZtOrder& other) : ZtPack() { copyFrom(other); }
  ZtOrder& operator=(const ZtOrder& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtOrder& other) {
    filterList_.copyFrom(other.filterList_);
    value_ = other.value_;
    action_ = other.action_;
  }

  ZtFilterList& filterList() { return filterList_; }
  const ZtFilterList& filterList() const { return filterList_; }
  const ZtString& value() const { return value_; }
  void setValue(const ZtString& value) { value_ = value; }
  int action() const { return action_; }
  void setAction(int action) { action_ = action; }

 private:
  ZtFilterList filterList_;
  ZtString value_;
  int action_ = 0;
};

// Made in zt_query.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtField)
ZT_RECORD_EXTERN(ZtFilter)
ZT_RECORD_EXTERN(ZtQuery)
ZT_RECORD_EXTERN(ZtOrder)
ZT_CONTAINER_EXTERN(ZtList<ZtField>)
ZT_CONTAINER_EXTERN(ZtList<ZtFilter>)
