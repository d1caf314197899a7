#include "foundation/zt_config.h"

#include <string>
#include <unordered_set>

#include "foundation/zt_log.h"
#include "foundation/zt_tokenizer.h"
#include "platform/zt_fs.h"

ZT_RECORD_DEFINE(ZtConfig)
ZT_CONTAINER_DEFINE(ZtList<ZtConfig>)
ZT_CONTAINER_DEFINE(ZtHash<ZtConfig>)
ZT_CONTAINER_DEFINE(ZtList<ZtOption>)
ZtConfigList::~ZtConfigList() = default;
ZtConfigHash::~ZtConfigHash() = default;
ZtOptionList::~ZtOptionList() = default;

const char* const ZtConfig::kNotInTemplate = "# these are not included in the template";

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool endsBare(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '#' || c == '\n' || static_cast<unsigned char>(c) >= 128;
}

// True when "{" value "}" reads back as value: no prefix closes more braces
// than it opens, and the whole closes all it opens.
bool bracesBalance(const ZtString& value) {
  int depth = 0;
  for (int i = 0, n = value.length(); i < n; ++i) {
    char c = value.c_str()[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

}  // namespace

bool ZtSettingBudget::admit(const ZtString* old, const ZtString& key, const ZtString& value, std::string& why) {
  // A new setting keeps its key twice (the order and the table, with its
  // slots); a replaced value grows only when the new one is longer.
  const int64_t adds = old ? 0 : 1;
  int64_t cost = ztListedTextCost(value.length());
  if (old) {
    cost -= ztListedTextCost(old->length());
    if (cost < 0) cost = 0;
  } else {
    cost += 2 * ztListedTextCost(key.length());
  }
  if (settings_ + adds > kMaxSettings) {
    why = "more than " + std::to_string(kMaxSettings) + " settings";
    return false;
  }
  if (bytes_ + cost > kMaxBytes) {
    why = "settings take more than " + std::to_string(kMaxBytes >> 20) + " MiB";
    return false;
  }
  settings_ += adds;
  bytes_ += cost;
  return true;
}

void ZtConfig::assign(const ZtConfig& other) {
  if (&other == this) return;
  address_.copyFrom(other.address_);
  name_ = other.name_;
  options_.copyFrom(other.options_);
  if (other.optionList_.count() > 0) {
    optionList_.copyFrom(other.optionList_);
  } else {
    options_.copyKeys(optionList_);
  }
}

void ZtConfig::readFile(const ZtString& path) {
  std::string bytes;
  if (!ztReadWholeFile(path.c_str(), bytes)) {
    loaded_ = false;
    return;
  }
  text_.setBytes(bytes.data(), static_cast<int>(bytes.size()));
  pos_ = 0;
  loaded_ = true;
  parse();
}

void ZtConfig::fromText(const ZtString& text) {
  text_ = text;
  pos_ = 0;
  loaded_ = true;
  parse();
}

const ZtString& ZtConfig::get(const ZtString& key) const {
  const ZtString* v = options_.find(key);
  return v ? *v : empty_;
}

void ZtConfig::set(const ZtString& key, const ZtString& value) { store(options_.find(key), key, value); }

bool ZtConfig::setWithin(ZtSettingBudget& budget, const ZtString& key, const ZtString& value, std::string& why) {
  ZtString* existing = options_.find(key);
  if (!budget.admit(existing, key, value, why)) return false;
  store(existing, key, value);
  return true;
}

void ZtConfig::store(ZtString* existing, const ZtString& key, const ZtString& value) {
  if (existing) {
    *existing = value;
    return;
  }
  ztAppendOrThrow(optionList_, new ZtString(key));
  options_.insertKeyCopy(new ZtString(value), key);
}

void ZtConfig::keys(ZtStringList& out) const {
  optionList_.forEach([&out](const ZtString& k) { ztAppendOrThrow(out, new ZtString(k)); });
}

void ZtConfig::skipLine() {
  const char* s = text_.c_str();
  int n = text_.length();
  while (pos_ < n && s[pos_] != '\n') ++pos_;
  if (pos_ < n) ++pos_;
}

void ZtConfig::parse() {
  const char* s = text_.c_str();
  int n = text_.length();
  ZtSettingBudget budget;
  while (pos_ < n) {
    int start = pos_;
    while (pos_ < n && isBlank(s[pos_])) ++pos_;
    if (pos_ >= n) break;
    if (s[pos_] == '#') {
      skipLine();
    } else if (s[pos_] == '[') {
      // Section headers are passed over: every key lands in this one section.
      while (pos_ < n && s[pos_] != ']') ++pos_;
      if (pos_ < n) ++pos_;
    } else if (!parseKeyLine(budget)) {
      pos_ = n;
      break;
    }
    if (pos_ == start) ++pos_;
  }
}

bool ZtConfig::parseKeyLine(ZtSettingBudget& budget) {
  const char* s = text_.c_str();
  int n = text_.length();
  const int lineStart = pos_;
  while (pos_ < n && isBlank(s[pos_])) ++pos_;
  if (pos_ < n && s[pos_] == '#') {
    skipLine();
    return true;
  }
  ZtString key;
  while (pos_ < n) {
    char c = s[pos_];
    if (isBlank(c)) {
      ++pos_;
    } else if (c == '\n') {
      ++pos_;
      return true;
    } else if (c == '#') {
      // A key cut short by a comment: the rest of the line is the comment.
      skipLine();
      return true;
    } else if (c == '=') {
      ++pos_;
      ZtString value = readValue();
      std::string why;
      if (!setWithin(budget, key, value, why)) {
        ztLogError("configuration line " + std::to_string(ztLineNumber(text_, lineStart)) + ": " + why +
                   "; the rest is not read");
        return false;
      }
      return true;
    } else {
      int run = pos_;
      while (pos_ < n && !isBlank(s[pos_]) && s[pos_] != '\n' && s[pos_] != '#' && s[pos_] != '=') ++pos_;
      key.appendBytes(s + run, pos_ - run);
    }
  }
  return true;
}

ZtString ZtConfig::readValue() {
  const char* s = text_.c_str();
  int n = text_.length();
  while (pos_ < n && isBlank(s[pos_])) ++pos_;
  ZtString value;
  if (pos_ >= n) return value;
  char c = s[pos_];
  if (c == '\'' || c == '"') {
    ++pos_;
    while (pos_ < n && s[pos_] != c && s[pos_] != '\n') {
      if (s[pos_] != '\r') value.appendChar(s[pos_]);
      ++pos_;
    }
    if (pos_ < n && s[pos_] == c) ++pos_;
  } else if (c == '{') {
    ++pos_;
    int depth = 1;
    while (pos_ < n) {
      char ch = s[pos_];
      if (ch == '{') {
        ++depth;
      } else if (ch == '}' && --depth == 0) {
        ++pos_;
        break;
      }
      if (ch != '\r') value.appendChar(ch);
      ++pos_;
    }
  } else {
    int run = pos_;
    while (pos_ < n && !endsBare(s[pos_])) ++pos_;
    value.setBytes(s + run, pos_ - run);
  }
  // The rest of the line goes; a line break that ended the value is this one.
  skipLine();
  return value;
}

bool ZtConfig::formatValue(const ZtString& value, ZtString& out) {
  out.clear();
  bool lineBreak = false, cr = false, blank = false, bareBreaker = false, dquote = false, squote = false;
  const char* s = value.c_str();
  int n = value.length();
  for (int i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '\n') lineBreak = true;
    if (c == '\r') cr = true;
    if (c == ' ' || c == '\t') blank = true;
    if (endsBare(c)) bareBreaker = true;
    if (c == '"') dquote = true;
    if (c == '\'') squote = true;
  }
  auto wrap = [&out, &value](char open, char close) {
    out.appendChar(open);
    out += value;
    out.appendChar(close);
  };
  if (lineBreak || cr) {
    wrap('{', '}');
    return !cr && bracesBalance(value);
  }
  // A bare value must also not look like the start of a quoted or braced one.
  bool bare = !bareBreaker && !blank && (n == 0 || (s[0] != '"' && s[0] != '\'' && s[0] != '{'));
  if (bare) {
    out = value;
    return true;
  }
  if (!dquote) {
    wrap('"', '"');
  } else if (!squote) {
    wrap('\'', '\'');
  } else if (bracesBalance(value)) {
    wrap('{', '}');
  } else {
    wrap('"', '"');
    return false;
  }
  return true;
}

namespace {

// The template cut into lines: a line break inside an open brace block
// belongs to the line.
void templateLines(const ZtString& text, ZtBaseList<ZtString>& lines) {
  const char* s = text.c_str();
  int n = text.length();
  int start = 0, depth = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (c == '\n' && depth <= 0) {
      ztAppendOrThrow(lines, new ZtString(s + start, i - start));
      start = i + 1;
      depth = 0;
    }
  }
  if (start < n) ztAppendOrThrow(lines, new ZtString(s + start, n - start));
}

// The key a template line names, found from its first lower-case letter;
// false when the line names none.
bool templateKey(const ZtString& line, bool commented, ZtString& key) {
  const char* s = line.c_str();
  int n = line.length();
  int i = commented ? 1 : 0;
  while (i < n && !(s[i] >= 'a' && s[i] <= 'z')) ++i;
  if (i >= n) return false;
  key.clear();
  for (; i < n; ++i) {
    char c = s[i];
    if (c == '=') return true;
    if (c == '.') return false;
    if (c != ' ' && c != '\t') key.appendChar(c);
  }
  return false;
}

}  // namespace

bool ZtConfig::fillTemplate(ZtString& out, const ZtString& templateText) const {
  out.clear();
  bool intact = true;
  std::unordered_set<std::string> written;
  auto isWritten = [&written](const ZtString& k) {
    return written.count(std::string(k.c_str(), static_cast<size_t>(k.length()))) > 0;
  };
  auto markWritten = [&written](const ZtString& k) {
    written.insert(std::string(k.c_str(), static_cast<size_t>(k.length())));
  };
  auto writeSetting = [&](const ZtString& k, const ZtString& v) {
    ZtString formatted;
    if (!formatValue(v, formatted)) intact = false;
    out += k;
    out += " = ";
    out += formatted;
    out += "\n";
  };

  ZtBaseList<ZtString> lines;
  templateLines(templateText, lines);
  ZtString marker(kNotInTemplate);
  for (int li = 0, ln = lines.count(); li < ln; ++li) {
    const ZtString& line = *lines.at(li);
    if (line.empty()) {
      out += "\n";
      continue;
    }
    // What follows the marker is the block an earlier fill appended; it is
    // written anew from the settings below.
    if (line.sameBytes(marker)) break;
    bool commented = line.at(0) == '#';
    ZtString key;
    bool keyLine = templateKey(line, commented, key);
    const ZtString* value = keyLine ? options_.find(key) : nullptr;
    if (value) {
      if (!isWritten(key)) {
        writeSetting(key, *value);
        markWritten(key);
      }
    } else if (keyLine && !commented) {
      out += "#";
      out += line;
      out += "\n";
      markWritten(key);
    } else {
      out += line;
      out += "\n";
    }
  }

  bool markerWritten = false;
  optionList_.forEach([&](const ZtString& k) {
    const ZtString* value = options_.find(k);
    if (!value || isWritten(k)) return;
    if (!markerWritten) {
      out += kNotInTemplate;
      out += "\n";
      markerWritten = true;
    }
    writeSetting(k, *value);
    markWritten(k);
  });
  if (markerWritten) out += "\n";
  return intact;
}
