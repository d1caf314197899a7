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
  for (const ZtConfig* s : order_) ztAppendOrThrow(out, new ZtString(s->name()));
}

ZtConfig* ZtConfigFile::section(const ZtString& name) {
  ZtConfig* found = sections_.find(name);
  if (found) return found;
  if (sections_.count() >= kMaxSections) return nullptr;
  ZtConfig* fresh = new ZtConfig();
  fresh->setName(name);
  sections_.insertKeyCopy(fresh, name);
  order_.push_back(fresh);
  return fresh;
}

void ZtConfigFile::tokenize(const ZtString& text, std::vector<Token>& out) { tokenizePrintable(text.printable(), out); }

void ZtConfigFile::tokenizePrintable(const ZtString& t, std::vector<Token>& out) {
  const char* s = t.c_str();
  int n = t.length();
  int i = 0;
  while (i < n) {
    char c = s[i];
    const int start = i;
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
      out.push_back({kBlock, block, start});
    } else if (c == '"') {
      ZtString content;
      for (++i; i < n && s[i] != '"' && s[i] != '\n' && s[i] != '\r'; ++i) {
        if (s[i] == '\\' && i + 1 < n && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
        content.appendChar(s[i]);
      }
      if (i < n) ++i;  // the closing quote, or the line break that cut the string
      out.push_back({kQuote, ZtString("\""), start});
      out.push_back({kQuoted, content, start + 1});
      out.push_back({kQuote, ZtString("\""), i - 1});
    } else if (isSymbol(c)) {
      out.push_back({(c == '\n' || c == '\r') ? kLineBreak : kSymbol, ZtString(s + i, 1), start});
      ++i;
    } else {
      while (i < n && !endsWord(s[i])) ++i;
      out.push_back({kWord, ZtString(s + start, i - start), start});
    }
  }
}

bool ZtConfigFile::parse(const ZtString& text) {
  const ZtString printable = text.printable();
  std::vector<Token> toks;
  tokenizePrintable(printable, toks);
  const size_t n = toks.size();
  bool ok = true;
  bool headerSeen = false;
  std::vector<ZtConfig*> current;
  ZtSettingBudget budget;
  auto tooMany = [&](const std::string& what) {
    ztLogError(what + ": more than " + std::to_string(kMaxSections) + " sections");
    ok = false;
  };
  // Reading stops at a statement it cannot take; the line says which.
  auto refuseLine = [&](size_t at, const std::string& why) {
    const int offset = at < n ? toks[at].offset : printable.length();
    ztLogError("configuration line " + std::to_string(ztLineNumber(printable, offset)) + ": " + why +
               "; the rest is not read");
    ok = false;
  };
  auto store = [&](size_t at, ZtConfig* s, const ZtString& key, const ZtString& value) {
    std::string why;
    if (s->setWithin(budget, key, value, why)) return true;
    refuseLine(at, why);
    return false;
  };

  size_t i = 0;
  while (i < n && ok) {
    const Token& t = toks[i];
    if (t.kind == kLineBreak) {
      ++i;
    } else if (isSym(t, '[')) {
      const size_t at = i;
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
      if (names.count() > kMaxSections - sections_.count()) {
        names.forEach([&](const ZtString& name) {
          if (!sections_.find(name)) ++fresh;
        });
      }
      if (fresh > kMaxSections - sections_.count()) {
        tooMany("section header [" + std_(header) + "]");
        break;
      }
      current.clear();
      headerSeen = true;
      names.forEach([&](const ZtString& name) { current.push_back(section(name)); });
      if (i < n && isSym(toks[i], ':')) {
        for (++i; ok && i < n && toks[i].kind != kLineBreak; ++i) {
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
          for (size_t c = 0; ok && c < current.size(); ++c)
            for (int k = 0; k < keys.count(); ++k)
              if (!store(at, current[c], *keys.at(k), values[static_cast<size_t>(k)])) break;
        }
      }
    } else if (t.kind != kWord && t.kind != kQuote && !isSym(t, '\\')) {
      ++i;  // a stray symbol or block between statements
    } else {
      // A key runs over every token up to the "=" of its line, so a drive
      // or share path (X:\proj, \\server\share) needs no quotes. A string
      // cut short by a line break took that break with it.
      auto endsLine = [&](const Token& k) {
        return k.kind == kLineBreak || (k.kind == kQuote && printable.at(k.offset) != '"');
      };
      size_t eq = i;
      while (eq < n && !endsLine(toks[eq]) && !isSym(toks[eq], '=')) ++eq;
      const bool hasEquals = eq < n && isSym(toks[eq], '=');
      if (!hasEquals && t.kind == kSymbol) {
        // Backslashes without an "=" are passed over like other stray
        // symbols, all at once so the line is not scanned again for each.
        while (i < eq && toks[i].kind != kWord && toks[i].kind != kQuote && !isSym(toks[i], '[')) ++i;
        continue;
      }
      const size_t at = i;
      if (!hasEquals) {
        refuseLine(at, "no \"=\" after the key");
        break;
      }
      ZtString key;
      auto takeKeyToken = [&]() {
        if (toks[i].kind == kQuote) {
          ++i;
          key += quotedText(toks, i);
        } else {
          key += toks[i++].text;
        }
      };
      takeKeyToken();
      bool addressed = false;
      ZtString sectionName;
      if (i < eq && toks[i].kind == kWord && toks[i].text == ".") {
        addressed = true;
        sectionName = key;
        key.clear();
        if (++i >= eq) {
          refuseLine(at, "no key after \".\"");
          break;
        }
      }
      while (i < eq) takeKeyToken();
      i = eq + 1;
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
      // Only a value with a "$" can name its own section.
      const bool named = value.contains('$');
      for (ZtConfig* s : targets)
        if (!store(at, s, key, named ? withSelfNamed(value, s->name()) : value)) break;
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

  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    ZtConfig* section = *it;
    bool any = false;
    section->options().forEach([&any](const ZtString&, const ZtString* v) { any = any || v->contains('$'); });
    if (!any) continue;  // nothing to resolve
    // Resolving sets existing keys only, so the key order stays as it is.
    const ZtStringList& keys = section->optionList();
    for (int k = 0; k < keys.count(); ++k) {
      const ZtString& key = *keys.at(k);
      if (!section->get(key).contains('$')) continue;  // nothing to resolve
      int id = nodeId(section, key);
      if (nodes[static_cast<size_t>(id)].index < 0) walk(id);
    }
  }
}
