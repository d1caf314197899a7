#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/zt_range.h"
#include "foundation/zt_tokenizer.h"

namespace {

std::vector<int> framesOf(const ZtRange& r) {
  std::vector<int> v;
  for (int i = 0; i < r.count(); ++i) v.push_back(r.at(i));
  return v;
}

std::vector<std::string> texts(const ZtStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.count(); ++i) v.emplace_back(l.at(i)->c_str(), static_cast<size_t>(l.at(i)->length()));
  return v;
}

ZtRange rangeOf(const std::vector<int>& frames) {
  ZtRange r;
  for (int f : frames) r.append(f);
  return r;
}

// Restores the process-wide frame limit however a test ends.
struct FrameLimitGuard {
  explicit FrameLimitGuard(int64_t limit) { ztSetRangeFrameLimit(limit); }
  ~FrameLimitGuard() { ztSetRangeFrameLimit(kZtDefaultRangeFrameLimit); }
};

struct ParseCase {
  const char* text;
  std::vector<int> frames;
  int width;
};

TEST(RangeParse, Table) {
  const ParseCase cases[] = {
      {"1-5", {1, 2, 3, 4, 5}, 1},
      {"5-1", {5, 4, 3, 2, 1}, 1},
      {"1-10x3", {1, 4, 7, 10}, 1},
      {"1-10X3", {2, 3, 5, 6, 8, 9}, 1},
      {"1,3,5-6", {1, 3, 5, 6}, 1},
      {"007-009", {7, 8, 9}, 3},
      {"", {}, 0},
      {"abc", {}, 0},
      {"1-5,x", {1, 2, 3, 4, 5}, 1},
      {"1-5x0", {1, 2, 3, 4, 5}, 1},
      {"10-1x3", {10, 7, 4, 1}, 2},
      {"10-1X3", {9, 8, 6, 5, 3, 2}, 2},
      {"1-5X1", {}, 1},
      {"-3--1", {-3, -2, -1}, 1},
      {"-12", {-12}, 2},
      {"1 - 5", {1, 2, 3, 4, 5}, 1},
      {" 2 ,\t4 -\n6 x 2", {2, 4, 6}, 1},
      {"1-9x4", {1, 5, 9}, 1},
      {"1-8x4", {1, 5}, 1},
      {"1-10x-3", {1, 4, 7, 10}, 1},  // the step's sign is dropped
      {"3,-", {3}, 1},                 // a lone minus sign ends the parse
      {"3,4-", {3}, 1},                // no end number: the item adds nothing
      {"3,4-6x", {3}, 1},              // no step: the item adds nothing
      {"1-3;7", {1, 2, 3}, 1},         // whatever follows the last item is ignored
      {"0001", {1}, 4},
      {"7,7,7", {7, 7, 7}, 1},
  };
  for (const ParseCase& c : cases) {
    ZtRange r(c.text);
    EXPECT_EQ(framesOf(r), c.frames) << c.text;
    EXPECT_EQ(r.width(), c.width) << c.text;
    EXPECT_TRUE(r.error().empty()) << c.text;
  }
}

TEST(RangeParse, ParseAppendsAndSetStartsOver) {
  ZtRange r("1-2");
  r.parse("08-09");
  EXPECT_EQ(framesOf(r), (std::vector<int>{1, 2, 8, 9}));
  EXPECT_EQ(r.width(), 2);
  r.set("4");
  EXPECT_EQ(framesOf(r), (std::vector<int>{4}));
  EXPECT_EQ(r.width(), 1);
  r.clear();
  EXPECT_EQ(r.count(), 0);
  EXPECT_EQ(r.at(0), 0);
}

TEST(RangeParse, AtOutsideTheListIsZero) {
  ZtRange r("5-6");
  EXPECT_EQ(r.at(-1), 0);
  EXPECT_EQ(r.at(2), 0);
  EXPECT_EQ(r.at(1), 6);
}

// Ends at the extremes of int used to wrap the loop counters; in 64 bits they
// give exactly the frames asked for.
TEST(RangeParse, EndsAtTheIntExtremes) {
  const ParseCase cases[] = {
      {"2147483640-2147483647", {2147483640, 2147483641, 2147483642, 2147483643, 2147483644, 2147483645,
                                 2147483646, 2147483647}, 10},
      {"2147483647-2147483645", {2147483647, 2147483646, 2147483645}, 10},
      {"-2147483646--2147483648", {-2147483646, -2147483647, INT32_MIN}, 10},
      {"0-2147483647x1000000000", {0, 1000000000, 2000000000}, 1},
      {"-2147483648-2147483647x2147483647", {INT32_MIN, -1, 2147483646}, 10},
      {"2147483647-2147483647", {2147483647}, 10},
      {"2147483645-2147483647X2", {2147483646}, 10},
      {"-2147483648", {INT32_MIN}, 10},
  };
  for (const ParseCase& c : cases) {
    ZtRange r(c.text);
    EXPECT_TRUE(r.error().empty()) << c.text;
    EXPECT_EQ(framesOf(r), c.frames) << c.text;
    EXPECT_EQ(r.width(), c.width) << c.text;
  }
}

struct RefusedCase {
  const char* text;
  std::vector<int> kept;  // frames of the items before the refused one
  const char* error;
};

TEST(RangeParse, RefusedTexts) {
  const RefusedCase cases[] = {
      {"2147483648", {}, "frame number outside the 32-bit range"},
      {"-2147483649", {}, "frame number outside the 32-bit range"},
      {"1-99999999999999999999999999", {}, "frame number outside the 32-bit range"},
      {"5,1-10x4294967296", {5}, "frame number outside the 32-bit range"},
      {"0-2147483647", {}, "frame range gives more than 10000000 frames"},
      {"1,-2147483648-2147483647", {1}, "frame range gives more than 10000000 frames"},
      {"0-2147483647X2", {}, "frame range gives more than 10000000 frames"},
  };
  for (const RefusedCase& c : cases) {
    ZtRange r;
    EXPECT_FALSE(r.set(c.text)) << c.text;
    EXPECT_EQ(framesOf(r), c.kept) << c.text;
    EXPECT_STREQ(r.error().c_str(), c.error) << c.text;
  }
  // A later successful parse clears the reason.
  ZtRange r("2147483648");
  EXPECT_TRUE(r.set("1"));
  EXPECT_TRUE(r.error().empty());
}

TEST(RangeParse, FrameLimitIsASettingAndCountsTheWholeList) {
  FrameLimitGuard guard(10);
  EXPECT_EQ(ztRangeFrameLimit(), 10);
  ZtRange r;
  EXPECT_TRUE(r.set("1-10"));
  EXPECT_EQ(r.count(), 10);
  EXPECT_FALSE(r.parse("11"));  // appends past the ten already held
  EXPECT_EQ(r.count(), 10);
  EXPECT_STREQ(r.error().c_str(), "frame range gives more than 10 frames");
  EXPECT_TRUE(r.set("1-20x2"));
  EXPECT_FALSE(r.set("1-20x2,5-11"));
  EXPECT_EQ(r.count(), 10);
  EXPECT_FALSE(r.set("1-30X3"));  // keeps 20 of the 30
  EXPECT_EQ(r.count(), 0);
  EXPECT_TRUE(r.set("1-15X3"));  // keeps 10 of the 15
  EXPECT_EQ(r.count(), 10);
  ztSetRangeFrameLimit(0);
  EXPECT_EQ(ztRangeFrameLimit(), kZtDefaultRangeFrameLimit);
  ztSetRangeFrameLimit(int64_t(1) << 40);
  EXPECT_EQ(ztRangeFrameLimit(), INT32_MAX);
}

TEST(RangeOrder, SortReverseUnique) {
  ZtRange r = rangeOf({5, 1, 3, 1, 5, 2});
  r.sort();
  EXPECT_EQ(framesOf(r), (std::vector<int>{1, 1, 2, 3, 5, 5}));
  r.reverse();
  EXPECT_EQ(framesOf(r), (std::vector<int>{5, 5, 3, 2, 1, 1}));
  r.sortUnique();
  EXPECT_EQ(framesOf(r), (std::vector<int>{1, 2, 3, 5}));
  ZtRange extremes = rangeOf({INT32_MAX, INT32_MIN, 0});
  extremes.sort();
  EXPECT_EQ(framesOf(extremes), (std::vector<int>{INT32_MIN, 0, INT32_MAX}));
}

struct OrderCase {
  std::vector<int> in;
  std::vector<int> out;
};

TEST(RangeOrder, BinaryOrder) {
  const OrderCase cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 9, 5, 3, 7, 2, 4, 6, 8}},
      {{1, 2, 3, 4}, {1, 4, 2, 3}},
      {{10, 20, 30, 40, 50}, {10, 50, 30, 20, 40}},
      {{1, 2, 3}, {1, 2, 3}},
      {{9, 8}, {9, 8}},
      {{}, {}},
      // Not sorted first: positions, not values, are bisected.
      {{5, 1, 4, 2, 3, 0}, {5, 0, 4, 1, 2, 3}},
  };
  for (const OrderCase& c : cases) {
    ZtRange r = rangeOf(c.in);
    r.binaryOrder();
    EXPECT_EQ(framesOf(r), c.out);
  }
}

TEST(RangeOrder, BinaryOrderKeepsEveryFrameOnce) {
  for (int n = 4; n <= 70; ++n) {
    ZtRange r;
    for (int i = 0; i < n; ++i) r.append(i);
    r.binaryOrder();
    ASSERT_EQ(r.count(), n);
    std::vector<int> seen(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) ++seen[static_cast<size_t>(r.at(i))];
    for (int i = 0; i < n; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], 1) << "n=" << n << " frame " << i;
    EXPECT_EQ(r.at(0), 0);
    EXPECT_EQ(r.at(1), n - 1);
  }
}

TEST(RangeText, IsRangeText) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"1-5", true},      {"1 - 5", true},   {"1-10x2,7", true}, {"-3--1", true},  {"1-9X3", true},
      {"x1-5", false},    {",1", false},     {"X1", false},      {"  \t\n", false}, {"", false},
      {"1-5a", false},    {"1\r", false},    {"shot[1-3]", false}, {"render", false}, {"1.5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZtRange::isRangeText(c.text), c.expected) << '"' << c.text << '"';
}

struct ChunkCase {
  std::vector<int> frames;
  int size;
  std::vector<std::string> out;
};

TEST(RangeChunks, Table) {
  std::vector<int> odd;
  for (int f = 1; f < 20; f += 2) odd.push_back(f);
  const ChunkCase cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, {"1-3", "4-6", "7-9", "10"}},
      {odd, 4, {"1-7x2", "9-15x2", "17-19x2"}},
      {{1, 2, 3, 10, 20, 30}, 100, {"1-3", "10-30x10"}},
      {{1, 2, 3, 5, 7}, 100, {"1-3", "5", "7"}},
      {{4, 8}, 5, {"4-8x4"}},
      {{4, 8}, 1, {"4", "8"}},
      {{4, 5}, 2, {"4-5"}},
      {{7}, 3, {"7"}},
      {{7, 7, 7}, 3, {"7"}},
      {{3, 1, 2, 2}, 10, {"1-3"}},
      {{1, 2, 3, 4}, 1, {"1", "2", "3", "4"}},
      {{1, 2, 3, 4}, 4, {"1-4"}},
      {{1, 2, 3, 4}, 3, {"1-3", "4"}},
      {{1, 2, 3, 4, 5}, 2, {"1-2", "3-4", "5"}},
      {{1, 5, 6, 7, 20}, 10, {"1", "5-7", "20"}},
      {{-6, -4, -2}, 10, {"-6--2x2"}},
      {{0, 3, 6, 9, 10, 11}, 10, {"0-9x3", "10", "11"}},
      {{}, 3, {}},
      {{1, 2, 3}, 0, {}},
      // A step too large for the 32-bit step of a range text: two texts.
      {{INT32_MIN, INT32_MAX}, 5, {"-2147483648", "2147483647"}},
      {{INT32_MIN, -1, INT32_MAX - 1}, 5, {"-2147483648-2147483646x2147483647"}},
  };
  for (const ChunkCase& c : cases) {
    ZtRange r = rangeOf(c.frames);
    ZtStringList out;
    r.chunks(c.size, out);
    EXPECT_EQ(texts(out), c.out) << "size " << c.size;
  }
}

TEST(RangeChunks, ChunksReadBackToTheSameFrames) {
  ZtRange r("1-100x3,200-260X4,301,302,305");
  ZtRange sorted = r;
  sorted.sortUnique();
  for (int size : {1, 2, 5, 17, 1000}) {
    ZtStringList out;
    ZtRange copy = r;
    copy.chunks(size, out);
    ZtRange back;
    for (int i = 0; i < out.count(); ++i) {
      ASSERT_TRUE(ZtRange::isRangeText(*out.at(i)));
      EXPECT_TRUE(back.parse(*out.at(i)));
    }
    EXPECT_EQ(framesOf(back), framesOf(sorted)) << "size " << size;
  }
}

struct ExpandCase {
  int order;
  const char* text;
  std::vector<std::string> out;
};

TEST(RangeExpand, Table) {
  const ExpandCase cases[] = {
      {0, "shot[1-3]", {"shot1", "shot2", "shot3"}},
      {0, "shot[01-03],extra", {"shot01", "shot02", "shot03", "extra"}},
      {0, "5-7", {"5", "6", "7"}},
      {0, "007-009", {"7", "8", "9"}},  // a plain range text is written without zeros
      {0, "render", {"render"}},
      {0, "a, b ,c", {"a", "b", "c"}},
      {0, "host[1-2].farm", {"host1.farm", "host2.farm"}},
      {0, "[8-9]", {"8", "9"}},
      {0, "f[3-1]", {"f3", "f2", "f1"}},
      {0, "n[-2-1]", {"n-2", "n-1", "n0", "n1"}},
      {0, "n[-02-01]", {"n-2", "n-1", "n00", "n01"}},
      {0, "s[1,3],t[5]", {"s1", "s3", "t5"}},
      {0, "a [ 1 - 2 ] b", {"a1b", "a2b"}},    // blanks are dropped before tokens are joined
      {0, "a[b]", {}},                         // a range token without frames adds nothing
      {0, "a[b],c", {"c"}},
      {0, "a[", {"a["}},                       // no token after "[": the item as it stands
      {0, "a[1-2", {"a1", "a2"}},              // an unclosed group still expands
      {0, "a[1-2]b[5-6]", {"a1b[5-6]", "a2b[5-6]"}},  // only the first group expands
      {0, "", {}},
      // The ends of int, written as "%d" and "%0*d" write them.
      {0, "-2147483648-2147483647x2147483647", {"-2147483648", "-1", "2147483646"}},
      {0, "f[-2147483648,2147483647]", {"f-2147483648", "f2147483647"}},
      {0, "f[-0000000000002147483648]", {"f-000000000002147483648"}},
      {0, "f[000000000002147483647]", {"f000000000002147483647"}},
      {0, "f[-007]", {"f-07"}},
      {1, "1-9", {"1", "9", "5", "3", "7", "2", "4", "6", "8"}},
      {1, "x[5,1,3,2,4]", {"x1", "x5", "x3", "x2", "x4"}},
      {2, "x[3,1,2]", {"x1", "x2", "x3"}},
      {3, "x[3,1,2]", {"x3", "x2", "x1"}},
      {4, "x[5,1,3,2,4]", {"x5", "x4", "x3", "x1", "x2"}},
      {5, "x[3,1,2]", {"x2", "x1", "x3"}},
      {9, "x[3,1,2]", {"x3", "x1", "x2"}},
  };
  for (const ExpandCase& c : cases) {
    ZtStringList out;
    ZtString why;
    EXPECT_TRUE(expandRangePattern(c.order, c.text, out, &why)) << c.text;
    EXPECT_EQ(texts(out), c.out) << "order " << c.order << " " << c.text;
    EXPECT_TRUE(why.empty());
  }
}

TEST(RangeExpand, AppendsToWhatTheListHolds) {
  ZtStringList out;
  out.append(new ZtString("first"));
  EXPECT_TRUE(expandRangePattern(0, "a[1-2]", out));
  EXPECT_EQ(texts(out), (std::vector<std::string>{"first", "a1", "a2"}));
}

TEST(RangeExpand, ZeroFillIsCappedAtThirtyDigits) {
  ZtStringList out;
  const std::string zeros(40, '0');
  EXPECT_TRUE(expandRangePattern(0, ("f[" + zeros + "7]").c_str(), out));
  ASSERT_EQ(out.count(), 1);
  EXPECT_EQ(texts(out)[0], "f" + std::string(29, '0') + "7");
  out.clear();
  EXPECT_TRUE(expandRangePattern(0, ("f[-" + zeros + "7]").c_str(), out));
  EXPECT_EQ(texts(out)[0], "f-" + std::string(28, '0') + "7");
}

TEST(RangeExpand, RefusedTextsLeaveTheListAsItWas) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"0-2147483647", "frame range gives more than 10000000 frames"},
      {"shot[0-2147483647]", "frame range gives more than 10000000 frames"},
      {"a,b[1-3],shot[1-2147483648]", "frame number outside the 32-bit range"},
      {"2147483648", "frame number outside the 32-bit range"},
      {"a[1-6000000],b[1-6000000]", "frame range gives more than 10000000 frames"},
  };
  for (const auto& c : cases) {
    ZtStringList out;
    out.append(new ZtString("kept"));
    ZtString why;
    EXPECT_FALSE(expandRangePattern(0, c.text, out, &why)) << c.text;
    EXPECT_EQ(texts(out), (std::vector<std::string>{"kept"})) << c.text;
    EXPECT_STREQ(why.c_str(), c.why) << c.text;
  }
}

TEST(RangeExpand, FrameLimitCountsEveryItem) {
  FrameLimitGuard guard(4);
  ZtStringList out;
  EXPECT_TRUE(expandRangePattern(0, "a[1-2],b", out));
  EXPECT_EQ(out.count(), 3);
  out.clear();
  EXPECT_TRUE(expandRangePattern(0, "a[1-3],b", out));
  EXPECT_EQ(out.count(), 4);
  out.clear();
  EXPECT_FALSE(expandRangePattern(0, "a[1-3],b,c", out));
  EXPECT_FALSE(expandRangePattern(0, "a,b,c,d,e", out));
  EXPECT_FALSE(expandRangePattern(0, "1-5", out));
  EXPECT_EQ(out.count(), 0);
}

TEST(RangeExpand, TextSizeIsBounded) {
  // Few frames but a long name: the expansion would pass the byte cap.
  const std::string name(1 << 20, 'n');
  ZtStringList out;
  ZtString why;
  EXPECT_FALSE(expandRangePattern(0, (name + "[1-300]").c_str(), out, &why));
  EXPECT_EQ(out.count(), 0);
  EXPECT_STREQ(why.c_str(), "range pattern expands to too much text");
  EXPECT_TRUE(expandRangePattern(0, (name + "[1-3]").c_str(), out));
  EXPECT_EQ(out.count(), 3);
}

}  // namespace

namespace {

// What the texts of a list take, by the cost an expansion counts; each text's
// buffer must be no larger than that cost allows for.
int64_t listedCost(const ZtStringList& l) {
  int64_t total = 0;
  for (int i = 0; i < l.count(); ++i) {
    const ZtString& s = *l.at(i);
    EXPECT_LE(static_cast<int64_t>(s.capacity()), std::max<int64_t>(16, 4 * s.length() + 4)) << s.c_str();
    total += ztListedTextCost(s.length());
  }
  return total;
}

}  // namespace

// Short texts of many frames are refused by what they would take in memory,
// well inside the frame limit, before anything is built.
TEST(RangeExpand, ExpansionsAreCostedInMemory) {
  const char* refused[] = {"x[1-9999999]", "1-9999999", "a[1-1500000],b[1-1500000]"};
  for (const char* text : refused) {
    ZtStringList out;
    out.append(new ZtString("kept"));
    ZtString why;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(expandRangePattern(0, text, out, &why)) << text;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_STREQ(why.c_str(), "range pattern expands to too much text") << text;
    EXPECT_EQ(texts(out), (std::vector<std::string>{"kept"})) << text;
    EXPECT_LT(seconds, 5.0) << text;
  }

  // A million frames fit, and what they take stays within the bound.
  ZtStringList out;
  ASSERT_TRUE(expandRangePattern(0, "shot[0000001-1000000].exr", out));
  ASSERT_EQ(out.count(), 1000000);
  EXPECT_EQ(texts(out)[999999], "shot1000000.exr");
  EXPECT_LE(listedCost(out), kZtMaxExpansionBytes);
  ZtStringList plain;
  ASSERT_TRUE(expandRangePattern(0, "-5-1000000", plain));
  EXPECT_EQ(plain.count(), 1000006);
  EXPECT_LE(listedCost(plain), kZtMaxExpansionBytes);

  // 64 MiB of characters, but four times that in buffers.
  const std::string name(1 << 20, 'n');
  ZtString why;
  EXPECT_FALSE(expandRangePattern(0, (name + "[1-64]").c_str(), out, &why));
  EXPECT_STREQ(why.c_str(), "range pattern expands to too much text");
}
