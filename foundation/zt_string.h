#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "foundation/zt_base.h"

// Zeroes n bytes in a way the compiler may not drop (used before freeing secrets).
void ztSecureZero(void* p, size_t n);
// Sets n bytes to 0 when n > 0.
void zeroBytes(void* p, int n);

// Writes the decimal digits of v without its sign backwards, the last just
// before end (at most 10 of them); returns where they begin.
inline char* ztMagnitudeDigits(char* end, int v) {
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    *--end = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  return end;
}

// The library's owned byte string: always zero-terminated, may hold zero bytes,
// and can be told to wipe every buffer it gives up (passwords).
class ZtString : public ZtBase {
 public:
  ZtString() = default;
  ZtString(const char* text);  // NOLINT: implicit by design, like the texts it replaces
  ZtString(const void* bytes, int n);
  ZtString(const ZtString& other);
  ZtString(ZtString&& other) noexcept;
  explicit ZtString(int value);
  // Most strings of a record read are empty: theirs costs nothing.
  ~ZtString() override {
    if (data_) freeBuffer();
  }

  int typeId() const override { return 72; }

  virtual void assign(const ZtString& other);
  ZtString& operator=(const ZtString& other) {
    assign(other);
    return *this;
  }
  ZtString& operator=(ZtString&& other) noexcept;
  ZtString& operator=(const char* text) {
    setText(text);
    return *this;
  }
  ZtString& operator=(int value) {
    setInt(value);
    return *this;
  }

  void setText(const char* text);
  void setBytes(const void* bytes, int n);
  void setInt(int value);
  void clear();
  void setWipe(bool wipe) { wipe_ = wipe; }
  bool wipe() const { return wipe_; }

  void appendChar(char c);
  void appendBytes(const void* bytes, int n);
  void append(const char* text);
  void appendInt(int value);
  void appendHexByte(unsigned char b);
  void appendPadded(int value, int width);
  ZtString& operator+=(char c) {
    appendChar(c);
    return *this;
  }
  ZtString& operator+=(const char* text) {
    append(text);
    return *this;
  }
  ZtString& operator+=(const ZtString& other);

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  bool empty() const { return length_ == 0; }
  const char* c_str() const { return data_ ? data_ : &empty_; }
  const char* data() const { return c_str(); }
  char at(int i) const { return (i < 0 || i >= length_) ? 0 : data_[i]; }

  // Compares as zero-terminated texts once the lengths agree (peers rely on it).
  bool operator==(const ZtString& other) const;
  bool operator!=(const ZtString& other) const { return !(*this == other); }
  // The == of two byte runs, without building strings.
  static bool textEqual(const char* a, int alen, const char* b, int blen);
  // Byte-for-byte equality, zero bytes included.
  bool sameBytes(const ZtString& other) const;

  bool isInteger() const;
  bool isNumber() const;
  bool hasLineBreak() const;
  bool hasBlank() const;
  bool contains(char c) const;
  unsigned char hexValue() const;
  int toInt() const;
  // toInt of n bytes that a zero byte follows.
  static int textToInt(const char* text, int n);
  float toFloat() const;
  ZtString printable() const;
  ZtString replaceAll(const ZtString& pattern, const ZtString& replacement) const;

  // Makes room for at least n bytes of text, keeping the text.
  void reserve(int64_t n);

 private:
  // Gives up the buffer (wiping it first when asked) and takes a new one of
  // the capacity rule for newLength; the old text is copied when keep is set.
  void grow(int64_t newLength, bool keep, const char* src = nullptr, int srcLength = 0);
  void release();
  void freeBuffer() noexcept;

  char* data_ = nullptr;
  int length_ = 0;
  char empty_ = 0;
  int capacity_ = 0;
  bool wipe_ = false;
};

// A text that keeps its wipe flag whatever it is assigned from, so a secret
// read from a packed form is still wiped when its buffer goes.
class ZtSecretString : public ZtString {
 public:
  ZtSecretString() { setWipe(true); }
  ZtSecretString(const ZtSecretString& other) : ZtString() {
    setWipe(true);
    assign(other);
  }
  ZtSecretString& operator=(const ZtSecretString& other) {
    assign(other);
    return *this;
  }
  using ZtString::operator=;
  void assign(const ZtString& other) override {
    ZtString::assign(other);
    setWipe(true);
  }
};

std::ostream& operator<<(std::ostream& os, const ZtString& s);
