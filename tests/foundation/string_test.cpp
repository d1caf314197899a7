#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/zt_pack.h"
#include "foundation/zt_alloc.h"
#include "foundation/zt_string.h"
#include "support/zt_test_alloc.h"

// ---- watching freed buffers ----
//
// The array forms of the global allocation functions are replaced for this
// test program so that a test can name one buffer and learn, at the moment it
// is handed back, whether every one of its bytes was zero. The memory is still
// owned when it is inspected, so the check itself is sound.

namespace {

std::atomic<const void*> gWatched{nullptr};
size_t gWatchedSize = 0;
bool gWatchedFreed = false;
bool gWatchedZero = false;
unsigned char gWatchedHead[16];

void noteFree(void* p) {
  if (!p || p != gWatched.load()) return;
  const unsigned char* b = static_cast<const unsigned char*>(p);
  bool zero = true;
  for (size_t i = 0; i < gWatchedSize; ++i)
    if (b[i] != 0) zero = false;
  for (size_t i = 0; i < sizeof gWatchedHead; ++i) gWatchedHead[i] = i < gWatchedSize ? b[i] : 0;
  gWatchedZero = zero;
  gWatchedFreed = true;
  gWatched.store(nullptr);
}

// Also counted, for the tests of bounded reading in this program.
void* allocArray(std::size_t n) { return zt_test::countedAllocation(n); }

}  // namespace

// Buffers come from these, not from the small-block pool: this program is
// built against a library without it.
static_assert(ZT_POOL == 0, "the watched buffers must come from the heap");

void* operator new[](std::size_t n) {
  void* p = allocArray(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocArray(n); }
void operator delete[](void* p) noexcept {
  noteFree(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  noteFree(p);
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  noteFree(p);
  std::free(p);
}

namespace {

// Watches the buffer a string holds right now.
class FreeWatch {
 public:
  void watch(const ZtString& s) {
    ASSERT_GT(s.capacity(), 0) << "no buffer to watch";
    gWatchedFreed = false;
    gWatchedZero = false;
    gWatchedSize = static_cast<size_t>(s.capacity());
    gWatched.store(s.c_str());
  }
  // Watches any array of n bytes.
  void watch(const void* p, size_t n) {
    gWatchedFreed = false;
    gWatchedZero = false;
    gWatchedSize = n;
    gWatched.store(p);
  }
  ~FreeWatch() { gWatched.store(nullptr); }
  bool freed() const { return gWatchedFreed; }
  bool zeroed() const { return gWatchedZero; }
  std::string head(size_t n) const { return std::string(reinterpret_cast<const char*>(gWatchedHead), n); }
};

std::string bytesOf(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

ZtString fromStd(const std::string& s) { return ZtString(s.data(), static_cast<int>(s.size())); }

// A string of length n and capacity 16, built one byte at a time.
ZtString byChars(const char* text) {
  ZtString s;
  for (const char* p = text; *p; ++p) s.appendChar(*p);
  return s;
}

}  // namespace

// ---- construction and the buffer ----

TEST(ZtString, NewStringHasNoBufferButAnEmptyText) {
  ZtString s;
  ASSERT_NE(s.c_str(), nullptr);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.capacity(), 0);
  EXPECT_FALSE(s.wipe());
  EXPECT_EQ(s.at(0), 0);
  EXPECT_EQ(s.at(-1), 0);
  EXPECT_EQ(s.typeId(), 72);
}

TEST(ZtString, ConstructorsFromTextBytesAndNumbers) {
  EXPECT_EQ(bytesOf(ZtString("hello")), "hello");
  EXPECT_EQ(bytesOf(ZtString("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(bytesOf(ZtString(0)), "0");
  EXPECT_EQ(bytesOf(ZtString(-42)), "-42");
  EXPECT_EQ(bytesOf(ZtString(INT_MIN)), "-2147483648");
  EXPECT_EQ(bytesOf(ZtString(INT_MAX)), "2147483647");

  ZtString s("abc");
  s = 17;
  EXPECT_EQ(bytesOf(s), "17");
  s.setInt(-5);
  EXPECT_EQ(bytesOf(s), "-5");
}

TEST(ZtString, AtReturnsZeroOutsideTheText) {
  ZtString s("xyz");
  EXPECT_EQ(s.at(0), 'x');
  EXPECT_EQ(s.at(2), 'z');
  EXPECT_EQ(s.at(3), 0);
  EXPECT_EQ(s.at(-1), 0);
  EXPECT_EQ(s.at(INT_MAX), 0);
  EXPECT_EQ(s.at(INT_MIN), 0);
}

TEST(ZtString, CapacityRule) {
  // One byte onto nothing: max(16, 4 * 1 + 4).
  ZtString one;
  one.appendChar('x');
  EXPECT_EQ(one.capacity(), 16);

  // Ten bytes onto length 10 and capacity 16: 4 * 20 + 4.
  ZtString ten = byChars("0123456789");
  ASSERT_EQ(ten.length(), 10);
  ASSERT_EQ(ten.capacity(), 16);
  ten.appendBytes("abcdefghij", 10);
  EXPECT_EQ(ten.capacity(), 84);
  EXPECT_EQ(bytesOf(ten), "0123456789abcdefghij");

  // The sixteenth byte no longer fits 16: 4 * (15 + 2).
  ZtString full = byChars("0123456789abcde");
  ASSERT_EQ(full.capacity(), 16);
  full.appendChar('f');
  EXPECT_EQ(full.capacity(), 68);
  EXPECT_EQ(bytesOf(full), "0123456789abcdef");

  // Replacing text grows by the same rule, and only when needed.
  ZtString set("abc");
  EXPECT_EQ(set.capacity(), 16);
  set.setText("0123456789abcde");
  EXPECT_EQ(set.capacity(), 16);
  set.setText("0123456789abcdefghij");
  EXPECT_EQ(set.capacity(), 84);

  // Never shrunk: neither shorter text nor clear gives the buffer back.
  set.setText("x");
  EXPECT_EQ(set.capacity(), 84);
  set.clear();
  EXPECT_EQ(set.capacity(), 84);
  EXPECT_EQ(set.length(), 0);
  EXPECT_STREQ(set.c_str(), "");
}

TEST(ZtString, NullPointersAndNonPositiveCounts) {
  const char* none = nullptr;
  ZtString s("keep");

  s = none;
  EXPECT_EQ(bytesOf(s), "keep");
  s.setText(nullptr);
  EXPECT_EQ(bytesOf(s), "keep");
  s.setBytes(nullptr, 3);
  EXPECT_EQ(bytesOf(s), "keep");
  s.append(nullptr);
  s += none;
  s.append("");
  s.appendBytes(nullptr, 4);
  s.appendBytes("zz", 0);
  s.appendBytes("zz", -1);
  EXPECT_EQ(bytesOf(s), "keep");

  ZtString fromNull(none);
  EXPECT_EQ(fromNull.length(), 0);
  ZtString fromNullBytes(nullptr, 5);
  EXPECT_EQ(fromNullBytes.length(), 0);
  EXPECT_STREQ(fromNullBytes.c_str(), "");

  // A count below one clears.
  ZtString z("abc");
  z.setBytes("xy", 0);
  EXPECT_EQ(z.length(), 0);
  ZtString n("abc");
  n.setBytes("xy", -7);
  EXPECT_EQ(n.length(), 0);
  EXPECT_EQ(n.capacity(), 16);
}

TEST(ZtString, ZeroBytesInsideTheTextAreKept) {
  ZtString s("a\0b", 3);
  s.appendBytes("\0c", 2);
  EXPECT_EQ(bytesOf(s), std::string("a\0b\0c", 5));
  EXPECT_EQ(s.c_str()[s.length()], 0);
  ZtString copy(s);
  EXPECT_EQ(bytesOf(copy), std::string("a\0b\0c", 5));
  EXPECT_TRUE(s.contains('\0'));
}

// ---- comparison ----

TEST(ZtString, EqualityComparesLengthsThenZeroTerminatedTexts) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"ab", "abc", false},  // a prefix is not equal
      {"abc", "ab", false},
      {"", "", true},
      {std::string("a\0x", 3), std::string("a\0y", 3), true},  // stops at the zero byte
      {std::string("a\0x", 3), "a", false},                   // lengths differ
      {std::string("ab\0", 3), "abc", false},
      {"A", "a", false},
  };
  for (const Case& c : cases) {
    ZtString a = fromStd(c.a), b = fromStd(c.b);
    EXPECT_EQ(a == b, c.equal) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(a != b, !c.equal) << "'" << c.a << "' vs '" << c.b << "'";
  }
  // A string without a buffer equals an emptied one.
  ZtString fresh, emptied("abc");
  emptied.clear();
  EXPECT_TRUE(fresh == emptied);
  EXPECT_FALSE(fresh != emptied);
}

// ---- tests on the text ----

TEST(ZtString, IsInteger) {
  struct Case {
    const char* text;
    bool integer;
  } cases[] = {
      {"", false},  {"0", true},    {"007", true},  {"-", true},  {"-12", true}, {"+1", false},
      {"1-", false}, {"12a", false}, {" 1", false}, {"1.0", false}, {"--1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ZtString(c.text).isInteger(), c.integer) << "'" << c.text << "'";
}

TEST(ZtString, IsNumber) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"", false},   {"+.5", true},   {"5.", true},   {"5-", false}, {".", true},     {"-", true},
      {"+", true},   {"1.2.3", false}, {"..", false}, {".5.", false}, {"-3.25", true}, {"1e5", false},
      {"a", false},  {"42", true},    {"+-1", false}, {" 1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ZtString(c.text).isNumber(), c.number) << "'" << c.text << "'";
}

TEST(ZtString, BlanksLineBreaksAndContains) {
  struct Case {
    const char* text;
    bool lineBreak, blank;
  } cases[] = {
      {"", false, false},      {"abc", false, false}, {"a b", false, true}, {"a\tb", false, true},
      {"a\rb", true, true},    {"a\nb", true, true},  {"\v\f", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZtString(c.text).hasLineBreak(), c.lineBreak) << "'" << c.text << "'";
    EXPECT_EQ(ZtString(c.text).hasBlank(), c.blank) << "'" << c.text << "'";
  }
  ZtString s("a=b");
  EXPECT_TRUE(s.contains('='));
  EXPECT_FALSE(s.contains('c'));
  EXPECT_FALSE(ZtString().contains('a'));
  EXPECT_FALSE(ZtString().contains('\0'));
}

TEST(ZtString, HexValueReadsTheFirstTwoBytes) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},    {"G1", 1},   {"f", 15},  {"F", 15},   {"0A", 10}, {"0a", 10}, {"ff", 255},
      {"FF", 255}, {"1G", 16}, {"123", 0x12}, {"zz", 0}, {"7", 7},  {"-1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ZtString(c.text).hexValue(), c.value) << "'" << c.text << "'";
}

// ---- appending ----

TEST(ZtString, AppendingForms) {
  ZtString s;
  s += 'a';
  s += "bc";
  s += ZtString("de");
  s += ZtString();
  s.appendInt(-12);
  s.append("!");
  EXPECT_EQ(bytesOf(s), "abcde-12!");
}

TEST(ZtString, AppendHexByte) {
  struct Case {
    unsigned char b;
    const char* text;
  } cases[] = {{0, "00"}, {10, "0A"}, {255, "FF"}, {0xA5, "A5"}, {0x10, "10"}};
  for (const Case& c : cases) {
    ZtString s;
    s.appendHexByte(c.b);
    EXPECT_EQ(bytesOf(s), c.text) << int(c.b);
  }
}

TEST(ZtString, AppendPadded) {
  struct Case {
    int value, width;
    const char* text;
  } cases[] = {
      {7, 2, "07"},   {-3, 4, "-003"}, {123, 2, "123"}, {0, 0, "0"},
      {5, 1, "5"},    {0, 3, "000"},   {-7, 1, "-7"},   {INT_MIN, 12, "-02147483648"},
      {42, 30, "000000000000000000000000000042"},
      {7, -3, "7  "},  // a negative width is the minus flag: left-justified, no zeros
      {-3, -4, "-3  "},
  };
  for (const Case& c : cases) {
    ZtString s("x");
    s.appendPadded(c.value, c.width);
    EXPECT_EQ(bytesOf(s), std::string("x") + c.text) << c.value << " width " << c.width;
  }
  // Wider pads than a number can need stay inside the formatting area.
  ZtString wide;
  wide.appendPadded(42, 1000);
  EXPECT_EQ(wide.length(), 30);
  EXPECT_EQ(bytesOf(wide).substr(28), "42");
  ZtString narrow;
  narrow.appendPadded(42, INT_MIN);
  EXPECT_EQ(narrow.length(), 30);
  EXPECT_EQ(bytesOf(narrow).substr(0, 3), "42 ");
}

// ---- conversions ----

TEST(ZtString, ToIntIncludingTextsPastTheIntRange) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"  12abc", 12},
      {"abc", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999999", INT_MAX},
      {"-99999999999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ZtString(c.text).toInt(), c.value) << "'" << c.text << "'";
}

TEST(ZtString, ToFloatIncludingTextsPastTheFloatRange) {
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"", 0.0f}, {"1.5", 1.5f}, {"-2.25", -2.25f}, {"abc", 0.0f}, {"3", 3.0f}, {"1e-50", 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(ZtString(c.text).toFloat(), c.value) << "'" << c.text << "'";

  const char* huge[] = {"1e39", "1e400", "3.5e38"};
  for (const char* t : huge) {
    float f = ZtString(t).toFloat();
    EXPECT_TRUE(std::isinf(f) && f > 0) << t;
  }
  const char* hugeNegative[] = {"-1e39", "-1e400"};
  for (const char* t : hugeNegative) {
    float f = ZtString(t).toFloat();
    EXPECT_TRUE(std::isinf(f) && f < 0) << t;
  }
  EXPECT_EQ(ZtString("3.4e38").toFloat(), 3.4e38f);
}

TEST(ZtString, PrintableKeepsOnlyPrintableBytesTabAndLineEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\tb\r\nc", "a\tb\r\nc"},
      {"a\x01" "b\x7f" "c", "abc"},
      {"caf\xC3\xA9!", "caf!"},  // every byte of the UTF-8 character goes
      {std::string("a\0b", 3), "ab"},
      {"\x1f \x7e\x80\xff", " ~"},
      {"\x0b\x0c", ""},
  };
  for (const Case& c : cases) {
    ZtString in = fromStd(c.in);
    EXPECT_EQ(bytesOf(in.printable()), c.out);
    EXPECT_EQ(bytesOf(in), c.in) << "the source is not changed";
  }
}

TEST(ZtString, ReplaceAllScansLeftToRightWithoutOverlap) {
  struct Case {
    const char *text, *pattern, *replacement, *result;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"hello world", "o", "0", "hell0 w0rld"},
      {"abc", "", "x", "abc"},
      {"abc", "abcd", "x", "abc"},  // longer than the text
      {"aba", "ab", "X", "Xa"},
      {"abab", "ab", "", ""},
      {"xab", "b", "bb", "xabb"},  // the replacement is not scanned again
      {"a.b.c", ".", "::", "a::b::c"},
      {"", "a", "b", ""},
      {"abcab", "ab", "ab", "abcab"},
      {"aab", "ab", "X", "aX"},
  };
  for (const Case& c : cases) {
    ZtString text(c.text);
    EXPECT_EQ(bytesOf(text.replaceAll(ZtString(c.pattern), ZtString(c.replacement))), c.result)
        << "'" << c.text << "' '" << c.pattern << "' -> '" << c.replacement << "'";
    EXPECT_EQ(bytesOf(text), c.text);
  }
}

TEST(ZtString, StreamsItsText) {
  std::ostringstream os;
  os << ZtString("abc") << '|' << ZtString();
  EXPECT_EQ(os.str(), "abc|");
}

TEST(ZtString, ZeroBytesClearsOnlyPositiveCounts) {
  unsigned char b[4] = {1, 2, 3, 4};
  zeroBytes(b, 0);
  zeroBytes(b, -3);
  EXPECT_EQ(b[0], 1);
  zeroBytes(b, 3);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 4);
}

// ---- assignment and self-aliasing ----

TEST(ZtString, AssignmentCopiesAndKeepsTheBuffer) {
  ZtString s("some text");
  const ZtString& alias = s;
  const char* buffer = s.c_str();
  s = alias;
  EXPECT_EQ(bytesOf(s), "some text");
  EXPECT_EQ(s.c_str(), buffer);

  // An empty string clears but keeps the buffer.
  const ZtString empty;
  s = empty;
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.capacity(), 40);
  EXPECT_EQ(s.c_str(), buffer);

  ZtString a("left"), b("right side");
  a = b;
  b = "changed";
  EXPECT_EQ(bytesOf(a), "right side");
}

TEST(ZtString, AppendingItself) {
  // Without growth.
  ZtString s("abc");
  s += s;
  EXPECT_EQ(bytesOf(s), "abcabc");
  s.append(s.c_str());
  EXPECT_EQ(bytesOf(s), "abcabcabcabc");

  // With growth: the source is the buffer that is being replaced.
  ZtString g = byChars("0123456789");
  ASSERT_EQ(g.capacity(), 16);
  g += g;
  EXPECT_EQ(bytesOf(g), "01234567890123456789");
  EXPECT_EQ(g.capacity(), 84);

  ZtString h = byChars("0123456789");
  h.append(h.c_str());
  EXPECT_EQ(bytesOf(h), "01234567890123456789");

  // A single byte of its own buffer at the point of growth.
  ZtString c = byChars("0123456789abcde");
  ASSERT_EQ(c.capacity(), 16);
  c.appendChar(c.c_str()[3]);
  EXPECT_EQ(bytesOf(c), "0123456789abcde3");
}

TEST(ZtString, AppendBytesFromInsideItsOwnBuffer) {
  ZtString s("0123456789");  // capacity 44
  s.appendBytes(s.c_str() + 2, 3);
  EXPECT_EQ(bytesOf(s), "0123456789234");
  EXPECT_EQ(s.capacity(), 44);

  ZtString g = byChars("0123456789");  // capacity 16
  g.appendBytes(g.c_str() + 4, 6);
  EXPECT_EQ(bytesOf(g), "0123456789456789");
  EXPECT_EQ(g.capacity(), 68);
}

TEST(ZtString, SetFromInsideItsOwnBuffer) {
  ZtString a("hello world");
  a.setBytes(a.c_str() + 6, 5);
  EXPECT_EQ(bytesOf(a), "world");

  ZtString b("hello world");
  b.setText(b.c_str() + 6);
  EXPECT_EQ(bytesOf(b), "world");

  // The string's own text is a no-op whatever the count.
  ZtString c("hello");
  c.setText(c.c_str());
  EXPECT_EQ(bytesOf(c), "hello");
  c.setBytes(c.c_str(), c.length());
  EXPECT_EQ(bytesOf(c), "hello");
  c.setBytes(c.c_str(), 2);
  EXPECT_EQ(bytesOf(c), "hello");
  c.setBytes(c.c_str(), 100);  // would read past the buffer if taken
  EXPECT_EQ(bytesOf(c), "hello");
  c = c.c_str();
  EXPECT_EQ(bytesOf(c), "hello");

  // Overlapping ranges copy as if through a temporary.
  ZtString d("abcdef");
  d.setBytes(d.c_str() + 1, 5);
  EXPECT_EQ(bytesOf(d), "bcdef");
}

TEST(ZtString, MovesTakeTheBuffer) {
  ZtString a("moved text");
  const char* buffer = a.c_str();
  ZtString b(std::move(a));
  EXPECT_EQ(b.c_str(), buffer);
  EXPECT_EQ(bytesOf(b), "moved text");
  ZtString c("x");
  c = std::move(b);
  EXPECT_EQ(c.c_str(), buffer);
  ZtString& alias = c;
  c = std::move(alias);
  EXPECT_EQ(bytesOf(c), "moved text");
}

// ---- sizes ----

TEST(ZtString, ImpossibleSizesFailClearly) {
  ZtString s("a");
  const char* p = "b";
  // Lengths past what a 32-bit length can count are refused before anything is read or allocated.
  EXPECT_THROW(s.appendBytes(p, INT_MAX), std::length_error);
  EXPECT_EQ(bytesOf(s), "a");
  EXPECT_THROW(s.setBytes(p, INT_MAX), std::length_error);
  EXPECT_EQ(bytesOf(s), "a");
  EXPECT_THROW(s.reserve(int64_t(3) << 30), std::length_error);
  EXPECT_THROW(s.reserve(INT64_MAX), std::length_error);
  EXPECT_EQ(bytesOf(s), "a");
  EXPECT_EQ(s.capacity(), 16);

  s.reserve(-1);
  s.reserve(10);
  EXPECT_EQ(s.capacity(), 16);
  s.reserve(100);
  EXPECT_GE(s.capacity(), 101);
  EXPECT_EQ(bytesOf(s), "a");
}

// ---- the wipe flag ----

TEST(ZtString, CopyingCopiesTheWipeFlag) {
  ZtString secret("pw");
  secret.setWipe(true);
  ZtString copy(secret);
  EXPECT_TRUE(copy.wipe());
  ZtString assigned("plain");
  assigned = secret;
  EXPECT_TRUE(assigned.wipe());
  EXPECT_EQ(bytesOf(assigned), "pw");

  // ... and an empty source's flag too.
  ZtString emptySecret;
  emptySecret.setWipe(true);
  ZtString fromEmpty("x");
  fromEmpty = emptySecret;
  EXPECT_TRUE(fromEmpty.wipe());
  EXPECT_EQ(fromEmpty.length(), 0);

  ZtString plain("p");
  assigned = plain;
  EXPECT_FALSE(assigned.wipe());
}

TEST(ZtString, WatchSeesTheBytesOfAPlainBuffer) {
  // Without the flag the freed buffer still holds its text: the watch is real.
  FreeWatch w;
  {
    ZtString s("hello");
    w.watch(s);
  }
  ASSERT_TRUE(w.freed());
  EXPECT_FALSE(w.zeroed());
  EXPECT_EQ(w.head(6), std::string("hello\0", 6));

  ZtString g = byChars("plain");
  w.watch(g);
  g.append("-and-more-than-sixteen");
  ASSERT_TRUE(w.freed());
  EXPECT_EQ(w.head(5), "plain");
}

TEST(ZtString, WipingStringZeroesEveryBufferItGivesUp) {
  const std::string longer(60, 'L');
  struct Case {
    const char* what;
    void (*grow)(ZtString& s, const std::string& more);
  } cases[] = {
      {"append", [](ZtString& s, const std::string& more) { s.append(more.c_str()); }},
      {"appendChar", [](ZtString& s, const std::string&) {
         while (s.length() + 1 < s.capacity()) s.appendChar('c');
         s.appendChar('!');
       }},
      {"appendBytes", [](ZtString& s, const std::string& more) {
         s.appendBytes(more.data(), static_cast<int>(more.size()));
       }},
      {"self append", [](ZtString& s, const std::string&) {
         while (s.length() * 2 + 1 <= s.capacity()) s.appendChar('c');
         s += s;
       }},
      {"setText", [](ZtString& s, const std::string& more) { s.setText(more.c_str()); }},
      {"setBytes", [](ZtString& s, const std::string& more) {
         s.setBytes(more.data(), static_cast<int>(more.size()));
       }},
      {"assign wiping", [](ZtString& s, const std::string& more) {
         ZtString other(more.c_str());
         other.setWipe(true);
         s = other;
       }},
      {"move assign", [](ZtString& s, const std::string& more) {
         ZtString other(more.c_str());
         s = std::move(other);
       }},
  };
  for (const Case& c : cases) {
    ZtString s;
    s.setWipe(true);
    s = "secret!";
    FreeWatch w;
    w.watch(s);
    c.grow(s, longer);
    EXPECT_TRUE(w.freed()) << c.what;
    EXPECT_TRUE(w.zeroed()) << c.what;
  }
}

TEST(ZtString, GrowthKeepsTheTextOfAWipingString) {
  ZtString s;
  s.setWipe(true);
  s = "secret";
  FreeWatch w;
  w.watch(s);
  s.append("-and-more-than-sixteen");
  EXPECT_TRUE(w.zeroed());
  EXPECT_EQ(bytesOf(s), "secret-and-more-than-sixteen");
  EXPECT_TRUE(s.wipe());
}

TEST(ZtString, WipingStringZeroesItsBufferOnDestruction) {
  FreeWatch w;
  {
    ZtString s("password");
    s.setWipe(true);
    w.watch(s);
  }
  EXPECT_TRUE(w.freed());
  EXPECT_TRUE(w.zeroed());

  // A copy carries the flag, so its own buffer is wiped as well.
  ZtString secret("token");
  secret.setWipe(true);
  {
    ZtString copy(secret);
    w.watch(copy);
  }
  EXPECT_TRUE(w.freed());
  EXPECT_TRUE(w.zeroed());
}

TEST(ZtString, PlainAssignmentOntoAWipingStringWipesTheOldSecret) {
  // The buffer is kept: none of the secret may stay behind the new text.
  ZtString s("topsecret-value");
  s.setWipe(true);
  int capacity = s.capacity();
  const ZtString x("x");
  s = x;
  EXPECT_FALSE(s.wipe());
  EXPECT_EQ(bytesOf(s), "x");
  ASSERT_EQ(s.capacity(), capacity);
  for (int i = 1; i < capacity; ++i) EXPECT_EQ(s.c_str()[i], 0) << "byte " << i;

  // An empty plain string: cleared, and wiped all the same.
  ZtString e("another-secret");
  e.setWipe(true);
  const ZtString empty;
  e = empty;
  EXPECT_EQ(e.length(), 0);
  ASSERT_GT(e.capacity(), 0);
  for (int i = 0; i < e.capacity(); ++i) EXPECT_EQ(e.c_str()[i], 0) << "byte " << i;

  // The buffer is replaced: the old one is wiped although the flag is now off.
  ZtString g("secret");
  g.setWipe(true);
  FreeWatch w;
  w.watch(g);
  const ZtString longer("a plain text longer than sixteen bytes");
  g = longer;
  EXPECT_TRUE(w.freed());
  EXPECT_TRUE(w.zeroed());
  EXPECT_EQ(bytesOf(g), "a plain text longer than sixteen bytes");
}

namespace {

class Secret : public ZtPack {
  ZT_RECORD(ZtPack, 9100, "secret")
  template <class F>
  void fields(F& f) {
    f(1, "password", password);
    f(2, "padding", padding);
  }
  Secret() { password.setWipe(true); }
  ZtString password;
  ZtString padding;
};

}  // namespace

ZT_RECORD_DEFINE(Secret)

// Passwords travel inside records, so their packed bytes are secrets too.
TEST(ZtPackBuffer, PackedBytesAreWipedWhenTheirBufferGoes) {
  Secret s;
  s.password = "hunter2hunter2";
  s.pack();
  {
    FreeWatch w;
    w.watch(s.buffer(), static_cast<size_t>(s.bufferLength()));
    s.freeBuffer();
    EXPECT_TRUE(w.freed());
    EXPECT_TRUE(w.zeroed());
  }
  s.pack();
  {
    // Growing past the buffer gives the old one up.
    FreeWatch w;
    w.watch(s.buffer(), static_cast<size_t>(s.bufferLength()));
    s.padding = std::string(5000, 'x').c_str();
    s.pack();
    EXPECT_TRUE(w.freed());
    EXPECT_TRUE(w.zeroed());
  }
  {
    // Reading its own bytes back: the held buffer goes wiped too.
    FreeWatch w;
    w.watch(s.buffer(), static_cast<size_t>(s.bufferLength()));
    Secret* same = &s;
    EXPECT_EQ(same->unpack(s.buffer(), s.bufferLength()), kZtUnpackOk);
    EXPECT_TRUE(w.freed());
    EXPECT_TRUE(w.zeroed());
    EXPECT_STREQ(s.password.c_str(), "hunter2hunter2");
  }
  {
    // A shorter pack into the same buffer leaves the longer one's bytes
    // behind its end: they go wiped too.
    Secret t;
    t.padding = std::string(300, 'p').c_str();
    t.password = "hunter2hunter2";
    t.pack();
    const size_t longer = static_cast<size_t>(t.bufferLength());
    t.padding = "";
    t.pack();
    ASSERT_LT(static_cast<size_t>(t.bufferLength()), longer);
    FreeWatch w;
    w.watch(t.buffer(), longer);
    t.freeBuffer();
    EXPECT_TRUE(w.freed());
    EXPECT_TRUE(w.zeroed());
  }
}
