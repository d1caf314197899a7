#include "foundation/zt_configfile.h"

#include <deque>
#include <string>
#include <unordered_map>

#include "foundation/zt_log.h"
#include "foundation/zt_range.h"
#include "foundation/zt_tokenizer.h"
#include "platform/zt_fs.h"

namespace {

std::string std_(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

bool isSymbol(char c) {
  return c == '\n' || c == '\r' || c == ':' || c == '[' || c == ']' || c == '=' || c == '}' || c == '\\';
}

bool endsWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == ':' || c == '[' || c == ']' ||
         c == '=' || c == '{' || c == '}' || c == '\\' || c == '#';
}

using Token = ZtConfigFile::Token;

bool isSym(const Token& t, char c) {
  return t.kind == ZtConfigFile::kSymbol && t.text.length() == 1 && t.text.at(0) == c;
}

// The tokens of a quoted string from the one after its opening quote; i ends
// past the closing quote.
ZtString quotedText(const std::vector<Token>& toks, size_t& i) {
  ZtString out;
  while (i < toks.size() && toks[i].kind != ZtConfigFile::kQuote) out += toks[i++].text;
  if (i < toks.size()) ++i;
  return out;
}

// Pieces of a value are cut at blanks, '.', '{', '}', backslash and '$'.
bool cutsPiece(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.' || c == '{' || c == '}' || c == '\\' ||
         c == '$';
}

bool isSelf(const char* s, int n) {
  return ZtString::textEqual(s, n, "self", 4) || ZtString::textEqual(s, n, "this", 4);
}
bool isSelf(const ZtString& s) { return isSelf(s.c_str(), s.length()); }

// $self and $this (also after "${") name the section the value is set in.
ZtString withSelfNamed(const ZtString& value, const ZtString& section) {
  const char* s = value.c_str();
  int n = value.length();
  ZtString out;
  int i = 0;
  while (i < n) {
    if (s[i] != '$') {
      int run = i;
      while (i < n && s[i] != '$') ++i;
      out.appendBytes(s + run, i - run);
      continue;
    }
    int j = i + 1;
    bool braced = j < n && s[j] == '{';
    if (braced) ++j;
    int start = j;
    while (j < n && !cutsPiece(s[j])) ++j;
    if (isSelf(s + start, j - start)) {
      out += braced ? "${" : "$";
      out += section;
      i = j;
    } else {
      out.appendChar('$');
      ++i;
    }
  }
  return out;
}

// ---- references ----

bool plainNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool bracedNameChar(char c) { return !cutsPiece(c) && c != '}'; }

struct Piece {
  bool reference = false;
  ZtString text;  // literal text, or the reference as written
  bool hasSection = false;
  ZtString section;
  ZtString key;
};

// "$name", "$section.name", "${name}", "${section.name}"; any other "$" is text.
void cutReferences(const ZtString& value, std::vector<Piece>& out) {
  const char* s = value.c_str();
  int n = value.length();
  int i = 0;
  ZtString literal;
  auto flush = [&]() {
    if (literal.empty()) return;
    Piece p;
    p.text = literal;
    out.push_back(p);
    literal.clear();
  };
  while (i < n) {
    if (s[i] != '$') {
      int run = i;
      while (i < n && s[i] != '$') ++i;
      literal.appendBytes(s + run, i - run);
      continue;
    }
    int j = i + 1;
    bool braced = j < n && s[j] == '{';
    if (braced) ++j;
    auto nameChar = braced ? bracedNameChar : plainNameChar;
    int a = j;
    while (j < n && nameChar(s[j])) ++j;
    if (j == a) {
      literal.appendChar('$');
      ++i;
      continue;
    }
    Piece p;
    p.reference = true;
    p.key.setBytes(s + a, j - a);
    if (j + 1 < n && s[j] == '.' && nameChar(s[j + 1])) {
      int b = ++j;
      while (j < n && nameChar(s[j])) ++j;
      p.hasSection = true;
      p.section = p.key;
      p.key.setBytes(s + b, j - b);
    }
    if (braced) {
      if (j >= n || s[j] != '}') {
        literal.appendChar('$');
        ++i;
        continue;
      }
      ++j;
    }
    p.text.setBytes(s + i, j - i);
    flush();
    out.push_back(p);
    i = j;
  }
  flush();
}

// How many names a header expands to, counted without building them; -1
// when the header is refused by the expansion itself.
int64_t countHeaderNames(const ZtString& header) {
  if (ZtRange::isRangeText(header)) {
    ZtRange r;
    return r.parse(header) ? r.count() : -1;
  }
  ZtStringList items;
  splitGroupedList(header, items);
  int64_t total = 0;
  for (int it = 0; it < items.count(); ++it) {
    ZtStringList toks;
    tokenizeBrackets(*items.at(it), toks);
    int64_t n = 1;
    for (int k = 0; k + 1 < toks.count(); ++k) {
      if (*toks.at(k) == "[") {
        ZtRange r;
        n = r.parse(*toks.at(k + 1)) ? r.count() : -1;
        break;
      }
    }
    if (n < 0) return -1;
    total += n;
  }
  return total;
}

}  // namespace

ZtConfigFile::ZtConfigFile(const ZtString& path, const ZtString& defaultSection) : defaultSection_(defaultSection) {
  std::string bytes;
  if (!ztReadWholeFile(path.c_str(), bytes)) return;
  parse(ZtString(bytes.data(), static_cast<int>(bytes.size())));
}

void ZtConfigFile::sectionNames(ZtStringList& out) const {
  order_.forEach([&out](const ZtString& name) { out.append(new ZtString(name)); });
}

ZtConfig* ZtConfigFile::section(const ZtString& name) {
  ZtConfig* found = sections_.find(name);
  if (found) return found;
  if (sections_.count() >= kMaxSections) return nullptr;
  ZtConfig* fresh = new ZtConfig();
  fresh->setName(name);
  sections_.insertKeyCopy(fresh, name);
  order_.append(new ZtString(name));
  return fresh;
}

void ZtConfigFile::tokenize(const ZtString& text, std::vector<Token>& out) {
  ZtString t = text.printable();
  const char* s = t.c_str();
  int n = t.length();
  int i = 0;
  while (i < n) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '#') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '{') {
      ZtString block;
      for (++i; i < n && s[i] != '}'; ++i) {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '}') {
          block.appendChar('}');
          ++i;
        } else {
          block.appendChar(s[i]);
        }
      }
      if (i < n) ++i;
      out.push_back({kBlock, block});
    } else if (c == '"') {
      ZtString content;
      for (++i; i < n && s[i] != '"' && s[i] != '\n' && s[i] != '\r'; ++i) {
        if (s[i] == '\\' && i + 1 < n && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
        content.appendChar(s[i]);
      }
      if (i < n) ++i;  // the closing quote, or the line break that cut the string
      out.push_back({kQuote, ZtString("\"")});
      out.push_back({kQuoted, content});
      out.push_back({kQuote, ZtString("\"")});
    } else if (isSymbol(c)) {
      out.push_back({(c == '\n' || c == '\r') ? kLineBreak : kSymbol, ZtString(s + i, 1)});
      ++i;
    } else {
      int start = i;
      while (i < n && !endsWord(s[i])) ++i;
      out.push_back({kWord, ZtString(s + start, i - start)});
    }
  }
}

bool ZtConfigFile::parse(const ZtString& text) {
  std::vector<Token> toks;
  tokenize(text, toks);
  const size_t n = toks.size();
  bool ok = true;
  bool headerSeen = false;
  std::vector<ZtConfig*> current;
  auto tooMany = [&](const std::string& what) {
    ztLogError(what + ": more than " + std::to_string(kMaxSections) + " sections");
    ok = false;
  };

  size_t i = 0;
  while (i < n && ok) {
    const Token& t = toks[i];
    if (t.kind == kLineBreak) {
      ++i;
    } else if (isSym(t, '[')) {
      // The header runs to its matching "]" (inner brackets hold range
      // groups) or, unclosed, to the end of its line.
      ZtString header;
      int depth = 1;
      for (++i; i < n && toks[i].kind != kLineBreak; ++i) {
        if (isSym(toks[i], '[')) {
          ++depth;
        } else if (isSym(toks[i], ']') && --depth == 0) {
          ++i;
          break;
        }
        header += toks[i].text;
      }
      // Counted first, so that a header of millions of names is refused
      // before any of them is built.
      int64_t planned = countHeaderNames(header);
      if (planned > kMaxSections) {
        tooMany("section header [" + std_(header) + "]");
        break;
      }
      ZtStringList names;
      ZtString why;
      if (!expandRangePattern(0, header, names, &why)) {
        ztLogError("section header [" + std_(header) + "] refused: " + std_(why));
        ok = false;
        break;
      }
      int fresh = 0;
      names.forEach([&](const ZtString& name) {
        if (!sections_.find(name)) ++fresh;
      });
      if (fresh > kMaxSections - sections_.count()) {
        tooMany("section header [" + std_(header) + "]");
        break;
      }
      current.clear();
      headerSeen = true;
      names.forEach([&](const ZtString& name) { current.push_back(section(name)); });
      if (i < n && isSym(toks[i], ':')) {
        for (++i; i < n && toks[i].kind != kLineBreak; ++i) {
          if (toks[i].kind == kQuote) continue;
          const ZtString& parentName = toks[i].text;
          const ZtConfig* parent = getSection(parentName);
          if (!parent) {
            ztLogWarning(std_(header) + " missing parent " + std_(parentName) + "... skipping.");
            continue;
          }
          // Copied first: a section may name itself or a section of its own header.
          ZtStringList keys;
          parent->keys(keys);
          std::vector<ZtString> values;
          keys.forEach([&](const ZtString& k) { values.push_back(parent->get(k)); });
          for (ZtConfig* s : current)
            for (int k = 0; k < keys.count(); ++k) s->set(*keys.at(k), values[static_cast<size_t>(k)]);
        }
      }
    } else if (t.kind == kWord || t.kind == kQuote) {
      ZtString key;
      if (t.kind == kWord) {
        key = t.text;
        ++i;
      } else {
        ++i;
        key = quotedText(toks, i);
      }
      bool addressed = false;
      ZtString sectionName;
      if (i < n && toks[i].kind == kWord && toks[i].text == ".") {
        addressed = true;
        sectionName = key;
        ++i;
        if (i < n && toks[i].kind == kWord) {
          key = toks[i++].text;
        } else if (i < n && toks[i].kind == kQuote) {
          ++i;
          key = quotedText(toks, i);
        } else {
          break;  // no key after the point: the rest is not read
        }
      }
      if (i >= n || !isSym(toks[i], '=')) break;  // the rest of the text is not read
      ++i;
      ZtString value;
      if (i < n && toks[i].kind == kQuote) {
        ++i;
        value = quotedText(toks, i);
      } else {
        while (i < n && toks[i].kind != kLineBreak) value += toks[i++].text;
      }
      std::vector<ZtConfig*> targets;
      if (addressed || !headerSeen) {
        const ZtString& name = addressed ? sectionName : defaultSection_;
        ZtConfig* s = section(name);
        if (!s) {
          tooMany("section " + std_(name));
          break;
        }
        targets.push_back(s);
      } else {
        targets = current;
      }
      for (ZtConfig* s : targets) s->set(key, withSelfNamed(value, s->name()));
    } else {
      ++i;
    }
  }
  resolveReferences();
  return ok;
}

// Every value is rewritten with its references replaced by the values they
// name, resolved first themselves. References that form a cycle (a value
// that would contain itself) and references to missing sections or keys stay
// exactly as written, so "$var" meant for another program survives. The walk
// is iterative: long reference chains cannot overflow the stack.
void ZtConfigFile::resolveReferences() {
  struct Node {
    ZtConfig* section;
    ZtString key;
    int index = -1;
    int low = 0;
    bool onStack = false;
    std::vector<Piece> pieces;
    size_t next = 0;
    int waitingFor = -1;
    ZtString out;
  };
  std::deque<Node> nodes;  // references to nodes stay valid as it grows
  std::unordered_map<const ZtConfig*, std::unordered_map<std::string, int>> ids;
  auto nodeId = [&](ZtConfig* s, const ZtString& key) {
    auto& m = ids[s];
    auto it = m.find(std_(key));
    if (it != m.end()) return it->second;
    int id = static_cast<int>(nodes.size());
    Node fresh;
    fresh.section = s;
    fresh.key = key;
    nodes.push_back(std::move(fresh));
    m.emplace(std_(key), id);
    return id;
  };

  int counter = 0;
  int64_t budget = kMaxResolvedBytes;
  bool budgetWarned = false;
  std::vector<int> sccStack, calls;

  auto enter = [&](int id) {
    Node& v = nodes[static_cast<size_t>(id)];
    v.index = v.low = counter++;
    v.onStack = true;
    sccStack.push_back(id);
    cutReferences(v.section->get(v.key), v.pieces);
    calls.push_back(id);
  };
  auto insert = [&](Node& v, const Piece& p, const ZtString& value) {
    if (value.length() > budget) {
      if (!budgetWarned) {
        ztLogWarning("references expand past " + std::to_string(kMaxResolvedBytes >> 20) +
                     " MiB; the rest are kept as written.");
        budgetWarned = true;
      }
      v.out += p.text;
      return;
    }
    budget -= value.length();
    v.out += value;
  };
  auto circular = [&](Node& v, const Piece& p) {
    ztLogWarning(std_(v.section->name()) + "." + std_(v.key) + ": " + std_(p.text) +
                 " refers back to itself; kept as written.");
    v.out += p.text;
  };

  auto walk = [&](int start) {
    enter(start);
    while (!calls.empty()) {
      int id = calls.back();
      Node& v = nodes[static_cast<size_t>(id)];
      if (v.waitingFor >= 0) {
        Node& w = nodes[static_cast<size_t>(v.waitingFor)];
        v.waitingFor = -1;
        const Piece& p = v.pieces[v.next++];
        if (w.onStack) {
          // w came back without closing its cycle: it is in v's.
          if (w.low < v.low) v.low = w.low;
          circular(v, p);
        } else {
          insert(v, p, w.section->get(w.key));
        }
        continue;
      }
      if (v.next < v.pieces.size()) {
        const Piece& p = v.pieces[v.next];
        if (!p.reference) {
          v.out += p.text;
          ++v.next;
          continue;
        }
        ZtConfig* target = v.section;
        if (p.hasSection && !isSelf(p.section)) target = getSection(p.section);
        if (!target) {
          v.out += p.text;
          ++v.next;
        } else if (target->has(p.key)) {
          int wid = nodeId(target, p.key);
          Node& w = nodes[static_cast<size_t>(wid)];
          if (w.index < 0) {
            v.waitingFor = wid;
            enter(wid);
          } else if (w.onStack) {
            if (w.index < v.low) v.low = w.index;
            circular(v, p);
            ++v.next;
          } else {
            insert(v, p, w.section->get(w.key));
            ++v.next;
          }
        } else if (!p.hasSection && (isSelf(p.key) || p.key == v.section->name())) {
          // A lone self, this or own name stands for the section's name.
          insert(v, p, v.section->name());
          ++v.next;
        } else {
          v.out += p.text;
          ++v.next;
        }
        continue;
      }
      // All pieces done.
      v.section->set(v.key, v.out);
      v.out.clear();
      v.pieces.clear();
      v.pieces.shrink_to_fit();
      calls.pop_back();
      if (v.low == v.index) {
        int w;
        do {
          w = sccStack.back();
          sccStack.pop_back();
          nodes[static_cast<size_t>(w)].onStack = false;
        } while (w != id);
      }
    }
  };

  for (int s = order_.count() - 1; s >= 0; --s) {
    ZtConfig* section = sections_.find(*order_.at(s));
    if (!section) continue;
    ZtStringList keys;
    section->keys(keys);
    for (int k = 0; k < keys.count(); ++k) {
      int id = nodeId(section, *keys.at(k));
      if (nodes[static_cast<size_t>(id)].index < 0) walk(id);
    }
  }
}
