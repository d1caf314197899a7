#pragma once

#include <cstdint>

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

class ZtDebug;

// An IPv4 address as a host-order number: for a.b.c.d, a is the top byte.
// Only the number travels; the unset flag says whether a value was ever given.
class ZtAddress final : public ZtPack {
  ZT_RECORD(ZtPack, 13, "address")
  template <class F>
  void fields(F& f) {
    f(1, "value", value_);
  }

  ZtAddress() = default;
  explicit ZtAddress(uint32_t value) : value_(value), unset_(false) {}
  explicit ZtAddress(const ZtString& text) { parse(text); }
  ZtAddress(const ZtAddress& other) : ZtPack() { copyFrom(other); }
  ZtAddress& operator=(const ZtAddress& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtAddress& other) {
    value_ = other.value_;
    unset_ = other.unset_;
  }

  bool isUnset() const { return unset_; }
  uint32_t value() const { return value_; }

  // Every non-digit separates parts; a part wraps at 256; a text of five or
  // more parts leaves the address as it was.
  void parse(const ZtString& text);
  ZtString toString() const;
  // The first three bytes as two hex digits and ".", then the last in decimal.
  ZtString toHexString() const;
  // Exactly four dot-separated decimal parts of at most 255 each.
  static bool isDottedQuad(const ZtString& text);

 private:
  uint32_t value_ = 0;
  bool unset_ = true;
};

ZtDebug& operator<<(ZtDebug& log, const ZtAddress& address);

// A hardware address as upper-case hex octets joined by ":", or empty for none.
class ZtMacAddress final : public ZtPack {
  ZT_RECORD(ZtPack, 155, "macaddress")
  template <class F>
  void fields(F& f) {
    f(1, "value", text_);
  }

  ZtMacAddress() = default;
  explicit ZtMacAddress(const ZtString& text) { normalize(text); }
  ZtMacAddress(const ZtMacAddress& other) : ZtPack() { copyFrom(other); }
  ZtMacAddress& operator=(const ZtMacAddress& other) {
    copyFrom(other);
    return *this;
  }
  // Copies the text as it stands.
  void copyFrom(const ZtMacAddress& other) {
    if (&other != this) text_ = other.text_;
  }

  // Each ":"-separated part is read by its first two hex digits; an all-zero
  // address is stored as the empty text.
  void normalize(const ZtString& text);
  bool isNull() const;
  // The stored text, or "00:00:00:00:00:00" when there is none.
  const ZtString& text() const;

 private:
  ZtString text_;
};

class ZtMacAddressList final : public ZtList<ZtMacAddress> {
  ZT_RECORD_TYPE(177, "macaddress_list")
  ~ZtMacAddressList() override;
};

// Made in zt_address.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtAddress)
ZT_RECORD_EXTERN(ZtMacAddress)
ZT_CONTAINER_EXTERN(ZtList<ZtMacAddress>)
