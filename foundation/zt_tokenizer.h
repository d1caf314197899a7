#pragma once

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
