#include <expat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_packobj.h"
#include "foundation/zt_xmldoc.h"
#include "foundation/zt_xmlscan.h"
#include "platform/zt_fs.h"

// ---- writer ----

namespace {

// What each byte of a value is written as: 0 as itself, 1 an entity, 2 a
// control byte that XML cannot carry (written as it is).
struct EscapeTable {
  unsigned char kind[256];
  EscapeTable() : kind() {
    for (int c = 0; c < 0x20; ++c) kind[c] = 2;
    for (unsigned char c : {'\t', '\n'}) kind[c] = 0;
    for (unsigned char c : {'\r', '&', '<', '>', '"'}) kind[c] = 1;
  }
};
const EscapeTable kEscape;

struct Entity {
  const char* text;
  int length;
};

Entity entityOf(unsigned char c) {
  switch (c) {
    case '&': return {"&amp;", 5};
    case '<': return {"&lt;", 4};
    case '>': return {"&gt;", 4};
    case '"': return {"&quot;", 6};
    // A raw CR would come back as LF: line ends are normalised by every XML reader.
    default: return {"&#13;", 5};
  }
}


}  // namespace

#if defined(__SSE2__)
namespace {

// The lanes of c that need an entity or cannot be carried: control bytes but
// tab and line feed, and & < > ".
inline int specialLanes(__m128i c) {
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(0x1F)), c);
  const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\n')));
  __m128i m = _mm_andnot_si128(spaces, control);
  m = _mm_or_si128(m, _mm_cmpeq_epi8(c, _mm_set1_epi8('&')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(c, _mm_set1_epi8('<')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(c, _mm_set1_epi8('>')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(c, _mm_set1_epi8('"')));
  return _mm_movemask_epi8(m);
}

template <class U>
U load(const char* s) {
  U u;
  std::memcpy(&u, s, sizeof u);
  return u;
}

}  // namespace

bool ztXmlCopyPlain(char* p, const char* s, int n) {
  if (n >= 16) {
    // Runs of 16, the last one ending at the end (overlapping the one before).
    int special = 0;
    for (int at = 0;; at += 16) {
      if (at > n - 16) at = n - 16;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      special |= specialLanes(c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), c);
      if (at == n - 16) break;
    }
    return special == 0;
  }
  // Shorter texts are read in two overlapping halves, which fill every lane.
  if (n == 0) return true;
  ztCopyBytes(reinterpret_cast<uint8_t*>(p), s, n);
  __m128i c;
  if (n >= 8) {
    c = _mm_set_epi64x(static_cast<int64_t>(load<uint64_t>(s + n - 8)), static_cast<int64_t>(load<uint64_t>(s)));
  } else if (n >= 4) {
    c = _mm_set1_epi64x(static_cast<int64_t>((uint64_t(load<uint32_t>(s + n - 4)) << 32) | load<uint32_t>(s)));
  } else {
    const uint32_t a = static_cast<unsigned char>(s[0]), b = static_cast<unsigned char>(s[n / 2]),
                   z = static_cast<unsigned char>(s[n - 1]);
    c = _mm_set1_epi32(static_cast<int>(a | (b << 8) | (z << 16) | (z << 24)));
  }
  return specialLanes(c) == 0;
}
#else
bool ztXmlCopyPlain(char* p, const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    if (kEscape.kind[static_cast<unsigned char>(s[i])] != 0) return false;
    p[i] = s[i];
  }
  return true;
}
#endif

char* ZtXmlWriter::escapeInto(char* p, const char* s, int n) {
  int start = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char kind = kEscape.kind[static_cast<unsigned char>(s[i])];
    if (kind == 0) continue;
    if (kind == 2) {
      representable_ = false;
      continue;
    }
    p = ztCopyIn(p, s + start, i - start);
    Entity e = entityOf(static_cast<unsigned char>(s[i]));
    p = ztCopyIn(p, e.text, e.length);
    start = i + 1;
  }
  return ztCopyIn(p, s + start, n - start);
}

void ZtXmlWriter::stringLine(const char* name, int length, const ZtString& v) {
  const int n = v.length();
  if (n > kZtXmlEscapePiece) {
    longStringLine(name, length, v);
    return;
  }
  char* p = open(room(lineRoom(length, n * kZtXmlEntityMost)), name, length);
  end(close(escapeInto(p, v.c_str(), n), name, length));
}

void ZtXmlWriter::longStringLine(const char* name, int length, const ZtString& v) {
  end(open(room(lineRoom(length, 0)), name, length));
  const char* s = v.c_str();
  const int n = v.length();
  for (int at = 0; at < n; at += kZtXmlEscapePiece) {
    const int piece = n - at < kZtXmlEscapePiece ? n - at : kZtXmlEscapePiece;
    end(escapeInto(room(piece * kZtXmlEntityMost), s + at, piece));
  }
  end(close(room(int64_t(length) + 4), name, length));
}

void ZtXmlWriter::tagLine(const char* open, int openLength, const char* name, int length, const char* close,
                          int closeLength) {
  char* p = tabs(room(int64_t(depth_) + openLength + length + closeLength));
  p = ztCopyIn(p, open, openLength);
  p = ztCopyIn(p, name, length);
  end(ztCopyIn(p, close, closeLength));
}

void ZtXmlWriter::takeFlags(const ZtXmlWriter& inner) {
  if (!inner.representable_) representable_ = false;
  if (inner.tooDeep_) tooDeep_ = true;
}

bool ZtXmlWriter::admits() {
  // A record no reader would take is not written, and the recursion stops
  // here whatever the depth of the tree (the indented text would grow with
  // the square of the depth).
  if (tooDeep_) return false;
  if (nesting_ + 1 > kZtMaxNesting) {
    tooDeep_ = true;
    return false;
  }
  return true;
}

void ZtXmlWriter::packXmlObject(const char* name, const ZtPack& member) {
  if (tooDeep_) return;
  const int n = length(name);
  // The element's line and its object's line, then its closing lines, each
  // pair in one step: "<name>\n\t<object type = '...'>\n".
  ZtXmlWriter element(out_, depth_ + 1, nesting_);
  if (!element.admits()) {
    tagLine("<", 1, name, n, ">\n", 2);
    takeFlags(element);
    tagLine("</", 2, name, n, ">\n", 2);
    return;
  }
  const char* type = member.typeName();
  const int typeLength = length(type);
  char* p = tabs(room(2 * int64_t(depth_) + n + typeLength + 23));
  *p++ = '<';
  p = ztCopyIn(p, name, n);
  *p++ = '>';
  *p++ = '\n';
  p = element.tabs(p);
  p = ztCopyIn(p, "<object type = '", 16);
  p = ztCopyIn(p, type, typeLength);
  end(ztCopyIn(p, "'>\n", 3));
  ZtXmlWriter inner(out_, depth_ + 2, nesting_ + 1);
  member.packXml(inner);
  element.takeFlags(inner);
  takeFlags(element);
  closeObject(name, n);
}

void ZtXmlWriter::closeObject(const char* name, int length) {
  char* p = tabs(room(2 * int64_t(depth_) + length + 15), depth_ + 1);
  p = ztCopyIn(p, "</object>\n", 10);
  end(close(tabs(p), name, length));
}

// ---- nodes ----

namespace {

// Stores a copy of key with v, counting what that allocates when there is a budget.
template <class V>
bool putKeyCopy(ZtHashTable<V>& table, ZtReadBudget* budget, V v, const ZtString& key) {
  if (budget && !budget->charge(int64_t(sizeof(ZtString)) + ztStringAllocation(key.length()))) return false;
  std::unique_ptr<ZtString> copy(new ZtString(key));
  if (budget) {
    if (!table.insertWithin(*budget, v, copy.get())) return false;
  } else {
    table.insertOrRegrow(v, copy.get());
  }
  copy.release();
  return true;
}

}  // namespace

template <class T>
bool ZtPackObj::addNumbered(ZtBaseHash<T>& into, std::unique_ptr<ZtSimpleHash<int>>& next, const ZtString& name,
                            T* item, ZtReadBudget* budget) {
  if (!into.find(name)) return putKeyCopy<T*>(into, budget, item, name);
  if (!next) {
    if (budget && !budget->charge(int64_t(sizeof(ZtSimpleHash<int>)))) return false;
    next.reset(new ZtSimpleHash<int>());
  }
  int n = next->find(name);
  if (n < 1) n = 1;
  // The numbered name, rebuilt at most a few times: the counter remembers
  // where the free names begin.
  if (budget && !budget->charge(2 * ztStringAllocation(int64_t(name.length()) + 11))) return false;
  ZtString key(name);
  key.appendInt(n);
  while (into.find(key)) {
    ++n;
    key = name;
    key.appendInt(n);
  }
  if (!putKeyCopy<T*>(into, budget, item, key)) return false;
  // The item is stored; a counter that cannot be kept only makes later names slower to find.
  putKeyCopy<int>(*next, budget, n + 1, name);
  return true;
}

bool ZtPackObj::addChild(const ZtString& name, ZtPackObj* child, ZtReadBudget* budget) {
  return addNumbered(children, nextChild_, name, child, budget);
}

bool ZtPackObj::addValue(const ZtString& name, ZtString* value, ZtReadBudget* budget) {
  return addNumbered(values, nextValue_, name, value, budget);
}

// ---- reader ----

const ZtXmlEntry* ZtXmlReader::find(bool child, ZtXmlName name) {
  return node_ ? doc_.find(node_, child, name.text, name.length, next_) : nullptr;
}

bool ZtXmlReader::has(ZtXmlName name) { return find(true, name) || find(false, name); }

bool ZtXmlReader::hasObject(ZtXmlName name) { return find(true, name) != nullptr; }

bool ZtXmlReader::hasValue(ZtXmlName name) { return find(false, name) != nullptr; }

bool ZtXmlReader::unpackXmlString(ZtXmlName name, ZtString& v) {
  const ZtXmlEntry* e = find(false, name);
  if (!e) return false;
  int n = e->textLength;
  if (v.capacity() <= n && n > 0 && !budget_.charge(ztStringAllocation(n))) return false;
  // The bytes only: a field that wipes its text (a password) keeps doing so.
  v.setBytes(e->text(), n);
  return true;
}

bool ZtXmlReader::unpackXmlInt(ZtXmlName name, int& v) {
  const ZtXmlEntry* e = find(false, name);
  if (!e) return false;
  v = ZtString::textToInt(e->text(), e->textLength);
  return true;
}

bool ZtXmlReader::unpackXmlBool(ZtXmlName name, bool& b) {
  const ZtXmlEntry* e = find(false, name);
  if (!e) return false;
  b = ZtString::textToInt(e->text(), e->textLength) != 0;
  return true;
}

bool ZtXmlReader::unpackXmlChar(ZtXmlName name, char& c) {
  const ZtXmlEntry* e = find(false, name);
  if (!e || e->textLength == 0) return false;
  // The writer stores the decimal code; a bare character is taken as itself.
  const char* t = e->text();
  const int n = e->textLength;
  int i = (t[0] == '-') ? 1 : 0;
  bool number = i < n;
  for (int k = i; k < n; ++k)
    if (t[k] < '0' || t[k] > '9') number = false;
  if (number && n <= 4) {
    int code = ZtString::textToInt(t, n);
    if (code >= -128 && code <= 255) {
      c = static_cast<char>(code);
      return true;
    }
  }
  c = t[0];
  return true;
}

bool ZtXmlReader::unpackXmlObject(ZtXmlName name, ZtPack& member) {
  if (!node_ || budget_.exceeded()) return false;
  const ZtXmlEntry* e = find(true, name);
  if (!e) return false;
  if (depth_ + 1 > kZtMaxNesting) {
    budget_.tooDeep = true;
    return false;
  }
  ZtXmlReader inner(doc_, e->child(), budget_, depth_ + 1);
  member.unpackXml(inner);
  return true;
}

// ---- document level ----

ZtPack::Built ZtPack::buildXml() {
  Built result = Built::kRefused;
  try {
    ZtPackBuffer& out = ownBuffer();
    out.reset();
    out.appendText("<version>1</version>\n");
    out.appendText("<object type = '");
    out.appendText(typeName());
    out.appendText("'>\n");
    ZtXmlWriter fields(out, 1);
    packXml(fields);
    out.appendText("</object>");
    if (!fields.complete()) {
      ztLogPackRefusal("write", typeName(), " as XML", ztTooDeepToPack());
    } else {
      result = fields.representable() ? Built::kOk : Built::kUnrepresentable;
    }
  } catch (const std::bad_alloc&) {
    ztLogPackRefusal("write", typeName(), " as XML", "not enough memory");
  } catch (const std::length_error&) {
    ztLogPackRefusal("write", typeName(), " as XML", "the text would exceed 2 GiB");
  }
  if (result == Built::kRefused) freeBuffer();
  return result;
}

bool ZtPack::toXml() { return buildXml() == Built::kOk; }

namespace {

// The nodes of a tree built by hand, as the parser would have made them
// (names already numbered are kept). Deeper than any reader goes, nothing is
// taken.
const ZtXmlNode* copyNode(ZtXmlDoc& doc, const ZtPackObj& node, int depth) {
  if (!doc.open()) return nullptr;
  bool ok = true;
  node.values.forEach([&](const ZtString& key, ZtString* const& value) {
    if (!ok || !value) return;
    doc.clearText();
    ok = doc.addText(value->c_str(), value->length(), false) && doc.addValue(key.c_str(), key.length(), false);
  });
  node.children.forEach([&](const ZtString& key, ZtPackObj* const& child) {
    if (!ok || !child || depth >= kZtMaxNesting) return;
    const ZtXmlNode* copied = copyNode(doc, *child, depth + 1);
    ok = copied && doc.addChild(key.c_str(), key.length(), copied);
  });
  return ok ? doc.close() : nullptr;
}

}  // namespace

void ZtPack::unpackFromNode(const ZtPackObj* node) {
  if (!node) return;
  // A node already parsed: its text was counted when it was read.
  ZtReadBudget unbounded(INT32_MAX, kZtReadXmlBytesPerByte);
  ZtXmlDoc doc(unbounded);
  const ZtXmlNode* copied = copyNode(doc, *node, 0);
  if (!copied) return;
  ZtXmlReader r(doc, copied, unbounded);
  unpackXml(r);
}

namespace {

struct ParseState {
  explicit ParseState(int64_t textBytes) : budget(textBytes, kZtReadXmlBytesPerByte), doc(budget) {}

  XML_Parser parser = nullptr;  // none while the plain reader reads
  int objectDepth = 0;
  ZtReadBudget budget;
  ZtXmlDoc doc;  // the root is level 0
  std::string name;  // an element's name in its own bytes
  bool stopped = false;
  bool tooLarge = false;  // past the budget, or memory ran out
  // Why memory ran out: the heap gave out, or a size could not be held.
  bool outOfMemory = false;
  bool sizeTooLarge = false;

  // Ends the parse: the document is refused.
  void stop() {
    stopped = true;
    if (parser) XML_StopParser(parser, XML_FALSE);
  }
  void refuseTooLarge() {
    tooLarge = true;
    stop();
  }
};

// Handlers run inside the parser's C code: nothing may be thrown through it.
template <class F>
void guarded(ParseState* st, F body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    st->outOfMemory = true;
    st->refuseTooLarge();
  } catch (const std::length_error&) {
    st->sizeTooLarge = true;
    st->refuseTooLarge();
  }
}

// The events of the parse, with names and text in their own bytes.

bool isObject(const char* name, int n) { return n == 6 && std::memcmp(name, "object", 6) == 0; }

void elementStart(ParseState* st, const char* name, int n, bool stable) {
  if (isObject(name, n)) {
    // The top object and kZtMaxNesting levels below it, as in the binary form.
    if (++st->objectDepth > kZtMaxNesting + 1) {
      st->budget.tooDeep = true;
      st->stop();
      return;
    }
    if (!st->doc.open()) st->refuseTooLarge();
    return;
  }
  ZtXmlDoc::Level& top = st->doc.top();
  if (!stable) {
    top.keyCopy.clear();
    if (!st->doc.reserve(top.keyCopy, static_cast<size_t>(n))) {
      st->refuseTooLarge();
      return;
    }
    top.keyCopy.append(name, static_cast<size_t>(n));
  }
  top.keyCopied = !stable;
  top.key = stable ? name : nullptr;
  top.keyLength = n;
  st->doc.clearText();
  top.heldObject = false;
}

// Stable bytes are the document's own, which outlives the tree.
void characters(ParseState* st, const char* s, int n, bool stable) {
  if (!st->doc.addText(s, n, stable)) st->refuseTooLarge();
}

void elementEnd(ParseState* st, const char* name, int n, bool stable) {
  ZtXmlDoc& doc = st->doc;
  if (isObject(name, n)) {
    --st->objectDepth;
    if (doc.depth() == 0) return;
    const ZtXmlNode* node = doc.close();
    ZtXmlDoc::Level& parent = doc.top();
    const bool named = parent.keyLength > 0;
    if (!node || !doc.addChild(named ? parent.keyText() : "undef_obj", named ? parent.keyLength : 9, node)) {
      st->refuseTooLarge();
      return;
    }
    parent.heldObject = true;
    return;
  }
  ZtXmlDoc::Level& top = doc.top();
  if (!top.heldObject && !doc.addValue(name, n, stable)) {
    st->refuseTooLarge();
    return;
  }
  top.heldObject = false;
  // The key belongs to this element only: an object that follows must not be
  // filed under it.
  top.key = nullptr;
  top.keyLength = 0;
  top.keyCopied = false;
}

// The parser reads bytes as Latin-1 so that any byte of 0x80 and above passes;
// it hands them back as UTF-8, which this turns into the original bytes.
void appendLatin1(std::string& out, const char* s, int n) {
  int i = 0;
  while (i < n) {
    int start = i;
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    out.append(s + start, static_cast<size_t>(i - start));
    if (i >= n) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)));
      i += 2;
    } else {
      // A character reference above U+00FF: keep its UTF-8 bytes.
      out.push_back(static_cast<char>(c));
      ++i;
    }
  }
}

// The parser's bytes in their own form, in st->name; false once refused.
bool ownBytes(ParseState* st, const char* s, int n) {
  st->name.clear();
  if (!st->doc.reserve(st->name, static_cast<size_t>(n))) {
    st->refuseTooLarge();
    return false;
  }
  appendLatin1(st->name, s, n);
  return true;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
  ParseState* st = static_cast<ParseState*>(data);
  guarded(st, [&] {
    if (ownBytes(st, name, static_cast<int>(std::strlen(name))))
      elementStart(st, st->name.data(), static_cast<int>(st->name.size()), false);
  });
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  ParseState* st = static_cast<ParseState*>(data);
  guarded(st, [&] {
    if (ownBytes(st, s, len)) characters(st, st->name.data(), static_cast<int>(st->name.size()), false);
  });
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  ParseState* st = static_cast<ParseState*>(data);
  guarded(st, [&] {
    if (ownBytes(st, name, static_cast<int>(std::strlen(name))))
      elementEnd(st, st->name.data(), static_cast<int>(st->name.size()), false);
  });
}

// The plain reader's events: its names and text are the document's own bytes
// already, and stay where they are.
struct PlainSink {
  ParseState* st;
  bool start(const char* name, int n) {
    guarded(st, [&] { elementStart(st, name, n, true); });
    return !st->stopped;
  }
  bool text(const char* s, int n) {
    guarded(st, [&] { characters(st, s, n, true); });
    return !st->stopped;
  }
  bool character(char c) {
    guarded(st, [&] { characters(st, &c, 1, false); });
    return !st->stopped;
  }
  bool end(const char* name, int n) {
    guarded(st, [&] { elementEnd(st, name, n, true); });
    return !st->stopped;
  }
};

bool startsWithVersion(const char* text, int n) {
  int i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  static const char tag[] = "<version>";
  return n - i >= 9 && std::memcmp(text + i, tag, 9) == 0;
}

void logTooLarge(const char* type, int n) {
  ztLogError(std::string(type) + " XML document of " + std::to_string(n) +
             " bytes refused: it asks for more memory than a document of its size may");
}

// Parses the document into st; the parser's status (an error for a document
// that is not well formed or was stopped).
enum class Parsed { kOk, kNoParser, kFailed };

Parsed parseWithExpat(ParseState& st, const char* text, int n, bool wrap) {
  // A document as the writer makes it has two top elements; give them one root.
  std::string wrapped;
  if (wrap) {
    wrapped.reserve(static_cast<size_t>(n) + 16);
    wrapped.append("<pack>\n");
    wrapped.append(text, static_cast<size_t>(n));
    wrapped.append("\n</pack>");
    if (wrapped.size() > static_cast<size_t>(INT_MAX)) return Parsed::kFailed;
    text = wrapped.data();
    n = static_cast<int>(wrapped.size());
  }
  st.parser = XML_ParserCreate("ISO-8859-1");
  if (!st.parser) return Parsed::kNoParser;
  XML_SetUserData(st.parser, &st);
  XML_SetElementHandler(st.parser, onStart, onEnd);
  XML_SetCharacterDataHandler(st.parser, onText);
  XML_Status status = XML_Parse(st.parser, text, n, XML_TRUE);
  XML_ParserFree(st.parser);
  st.parser = nullptr;
  return status == XML_STATUS_OK ? Parsed::kOk : Parsed::kFailed;
}

}  // namespace

int ZtPack::fromXml(const ZtString& text) { return fromXml(text.c_str(), text.length()); }

int ZtPack::fromXml(const char* text, int n) {
  if (!text || n < 0) n = 0;
  return ztRefusingExhaustion(typeName(), "XML document", kZtXmlTooLarge, [&] { return readXml(text, n); });
}

int ZtPack::readXml(const char* text, int n) {
  const int documentBytes = n;
  if (!text) text = "";
  const bool wrap = startsWithVersion(text, n);
  // Documents in the writer's plain form are read directly; any other goes
  // to Expat from the start, with nothing kept of the first attempt.
  std::unique_ptr<ParseState> st(new ParseState(documentBytes));
  PlainSink sink{st.get()};
  ZtXmlScan scan = ztScanXml(text, n, wrap, sink);
  Parsed parsed = scan == ZtXmlScan::kDone ? Parsed::kOk : Parsed::kFailed;
  if (scan == ZtXmlScan::kUnsure) {
    st.reset();
    st.reset(new ParseState(documentBytes));
    parsed = parseWithExpat(*st, text, n, wrap);
    if (parsed == Parsed::kNoParser) return kZtXmlNoParser;
  }
  if (st->budget.tooDeep) return kZtXmlTooDeep;
  if (st->outOfMemory || st->sizeTooLarge) {
    ztLogExhaustion(typeName(), "XML document", st->outOfMemory);
    return kZtXmlTooLarge;
  }
  if (st->tooLarge) {
    logTooLarge(typeName(), documentBytes);
    return kZtXmlTooLarge;
  }
  if (parsed != Parsed::kOk) return kZtXmlMalformed;
  ZtXmlDoc& doc = st->doc;
  const ZtXmlNode* root = doc.depth() == 0 ? doc.close() : nullptr;
  if (!root) {
    logTooLarge(typeName(), documentBytes);
    return kZtXmlTooLarge;
  }
  int next = 0;
  const ZtXmlEntry* version = doc.find(root, false, "version", 7, next);
  if (!version) return kZtXmlNoVersion;
  if (ZtString::textToInt(version->text(), version->textLength) != 1) return kZtXmlBadVersion;
  const ZtXmlEntry* object = doc.find(root, true, "undef_obj", 9, next);
  if (object) {
    // The record's own reading shares the budget with the tree it reads from.
    ZtXmlReader r(doc, object->child(), st->budget, 0);
    unpackXml(r);
    if (st->budget.tooDeep) return kZtXmlTooDeep;
    if (st->budget.exceeded()) {
      logTooLarge(typeName(), documentBytes);
      return kZtXmlTooLarge;
    }
  }
  return kZtXmlOk;
}

int ZtPack::saveXml(const ZtString& path) {
  Built built = buildXml();
  if (built != Built::kOk) {
    if (built == Built::kUnrepresentable) {
      ztLogError(std::string("cannot save ") + path.c_str() +
                 ": a value holds control bytes that the XML form cannot carry");
    } else {
      ztLogError(std::string("cannot save ") + path.c_str() + ": the record cannot be written as XML");
    }
    return 0;
  }
  return writeBuffer(path);
}

int ZtPack::loadXml(const ZtString& path) {
  return ztRefusingExhaustion("file", path.c_str(), 0, [&] {
    std::string text;
    if (!readFile(path, text)) return 0;
    std::string wrapped = "<pack>\n" + text + "\n</pack>";
    text.clear();
    if (wrapped.size() > static_cast<size_t>(INT_MAX)) return 0;
    int n = static_cast<int>(wrapped.size());
    if (fromXml(wrapped.data(), n) != kZtXmlOk) return 0;
    return n;
  });
}

// ---- string list ----

ZT_CONTAINER_DEFINE(ZtList<ZtString>)
ZT_CONTAINER_DEFINE(ZtHash<ZtString>)
ZT_CONTAINER_DEFINE(ZtDataHash<int>)
ZtStringHash::~ZtStringHash() = default;
ZtIntHash::~ZtIntHash() = default;
ZtStringList::~ZtStringList() = default;

ZtString ZtStringList::join(const ZtString& separator) const {
  ZtString out;
  bool first = true;
  forEach([&](const ZtString& e) {
    if (!first) out += separator;
    out += e;
    first = false;
  });
  return out;
}
