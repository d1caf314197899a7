#include "foundation/zt_address.h"

#include "foundation/zt_globals.h"
#include "foundation/zt_log.h"

ZT_RECORD_DEFINE(ZtAddress)
ZT_RECORD_DEFINE(ZtMacAddress)
ZT_CONTAINER_DEFINE(ZtList<ZtMacAddress>)
ZtMacAddressList::~ZtMacAddressList() = default;

void ZtAddress::parse(const ZtString& text) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  int finished = 0;
  unsigned part = 0;
  const char* s = text.c_str();
  for (int i = 0, n = text.length(); i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      part = (part * 10 + static_cast<unsigned>(c - '0')) % 256;
      continue;
    }
    if (finished == 4) return;  // a fifth part: the address stays as it was
    bytes[finished++] = static_cast<uint8_t>(part);
    part = 0;
  }
  // Four separators mean five parts, the last maybe empty.
  if (finished == 4) return;
  bytes[finished] = static_cast<uint8_t>(part);
  value_ = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
  unset_ = false;
}

ZtString ZtAddress::toString() const {
  ZtString out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) out.appendChar('.');
    out.appendInt(static_cast<int>((value_ >> shift) & 0xFF));
  }
  return out;
}

ZtString ZtAddress::toHexString() const {
  ZtString out;
  for (int shift = 24; shift >= 8; shift -= 8) {
    out.appendHexByte(static_cast<unsigned char>((value_ >> shift) & 0xFF));
    out.appendChar('.');
  }
  out.appendInt(static_cast<int>(value_ & 0xFF));
  return out;
}

bool ZtAddress::isDottedQuad(const ZtString& text) {
  const char* s = text.c_str();
  int n = text.length();
  int i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= n || s[i] != '.') return false;
      ++i;
    }
    int digits = 0;
    int value = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + (s[i] - '0');
      if (value > 255) return false;
      ++digits;
      ++i;
    }
    if (digits == 0) return false;
  }
  return i == n;
}

ZtDebug& operator<<(ZtDebug& log, const ZtAddress& address) { return log << address.toString(); }

namespace {

// Calls f(value) for each ":"-separated part of text, read by its first two
// hex digits; stops early when f returns false.
template <class F>
void forEachOctet(const ZtString& text, F&& f) {
  const char* s = text.c_str();
  int n = text.length();
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    if (i < n && s[i] != ':') continue;
    int len = i - start;
    ZtString part(s + start, len < 2 ? len : 2);
    if (!f(part.hexValue())) return;
    start = i + 1;
  }
}

}  // namespace

void ZtMacAddress::normalize(const ZtString& text) {
  text_.clear();
  if (text.empty()) return;
  ZtString out;
  bool nonZero = false;
  bool first = true;
  forEachOctet(text, [&](unsigned char v) {
    if (!first) out.appendChar(':');
    first = false;
    out.appendHexByte(v);
    if (v != 0) nonZero = true;
    return true;
  });
  if (nonZero) text_ = out;
}

bool ZtMacAddress::isNull() const {
  if (text_.empty()) return true;
  bool null = true;
  forEachOctet(text_, [&](unsigned char v) {
    if (v != 0) null = false;
    return null;
  });
  return null;
}

const ZtString& ZtMacAddress::text() const { return text_.empty() ? nullMacAddress : text_; }
