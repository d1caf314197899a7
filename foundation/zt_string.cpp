/*
 * Keeps a counted byte text in one heap buffer owned by a single string, with a zero byte after
 * the text so that C functions can read it. Setters and appends reuse the buffer while text and
 * terminator fit; otherwise a larger one is allocated and filled before the old one is dropped. A
 * string has either no buffer, with length and capacity zero, or a capacity above its length. The
 * wipe flag decides whether a dropped buffer is zeroed first, so it must still describe the old
 * contents at that moment.
 */
#include "foundation/zt_string.h"

#include "foundation/zt_alloc.h"
#include "foundation/zt_bytes.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

void ztSecureZero(void* p, size_t n) {
  // Unlike memset, explicit_bzero is not optimized away when the memory is never read again.
  if (p && n > 0) explicit_bzero(p, n);
}

void zeroBytes(void* p, int n) {
  if (p && n > 0) std::memset(p, 0, static_cast<size_t>(n));
}

namespace {

// max(16, 4 * length + 4), computed wide and capped at what an int can count.
int capacityFor(int64_t newLength) {
  // INT_MAX itself is refused because the terminator needs one more byte. Length 3 gives 16 bytes,
  // 10 gives 44, and 600 million is capped at INT_MAX.
  if (newLength < 0 || newLength >= INT_MAX) throw std::length_error("ZtString: text too long");
  int64_t cap = 4 * newLength + 4;
  if (cap < 16) cap = 16;
  if (cap > INT_MAX) cap = INT_MAX;
  return static_cast<int>(cap);
}

// Gives a buffer back, zeroed first when it held a secret.
void dropBuffer(char* p, int capacity, bool wipe) noexcept {
  // The whole capacity is zeroed, not just the current length, since a longer earlier text may
  // have left bytes behind the terminator.
  if (wipe) ztSecureZero(p, static_cast<size_t>(capacity));
  ztReleaseBytes(p, static_cast<size_t>(capacity));
}

// Compares lengths first, then bytes up to a zero byte both share: "a", zero, "b" equals "a",
// zero, "c", though their last bytes differ.
bool sameText(const char* a, int alen, const char* b, int blen) {
  if (alen != blen) return false;
  if (alen == 0) return true;
  for (int i = 0; i < alen; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

ZtString::ZtString(const char* text) { setText(text); }

ZtString::ZtString(const void* bytes, int n) { setBytes(bytes, n); }

ZtString::ZtString(const ZtString& other) : ZtBase() { assign(other); }

// Takes over the buffer without copying; the source is left empty and without one, so the two
// never release the same memory.
ZtString::ZtString(ZtString&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_), wipe_(other.wipe_) {
  other.data_ = nullptr;
  other.length_ = 0;
  other.capacity_ = 0;
}

ZtString::ZtString(int value) { appendInt(value); }

void ZtString::freeBuffer() noexcept { dropBuffer(data_, capacity_, wipe_); }

// Gives the buffer back, where clear() keeps it for the next text.
void ZtString::release() {
  if (data_) freeBuffer();
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

ZtString& ZtString::operator=(ZtString&& other) noexcept {
  if (this == &other) return *this;
  // Must come before wipe_ is taken over: the old buffer is dropped under its own flag, not the
  // source's.
  release();
  data_ = other.data_;
  length_ = other.length_;
  capacity_ = other.capacity_;
  wipe_ = other.wipe_;
  other.data_ = nullptr;
  other.length_ = 0;
  other.capacity_ = 0;
  return *this;
}

// Swaps in a larger buffer but sets neither length_ nor the terminator; the caller writes both
// afterwards.
void ZtString::grow(int64_t newLength, bool keep, const char* src, int srcLength) {
  int cap = capacityFor(newLength);
  char* fresh = ztAllocateBytes(static_cast<size_t>(cap));
  int kept = 0;
  if (keep && length_ > 0) {
    std::memcpy(fresh, data_, static_cast<size_t>(length_));
    kept = length_;
  }
  // The source may lie inside the old buffer: copy before giving it up.
  if (src && srcLength > 0) std::memcpy(fresh + kept, src, static_cast<size_t>(srcLength));
  char* old = data_;
  int oldCap = capacity_;
  data_ = fresh;
  capacity_ = cap;
  if (old) dropBuffer(old, oldCap, wipe_);
}

void ZtString::reserve(int64_t n) {
  // Capacity n is not enough for n characters, as the terminator needs a byte too. A string
  // without a buffer becomes an empty text with one.
  if (n >= capacity_) {
    grow(n, true);
    data_[length_] = 0;
  }
}

void ZtString::assign(const ZtString& other) {
  if (this == &other) return;
  // A secret must not outlive the flag that protected it.
  if (wipe_ && !other.wipe_ && data_) ztSecureZero(data_, static_cast<size_t>(capacity_));
  // Set before the bytes are copied, so a buffer replaced during the copy is dropped under the new
  // flag; a string turning secret has its old buffer zeroed too.
  wipe_ = other.wipe_;
  if (other.length_ > 0) {
    setBytes(other.data_, other.length_);
  } else {
    clear();
  }
}

// Null leaves the text as it is, while an empty text clears it.
void ZtString::setText(const char* text) {
  if (!text) return;
  if (text == data_) return;
  size_t n = std::strlen(text);
  if (n >= static_cast<size_t>(INT_MAX)) throw std::length_error("ZtString: text too long");
  if (n == 0) {
    clear();
    return;
  }
  setBytes(text, static_cast<int>(n));
}

void ZtString::setBytes(const void* bytes, int n) {
  if (!bytes) return;
  if (n < 1) {
    clear();
    return;
  }
  const char* src = static_cast<const char*>(bytes);
  // Its own text: nothing to do, whatever the count.
  if (src == data_) return;
  if (capacity_ < static_cast<int64_t>(n) + 1) {
    // The usual case of a record's text read: a string with no buffer yet
    // and a short text, copied without a call.
    const int cap = capacityFor(n);
    char* fresh = ztAllocateBytes(static_cast<size_t>(cap));
    ztCopyBytes(reinterpret_cast<uint8_t*>(fresh), src, n);
    // Freed only after the copy, because src may point into the middle of this same buffer.
    if (data_) freeBuffer();
    data_ = fresh;
    capacity_ = cap;
  } else {
    // Source and target may overlap when a string is set to a part of itself, which memcpy does
    // not allow.
    std::memmove(data_, src, static_cast<size_t>(n));
  }
  length_ = n;
  data_[length_] = 0;
}

void ZtString::setInt(int value) {
  clear();
  appendInt(value);
}

// Only the first byte is overwritten; the rest of the old text stays in the buffer until it is
// reused or dropped.
void ZtString::clear() {
  if (data_) {
    length_ = 0;
    data_[0] = 0;
  }
}

void ZtString::appendChar(char c) { appendBytes(&c, 1); }

void ZtString::appendBytes(const void* bytes, int n) {
  if (!bytes || n <= 0) return;
  const char* src = static_cast<const char*>(bytes);
  // Added in 64 bits so that two long texts cannot overflow int; grow() then refuses a sum that is
  // too long.
  int64_t newLength = static_cast<int64_t>(length_) + n;
  if (capacity_ < newLength + 1) {
    // Passing src along lets a string be appended to itself: grow() copies it while the old buffer
    // still exists.
    grow(newLength, true, src, n);
  } else {
    std::memmove(data_ + length_, src, static_cast<size_t>(n));
  }
  length_ = static_cast<int>(newLength);
  data_[length_] = 0;
}

void ZtString::append(const char* text) {
  if (!text || !*text) return;
  size_t n = std::strlen(text);
  if (n >= static_cast<size_t>(INT_MAX)) throw std::length_error("ZtString: text too long");
  appendBytes(text, static_cast<int>(n));
}

ZtString& ZtString::operator+=(const ZtString& other) {
  if (other.length_ >= 1) appendBytes(other.data_, other.length_);
  return *this;
}

void ZtString::appendInt(int value) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d", value);
  appendBytes(buf, n);
}

void ZtString::appendHexByte(unsigned char b) {
  static const char digits[] = "0123456789ABCDEF";
  char buf[2] = {digits[b >> 4], digits[b & 15]};
  appendBytes(buf, 2);
}

void ZtString::appendPadded(int value, int width) {
  // The formatted number must fit a small area; wider pads are not meaningful.
  // A negative width left-justifies, as "%0-3d" does.
  if (width < -30) width = -30;
  if (width > 30) width = 30;
  char buf[48];
  // The sign counts in the width: 7 at width 3 gives "007" and -7 gives "-07". With the width
  // clamped to 30, the text fits buf.
  int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
  if (n > 0) appendBytes(buf, n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1);
}

bool ZtString::operator==(const ZtString& other) const {
  return sameText(c_str(), length_, other.c_str(), other.length_);
}

// Compares all bytes, also those behind a zero byte, where operator== stops.
bool ZtString::sameBytes(const ZtString& other) const {
  return length_ == other.length_ && std::memcmp(c_str(), other.c_str(), static_cast<size_t>(length_)) == 0;
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool ZtString::isInteger() const {
  if (length_ < 1) return false;
  // A minus sign is accepted only here, in first place: "-12" passes, "+12" and "1-2" do not.
  if (!isDigit(data_[0]) && data_[0] != '-') return false;
  for (int i = 1; i < length_; ++i)
    if (!isDigit(data_[i])) return false;
  return true;
}

bool ZtString::isNumber() const {
  if (length_ < 1) return false;
  char c0 = data_[0];
  if (!isDigit(c0) && c0 != '-' && c0 != '+' && c0 != '.') return false;
  int points = c0 == '.' ? 1 : 0;
  for (int i = 1; i < length_; ++i) {
    if (data_[i] == '.') {
      ++points;
    } else if (!isDigit(data_[i])) {
      return false;
    }
  }
  // One decimal point at most, and no exponent: "-1.5" and ".5" pass, "1.2.3" and "1e5" fail.
  return points <= 1;
}

bool ZtString::hasLineBreak() const {
  for (int i = 0; i < length_; ++i)
    if (data_[i] == '\r' || data_[i] == '\n') return true;
  return false;
}

bool ZtString::hasBlank() const {
  for (int i = 0; i < length_; ++i) {
    char c = data_[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
  }
  return false;
}

bool ZtString::contains(char c) const {
  for (int i = 0; i < length_; ++i)
    if (data_[i] == c) return true;
  return false;
}

// Reads at most two characters, and one that is no hex digit counts as 0: "1F9" gives 31, "7"
// gives 7.
unsigned char ZtString::hexValue() const {
  unsigned value = 0;
  for (int i = 0; i < length_ && i < 2; ++i) {
    char c = data_[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    }
    value = value * 16 + digit;
  }
  return static_cast<unsigned char>(value);
}

int ZtString::toInt() const { return textToInt(c_str(), length_); }

int ZtString::textToInt(const char* text, int n) {
  // n only tells whether the text is empty; strtoll reads on to the first character that is no
  // digit, so the text must be zero-terminated. "12ab" gives 12.
  if (n == 0) return 0;
  // atoi without its undefined overflow: out-of-range texts saturate.
  errno = 0;
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

float ZtString::toFloat() const {
  if (length_ == 0) return 0.0f;
  double d = std::strtod(c_str(), nullptr);
  // Converting a double beyond float's range is undefined in C++, so such values become infinity
  // explicitly: "1e39" ends here.
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

ZtString ZtString::printable() const {
  ZtString out;
  // Start of the current run of kept characters, -1 when none is open. Runs are copied whole when
  // a dropped character or the end of the text closes them.
  int start = -1;
  for (int i = 0; i < length_; ++i) {
    unsigned char c = static_cast<unsigned char>(data_[i]);
    bool keep = (c >= 32 && c <= 126) || c == '\t' || c == '\r' || c == '\n';
    if (keep) {
      if (start < 0) start = i;
    } else if (start >= 0) {
      out.appendBytes(data_ + start, i - start);
      start = -1;
    }
  }
  if (start >= 0) out.appendBytes(data_ + start, length_ - start);
  return out;
}

ZtString ZtString::replaceAll(const ZtString& pattern, const ZtString& replacement) const {
  // Also protects the read of the pattern's first byte below, since an empty pattern may have no
  // buffer.
  if (pattern.length_ == 0) return *this;
  ZtString out;
  int i = 0;
  while (i < length_) {
    if (data_[i] == pattern.data_[0]) {
      int end = i + pattern.length_;
      // Near the end the candidate is cut short, so its length differs from the pattern's and it
      // cannot match.
      if (end > length_) end = length_;
      if (sameText(data_ + i, end - i, pattern.data_, pattern.length_)) {
        out += replacement;
        // Matches never overlap, and the replacement is not searched again: "aa" to "b" turns
        // "aaa" into "ba".
        i += pattern.length_;
        continue;
      }
    }
    out.appendChar(data_[i]);
    ++i;
  }
  return out;
}

bool ZtString::textEqual(const char* a, int alen, const char* b, int blen) {
  return sameText(a, alen, b, blen);
}

// Output stops at the first zero byte, even when the counted length goes further.
std::ostream& operator<<(std::ostream& os, const ZtString& s) { return os << s.c_str(); }
