#include "foundation/zt_bignum.h"

#include <cstring>
#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------- ZtBigValue

ZtBigValue::ZtBigValue(const ZtBigValue& other) { assign(other); }

ZtBigValue::ZtBigValue(ZtBigValue&& other) noexcept
    : words_(other.words_), count_(other.count_), capacity_(other.capacity_) {
  other.words_ = nullptr;
  other.count_ = 0;
  other.capacity_ = 0;
}

ZtBigValue& ZtBigValue::operator=(const ZtBigValue& other) {
  assign(other);
  return *this;
}

ZtBigValue& ZtBigValue::operator=(ZtBigValue&& other) noexcept {
  if (this != &other) {
    release();
    swap(other);
  }
  return *this;
}

ZtBigValue::~ZtBigValue() { release(); }

void ZtBigValue::release() {
  if (words_) {
    ztSecureZero(words_, static_cast<size_t>(capacity_) * sizeof(uint32_t));
    delete[] words_;
  }
  words_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

void ZtBigValue::swap(ZtBigValue& other) noexcept {
  std::swap(words_, other.words_);
  std::swap(count_, other.count_);
  std::swap(capacity_, other.capacity_);
}

void ZtBigValue::trim() {
  while (count_ > 0 && words_[count_ - 1] == 0) --count_;
}

void ZtBigValue::reserve(uint64_t n) {
  if (n <= static_cast<uint64_t>(capacity_)) return;
  if (n > kMaxWords) throw std::length_error("ZtBigValue: number too large");
  uint32_t* fresh = new uint32_t[n]();
  if (count_ > 0) std::memcpy(fresh, words_, static_cast<size_t>(count_) * sizeof(uint32_t));
  uint32_t* old = words_;
  int32_t oldCapacity = capacity_;
  words_ = fresh;
  capacity_ = static_cast<int32_t>(n);
  if (old) {
    ztSecureZero(old, static_cast<size_t>(oldCapacity) * sizeof(uint32_t));
    delete[] old;
  }
}

void ZtBigValue::clear() {
  if (words_) std::memset(words_, 0, static_cast<size_t>(capacity_) * sizeof(uint32_t));
  count_ = 0;
}

void ZtBigValue::setWord(uint32_t i, uint32_t w) {
  if (i >= static_cast<uint32_t>(capacity_)) {
    if (w == 0) return;
    reserve(static_cast<uint64_t>(i) + 1);
  }
  // Words between the count and i are already 0.
  if (i >= count_) count_ = i + 1;
  words_[i] = w;
  trim();
}

void ZtBigValue::setBit(uint64_t i) {
  uint32_t index = static_cast<uint32_t>(i / 32);
  setWord(index, word(index) | (1u << (i % 32)));
}

void ZtBigValue::setInt(uint32_t v) {
  clear();
  setWord(0, v);
}

void ZtBigValue::assign(const ZtBigValue& b) {
  if (this == &b) return;
  clear();
  if (b.count_ == 0) return;
  reserve(b.count_);
  std::memcpy(words_, b.words_, static_cast<size_t>(b.count_) * sizeof(uint32_t));
  count_ = b.count_;
}

int ZtBigValue::compare(const ZtBigValue& b) const {
  if (count_ != b.count_) return count_ > b.count_ ? 1 : -1;
  for (uint32_t i = count_; i-- > 0;) {
    if (words_[i] != b.words_[i]) return words_[i] > b.words_[i] ? 1 : -1;
  }
  return 0;
}

int ZtBigValue::bit(uint64_t i) const {
  if (i / 32 >= count_) return 0;
  return static_cast<int>((words_[i / 32] >> (i % 32)) & 1u);
}

uint64_t ZtBigValue::bitLength() const {
  if (count_ == 0) return 0;
  uint32_t top = words_[count_ - 1];
  uint64_t bits = static_cast<uint64_t>(count_ - 1) * 32;
  while (top != 0) {
    ++bits;
    top >>= 1;
  }
  return bits;
}

void ZtBigValue::shiftLeft1() {
  uint32_t carry = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    uint32_t w = words_[i];
    words_[i] = (w << 1) | carry;
    carry = w >> 31;
  }
  if (carry) setWord(count_, 1);
}

void ZtBigValue::shiftRight1() {
  for (uint32_t i = 0; i < count_; ++i) words_[i] = (words_[i] >> 1) | (word(i + 1) << 31);
  trim();
}

void ZtBigValue::shiftRightBits(uint64_t n) {
  uint64_t wordShift = n / 32;
  unsigned bitShift = static_cast<unsigned>(n % 32);
  if (wordShift >= count_) {
    clear();
    return;
  }
  uint32_t shift = static_cast<uint32_t>(wordShift);
  uint32_t kept = count_ - shift;
  for (uint32_t i = 0; i < kept; ++i) {
    uint32_t w = words_[i + shift] >> bitShift;
    if (bitShift != 0) w |= word(i + shift + 1) << (32 - bitShift);
    words_[i] = w;
  }
  std::memset(words_ + kept, 0, static_cast<size_t>(shift) * sizeof(uint32_t));
  count_ = kept;
  trim();
}

void ZtBigValue::add(const ZtBigValue& b) {
  uint32_t n = count_ > b.count_ ? count_ : b.count_;
  // One more word than the longer operand: the carry may reach it.
  reserve(static_cast<uint64_t>(n) + 1);
  uint32_t carry = 0;
  for (uint32_t i = 0; i <= n; ++i) {
    // b may be this: read both words before writing.
    uint64_t sum = static_cast<uint64_t>(words_[i]) + b.word(i) + carry;
    words_[i] = static_cast<uint32_t>(sum);
    carry = static_cast<uint32_t>(sum >> 32);
  }
  count_ = n + 1;
  trim();
}

void ZtBigValue::subtract(const ZtBigValue& b) {
  if (compare(b) < 0) throw std::invalid_argument("ZtBigValue: subtracting a larger number");
  uint32_t borrow = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    uint64_t take = static_cast<uint64_t>(b.word(i)) + borrow;
    uint32_t w = words_[i];
    borrow = static_cast<uint64_t>(w) < take ? 1 : 0;
    words_[i] = static_cast<uint32_t>(static_cast<uint64_t>(w) - take);
  }
  trim();
}

void ZtBigValue::multiply(ZtBigValue& result, const ZtBigValue& a, const ZtBigValue& b, uint64_t bits) {
  uint64_t wide = bits / 32 + (bits % 32 != 0 ? 1 : 0);
  if (wide > kMaxWords) throw std::length_error("ZtBigValue: number too large");
  uint32_t words = static_cast<uint32_t>(wide);
  if (&result == &a || &result == &b) {
    ZtBigValue fresh;
    multiply(fresh, a, b, bits);
    result.swap(fresh);
    return;
  }
  result.clear();
  if (words == 0) return;
  result.reserve(words);
  uint32_t* out = result.words_;
  uint32_t rows = a.count_ < words ? a.count_ : words;
  for (uint32_t i = 0; i < rows; ++i) {
    uint64_t ai = a.words_[i];
    if (ai == 0) continue;
    uint64_t carry = 0;
    uint32_t pos = i;
    for (uint32_t j = 0; j < b.count_ && pos < words; ++j, ++pos) {
      uint64_t t = ai * b.words_[j] + out[pos] + carry;
      out[pos] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    for (; carry != 0 && pos < words; ++pos) {
      uint64_t t = static_cast<uint64_t>(out[pos]) + carry;
      out[pos] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  if (bits % 32 != 0) out[words - 1] &= (1u << (bits % 32)) - 1;
  result.count_ = words;
  result.trim();
}

void ZtBigValue::product(ZtBigValue& result, const ZtBigValue& a, const ZtBigValue& b) {
  multiply(result, a, b, a.bitLength() + b.bitLength());
}

void ZtBigValue::divide(ZtBigValue& quotient, const ZtBigValue& a, const ZtBigValue& b, ZtBigValue& remainder) {
  if (b.isZero()) throw std::domain_error("ZtBigValue: division by zero");
  // Work on copies: the outputs may be the inputs.
  ZtBigValue divisor(b);
  ZtBigValue rest(a);
  ZtBigValue q;
  ZtBigValue s(b);
  uint64_t shift = 0;
  while (rest.compare(s) > 0) {
    s.shiftLeft1();
    ++shift;
  }
  while (rest.compare(divisor) >= 0) {
    while (rest.compare(s) < 0) {
      s.shiftRight1();
      --shift;
    }
    rest.subtract(s);
    // Each step lands on a lower bit than the one before: adding 2^shift is
    // setting that bit.
    q.setBit(shift);
  }
  quotient.swap(q);
  remainder.swap(rest);
}

// -------------------------------------------------------------- ZtBigInteger

void ZtBigInteger::assign(const ZtBigInteger& b) {
  if (this == &b) return;
  magnitude_.assign(b.magnitude_);
  negative_ = b.negative_;
  normalize();
}

int ZtBigInteger::compare(const ZtBigInteger& b) const {
  bool neg = isNegative();
  bool bneg = b.isNegative();
  if (neg != bneg) return neg ? -1 : 1;
  int c = magnitude_.compare(b.magnitude_);
  return neg ? -c : c;
}

void ZtBigInteger::add(const ZtBigInteger& b) {
  bool neg = isNegative();
  if (neg == b.isNegative()) {
    magnitude_.add(b.magnitude_);
    negative_ = neg ? 1 : 0;
  } else if (magnitude_.compare(b.magnitude_) < 0) {
    // The larger magnitude decides the sign.
    ZtBigValue larger(b.magnitude_);
    larger.subtract(magnitude_);
    magnitude_.swap(larger);
    negative_ = b.isNegative() ? 1 : 0;
  } else {
    magnitude_.subtract(b.magnitude_);
    negative_ = neg ? 1 : 0;
  }
  normalize();
}

void ZtBigInteger::subtract(const ZtBigInteger& b) {
  bool neg = isNegative();
  if (neg != b.isNegative()) {
    magnitude_.add(b.magnitude_);
    negative_ = neg ? 1 : 0;
  } else if (magnitude_.compare(b.magnitude_) < 0) {
    ZtBigValue larger(b.magnitude_);
    larger.subtract(magnitude_);
    magnitude_.swap(larger);
    negative_ = neg ? 0 : 1;
  } else {
    magnitude_.subtract(b.magnitude_);
    negative_ = neg ? 1 : 0;
  }
  normalize();
}

void ZtBigInteger::multiplyBy(const ZtBigInteger& b) {
  bool neg = isNegative() != b.isNegative();
  ZtBigValue::product(magnitude_, magnitude_, b.magnitude_);
  negative_ = neg ? 1 : 0;
  normalize();
}

ZtBigInteger ZtBigInteger::difference(const ZtBigInteger& a, const ZtBigInteger& b) {
  ZtBigInteger d(a);
  d.subtract(b);
  return d;
}

ZtBigInteger ZtBigInteger::product(const ZtBigInteger& a, const ZtBigInteger& b) {
  ZtBigInteger p;
  ZtBigValue::product(p.magnitude_, a.magnitude_, b.magnitude_);
  p.negative_ = a.isNegative() != b.isNegative() ? 1 : 0;
  p.normalize();
  return p;
}

ZtBigInteger ZtBigInteger::quotient(const ZtBigInteger& a, const ZtBigInteger& b) {
  ZtBigInteger q;
  ZtBigValue rest;
  ZtBigValue::divide(q.magnitude_, a.magnitude_, b.magnitude_, rest);
  q.negative_ = a.isNegative() != b.isNegative() ? 1 : 0;
  q.normalize();
  return q;
}

ZtBigInteger ZtBigInteger::remainder(const ZtBigInteger& a, const ZtBigInteger& b) {
  ZtBigInteger r;
  ZtBigValue q;
  ZtBigValue::divide(q, a.magnitude_, b.magnitude_, r.magnitude_);
  r.negative_ = a.isNegative() ? 1 : 0;
  r.normalize();
  return r;
}

ZtBigInteger ZtBigInteger::inverseMod(const ZtBigInteger& a, const ZtBigInteger& m) {
  ZtBigInteger bigM(m);
  ZtBigInteger bigB(a);
  ZtBigInteger bigA(1);
  ZtBigInteger bigR;
  while (!bigB.isZero()) {
    ZtBigInteger q = quotient(bigM, bigB);
    ZtBigInteger t = difference(bigM, product(q, bigB));
    bigM = std::move(bigB);
    bigB = std::move(t);
    t = difference(bigR, product(q, bigA));
    bigR = std::move(bigA);
    bigA = std::move(t);
  }
  if (bigR.isNegative()) bigR.add(m);
  return bigR;
}

void ZtBigInteger::powMod(ZtBigInteger& result, const ZtBigInteger& base, const ZtBigInteger& exponent,
                          const ZtBigInteger& modulus) {
  ZtMontgomery context(modulus);
  context.power(result, base, exponent);
}

ZtString ZtBigInteger::toHex() const {
  static const char kDigits[] = "0123456789abcdef";
  ZtString text;
  if (isNegative()) text.appendChar('-');
  uint32_t n = magnitude_.count();
  if (n == 0) {
    text.appendChar('0');
    return text;
  }
  text.reserve(static_cast<int64_t>(n) * 8 + 1);
  for (uint32_t i = n; i-- > 0;) {
    uint32_t w = magnitude_.word(i);
    char digits[8];
    for (int d = 7; d >= 0; --d) {
      digits[d] = kDigits[w & 15u];
      w >>= 4;
    }
    text.appendBytes(digits, 8);
  }
  return text;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ZtBigInteger::fromHex(const ZtString& text) {
  magnitude_.clear();
  negative_ = 0;
  const char* s = text.c_str();
  int n = text.length();
  // Count the digits that matter before allocating anything.
  int64_t significant = 0;
  for (int i = 0; i < n; ++i) {
    int d = hexDigit(s[i]);
    if (d < 0 || (d == 0 && significant == 0)) continue;
    ++significant;
  }
  if (significant > kMaxHexDigits) return false;
  if (significant == 0) return true;
  magnitude_.reserve(static_cast<uint64_t>((significant + 7) / 8));
  // Fill from the least significant digit, which is the last one of the text.
  uint32_t w = 0;
  uint32_t index = 0;
  int placed = 0;
  for (int i = n; i-- > 0 && significant > 0;) {
    int d = hexDigit(s[i]);
    if (d < 0) continue;
    w |= static_cast<uint32_t>(d) << (4 * placed);
    --significant;
    if (++placed == 8) {
      magnitude_.setWord(index++, w);
      w = 0;
      placed = 0;
    }
  }
  if (placed > 0) magnitude_.setWord(index, w);
  return true;
}

// -------------------------------------------------------------- ZtMontgomery

ZtMontgomery::ZtMontgomery(const ZtBigInteger& modulus) {
  if (modulus.isZero() || modulus.isNegative() || modulus.magnitude().bit(0) == 0)
    throw std::invalid_argument("ZtMontgomery: the modulus must be positive and odd");
  modulus_.assign(modulus);
  r_ = ZtBigInteger(1);
  while (r_.compare(modulus_) < 0) {
    r_.magnitude().shiftLeft1();
    ++k_;
  }
  // R - m is congruent to R and below m.
  rInverse_ = ZtBigInteger::inverseMod(ZtBigInteger::difference(r_, modulus_), modulus_);
  mPrime_ = ZtBigInteger::difference(r_, ZtBigInteger::inverseMod(modulus_, r_));
}

void ZtMontgomery::multiply(ZtBigInteger& x, const ZtBigInteger& y) {
  uint64_t k = static_cast<uint64_t>(k_);
  const ZtBigValue& m = modulus_.magnitude();
  ZtBigValue::multiply(t1_.magnitude(), x.magnitude(), y.magnitude(), 2 * k);
  ZtBigValue::multiply(t2_.magnitude(), t1_.magnitude(), mPrime_.magnitude(), k);
  // y is not read past this point, so it may be x.
  ZtBigValue& out = x.magnitude();
  ZtBigValue::multiply(out, t2_.magnitude(), m, 2 * k);
  out.add(t1_.magnitude());
  out.shiftRightBits(k);
  if (out.compare(m) >= 0) out.subtract(m);
}

void ZtMontgomery::power(ZtBigInteger& result, const ZtBigInteger& base, const ZtBigInteger& exponent) {
  if (exponent.isNegative()) throw std::invalid_argument("ZtMontgomery: negative exponent");
  ZtBigInteger x = ZtBigInteger::difference(r_, modulus_);
  ZtBigInteger y = ZtBigInteger::remainder(ZtBigInteger::product(base, r_), modulus_);
  if (y.isNegative()) y.add(modulus_);
  // result is written only at the end, so it may be base or exponent.
  uint64_t bits = exponent.magnitude().bitLength();
  for (uint64_t i = 0; i < bits; ++i) {
    if (exponent.magnitude().bit(i)) multiply(x, y);
    if (i + 1 < bits) multiply(y, y);
  }
  result = ZtBigInteger::remainder(ZtBigInteger::product(x, rInverse_), modulus_);
}
