#include <expat.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_packobj.h"
#include "platform/zt_fs.h"

// ---- writer ----

void ZtXmlWriter::indent(int depth) {
  static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  while (depth > 0) {
    int n = depth < 16 ? depth : 16;
    out_.appendText(tabs, n);
    depth -= n;
  }
}

void ZtXmlWriter::escaped(const ZtString& v) {
  const char* s = v.c_str();
  int n = v.length();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const char* entity = nullptr;
    switch (c) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      // A raw CR would come back as LF: line ends are normalised by every XML reader.
      case '\r': entity = "&#13;"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n') representable_ = false;
        continue;
    }
    out_.appendText(s + start, i - start);
    out_.appendText(entity);
    start = i + 1;
  }
  out_.appendText(s + start, n - start);
}

void ZtXmlWriter::simple(const char* name, const char* value, int n) {
  indent(depth_);
  out_.appendText("<");
  out_.appendText(name);
  out_.appendText(">");
  out_.appendText(value, n);
  out_.appendText("</");
  out_.appendText(name);
  out_.appendText(">\n");
}

void ZtXmlWriter::packXmlString(const char* name, const ZtString& v) {
  indent(depth_);
  out_.appendText("<");
  out_.appendText(name);
  out_.appendText(">");
  escaped(v);
  out_.appendText("</");
  out_.appendText(name);
  out_.appendText(">\n");
}

void ZtXmlWriter::packXmlInt(const char* name, int v) {
  ZtString s(v);
  simple(name, s.c_str(), s.length());
}

void ZtXmlWriter::packXmlChar(const char* name, char c) { packXmlInt(name, static_cast<signed char>(c)); }

void ZtXmlWriter::packXmlBool(const char* name, bool b) { simple(name, b ? "1" : "0", 1); }

void ZtXmlWriter::takeFlags(const ZtXmlWriter& inner) {
  if (!inner.representable_) representable_ = false;
  if (inner.tooDeep_) tooDeep_ = true;
}

void ZtXmlWriter::packXmlObjectElement(const ZtPack& member) {
  // A record no reader would take is not written, and the recursion stops
  // here whatever the depth of the tree (the indented text would grow with
  // the square of the depth).
  if (tooDeep_) return;
  if (nesting_ + 1 > kZtMaxNesting) {
    tooDeep_ = true;
    return;
  }
  indent(depth_);
  out_.appendText("<object type = '");
  out_.appendText(member.typeName());
  out_.appendText("'>\n");
  ZtXmlWriter inner(out_, depth_ + 1, nesting_ + 1);
  member.packXml(inner);
  takeFlags(inner);
  indent(depth_);
  out_.appendText("</object>\n");
}

void ZtXmlWriter::packXmlObject(const char* name, const ZtPack& member) {
  if (tooDeep_) return;
  indent(depth_);
  out_.appendText("<");
  out_.appendText(name);
  out_.appendText(">\n");
  ZtXmlWriter inner(out_, depth_ + 1, nesting_);
  inner.packXmlObjectElement(member);
  takeFlags(inner);
  indent(depth_);
  out_.appendText("</");
  out_.appendText(name);
  out_.appendText(">\n");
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

const ZtString* ZtXmlReader::value(const ZtString& name) const {
  return node_ ? node_->values.find(name) : nullptr;
}

bool ZtXmlReader::has(const ZtString& name) const {
  return node_ && (node_->children.find(name) || node_->values.find(name));
}

bool ZtXmlReader::hasObject(const ZtString& name) const { return node_ && node_->children.find(name); }

bool ZtXmlReader::unpackXmlString(const ZtString& name, ZtString& v) {
  const ZtString* s = value(name);
  if (!s) return false;
  if (v.capacity() <= s->length() && s->length() > 0 && !budget_.charge(ztStringAllocation(s->length())))
    return false;
  // The bytes only: a field that wipes its text (a password) keeps doing so.
  v.setBytes(s->c_str(), s->length());
  return true;
}

bool ZtXmlReader::unpackXmlInt(const ZtString& name, int& v) {
  const ZtString* s = value(name);
  if (!s) return false;
  v = s->toInt();
  return true;
}

bool ZtXmlReader::unpackXmlBool(const ZtString& name, bool& b) {
  const ZtString* s = value(name);
  if (!s) return false;
  b = s->toInt() != 0;
  return true;
}

bool ZtXmlReader::unpackXmlChar(const ZtString& name, char& c) {
  const ZtString* s = value(name);
  if (!s || s->empty()) return false;
  // The writer stores the decimal code; a bare character is taken as itself.
  const char* t = s->c_str();
  int i = (t[0] == '-') ? 1 : 0;
  bool number = i < s->length();
  for (int k = i; k < s->length(); ++k)
    if (t[k] < '0' || t[k] > '9') number = false;
  if (number && s->length() <= 4) {
    int code = s->toInt();
    if (code >= -128 && code <= 255) {
      c = static_cast<char>(code);
      return true;
    }
  }
  c = t[0];
  return true;
}

bool ZtXmlReader::unpackXmlObject(const ZtString& name, ZtPack& member) {
  if (!node_ || budget_.exceeded()) return false;
  const ZtPackObj* child = node_->children.find(name);
  if (!child) return false;
  if (depth_ + 1 > kZtMaxNesting) {
    budget_.tooDeep = true;
    return false;
  }
  ZtXmlReader inner(child, budget_, depth_ + 1);
  member.unpackXml(inner);
  return true;
}

// ---- document level ----

ZtPack::Built ZtPack::buildXml() {
  Built result = Built::kRefused;
  try {
    buffer_.reset();
    buffer_.appendText("<version>1</version>\n");
    buffer_.appendText("<object type = '");
    buffer_.appendText(typeName());
    buffer_.appendText("'>\n");
    ZtXmlWriter fields(buffer_, 1);
    packXml(fields);
    buffer_.appendText("</object>");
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
  if (result == Built::kRefused) buffer_.free();
  return result;
}

bool ZtPack::toXml() { return buildXml() == Built::kOk; }

void ZtPack::unpackFromNode(const ZtPackObj* node) {
  if (!node) return;
  // A node already parsed: its text was counted when it was read.
  ZtReadBudget unbounded(INT32_MAX, kZtReadXmlBytesPerByte);
  ZtXmlReader r(node, unbounded);
  unpackXml(r);
}

namespace {

struct ParseState {
  explicit ParseState(int64_t textBytes) : budget(textBytes, kZtReadXmlBytesPerByte) {}

  XML_Parser parser = nullptr;
  ZtPackObj root;
  ZtPackObjList stack;  // nodes above the root; owned here until stored in their parent
  int objectDepth = 0;
  ZtReadBudget budget;
  bool tooLarge = false;  // past the budget, or memory ran out

  ZtPackObj& top() { return stack.count() ? *stack.at(stack.count() - 1) : root; }
  // Ends the parse: the document is refused.
  void stop() { XML_StopParser(parser, XML_FALSE); }
  void refuseTooLarge() {
    tooLarge = true;
    stop();
  }
  ~ParseState() { stack.clear(); }
};

// The parser reads bytes as Latin-1 so that any byte of 0x80 and above passes;
// it hands them back as UTF-8, which this turns into the original bytes.
void appendLatin1(ZtString& out, const char* s, int n) {
  int i = 0;
  while (i < n) {
    int start = i;
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    out.appendBytes(s + start, i - start);
    if (i >= n) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      out.appendChar(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)));
      i += 2;
    } else {
      // A character reference above U+00FF: keep its UTF-8 bytes.
      out.appendChar(static_cast<char>(c));
      ++i;
    }
  }
}

// Counts what appending n bytes to out may allocate (a growth or two of its buffer).
bool chargeAppend(ZtReadBudget& budget, const ZtString& out, int n) {
  int64_t length = int64_t(out.length()) + n;
  if (out.capacity() > length) return true;
  return budget.charge(2 * ztStringAllocation(length));
}

// Handlers run inside the parser's C code: nothing may be thrown through it.
template <class F>
void guarded(ParseState* st, F body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    st->refuseTooLarge();
  } catch (const std::length_error&) {
    st->refuseTooLarge();
  }
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
  ParseState* st = static_cast<ParseState*>(data);
  guarded(st, [&] {
    int n = static_cast<int>(std::strlen(name));
    if (std::strcmp(name, "object") == 0) {
      // The top object and kZtMaxNesting levels below it, as in the binary form.
      if (++st->objectDepth > kZtMaxNesting + 1) {
        st->budget.tooDeep = true;
        st->stop();
        return;
      }
      if (!st->budget.charge(int64_t(sizeof(ZtPackObj)) + st->stack.appendAllocation())) {
        st->refuseTooLarge();
        return;
      }
      std::unique_ptr<ZtPackObj> node(new ZtPackObj());
      if (st->stack.append(node.get())) node.release();
      return;
    }
    ZtPackObj& top = st->top();
    top.currentKey.clear();
    if (!chargeAppend(st->budget, top.currentKey, n)) {
      st->refuseTooLarge();
      return;
    }
    appendLatin1(top.currentKey, name, n);
    top.text.clear();
    top.heldObject = false;
  });
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  ParseState* st = static_cast<ParseState*>(data);
  guarded(st, [&] {
    ZtPackObj& top = st->top();
    if (!chargeAppend(st->budget, top.text, len)) {
      st->refuseTooLarge();
      return;
    }
    appendLatin1(top.text, s, len);
  });
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  ParseState* st = static_cast<ParseState*>(data);
  guarded(st, [&] {
    if (std::strcmp(name, "object") == 0) {
      --st->objectDepth;
      std::unique_ptr<ZtPackObj> node(st->stack.pop());
      if (!node) return;
      ZtPackObj& parent = st->top();
      static const ZtString undef("undef_obj");
      if (!parent.addChild(parent.currentKey.empty() ? undef : parent.currentKey, node.get(), &st->budget)) {
        st->refuseTooLarge();
        return;
      }
      node.release();
      parent.heldObject = true;
      return;
    }
    ZtPackObj& top = st->top();
    int n = static_cast<int>(std::strlen(name));
    ZtString key;
    if (!chargeAppend(st->budget, key, n)) {
      st->refuseTooLarge();
      return;
    }
    appendLatin1(key, name, n);
    if (!top.heldObject) {
      if (!st->budget.charge(int64_t(sizeof(ZtString)) + ztStringAllocation(top.text.length()))) {
        st->refuseTooLarge();
        return;
      }
      std::unique_ptr<ZtString> value(new ZtString(top.text));
      if (!top.addValue(key, value.get(), &st->budget)) {
        st->refuseTooLarge();
        return;
      }
      value.release();
    }
    top.heldObject = false;
    // The key belongs to this element only: an object that follows must not be
    // filed under it.
    top.currentKey.clear();
  });
}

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

}  // namespace

int ZtPack::fromXml(const ZtString& text) { return fromXml(text.c_str(), text.length()); }

int ZtPack::fromXml(const char* text, int n) {
  if (!text || n < 0) n = 0;
  return ztRefusingExhaustion(typeName(), "XML document", kZtXmlTooLarge, [&] { return readXml(text, n); });
}

int ZtPack::readXml(const char* text, int n) {
  const int documentBytes = n;
  // A document as the writer makes it has two top elements; give them one root.
  std::string wrapped;
  if (startsWithVersion(text ? text : "", n)) {
    wrapped.reserve(static_cast<size_t>(n) + 16);
    wrapped.append("<pack>\n");
    wrapped.append(text, static_cast<size_t>(n));
    wrapped.append("\n</pack>");
    if (wrapped.size() > static_cast<size_t>(INT_MAX)) return kZtXmlMalformed;
    text = wrapped.data();
    n = static_cast<int>(wrapped.size());
  }
  ParseState st(documentBytes);
  st.parser = XML_ParserCreate("ISO-8859-1");
  if (!st.parser) return kZtXmlNoParser;
  XML_SetUserData(st.parser, &st);
  XML_SetElementHandler(st.parser, onStart, onEnd);
  XML_SetCharacterDataHandler(st.parser, onText);
  XML_Status status = XML_Parse(st.parser, text ? text : "", n, XML_TRUE);
  XML_ParserFree(st.parser);
  if (st.budget.tooDeep) return kZtXmlTooDeep;
  if (st.tooLarge) {
    logTooLarge(typeName(), documentBytes);
    return kZtXmlTooLarge;
  }
  if (status != XML_STATUS_OK) return kZtXmlMalformed;
  const ZtString* version = st.root.values.find("version");
  if (!version) return kZtXmlNoVersion;
  if (version->toInt() != 1) return kZtXmlBadVersion;
  const ZtPackObj* object = st.root.children.find("undef_obj");
  if (object) {
    // The record's own reading shares the budget with the tree it reads from.
    ZtXmlReader r(object, st.budget, 0);
    unpackXml(r);
    if (st.budget.tooDeep) return kZtXmlTooDeep;
    if (st.budget.exceeded()) {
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
