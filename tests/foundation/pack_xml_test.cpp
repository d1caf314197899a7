// The XML pack form: exact text, reading back, hostile documents and files.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_packobj.h"
#include "pack_test_records.h"

using namespace zttest;

namespace {

// Carries one field per kind of value the golden test writes. The element order in the XML follows
// the order of the calls in fields(); the numbers passed there do not appear in the text.
class XmlDoc : public ZtPack {
  ZT_RECORD(ZtPack, 940, "xml_doc")
  template <class F>
  void fields(F& f) {
    f(1, "text", text);
    f(2, "count", count);
    f(3, "letter", letter);
    f(4, "minus", minus);
    f(5, "flag", flag);
    f(6, "off", off);
    f(7, "inner", inner);
    f(8, "names", names);
    f(9, "empty", empty);
    f(10, "items", items);
    f(11, "counts", counts);
  }
  ZtString text;
  int count = 0;
  char letter = 0;
  char minus = 0;
  bool flag = false;
  // Starts true while the golden test writes false, so a reader that skipped the element would be
  // noticed.
  bool off = true;
  Inner inner;
  ZtStringList names;
  ZtStringList empty;
  InnerList items;
  ZtIntHash counts;
};

// Passes the size explicitly, so a text with a zero byte inside reaches the reader whole. The
// rejection table relies on that.
int fromText(ZtPack& r, const std::string& text) { return r.fromXml(text.data(), static_cast<int>(text.size())); }

// Writes r as XML and reads it into back; the read result.
int xmlRoundTrip(ZtPack& r, ZtPack& back) {
  // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that return
  // void. A failed write therefore still goes on to the read.
  EXPECT_TRUE(r.toXml());
  // The text is read in place from r's buffer, so r must not be packed again before the read ends.
  return back.fromXml(reinterpret_cast<const char*>(r.buffer()), r.bufferLength());
}

}  // namespace

ZT_RECORD_DEFINE(XmlDoc)

TEST(PackXmlGolden, RecordWithNestedRecordListAndHash) {
  XmlDoc r;
  // The expected text below shows which characters are replaced: & < > and the double quote become
  // entities, while the apostrophe stays. The carriage return becomes &#13; because an XML parser
  // turns a raw one into a line feed, and the value would not read back the same.
  r.text = "a&b<c>d\"e'f\rg";
  r.count = -3;
  r.letter = 'A';
  // Chars are written as signed codes: 0xE9 is 233, and 233 - 256 gives the -23 in the expected
  // text.
  r.minus = static_cast<char>(0xE9);
  r.flag = true;
  r.off = false;
  r.inner.n = 5;
  r.inner.s = "ab";
  r.names.append(new ZtString("a"));
  r.names.append(new ZtString("tab\there"));
  r.items.append(newInner(1, "i"));
  // The value comes first and the key second: this is key "x" with element 5.
  r.counts.insertKeyCopy(5, "x");
  EXPECT_TRUE(r.toXml());
  const std::string expected =
      "<version>1</version>\n"
      "<object type = 'xml_doc'>\n"
      "\t<text>a&amp;b&lt;c&gt;d&quot;e'f&#13;g</text>\n"
      "\t<count>-3</count>\n"
      "\t<letter>65</letter>\n"
      "\t<minus>-23</minus>\n"
      "\t<flag>1</flag>\n"
      "\t<off>0</off>\n"
      "\t<inner>\n"
      "\t\t<object type = 'inner'>\n"
      "\t\t\t<n>5</n>\n"
      "\t\t\t<s>ab</s>\n"
      "\t\t</object>\n"
      "\t</inner>\n"
      "\t<names>\n"
      "\t\t<object type = 'string_list'>\n"
      "\t\t\t<item>a</item>\n"
      "\t\t\t<item>tab\there</item>\n"
      "\t\t</object>\n"
      "\t</names>\n"
      "\t<empty>\n"
      "\t\t<object type = 'string_list'>\n"
      "\t\t</object>\n"
      "\t</empty>\n"
      "\t<items>\n"
      "\t\t<object type = 'inner_list'>\n"
      "\t\t\t<item>\n"
      "\t\t\t\t<object type = 'inner'>\n"
      "\t\t\t\t\t<n>1</n>\n"
      "\t\t\t\t\t<s>i</s>\n"
      "\t\t\t\t</object>\n"
      "\t\t\t</item>\n"
      "\t\t</object>\n"
      "\t</items>\n"
      "\t<counts>\n"
      "\t\t<object type = 'int_hash'>\n"
      "\t\t\t<key>x</key>\n"
      "\t\t\t<element>5</element>\n"
      "\t\t</object>\n"
      "\t</counts>\n"
      "</object>";
  EXPECT_EQ(xmlText(r), expected);
  // The text is followed by a zero byte that is not counted.
  EXPECT_EQ(r.buffer()[r.bufferLength()], 0);

  XmlDoc back;
  // The reader gets the literal text and not r's buffer, so it is held to the fixed form even if
  // writer and reader were to change together.
  ASSERT_EQ(fromText(back, expected), kZtXmlOk);
  EXPECT_EQ(str(back.text), "a&b<c>d\"e'f\rg");
  EXPECT_EQ(back.count, -3);
  EXPECT_EQ(back.letter, 'A');
  // The cast is needed on this side too: whether plain char is signed depends on the platform, and
  // a bare 0xE9 would be the int 233.
  EXPECT_EQ(back.minus, static_cast<char>(0xE9));
  EXPECT_TRUE(back.flag);
  EXPECT_FALSE(back.off);
  EXPECT_TRUE(sameInner(back.inner, r.inner));
  EXPECT_TRUE(sameStringList(back.names, r.names));
  EXPECT_EQ(back.empty.count(), 0);
  EXPECT_TRUE(sameInnerList(back.items, r.items));
  EXPECT_TRUE(sameIntHash(back.counts, r.counts));
}

// Default-like values are not left out: a zero number is written as 0, and an empty text as an
// opening and a closing tag with nothing between them.
TEST(PackXmlGolden, EmptyRecord) {
  Inner r;
  r.n = 0;
  r.s = "";
  EXPECT_TRUE(r.toXml());
  EXPECT_EQ(xmlText(r), "<version>1</version>\n<object type = 'inner'>\n\t<n>0</n>\n\t<s></s>\n</object>");
}

// ---- what the writer writes reads back ----

TEST(PackXmlRoundTrip, AllKindsOfValues) {
  struct Case {
    const char* what;
    int i;
    char c;
    std::string s;
    bool b;
  };
  std::string high;
  // The counter is an int because a char cannot go past 0xFF, so the loop condition would never
  // turn false. The result holds 128 bytes, one of each value with the high bit set.
  for (int c = 0x80; c <= 0xFF; ++c) high += static_cast<char>(c);
  const Case cases[] = {
      {"plain", 1, 'a', "hello", true},
      {"empty text", 0, '0', "", false},
      {"extremes", INT_MIN, static_cast<char>(-128), "x", true},
      {"max", INT_MAX, 127, "y", false},
      {"markup characters", -1, '<', "<a href=\"x\">&amp;</a> ]]> 'q'", true},
      {"blanks kept", 7, ' ', "  leading and trailing  ", false},
      {"tabs and line feeds", 8, '\t', "\tone\ntwo\n\n", true},
      {"carriage returns", 9, '\r', "\r\nline\r", false},
      {"bytes 0x80 to 0xFF", 10, static_cast<char>(0xFF), high, true},
      {"looks like an entity", 11, '&', "&#65; &lt; &", false},
      {"del", 12, 0x7F, "\x7F", true},
      {"zero char", 13, 0, "z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllKinds r;
    r.i = c.i;
    r.c = c.c;
    r.s = ZtString(c.s.data(), static_cast<int>(c.s.size()));
    // Gives the inner record a number that differs from the outer one, so that mixing up the two
    // shows: 1 becomes 4. Exclusive or cannot overflow, so INT_MIN and INT_MAX are fine here.
    r.inner.n = c.i ^ 5;
    r.inner.s = ZtString(c.s.data(), static_cast<int>(c.s.size()));
    r.b = c.b;
    AllKinds back;
    // Both texts start filled, so an empty element has to overwrite the old text and not merely be
    // passed over.
    back.s = "not empty";
    back.inner.s = "not empty";
    ASSERT_EQ(xmlRoundTrip(r, back), kZtXmlOk);
    if (c.s.empty()) {
      EXPECT_EQ(str(back.s), "");
      EXPECT_EQ(str(back.inner.s), "");
    }
    EXPECT_TRUE(sameAllKinds(r, back)) << xmlText(r);
  }
}

TEST(PackXmlRoundTrip, CharsAreWrittenAsCodesAndReadBack) {
  const char chars[] = {'A', '=', '0', '5', '9', ' ', '-', '<', '&', '\n', 1, 0, 127,
                        static_cast<char>(-1), static_cast<char>(-23), static_cast<char>(-128)};
  for (char c : chars) {
    SCOPED_TRACE(static_cast<int>(c));
    AllKinds r;
    r.c = c;
    ASSERT_TRUE(r.toXml());
    // Going through signed char makes the expected code lie in -128 to 127 whatever the sign of
    // plain char; for the byte 0xE9 the text is <c>-23</c> everywhere.
    std::string element = "<c>" + std::to_string(static_cast<int>(static_cast<signed char>(c))) + "</c>";
    EXPECT_NE(xmlText(r).find(element), std::string::npos);
    AllKinds back;
    // Starts one code away from the right answer, so a reader that leaves the field alone fails.
    // For 127 the sum 128 is cast back into a char and still differs.
    back.c = static_cast<char>(c + 1);
    ASSERT_EQ(fromText(back, xmlText(r)), kZtXmlOk);
    EXPECT_EQ(back.c, c);
  }
  // Texts written by hand: a number is a code, anything else its first character.
  struct Case {
    const char* text;
    char c;
  };
  // 61 is the code of '=', and -23 and 233 name the same byte, 0xE9. An empty element keeps the
  // record's default 'd', and a lone minus sign is no number, so it stands for itself.
  for (Case k : {Case{"61", '='}, Case{"-23", static_cast<char>(0xE9)}, Case{"233", static_cast<char>(0xE9)},
                 Case{"x", 'x'}, Case{"xyz", 'x'}, Case{"", 'd'}, Case{"-", '-'}}) {
    SCOPED_TRACE(k.text);
    AllKinds back;
    ASSERT_EQ(fromText(back, std::string("<version>1</version><object type='all_kinds'><c>") + k.text +
                                 "</c></object>"),
              kZtXmlOk);
    EXPECT_EQ(back.c, k.c);
  }
}

TEST(PackXmlRoundTrip, ContainersNestingAndSelfAliasing) {
  Containers c;
  for (int i = 0; i < 25; ++i) {
    // Indexes 0, 3, 6 and so on up to 24 give empty texts, so empty items lie between filled ones
    // and must keep their places in the list.
    c.names.append(new ZtString(i % 3 == 0 ? ZtString("") : ZtString(i)));
    // The stored values run from -12 to 12 and so cover negative numbers, zero and positive
    // numbers.
    c.counts.insertKeyCopy(i - 12, ZtString(i));
    c.texts.insertKeyCopy(new ZtString(i % 2 ? "odd & <odd>" : ""), ZtString(i));
    c.items.append(newInner(i, "item\r\n"));
    c.byName.insertKeyCopy(newInner(-i, "by name"), ZtString(i));
  }
  Containers back;
  ASSERT_EQ(xmlRoundTrip(c, back), kZtXmlOk);
  EXPECT_TRUE(sameContainers(c, back));

  Outer o;
  o.holder.a = 1;
  o.holder.inner.n = 2;
  o.holder.inner.s = "deep";
  o.holder.z = 3;
  o.after = 4;
  Outer ob;
  ASSERT_EQ(xmlRoundTrip(o, ob), kZtXmlOk);
  EXPECT_EQ(ob.holder.a, 1);
  EXPECT_EQ(ob.holder.inner.n, 2);
  EXPECT_EQ(str(ob.holder.inner.s), "deep");
  EXPECT_EQ(ob.holder.z, 3);
  EXPECT_EQ(ob.after, 4);

  // Reading the record's own text.
  Containers self;
  self.items.append(newInner(3, "three"));
  self.names.append(new ZtString("only"));
  ASSERT_TRUE(self.toXml());
  // Emptied after packing, so whatever the lists hold later can only have come from the text.
  self.items.clear();
  self.names.clear();
  // The source text lies in the buffer of the very record being filled. fromXml must not release
  // or overwrite that buffer while it still needs the text.
  EXPECT_EQ(self.fromXml(reinterpret_cast<const char*>(self.buffer()), self.bufferLength()), kZtXmlOk);
  ASSERT_EQ(self.items.count(), 1);
  EXPECT_EQ(self.items.at(0)->n, 3);
  ASSERT_EQ(self.names.count(), 1);
  EXPECT_EQ(str(*self.names.at(0)), "only");

  // A chain of records within the limit.
  Chain chain;
  // p points at the last record of the chain. Thirty turns hang 30 records below the top one, with
  // values 0 to 29, and the last gets its 30 after the loop.
  Chain* p = &chain;
  for (int k = 0; k < 30; ++k) {
    p->value = k;
    p->next = std::make_unique<Chain>();
    p = p->next.get();
  }
  p->value = 30;
  Chain cb;
  ASSERT_EQ(xmlRoundTrip(chain, cb), kZtXmlOk);
  EXPECT_EQ(cb.below(), 30);
}

TEST(PackXmlRoundTrip, TheTopObjectIsFoundAfterTheVersion) {
  // The version element comes right before the object: the object must not
  // be filed under the version's name.
  const char* texts[] = {
      "<version>1</version><object type = 'all_kinds'><i>5</i></object>",
      "<version>1</version>\n<object type = 'all_kinds'>\n\t<i>5</i>\n</object>",
      "\n  <version>1</version>\n<object type = 'all_kinds'><i>5</i></object>\n",
      "<pack>\n<version>1</version>\n<object type = 'all_kinds'><i>5</i></object>\n</pack>",
      // The type attribute is not checked: the reading record decides.
      "<version>1</version><object type = 'something_else' extra = '1'><i>5</i></object>",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    // A new AllKinds has i at 77, so the 5 checked below can only come from the object in the
    // text.
    AllKinds r;
    ASSERT_EQ(fromText(r, t), kZtXmlOk);
    EXPECT_EQ(r.i, 5);
  }
}

TEST(PackXmlRoundTrip, ListsAndHashesFromRepeatedNames) {
  Containers c;
  // List items may repeat one element name, and hash keys and elements are matched by their order:
  // the first key goes with the first element, the second with the second.
  const std::string text =
      "<version>1</version>\n<object type = 'containers'>\n"
      "<names><object type = 'string_list'><item>a</item><item>b</item><item>c</item></object></names>\n"
      "<items><object type = 'inner_list'>"
      "<item><object type = 'inner'><n>1</n></object></item>"
      "<item><object type = 'inner'><n>2</n></object></item>"
      "<item><object type = 'inner'><n>3</n></object></item>"
      "</object></items>\n"
      "<counts><object type = 'int_hash'><key>k</key><element>4</element><key>l</key><element>5</element>"
      "<key>m</key></object></counts>\n"
      "</object>";
  ASSERT_EQ(fromText(c, text), kZtXmlOk);
  ASSERT_EQ(c.names.count(), 3);
  EXPECT_EQ(str(*c.names.at(0)), "a");
  EXPECT_EQ(str(*c.names.at(1)), "b");
  EXPECT_EQ(str(*c.names.at(2)), "c");
  ASSERT_EQ(c.items.count(), 3);
  EXPECT_EQ(c.items.at(0)->n, 1);
  EXPECT_EQ(c.items.at(2)->n, 3);
  // The items carry no s element, so each new Inner keeps the text it was constructed with.
  EXPECT_EQ(str(c.items.at(2)->s), "inner default");
  // The third key has no element: a default value.
  EXPECT_EQ(c.counts.count(), 3);
  EXPECT_EQ(c.counts.find("k"), 4);
  EXPECT_EQ(c.counts.find("l"), 5);
  // findSlot shows that the key itself was stored; the next line then checks that its value is 0.
  EXPECT_GE(c.counts.findSlot("m"), 0);
  EXPECT_EQ(c.counts.find("m"), 0);

  // Names that the reader numbers are taken as such: item, item1, then a gap.
  Containers gap;
  ASSERT_EQ(fromText(gap,
                     "<version>1</version><object type = 'containers'><names><object type = 'string_list'>"
                     "<item>a</item><item1>b</item1><item3>d</item3></object></names></object>"),
            kZtXmlOk);
  // The run ends at the first missing number: item and item1 are read, item2 is absent, and item3
  // is therefore not reached.
  EXPECT_EQ(gap.names.count(), 2);
}

TEST(PackXmlRoundTrip, MissingAndUnknownElements) {
  AllKinds r;
  // The document has no s element, so this value must survive the read.
  r.s = "kept";
  ASSERT_EQ(fromText(r, "<version>1</version><object type = 'all_kinds'><unknown>1</unknown><i>6</i>"
                        "<inner><object type = 'inner'><extra><deeper>x</deeper></extra></object></inner>"
                        "</object>"),
            kZtXmlOk);
  EXPECT_EQ(r.i, 6);
  EXPECT_EQ(str(r.s), "kept");
  EXPECT_EQ(r.c, 'd');
  // The inner object is present but holds only an unknown element with another one inside. It is
  // skipped with its contents, and n keeps its default of -1.
  EXPECT_EQ(r.inner.n, -1);

  // A document without an object reads nothing and succeeds.
  AllKinds none;
  EXPECT_EQ(fromText(none, "<version>1</version>"), kZtXmlOk);
  EXPECT_EQ(none.i, 77);
}

// ---- rejected documents ----

TEST(PackXmlReject, VersionAndMalformedDocumentsLeaveTheRecord) {
  struct Case {
    const char* what;
    std::string text;
    int result;
  };
  // Complete in itself and changes both i and s, so if a refused document were applied even in
  // part, the checks in the loop would show it.
  const std::string body = "<object type = 'all_kinds'><i>5</i><s>changed</s></object>";
  // Version and object may stand side by side without a common root, as other tests here do, but a
  // pack element followed by an object may not. A version that is present with a wrong value gives
  // another result than a missing one.
  const Case cases[] = {
      {"version 2", "<version>2</version>\n" + body, kZtXmlBadVersion},
      {"version 0", "<version>0</version>" + body, kZtXmlBadVersion},
      {"version text", "<version>one</version>" + body, kZtXmlBadVersion},
      {"empty version", "<version></version>" + body, kZtXmlBadVersion},
      {"no version", "<pack>" + body + "</pack>", kZtXmlNoVersion},
      {"only an object", body, kZtXmlNoVersion},
      {"unclosed object", "<version>1</version><object type = 'all_kinds'><i>5</i>", kZtXmlMalformed},
      {"mismatched end", "<version>1</version><object type = 'all_kinds'><i>5</s></object>", kZtXmlMalformed},
      {"undefined entity", "<version>1</version><object type = 'all_kinds'><s>&bogus;</s></object>",
       kZtXmlMalformed},
      {"raw less-than", "<version>1</version><object type = 'all_kinds'><s>a<b</s></object>", kZtXmlMalformed},
      {"two roots unwrapped", "<pack></pack>" + body, kZtXmlMalformed},
      {"empty text", "", kZtXmlMalformed},
      {"zero byte", std::string("<version>1</version>") + '\0' + body, kZtXmlMalformed},
      {"control byte", "<version>1</version><object type = 'all_kinds'><s>\x01</s></object>", kZtXmlMalformed},
      {"garbage", "\xff\xfe<<<>>>", kZtXmlMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllKinds r;
    r.s = "original";
    EXPECT_EQ(fromText(r, c.text), c.result);
    // The unclosed and the mismatched documents have a well-formed start, with <i>5</i> before the
    // error. The record may therefore only be filled once the whole text has been parsed.
    EXPECT_EQ(r.i, 77);
    EXPECT_EQ(str(r.s), "original");
  }
  AllKinds r;
  // A null text counts as malformed even when the length claims ten bytes.
  EXPECT_EQ(r.fromXml(nullptr, 10), kZtXmlMalformed);
}

TEST(PackXmlReject, NestingUpToTheLimitReadsDeeperIsRefused) {
  {
    Chain c;
    // The limit itself is still allowed: kZtMaxNesting records below the top one are read.
    ASSERT_EQ(fromText(c, chainXml(kZtMaxNesting)), kZtXmlOk);
    EXPECT_EQ(c.below(), kZtMaxNesting);
  }
  // The first count pins the exact boundary, one past the limit. The second shows that a far
  // deeper document is refused with the same result and without taking long.
  for (int levels : {kZtMaxNesting + 1, 10000}) {
    SCOPED_TRACE(levels);
    Chain c;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fromText(c, chainXml(levels)), kZtXmlTooDeep);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The refusal comes before anything is stored: the top record keeps its default of -1 and has
    // no record below it.
    EXPECT_EQ(c.value, -1);
    EXPECT_EQ(c.below(), 0);
  }
  // Deeply nested elements that are not objects make no nodes and are harmless.
  std::string text = "<version>1</version><object type = 'all_kinds'><i>4</i>";
  // The opening tags are appended first and the closing ones after, so the elements really lie
  // 10000 deep and not side by side.
  for (int k = 0; k < 10000; ++k) text += "<a>";
  for (int k = 0; k < 10000; ++k) text += "</a>";
  text += "</object>";
  AllKinds r;
  EXPECT_EQ(fromText(r, text), kZtXmlOk);
  EXPECT_EQ(r.i, 4);
}

TEST(PackXmlReject, EntityExpansionIsBounded) {
  std::string text = "<!DOCTYPE pack [<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
  // Each entity consists of ten references to the one before, so a1 stands for 10 copies of a0, a2
  // for 100, and a10 for ten thousand million. The document itself stays small, as each step adds
  // only one short declaration.
  for (int k = 1; k <= 10; ++k) {
    std::string prev = "&a" + std::to_string(k - 1) + ";";
    std::string ten;
    for (int j = 0; j < 10; ++j) ten += prev;
    text += "<!ENTITY a" + std::to_string(k) + " \"" + ten + "\">";
  }
  text += "]><pack><version>1</version><object type = 'all_kinds'><s>&a10;</s></object></pack>";
  AllKinds r;
  auto start = std::chrono::steady_clock::now();
  // The expanded text would exceed what a document of this size may hold.
  EXPECT_EQ(fromText(r, text), kZtXmlTooLarge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The refused text leaves the field with the value it was constructed with.
  EXPECT_EQ(str(r.s), "default");
}

TEST(PackXmlReject, ControlBytesCannotBeWritten) {
  // XML 1.0 has no way to carry these bytes, not even as character references. Of the bytes below
  // 0x20 only tab, line feed and carriage return are allowed, and those are in the second loop.
  for (int byte : {0x00, 0x01, 0x08, 0x0B, 0x0C, 0x1B, 0x1F}) {
    SCOPED_TRACE(byte);
    AllKinds r;
    // The length 3 is given because the text may hold a zero byte, at which a plain C string would
    // end after "a". The byte sits in the inner record, so the failure has to travel out through
    // the outer record's toXml.
    r.inner.s = ZtString(std::string("a").append(1, static_cast<char>(byte)).append("b").c_str(), 3);
    EXPECT_FALSE(r.toXml());
  }
  for (int byte : {0x09, 0x0A, 0x0D, 0x20, 0x7F, 0x80, 0xFF}) {
    SCOPED_TRACE(byte);
    AllKinds r;
    r.inner.s = ZtString(std::string("a").append(1, static_cast<char>(byte)).append("b").c_str(), 3);
    EXPECT_TRUE(r.toXml());
    AllKinds back;
    ASSERT_EQ(fromText(back, xmlText(r)), kZtXmlOk);
    // Compares byte by byte after a full round trip, which also covers 0x0D: it survives only
    // because it is written as a reference.
    EXPECT_TRUE(back.inner.s.sameBytes(r.inner.s));
  }
}

// ---- the one pass over a record's fields ----

namespace {

// Final classes: their lines are written in the pass of whoever holds them.
class PassInner final : public ZtPack {
  ZT_RECORD(ZtPack, 942, "pass_inner")
  template <class F>
  void fields(F& f) {
    f(1, "n", n);
    f(2, "s", s);
  }
  int n = 7;
  ZtString s = "in";
};

// Final as well, but written by its own pass inside its holder's.
class PassApart final : public ZtPack {
  ZT_RECORD(ZtPack, 945, "pass_apart")
  static constexpr bool kZtWrittenApart = true;
  template <class F>
  void fields(F& f) {
    f(1, "n", n);
    f(2, "s", s);
  }
  int n = 8;
  ZtString s = "apart";
};

// The list and the hash are final, as is their element type. The static_assert in the first test
// below requires that such containers have their elements written in the holder's pass, and that
// InnerList does not.
class PassInnerList final : public ZtList<PassInner> {
  ZT_RECORD_TYPE(943, "pass_inner_list")
};

class PassInnerHash final : public ZtHash<PassInner> {
  ZT_RECORD_TYPE(944, "pass_inner_hash")
};

// Every kind of line; a text of each length class the copy treats apart.
class PassLines final : public ZtPack {
  ZT_RECORD(ZtPack, 941, "pass_lines")
  template <class F>
  void fields(F& f) {
    f(1, "i", i);
    f(2, "lowest", lowest);
    f(3, "u", u);
    f(4, "c", c);
    f(5, "high", high);
    f(6, "b", b);
    // The sixteen texts take the numbers 10 to 25 but share one element name, so the XML holds
    // sixteen text elements in a row. The numbers of the later fields start at 40 and so stay
    // clear of them.
    for (int k = 0; k < kTexts; ++k) f(short(10 + k), "text", texts[k]);
    f(7, "inner", inner);
    f(8, "plain_inner", plainInner);
    f(9, "names", names);
    f(40, "items", items);
    f(41, "by_name", byName);
    f(42, "counts", counts);
    f(43, "strings", strings);
    f(44, "no_items", noItems);
    f(45, "apart", apart);
  }
  static constexpr int kTexts = 16;
  int i = 123456;
  int lowest = INT_MIN;
  // Above INT_MAX, so writing it through a signed int would give a negative number.
  uint32_t u = 4000000000u;
  char c = 'A';
  char high = static_cast<char>(0xE9);
  bool b = true;
  ZtString texts[kTexts];
  PassInner inner;
  Inner plainInner;  // not final: written by the writer
  ZtStringList names;
  PassInnerList items;
  PassInnerHash byName;
  ZtIntHash counts;
  ZtStringHash strings;
  // Left empty by fillLines, so a list without any items is written as well.
  PassInnerList noItems;
  PassApart apart;
};

ZtString bytes(const std::string& s) { return ZtString(s.data(), static_cast<int>(s.size())); }

void fillLines(PassLines& r) {
  // Some lengths lie on both sides of a step, such as 16 and 17 or 4096 and 4097. In others the
  // character to be escaped is the very last byte of 8, 16 or 32. Twenty less-than signs in a row
  // make the text grow most: each becomes four bytes, so 23 bytes turn into 83.
  const std::string cases[PassLines::kTexts] = {
      "", "a", "a&", "abcd", "abcdefg<", "0123456789abcdef", "0123456789abcde\"", "0123456789abcdefg",
      std::string(31, 'x') + ">", "tab\there\nline\rend", "\xE9\xFF\x80 high", std::string(4096, 'y'),
      std::string(4097, 'z'), "abc" + std::string(20, '<'), "short", "\"\""};
  for (int k = 0; k < PassLines::kTexts; ++k) r.texts[k] = bytes(cases[k]);
  r.inner.s = "a<b";
  r.names.append(new ZtString("one"));
  r.names.append(new ZtString("t&o"));
  r.items.append(new PassInner());
  r.items.append(new PassInner());
  r.items.at(1)->n = -1;
  r.byName.insertKeyCopy(new PassInner(), "k&");
  // A key without a value object: both ways of writing must treat the null pointer alike, here and
  // in the string hash below.
  r.byName.insertKeyCopy(nullptr, "none");
  r.counts.insertKeyCopy(-5, "minus");
  r.strings.insertKeyCopy(new ZtString("v"), "k");
  r.strings.insertKeyCopy(nullptr, "null");
  r.apart.s = "x>y";
}

}  // namespace

ZT_RECORD_DEFINE(PassInner)
ZT_RECORD_DEFINE(PassApart)
ZT_RECORD_DEFINE(PassLines)

TEST(PackXmlGolden, FinalRecordsListsAndHashesInTheHoldersPass) {
  // These choose the way of writing at compile time. If a type fell out of the holder's pass, the
  // expected text could still match while the test no longer covered that pass, so the build is
  // made to fail instead.
  static_assert(ZtPacksFieldTable<PassInner>::value && ZtWritesXmlElements<PassInnerList>::value &&
                ZtWritesXmlElements<PassInnerHash>::value && ZtWritesXmlElements<ZtIntHash>::value &&
                !ZtWritesXmlElements<InnerList>::value);
  PassInnerHash h;
  h.insertKeyCopy(new PassInner(), "a");
  PassInnerList l;
  l.append(new PassInner());
  l.at(0)->s = "x\"y";
  ZtPackBuffer out;
  // Starts at depth 1, which is why the outermost lines of the expected text carry one tab. Both
  // objects are appended to the same buffer.
  ZtXmlWriter w(out, 1);
  w.packXmlObject("h", h);
  w.packXmlObject("l", l);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(out.length())),
            "\t<h>\n"
            "\t\t<object type = 'pass_inner_hash'>\n"
            "\t\t\t<key>a</key>\n"
            "\t\t\t<element>\n"
            "\t\t\t\t<object type = 'pass_inner'>\n"
            "\t\t\t\t\t<n>7</n>\n"
            "\t\t\t\t\t<s>in</s>\n"
            "\t\t\t\t</object>\n"
            "\t\t\t</element>\n"
            "\t\t</object>\n"
            "\t</h>\n"
            "\t<l>\n"
            "\t\t<object type = 'pass_inner_list'>\n"
            "\t\t\t<item>\n"
            "\t\t\t\t<object type = 'pass_inner'>\n"
            "\t\t\t\t\t<n>7</n>\n"
            "\t\t\t\t\t<s>x&quot;y</s>\n"
            "\t\t\t\t</object>\n"
            "\t\t\t</item>\n"
            "\t\t</object>\n"
            "\t</l>\n");
}

TEST(PackXmlGolden, TheHoldersPassWritesAndGrowsAsTheWritersLinesAtEveryPoint) {
  // The record's one pass against its fields handed line by line to the
  // writer, with the end of the buffer at every byte of the text: the same
  // bytes, the same growth, the same flags. Deep, and at the nesting limit.
  static_assert(ZtPacksFieldTable<PassApart>::value && !ZtWrittenInHolder<PassApart>::value);
  PassLines r;
  fillLines(r);
  PassLines control;
  fillLines(control);
  // XML cannot hold the byte 0x01, so this record drives the writers into the state where
  // representable() is false.
  control.texts[3] = "a\x01";
  struct Case {
    const PassLines* record;
    int depth, nesting;
  };
  // The second case starts one level below the nesting limit. The items of the lists lie deeper
  // than that, so its text cannot be complete; the other two have room to spare.
  const Case cases[] = {{&r, 1, 0}, {&r, 17, kZtMaxNesting - 1}, {&control, 2, 3}};
  const int kStart = 4000;  // capacity 4 * 4000 + 16
  // Long enough for both appends below, which take 4000 bytes and at most 12000.
  const std::string fill(4 * kStart + 16, 'f');
  for (const Case& c : cases) {
    ZtPackBuffer whole;
    ZtXmlWriter measure(whole, c.depth, c.nesting);
    c.record->packXml(measure);
    // Keeps the set-up valid: with a text under 12000 bytes, 4000 + more is at most 16000 and
    // still fits the capacity of 16016. The second append then moves the end of the data without
    // making the buffer grow.
    ASSERT_LT(whole.length(), 3 * kStart);
    for (int more = 0; more <= whole.length() + 1; ++more) {
      SCOPED_TRACE(testing::Message() << "depth " << c.depth << " nesting " << c.nesting << " at " << more);
      ZtPackBuffer a, b;
      for (ZtPackBuffer* buffer : {&a, &b}) {
        // The first append fixes the capacity, the second only shifts where the text will start.
        // Both buffers go through the same steps, so a later difference in capacity comes from the
        // writing alone.
        buffer->appendBytes(fill.data(), kStart);
        buffer->appendBytes(fill.data(), more);
      }
      ZtXmlWriter pass(a, c.depth, c.nesting), lines(b, c.depth, c.nesting);
      c.record->packXml(pass);
      // fields() is not const because readers use it too; the writer only reads through it.
      // Calling it directly hands over the fields one at a time, which is the reference the single
      // pass is compared with.
      const_cast<PassLines*>(c.record)->fields(lines);
      // ASSERT ends the test at the first difference; with thousands of turns, EXPECT would repeat
      // the same failure for each.
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(a.data()), static_cast<size_t>(a.length())),
                std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.length())));
      ASSERT_EQ(a.capacity(), b.capacity());
      ASSERT_EQ(pass.representable(), lines.representable());
      ASSERT_EQ(pass.complete(), lines.complete());
      // Only control holds a byte that cannot be written, so the flag must be true for r at any
      // depth and false for control.
      ASSERT_EQ(pass.representable(), c.record == &r);
      ASSERT_EQ(pass.complete(), c.nesting < kZtMaxNesting - 1);
    }
  }
}

// ---- files ----

TEST(PackXmlFiles, SaveAndLoad) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("record.xml");
  Containers c;
  c.names.append(new ZtString("a\rb"));
  c.items.append(newInner(4, "x & y"));
  c.counts.insertKeyCopy(9, "nine");
  int n = c.saveXml(path.c_str());
  ASSERT_GT(n, 0);
  ASSERT_TRUE(c.toXml());
  EXPECT_EQ(readFile(path), xmlText(c));
  EXPECT_EQ(n, c.bufferLength());
  // Nothing but the target may be left in the folder, so a temporary file used while saving has to
  // be gone.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"record.xml"});

  Containers back;
  // The text is read wrapped in "<pack>\n" and "\n</pack>".
  EXPECT_EQ(back.loadXml(path.c_str()), n + 15);
  EXPECT_TRUE(sameContainers(c, back));
}

TEST(PackXmlFiles, FailuresGiveZero) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  AllKinds r;
  testing::internal::CaptureStderr();
  EXPECT_EQ(r.loadXml(dir.file("absent.xml").c_str()), 0);
  // A folder can be opened by name but has no text to read, so it fails like a missing file.
  EXPECT_EQ(r.loadXml(dir.path().c_str()), 0);
  writeFile(dir.file("bad.xml"), "<version>1</version><object type = 'all_kinds'><i>5</i>");
  EXPECT_EQ(r.loadXml(dir.file("bad.xml").c_str()), 0);
  writeFile(dir.file("v2.xml"), "<version>2</version><object type = 'all_kinds'><i>5</i></object>");
  EXPECT_EQ(r.loadXml(dir.file("v2.xml").c_str()), 0);
  // None of the four failed loads may have touched the record, though two of the files contain
  // <i>5</i>.
  EXPECT_EQ(r.i, 77);
  EXPECT_EQ(r.saveXml(dir.file("missing/record.xml").c_str()), 0);
  EXPECT_EQ(r.saveXml(""), 0);
  testing::internal::GetCapturedStderr();

  // A value the XML form cannot carry: nothing is written, the old file stays.
  const std::string target = dir.file("record.xml");
  ASSERT_GT(r.saveXml(target.c_str()), 0);
  const std::string before = readFile(target);
  AllKinds bad;
  bad.s = ZtString("bell\x07", 5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(bad.saveXml(target.c_str()), 0);
  // The same failure with no earlier file: the refusal must come before the target is created, or
  // an empty file would stay behind.
  EXPECT_EQ(bad.saveXml(dir.file("fresh.xml").c_str()), 0);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("control bytes"), std::string::npos) << errors;
  EXPECT_EQ(readFile(target), before);
  EXPECT_FALSE(fileExists(dir.file("fresh.xml")));

  // A read-only folder.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0755), 0);
  const std::string roTarget = dir.file("ro/record.xml");
  ASSERT_GT(r.saveXml(roTarget.c_str()), 0);
  const std::string roBefore = readFile(roTarget);
  // The file itself is writable and only its folder is not. Overwriting it in place would succeed,
  // so the failure expected below means that saving needs to create an entry in the folder.
  ASSERT_EQ(::chmod(roTarget.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.file("ro").c_str(), 0555), 0);
  AllKinds other;
  other.s = "other";
  testing::internal::CaptureStderr();
  // Permission bits do not stop root, so the save is handed to runUnprivileged. The function
  // returns 0 when the save was refused, and that is the result wanted here.
  int result = runUnprivileged([&] { return other.saveXml(roTarget.c_str()) == 0 ? 0 : 1; });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(roTarget), roBefore);
  EXPECT_EQ(dir.entries("ro"), std::vector<std::string>{"record.xml"});
}

namespace {
class Login : public ZtPack {
  ZT_RECORD(ZtPack, 9101, "login")
  template <class F>
  void fields(F& f) {
    f(1, "user", user);
    f(2, "password", password);
  }
  // The flag is set on construction, so the record that is read into has it before the first field
  // arrives.
  Login() { password.setWipe(true); }
  ZtString user;
  ZtString password;
};
}  // namespace

ZT_RECORD_DEFINE(Login)

TEST(PackXmlRoundTrip, ReadingATextKeepsTheFieldsWipeFlag) {
  Login l;
  l.user = "ann";
  l.password = "s3cret";
  ASSERT_TRUE(l.toXml());
  Login back;
  ASSERT_EQ(back.fromXml(reinterpret_cast<const char*>(l.buffer()), l.bufferLength()), kZtXmlOk);
  EXPECT_STREQ(back.password.c_str(), "s3cret");
  // Reading may replace the text but not the flag. Were the field overwritten by a plain string,
  // flag included, this would be false while the text still matched.
  EXPECT_TRUE(back.password.wipe());
  EXPECT_FALSE(back.user.wipe());
}
