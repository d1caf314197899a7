#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A reader of XML in the plain form the writer makes: elements with ASCII
// names and at most one attribute, text with the predefined entities and
// character references below 256, nothing else. What it takes it hands on as
// the general parser would (names, text with entities resolved, each byte as
// itself); on anything else it stops unsure, having promised nothing, and the
// document goes to the general parser, which also has the last word on every
// error.
enum class ZtXmlScan {
  kDone,     // the whole document was read and handed on
  kStopped,  // the sink asked to stop
  kUnsure,   // not in the plain form (or not well formed): read it with the general parser
};

namespace zt_xmlscan {

// Names of ASCII letters, digits, '_', '-' and '.', beginning with a letter or '_'.
struct NameBytes {
  unsigned char kind[256];  // 1 may begin a name, 2 may follow
  constexpr NameBytes() : kind() {
    for (int c = 'a'; c <= 'z'; ++c) kind[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) kind[c] = 1;
    kind[static_cast<unsigned char>('_')] = 1;
    for (int c = '0'; c <= '9'; ++c) kind[c] = 2;
    for (unsigned char c : {'-', '.'}) kind[c] = 2;
  }
};
constexpr NameBytes kNameBytes;
inline bool nameStart(unsigned char c) { return kNameBytes.kind[c] == 1; }
inline bool nameChar(unsigned char c) { return kNameBytes.kind[c] != 0; }
inline bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Bytes the plain form carries in text as they are: no markup, no control
// bytes, no carriage return (every parser turns it into a line feed). Read as
// Latin-1, every byte from 0x20 up is a character of its own.
struct PlainBytes {
  bool plain[256];
  constexpr PlainBytes() : plain() {
    for (int c = 0x20; c < 256; ++c) plain[c] = c != '<' && c != '&' && c != ']';
    for (unsigned char c : {'\t', '\n'}) plain[c] = true;
  }
};
constexpr PlainBytes kPlainBytes;
inline bool plainText(unsigned char c) { return kPlainBytes.plain[c]; }

// The character of an entity or reference that starts at p (after '&'), or
// -1; p moves past its ';'.
inline int entity(const char*& p, const char* end) {
  const char* q = p;
  int value = -1;
  if (q < end && *q == '#') {
    ++q;
    bool hex = q < end && *q == 'x';
    if (hex) ++q;
    int v = 0, digits = 0;
    for (; q < end && digits < 6; ++q, ++digits) {
      unsigned char c = static_cast<unsigned char>(*q);
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        break;
      }
      v = v * (hex ? 16 : 10) + d;
    }
    if (digits == 0 || q >= end || *q != ';') return -1;
    // The characters of one byte (Latin-1).
    if (!(v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xFF))) return -1;
    value = v;
  } else {
    static const struct {
      const char* name;
      int length;
      char value;
    } named[] = {{"amp", 3, '&'}, {"lt", 2, '<'}, {"gt", 2, '>'}, {"quot", 4, '"'}, {"apos", 4, '\''}};
    for (const auto& e : named) {
      if (end - q > e.length && q[e.length] == ';' && std::char_traits<char>::compare(q, e.name, e.length) == 0) {
        value = static_cast<unsigned char>(e.value);
        q += e.length;
        break;
      }
    }
    if (value < 0) return -1;
  }
  p = q + 1;
  return value;
}

}  // namespace zt_xmlscan

// Reads text[0, n). With wrapped, the document is read as the content of an
// element named "pack" around it, a line feed on either side (the two top
// elements of a written document need one root). The sink has start(name, n),
// text(bytes, n) and end(name, n), each false to stop; text comes in pieces.
template <class Sink>
ZtXmlScan ztScanXml(const char* text, int n, bool wrapped, Sink& sink) {
  using namespace zt_xmlscan;
  const char* p = text;
  const char* const end = text + n;
  struct Open {
    const char* name;
    int length;
  };
  // The elements open inside the root ("pack" when wrapped, else none yet).
  std::vector<Open> open;
  bool rootDone = false;
  static const char kRoot[] = "pack";
  static const char kLine[] = "\n";
  if (wrapped && (!sink.start(kRoot, 4) || !sink.text(kLine, 1))) return ZtXmlScan::kStopped;
  for (;;) {
    if (open.empty() && !wrapped) {
      // Outside the root element: layout only, then the root, then layout only.
      while (p < end && space(static_cast<unsigned char>(*p))) ++p;
      if (p >= end) return rootDone ? ZtXmlScan::kDone : ZtXmlScan::kUnsure;
      if (rootDone || *p != '<') return ZtXmlScan::kUnsure;
    } else {
      const char* run = p;
      while (p < end && plainText(static_cast<unsigned char>(*p))) ++p;
      if (p > run && !sink.text(run, static_cast<int>(p - run))) return ZtXmlScan::kStopped;
      if (p >= end) {
        if (!wrapped || !open.empty()) return ZtXmlScan::kUnsure;
        if (!sink.text(kLine, 1) || !sink.end(kRoot, 4)) return ZtXmlScan::kStopped;
        return ZtXmlScan::kDone;
      }
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == ']') {
        if (end - p >= 3 && p[1] == ']' && p[2] == '>') return ZtXmlScan::kUnsure;
        if (!sink.text(p, 1)) return ZtXmlScan::kStopped;
        ++p;
        continue;
      }
      if (c == '&') {
        ++p;
        int v = entity(p, end);
        if (v < 0) return ZtXmlScan::kUnsure;
        if (!sink.character(static_cast<char>(v))) return ZtXmlScan::kStopped;
        continue;
      }
      if (c != '<') return ZtXmlScan::kUnsure;
    }
    ++p;  // past '<'
    if (p < end && *p == '/') {
      ++p;
      // Only the name of the open element may end here.
      if (open.empty()) return ZtXmlScan::kUnsure;
      const Open& top = open.back();
      const char* name = p;
      if (end - p <= top.length || std::char_traits<char>::compare(top.name, name, static_cast<size_t>(top.length)) != 0)
        return ZtXmlScan::kUnsure;
      p += top.length;
      int length = top.length;
      if (nameChar(static_cast<unsigned char>(*p))) return ZtXmlScan::kUnsure;
      while (p < end && space(static_cast<unsigned char>(*p))) ++p;
      if (p >= end || *p != '>') return ZtXmlScan::kUnsure;
      ++p;
      open.pop_back();
      if (!sink.end(name, length)) return ZtXmlScan::kStopped;
      if (open.empty()) rootDone = true;
      continue;
    }
    const char* name = p;
    if (p >= end || !nameStart(static_cast<unsigned char>(*p))) return ZtXmlScan::kUnsure;
    while (p < end && nameChar(static_cast<unsigned char>(*p))) ++p;
    int length = static_cast<int>(p - name);
    int attributes = 0;
    bool empty = false;
    for (;;) {
      const char* before = p;
      while (p < end && space(static_cast<unsigned char>(*p))) ++p;
      if (p >= end) return ZtXmlScan::kUnsure;
      if (*p == '>') {
        ++p;
        break;
      }
      if (*p == '/') {
        if (end - p < 2 || p[1] != '>') return ZtXmlScan::kUnsure;
        p += 2;
        empty = true;
        break;
      }
      // An attribute, after layout; only one (two might share a name).
      if (p == before || attributes > 0 || !nameStart(static_cast<unsigned char>(*p))) return ZtXmlScan::kUnsure;
      while (p < end && nameChar(static_cast<unsigned char>(*p))) ++p;
      while (p < end && space(static_cast<unsigned char>(*p))) ++p;
      if (p >= end || *p != '=') return ZtXmlScan::kUnsure;
      ++p;
      while (p < end && space(static_cast<unsigned char>(*p))) ++p;
      if (p >= end || (*p != '\'' && *p != '"')) return ZtXmlScan::kUnsure;
      char quote = *p++;
      while (p < end && *p != quote) {
        unsigned char a = static_cast<unsigned char>(*p);
        if (!plainText(a) && a != ']') return ZtXmlScan::kUnsure;
        ++p;
      }
      if (p >= end) return ZtXmlScan::kUnsure;
      ++p;
      ++attributes;
    }
    if (!sink.start(name, length)) return ZtXmlScan::kStopped;
    if (empty) {
      if (!sink.end(name, length)) return ZtXmlScan::kStopped;
      if (open.empty()) rootDone = true;
    } else {
      open.push_back(Open{name, length});
    }
  }
}
