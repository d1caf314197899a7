#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/zt_list.h"
#include "foundation/zt_string.h"

// Small splitters for the texts users write (resource and property lists,
// flag lists, expressions, range patterns). Each appends to outputs that the
// caller owns and accepts any text: unterminated quotes and groups simply run
// to the end. "Blank" below means space, TAB, CR or LF.

// The bytes up to the first '.' go to before, the bytes behind it to after;
// without a '.' the whole text goes to before.
void splitAtDot(const ZtString& text, ZtString& before, ZtString& after);

// The bytes before the first '=' go to key with every blank left out (the
// whole text when there is no '='; the result is then false). The bytes after
// it go to value without its leading blanks.
bool splitKeyValue(const ZtString& text, ZtString& key, ZtString& value);

// Operators ("!", "!=", "&", "&&", "|", "||", "(", ")", "*", "+", "-", "/",
// ":", "?", and "<", "=", ">" alone or with one more of them), quoted strings
// (their contents, quotes removed) and words.
void tokenizeExpression(const ZtString& text, ZtStringList& out);

// The fields between TABs; a trailing empty field is dropped.
void splitTabs(const ZtString& text, ZtStringList& out);

// A comma list whose items may hold [..] groups; blanks are dropped, and so
// are items left empty.
void splitGroupedList(const ZtString& text, ZtStringList& out);

// The items of splitGroupedList one at a time, none kept: f(const ZtString&)
// returns false to stop, and the result is then false.
template <class F>
bool forEachGroupedItem(const ZtString& text, F&& f) {
  const char* p = text.c_str();
  const int n = text.length();
  ZtString item;
  int depth = 0;
  for (int i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == ',' && depth == 0) {
      if (!item.empty() && !f(static_cast<const ZtString&>(item))) return false;
      item.clear();
      continue;
    }
    if (c == '[') {
      ++depth;
    } else if (c == ']' && depth > 0) {
      --depth;
    }
    item.appendChar(c);
  }
  return item.empty() || f(static_cast<const ZtString&>(item));
}

// The line, counted from 1, that holds the byte at offset; LF, CR LF and a
// lone CR each end a line.
int ztLineNumber(const ZtString& text, int offset);

// The memory one text of length bytes takes once appended to a ZtStringList:
// the string object, its buffer (ZtString keeps four times the length and
// four more, at least 16 bytes), the heap's bookkeeping of both blocks and
// two list slots (the list doubles as it grows). Bounds on what a text may
// expand to count this, not only characters.
constexpr int64_t ztListedTextCost(int64_t length) {
  return static_cast<int64_t>(sizeof(ZtString)) + std::max<int64_t>(16, 4 * length + 4) + 2 * 16 +
         2 * static_cast<int64_t>(sizeof(void*));
}

// A comma list whose items may hold "..", '..' and nested {..} groups, kept
// with their delimiters and backslash escapes (a backslash escapes only
// inside quotes); items are trimmed of blanks and empty ones dropped.
void splitQuotedList(const ZtString& text, ZtStringList& out);

// Words and single "[" and "]" tokens; blanks separate and are dropped.
void tokenizeBrackets(const ZtString& text, ZtStringList& out);

// Words, "," tokens, and the contents of "..", '..' (a backslash takes the
// next byte literally) and {..} groups (inner braces nest and stay). "(" and
// ")" end a word and are dropped.
void tokenizeQuoted(const ZtString& text, ZtStringList& out);
