#pragma once

#include "foundation/zt_hash.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// Names and values with dollar expansion: "$NAME" or "$(NAME)".
class ZtMacro final : public ZtPack {
  ZT_RECORD(ZtPack, 98, "macro")
  template <class F>
  void fields(F& f) {
    f(1, "value", values_);
  }

  ZtMacro() = default;
  ZtMacro(const ZtMacro& other) : ZtPack() { assign(other); }
  ZtMacro& operator=(const ZtMacro& other) {
    assign(other);
    return *this;
  }

  void define(const ZtString& name, const ZtString& value);
  void assign(const ZtMacro& other);
  void copyFrom(const ZtMacro& other) { assign(other); }
  ZtString expand(const ZtString& text) const;
  const ZtString* value(const ZtString& name) const { return values_.find(name); }
  const ZtStringHash& values() const { return values_; }

 private:
  ZtStringHash values_;
};

// An error number with named values; its text comes from the message table.
// Also a record: peers send it in their replies.
class ZtError final : public ZtPack {
  ZT_RECORD(ZtPack, 175, "err")
  template <class F>
  void fields(F& f) {
    f(1, "number", number_);
    f(2, "values", values_);
  }

  ZtError() = default;
  ZtError(const ZtError& other) : ZtPack() { assign(other); }
  ZtError& operator=(const ZtError& other) {
    assign(other);
    return *this;
  }

  void setNumber(int n) { number_ = n; }
  int number() const { return number_; }
  void setValue(const ZtString& name, const ZtString& value) { values_.define(name, value); }
  const ZtString* value(const ZtString& name) const { return values_.value(name); }
  void assign(const ZtError& other);
  void copyFrom(const ZtError& other) { assign(other); }
  ZtString message() const;
  const ZtMacro& values() const { return values_; }

  // The template of a number; "general error" for every number without one.
  static const char* messageTemplate(int number);

 private:
  int number_ = 0;
  ZtMacro values_;
};

// Made in zt_error.cpp.
ZT_RECORD_EXTERN(ZtMacro)
ZT_RECORD_EXTERN(ZtError)
