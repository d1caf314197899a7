/*
 * Cuts text into pieces, and counts lines, in one pass from left to right bounded by the length,
 * so zero bytes are ordinary content. The list splitters copy each piece into a new string through
 * appendToken and never clear the list; splitGroupedList leaves the scanning to
 * forEachGroupedItem. No state is kept between calls.
 */
#include "foundation/zt_tokenizer.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The list owns the string once append() accepts it; a refused one is deleted here so that it does
// not leak.
void appendToken(ZtStringList& out, const char* p, int n) {
  ZtString* s = new ZtString(p, n);
  if (!out.append(s)) delete s;
}

void appendToken(ZtStringList& out, const ZtString& text) {
  ZtString* s = new ZtString(text);
  if (!out.append(s)) delete s;
}

bool isExpressionOperator(char c) {
  switch (c) {
    case '!': case '&': case '|': case '(': case ')': case '*': case '+':
    case '-': case '/': case ':': case '?': case '<': case '=': case '>':
      return true;
    default:
      return false;
  }
}

bool isComparison(char c) { return c == '<' || c == '=' || c == '>'; }

}  // namespace

// "a.b.c" gives "a" and "b.c". Both outputs are appended to, so what they held before stays in
// front.
void splitAtDot(const ZtString& text, ZtString& before, ZtString& after) {
  const char* p = text.c_str();
  const int n = text.length();
  int dot = 0;
  while (dot < n && p[dot] != '.') ++dot;
  before.appendBytes(p, dot);
  if (dot < n) after.appendBytes(p + dot + 1, n - dot - 1);
}

bool splitKeyValue(const ZtString& text, ZtString& key, ZtString& value) {
  const char* p = text.c_str();
  const int n = text.length();
  int i = 0;
  // By the time a missing '=' is noticed, key already holds the text. "my key = a b" gives "mykey"
  // and "a b".
  for (; i < n && p[i] != '='; ++i)
    if (!isBlank(p[i])) key.appendChar(p[i]);
  if (i >= n) return false;
  ++i;
  while (i < n && isBlank(p[i])) ++i;
  value.appendBytes(p + i, n - i);
  return true;
}

void tokenizeExpression(const ZtString& text, ZtStringList& out) {
  const char* p = text.c_str();
  const int n = text.length();
  int i = 0;
  while (i < n) {
    char c = p[i];
    if (isBlank(c)) {
      ++i;
      continue;
    }
    // Two-byte operators are tried first, or ">=" would come out as two tokens. At the end of the
    // text next is 0, which matches none of them.
    char next = i + 1 < n ? p[i + 1] : 0;
    if ((c == '!' && next == '=') || (c == '&' && next == '&') || (c == '|' && next == '|') ||
        (isComparison(c) && isComparison(next))) {
      appendToken(out, p + i, 2);
      i += 2;
    } else if (isExpressionOperator(c)) {
      appendToken(out, p + i, 1);
      ++i;
    } else if (c == '"' || c == '\'') {
      // An empty pair of quotes still yields an empty token.
      int start = ++i;
      while (i < n && p[i] != c) ++i;
      appendToken(out, p + start, i - start);
      if (i < n) ++i;  // the closing quote
    } else {
      int start = i;
      while (i < n && !isBlank(p[i]) && !isExpressionOperator(p[i]) && p[i] != '"' && p[i] != '\'') ++i;
      appendToken(out, p + start, i - start);
    }
  }
}

void splitTabs(const ZtString& text, ZtStringList& out) {
  const char* p = text.c_str();
  const int n = text.length();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] == '\t') {
      appendToken(out, p + start, i - start);
      start = i + 1;
    }
  }
  // "a", TAB, TAB, "b" gives "a", "" and "b". After a final TAB start equals n, so nothing is
  // added.
  if (start < n) appendToken(out, p + start, n - start);
}

int ztLineNumber(const ZtString& text, int offset) {
  const char* p = text.c_str();
  const int n = offset < text.length() ? offset : text.length();
  int line = 1;
  for (int i = 0; i < n; ++i)
    if (p[i] == '\n' || (p[i] == '\r' && (i + 1 >= text.length() || p[i + 1] != '\n'))) ++line;
  return line;
}

void splitGroupedList(const ZtString& text, ZtStringList& out) {
  // The item is one buffer reused for the next, hence the copy; returning true keeps the walk
  // going.
  forEachGroupedItem(text, [&out](const ZtString& item) {
    appendToken(out, item);
    return true;
  });
}

void splitQuotedList(const ZtString& text, ZtStringList& out) {
  const char* p = text.c_str();
  const int n = text.length();
  auto emit = [&](int start, int end) {
    while (start < end && isBlank(p[start])) ++start;
    while (end > start && isBlank(p[end - 1])) --end;
    if (end > start) appendToken(out, p + start, end - start);
  };
  int start = 0;
  int depth = 0;
  char quote = 0;
  for (int i = 0; i < n; ++i) {
    char c = p[i];
    if (quote) {
      if (c == '\\' && i + 1 < n) {
        ++i;  // the escaped byte can neither close the quote nor split
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // A stray '}' must not take depth below 0, or later commas would no longer split.
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      emit(start, i);
      start = i + 1;
    }
  }
  emit(start, n);
}

void tokenizeBrackets(const ZtString& text, ZtStringList& out) {
  const char* p = text.c_str();
  const int n = text.length();
  int i = 0;
  while (i < n) {
    char c = p[i];
    if (isBlank(c)) {
      ++i;
    } else if (c == '[' || c == ']') {
      appendToken(out, p + i, 1);
      ++i;
    } else {
      int start = i;
      while (i < n && !isBlank(p[i]) && p[i] != '[' && p[i] != ']') ++i;
      appendToken(out, p + start, i - start);
    }
  }
}

void tokenizeQuoted(const ZtString& text, ZtStringList& out) {
  const char* p = text.c_str();
  const int n = text.length();
  int i = 0;
  while (i < n) {
    char c = p[i];
    if (isBlank(c) || c == '(' || c == ')') {
      ++i;
    } else if (c == ',') {
      appendToken(out, p + i, 1);
      ++i;
    } else if (c == '"' || c == '\'') {
      // Built byte by byte, since the dropped backslashes keep it from being a slice of the text.
      ZtString token;
      ++i;
      while (i < n && p[i] != c) {
        // A backslash at the very end has nothing to escape and stays as written.
        if (p[i] == '\\' && i + 1 < n) ++i;
        token.appendChar(p[i]);
        ++i;
      }
      if (i < n) ++i;  // the closing quote
      appendToken(out, token);
    } else if (c == '{') {
      int start = ++i;
      // For {a {b} c} depth goes 1, 2, 1, 0 and the token is "a {b} c". Quotes have no meaning in
      // here, so a brace between them counts too.
      int depth = 1;
      while (i < n) {
        if (p[i] == '{') {
          ++depth;
        } else if (p[i] == '}' && --depth == 0) {
          break;
        }
        ++i;
      }
      appendToken(out, p + start, i - start);
      if (i < n) ++i;  // the closing brace
    } else {
      // A comma does not end a word: a,b is one token.
      int start = i;
      while (i < n && !isBlank(p[i]) && p[i] != '"' && p[i] != '\'' && p[i] != '(' && p[i] != ')') ++i;
      appendToken(out, p + start, i - start);
    }
  }
}
