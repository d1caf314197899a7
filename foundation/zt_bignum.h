#pragma once

#include <cstdint>

#include "foundation/zt_string.h"

// An unsigned number of any size held as 32-bit words, least significant
// first. These numbers carry the digits of passwords while they are
// encrypted, so every word array is wiped before it is released or replaced.
//
// Invariants: the most significant counted word is never 0, and every
// allocated word at or above the count is 0.
class ZtBigValue {
 public:
  // Nothing here needs more than a few thousand bits; a size past this bound
  // (including the carry word an add reserves) throws std::length_error
  // instead of allocating at will.
  static constexpr uint32_t kMaxWords = 4096;

  ZtBigValue() = default;
  ZtBigValue(const ZtBigValue& other);
  ZtBigValue(ZtBigValue&& other) noexcept;
  ZtBigValue& operator=(const ZtBigValue& other);
  ZtBigValue& operator=(ZtBigValue&& other) noexcept;
  ~ZtBigValue();

  uint32_t count() const { return count_; }
  int capacity() const { return capacity_; }
  // Word i; 0 at or beyond the count.
  uint32_t word(uint32_t i) const { return i < count_ ? words_[i] : 0; }
  void setWord(uint32_t i, uint32_t w);
  // Grows the array to exactly n words when n exceeds the capacity.
  void reserve(uint64_t n);
  // Zero, keeping the array.
  void clear();
  void setInt(uint32_t v);
  void assign(const ZtBigValue& b);
  void swap(ZtBigValue& other) noexcept;

  bool isZero() const { return count_ == 0; }
  int compare(const ZtBigValue& b) const;
  int bit(uint64_t i) const;
  uint64_t bitLength() const;

  void shiftLeft1();
  void shiftRight1();
  void shiftRightBits(uint64_t n);

  void add(const ZtBigValue& b);
  // Requires this >= b (std::invalid_argument otherwise).
  void subtract(const ZtBigValue& b);

  // result = (a * b) mod 2^bits. result may be a or b.
  static void multiply(ZtBigValue& result, const ZtBigValue& a, const ZtBigValue& b, uint64_t bits);
  // The full product. result may be a or b.
  static void product(ZtBigValue& result, const ZtBigValue& a, const ZtBigValue& b);
  // quotient = a div b, remainder = a mod b; any of them may be the same
  // object as a or b. A zero b throws std::domain_error.
  static void divide(ZtBigValue& quotient, const ZtBigValue& a, const ZtBigValue& b, ZtBigValue& remainder);

 private:
  void release();
  void trim();
  void setBit(uint64_t i);

  uint32_t* words_ = nullptr;
  uint32_t count_ = 0;
  int32_t capacity_ = 0;
};

// A signed number: a sign flag and a magnitude. Zero never counts as negative,
// whatever the flag says.
class ZtBigInteger {
 public:
  // fromHex refuses a text with more significant digits than this.
  static constexpr int kMaxHexDigits = 8192;

  ZtBigInteger() = default;
  explicit ZtBigInteger(uint32_t v) { magnitude_.setInt(v); }
  ZtBigInteger(const ZtBigInteger& other) = default;
  ZtBigInteger(ZtBigInteger&& other) noexcept = default;
  ZtBigInteger& operator=(const ZtBigInteger& other) = default;
  ZtBigInteger& operator=(ZtBigInteger&& other) noexcept = default;
  ~ZtBigInteger() = default;

  void assign(const ZtBigInteger& b);
  bool isZero() const { return magnitude_.isZero(); }
  bool isNegative() const { return negative_ != 0 && !magnitude_.isZero(); }
  const ZtBigValue& magnitude() const { return magnitude_; }
  ZtBigValue& magnitude() { return magnitude_; }

  // -1, 0 or 1 in numeric order.
  int compare(const ZtBigInteger& b) const;
  void add(const ZtBigInteger& b);
  void subtract(const ZtBigInteger& b);
  void multiplyBy(const ZtBigInteger& b);

  static ZtBigInteger difference(const ZtBigInteger& a, const ZtBigInteger& b);
  static ZtBigInteger product(const ZtBigInteger& a, const ZtBigInteger& b);
  // Truncated toward zero; the remainder takes the sign of a. A zero b
  // throws std::domain_error.
  static ZtBigInteger quotient(const ZtBigInteger& a, const ZtBigInteger& b);
  static ZtBigInteger remainder(const ZtBigInteger& a, const ZtBigInteger& b);
  // a^-1 mod m by the extended Euclid; meaningful only when a and m have no
  // common factor.
  static ZtBigInteger inverseMod(const ZtBigInteger& a, const ZtBigInteger& m);
  // result = base^exponent mod modulus. The modulus must be positive and odd
  // and the exponent not negative (std::invalid_argument otherwise); any
  // base is reduced into 0..modulus-1 first.
  static void powMod(ZtBigInteger& result, const ZtBigInteger& base, const ZtBigInteger& exponent,
                     const ZtBigInteger& modulus);

  // "-" for a negative value, then "0" for zero, else every word as eight
  // lower-case digits from the most significant.
  ZtString toHex() const;
  // Reads every hexadecimal digit of the text in order and skips the other
  // characters; no sign is read. A text with more than kMaxHexDigits
  // significant digits leaves zero and returns false.
  bool fromHex(const ZtString& text);

 private:
  void normalize() {
    if (magnitude_.isZero()) negative_ = 0;
  }

  ZtBigValue magnitude_;
  int32_t negative_ = 0;
};

// Modular multiplication without division for one odd modulus m, with
// R = 2^k the smallest power of two not below m.
class ZtMontgomery {
 public:
  // The modulus must be positive and odd (std::invalid_argument otherwise):
  // for an even one the form gives wrong results.
  explicit ZtMontgomery(const ZtBigInteger& modulus);

  // x = x * y * R^-1 mod m, for 0 <= x, y < m. y may be x.
  void multiply(ZtBigInteger& x, const ZtBigInteger& y);
  // result = base^exponent mod m; result may be base or exponent.
  void power(ZtBigInteger& result, const ZtBigInteger& base, const ZtBigInteger& exponent);

  int k() const { return k_; }
  const ZtBigInteger& r() const { return r_; }
  const ZtBigInteger& rInverse() const { return rInverse_; }
  const ZtBigInteger& mPrime() const { return mPrime_; }
  const ZtBigInteger& modulus() const { return modulus_; }

 private:
  ZtBigInteger r_;
  ZtBigInteger rInverse_;
  ZtBigInteger modulus_;
  ZtBigInteger mPrime_;
  ZtBigInteger t1_;
  ZtBigInteger t2_;
  int32_t k_ = 0;
};
