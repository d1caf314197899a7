#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <vector>

#include "foundation/zt_regex.h"

namespace {

std::vector<std::string> texts(const ZtStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.count(); ++i) v.emplace_back(l.at(i)->c_str(), static_cast<size_t>(l.at(i)->length()));
  return v;
}

std::string repeated(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

struct MatchCase {
  std::string pattern;
  std::string subject;
  bool matched;
  std::vector<std::string> groups;
};

TEST(Regex, MatchTable) {
  const MatchCase cases[] = {
      {"^job [0-9]+$", "job 42", true, {}},                          // no groups: nothing appended
      {"job", "the job log", true, {}},                               // not anchored
      {"([a-z]+)=([0-9]+)", "x key=42 y", true, {"key", "42"}},      // two groups
      {"(a)?(b)", "b", true, {"", "b"}},                              // an unset group gives ""
      {"(x)|(y)", "y", true, {"", "y"}},
      {"(x)|y", "y", true, {}},                                       // groups after the last set one are not counted
      {"(\\d+)", "no digits", false, {}},
      {"^abc", "xabc", false, {}},
      {"", "", true, {}},
      {repeated("(a)", 33), repeated("a", 33), true, std::vector<std::string>(33, "a")},
      {repeated("(a)", 34), repeated("a", 34), true, {}},             // more groups than the offsets hold
      {repeated("(b)", 40), repeated("b", 40), true, {}},
  };
  for (const MatchCase& c : cases) {
    ZtRegex re(ZtString(c.pattern.data(), static_cast<int>(c.pattern.size())));
    ZtStringList groups;
    EXPECT_EQ(re.match(ZtString(c.subject.data(), static_cast<int>(c.subject.size())), groups), c.matched)
        << c.pattern;
    EXPECT_EQ(texts(groups), c.groups) << c.pattern;
    EXPECT_TRUE(re.error().empty()) << c.pattern;
  }
}

TEST(Regex, GroupsAreAppendedToWhatTheListHolds) {
  ZtRegex re("^(\\w+): (.*)$");
  ZtStringList groups;
  groups.append(new ZtString("earlier"));
  ASSERT_TRUE(re.match("frame: 12 done", groups));
  ASSERT_TRUE(re.match("host: node7", groups));
  EXPECT_EQ(texts(groups), (std::vector<std::string>{"earlier", "frame", "12 done", "host", "node7"}));
}

TEST(Regex, PatternAndSubjectMayHoldZeroBytes) {
  ZtRegex re(ZtString("a\0(b+)", 6));
  ZtStringList groups;
  EXPECT_TRUE(re.match(ZtString("xa\0bbc", 6), groups));
  EXPECT_EQ(texts(groups), (std::vector<std::string>{"bb"}));
  groups.clear();
  EXPECT_FALSE(re.match(ZtString("xa"), groups));
}

TEST(Regex, OptionsReachTheCompiler) {
  ZtRegex re("^(frame) done$");
  EXPECT_EQ(re.options(), 0);
  ZtStringList groups;
  EXPECT_FALSE(re.match("FRAME done", groups));
  re.setOptions(PCRE2_CASELESS);
  EXPECT_TRUE(re.match("FRAME done", groups));
  EXPECT_EQ(texts(groups), (std::vector<std::string>{"FRAME"}));
}

TEST(Regex, BadPatternsGiveTheCompilerMessage) {
  const struct {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"(abc", "missing closing parenthesis"},
      {"[z-a]", "range out of order in character class"},
      {"*a", "quantifier does not follow a repeatable item"},
      {"a\\", "\\ at end of pattern"},
  };
  for (const auto& c : cases) {
    ZtRegex re(c.pattern);
    ZtStringList groups;
    groups.append(new ZtString("kept"));
    EXPECT_FALSE(re.match("abc", groups)) << c.pattern;
    EXPECT_STREQ(re.error().c_str(), c.error) << c.pattern;
    EXPECT_EQ(texts(groups), (std::vector<std::string>{"kept"})) << c.pattern;
  }
}

}  // namespace
