#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zt_tokenizer.h"

namespace {

using Tokens = std::vector<std::string>;

Tokens texts(const ZtStringList& l) {
  Tokens v;
  for (int i = 0; i < l.count(); ++i) v.emplace_back(l.at(i)->c_str(), static_cast<size_t>(l.at(i)->length()));
  return v;
}

struct Case {
  const char* text;
  Tokens out;
};

template <class F>
void runTable(F split, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ZtStringList out;
    split(ZtString(c.text), out);
    EXPECT_EQ(texts(out), c.out) << '"' << c.text << '"';
  }
}

TEST(Tokenizer, SplitAtDot) {
  const struct {
    const char* text;
    const char* before;
    const char* after;
  } cases[] = {
      {"cpu.count", "pcpu", "acount"}, {"a.b.c", "pa", "ab.c"}, {"abc", "pabc", "a"},
      {".x", "p", "ax"},               {"x.", "px", "a"},        {"", "p", "a"},
  };
  for (const auto& c : cases) {
    ZtString before("p"), after("a");  // the parts are appended to what the outputs hold
    splitAtDot(c.text, before, after);
    EXPECT_STREQ(before.c_str(), c.before) << c.text;
    EXPECT_STREQ(after.c_str(), c.after) << c.text;
  }
}

TEST(Tokenizer, SplitKeyValue) {
  const struct {
    const char* text;
    bool ok;
    const char* key;
    const char* value;
  } cases[] = {
      {"a = 1", true, "a", "1"},
      {" k e\ty =\t v \n", true, "key", "v \n"},  // leading blanks go, trailing ones stay
      {"a==b", true, "a", "=b"},
      {"=x", true, "", "x"},
      {"a=", true, "a", ""},
      {"a=\r\n", true, "a", ""},
      {"no value here", false, "novaluehere", "old"},
      {"", false, "", "old"},
  };
  for (const auto& c : cases) {
    ZtString key, value("old");
    if (c.ok) value.clear();
    EXPECT_EQ(splitKeyValue(c.text, key, value), c.ok) << c.text;
    EXPECT_STREQ(key.c_str(), c.key) << c.text;
    EXPECT_STREQ(value.c_str(), c.value) << c.text;
  }
}

TEST(Tokenizer, Expression) {
  runTable(tokenizeExpression,
           {
               {"a>=b", {"a", ">=", "b"}},
               {"a&&!b", {"a", "&&", "!", "b"}},
               {"x != 'hello world'", {"x", "!=", "hello world"}},
               {"(a|b)||c", {"(", "a", "|", "b", ")", "||", "c"}},
               {"a&b", {"a", "&", "b"}},
               {"1 / 4", {"1", "/", "4"}},
               {"2/4", {"2", "/", "4"}},
               {"a<>b a=<b", {"a", "<>", "b", "a", "=<", "b"}},
               {"a===b", {"a", "==", "=", "b"}},
               {"a<b", {"a", "<", "b"}},
               {"-5+x*2", {"-", "5", "+", "x", "*", "2"}},
               {"a:b?c", {"a", ":", "b", "?", "c"}},
               {"1.5e3 hour_2", {"1.5e3", "hour_2"}},
               {"ab\"cd\"ef", {"ab", "cd", "ef"}},
               {"\"a'b\" 'c\"d'", {"a'b", "c\"d"}},
               {"'' x", {"", "x"}},  // an empty quoted string is still a token
               {"\"unterminated here", {"unterminated here"}},
               {"a\\", {"a\\"}},  // a trailing backslash is a byte of the word
               {"!", {"!"}},
               {"", {}},
               {" \t\r\n ", {}},
           });
}

TEST(Tokenizer, SplitTabs) {
  runTable(splitTabs, {
                          {"a\tb\t", {"a", "b"}},
                          {"a\tb", {"a", "b"}},
                          {"a\t\tb", {"a", "", "b"}},
                          {"a\t\t", {"a", ""}},  // only the one trailing empty field goes
                          {"\ta", {"", "a"}},
                          {"a b", {"a b"}},
                          {"", {}},
                      });
}

TEST(Tokenizer, GroupedList) {
  runTable(splitGroupedList, {
                                 {"a,b", {"a", "b"}},
                                 {"shot[1,2],x", {"shot[1,2]", "x"}},
                                 {" a , b ", {"a", "b"}},
                                 {"a b,c", {"ab", "c"}},
                                 {"a[b[1,2]],c", {"a[b[1,2]]", "c"}},
                                 {"a[1, 2", {"a[1,2"}},  // an unclosed group runs to the end
                                 {"a]1,2", {"a]1", "2"}},  // a stray "]" opens nothing
                                 {"x],[y,z", {"x]", "[y,z"}},
                                 {"a,,b,", {"a", "b"}},
                                 {"", {}},
                             });
}

TEST(Tokenizer, GroupedItemsOneAtATime) {
  std::vector<std::string> seen;
  EXPECT_FALSE(forEachGroupedItem(" a , b[1,2] ,,c,d", [&](const ZtString& item) {
    seen.emplace_back(item.c_str());
    return seen.size() < 3;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b[1,2]", "c"}));
  EXPECT_TRUE(forEachGroupedItem("", [](const ZtString&) { return false; }));
}

TEST(Tokenizer, LineNumbers) {
  const struct {
    const char* text;
    int offset;
    int line;
  } cases[] = {
      {"a\nb\nc", 4, 3}, {"a\r\nb", 3, 2}, {"a\r\nb", 2, 1}, {"a\rb\rc", 4, 3},
      {"a\n\n", 2, 2},   {"abc", 0, 1},      {"a\nb", 99, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(ztLineNumber(c.text, c.offset), c.line) << c.text << " " << c.offset;
}

TEST(Tokenizer, QuotedList) {
  runTable(splitQuotedList,
           {
               {"a=1, b=2", {"a=1", "b=2"}},
               {"v=\"x, y\", w", {"v=\"x, y\"", "w"}},
               {"v='a,b',c", {"v='a,b'", "c"}},
               {"v={a,{b,c}},d", {"v={a,{b,c}}", "d"}},
               {"{a\"}\",b},c", {"{a\"}\",b}", "c"}},
               {"v=\"a\\\",b\",c", {"v=\"a\\\",b\"", "c"}},  // an escaped quote does not close
               {"v=\"a\\", {"v=\"a\\"}},                     // trailing backslash, unclosed quote
               {"v=a\\,b", {"v=a\\", "b"}},                 // outside quotes a backslash is a plain byte
               {"v={a,b", {"v={a,b"}},
               {"v=}a,b", {"v=}a", "b"}},
               {"  \t a \r\n, ,b", {"a", "b"}},
               {"a b , c", {"a b", "c"}},
               {"", {}},
           });
}

TEST(Tokenizer, Brackets) {
  runTable(tokenizeBrackets, {
                                 {"shot[1-3]", {"shot", "[", "1-3", "]"}},
                                 {"a b [ c ]d", {"a", "b", "[", "c", "]", "d"}},
                                 {"[[x]]", {"[", "[", "x", "]", "]"}},
                                 {"a]", {"a", "]"}},
                                 {"a[", {"a", "["}},
                                 {"", {}},
                             });
}

TEST(Tokenizer, Quoted) {
  runTable(tokenizeQuoted,
           {
               {"a b", {"a", "b"}},
               {"a , b", {"a", ",", "b"}},
               {",x", {",", "x"}},
               {"a,b", {"a,b"}},  // a word ends only at blanks, quotes and parentheses
               {"\"hello world\" x", {"hello world", "x"}},
               {"'it''s'", {"it", "s"}},
               {"\"a\\\"b\"", {"a\"b"}},
               {"\"a\\\\b\"", {"a\\b"}},
               {"'a\\'b'", {"a'b"}},
               {"\"abc\\", {"abc\\"}},  // a trailing backslash has nothing to escape
               {"\"unterminated x", {"unterminated x"}},
               {"\"\"", {""}},
               {"{a {b} c} d", {"a {b} c", "d"}},
               {"{a {b c", {"a {b c"}},  // unbalanced braces run to the end
               {"{}", {""}},
               {"a}b", {"a}b"}},
               {"f(x) y", {"f", "x", "y"}},
               {"((", {}},
               {"ab\"cd\"", {"ab", "cd"}},
               {"\t\r\n", {}},
           });
}

}  // namespace
