/*
 * Checks how fields and filters split a sign off their text, and how queries and orders carry
 * names, signs and lists through the packed bytes and through XML. Most tests build a record,
 * compare its bytes with a document written by hand or write it out, then read that into a fresh
 * record and look at each member. Reading into a fresh record matters, since a value left over
 * from building would hide a field that was never read. toXml() leaves its text in the record's
 * own buffer, which is where fromXml() is then pointed.
 */
#include <gtest/gtest.h>

#include "records/record_test_util.h"
#include "records/zt_query.h"

TEST(Field, SetSplitsALeadingSign) {
  const struct {
    const char* text;
    const char* name;
    char sign;
  } table[] = {{"~render", "render", '~'}, {"=", "", '='},    {"word", "word", 0}, {"", "", 0},
               {">5", "5", '>'},           {"<5", "5", '<'}, {"%a", "a", '%'},    {"*", "", '*'},
               {"a=b", "a=b", 0}};
  // A sign counts only as the first character: "a=b" stays whole with sign 0, while a lone "="
  // gives the sign '=' and an empty name.
  for (const auto& row : table) {
    ZtField f{ZtString(row.text)};
    EXPECT_STREQ(f.name().c_str(), row.name) << row.text;
    EXPECT_EQ(f.sign(), row.sign) << row.text;
  }
  ZtField kept;
  // Text without a sign does not reset the sign to 0, so a field that is set again keeps its old
  // sign until signed text or setSign() changes it.
  kept.setSign('>');
  kept.set("plain");
  EXPECT_EQ(kept.sign(), '>');
}

TEST(Filter, ValueTextCarriesItsOwnSign) {
  // The '>' belongs to the value and not to the filter. The value text goes through the same split
  // as a field, giving "50" and '>', while the filter's own sign stays at its default '='.
  ZtFilter f("priority", ">50");
  ASSERT_EQ(f.values().count(), 1);
  EXPECT_STREQ(f.values().at(0)->name().c_str(), "50");
  EXPECT_EQ(f.values().at(0)->sign(), '>');
  EXPECT_EQ(f.sign(), '=');
  EXPECT_FALSE(f.neg());
}

TEST(Query, GoldenBytesWithAFieldAndAFilter) {
  ZtQuery q;
  q.fieldList().append(new ZtField(ZtString("name")));
  q.filterList().append(new ZtFilter("user", ">5"));
  // The nested lengths count everything below their header. The one field is 12 bytes of name and
  // 5 of sign, 17 (0x11), so its list is 8 for the count, 12 for the item header and 17, which
  // makes 37 (0x25). The filter adds up as 12 + 5 + 12 + 34 + 5 = 68 (0x44), and its list as 8 +
  // 12 + 68 = 88 (0x58). A new field in either record changes each length above it.
  Bytes expected = cat({
      {0, 0, 0, 1},
      // field_list, tag 2: type 23, 37 bytes
      {0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x25},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x11},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 'n', 'a', 'm', 'e'},
      {0x00, 0x02, 0x00, 0x02, 0x00},
      // filter_list, tag 1: type 21, 88 bytes
      {0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x58},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x44},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 'u', 's', 'e', 'r'},
      {0x00, 0x03, 0x00, 0x06, 0x00},
      {0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x22},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x0e},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, '5'},
      {0x00, 0x02, 0x00, 0x02, '>'},
      {0x00, 0x05, 0x00, 0x02, '='},
  });
  EXPECT_EQ(packed(q), expected);

  // The hand-written bytes are read here, not the packed ones, so the reader is held to the format
  // itself and not just to agreement with the writer.
  ZtQuery back;
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  ASSERT_EQ(back.fieldList().count(), 1);
  EXPECT_STREQ(back.fieldList().at(0)->name().c_str(), "name");
  ASSERT_EQ(back.filterList().count(), 1);
  const ZtFilter* f = back.filterList().at(0);
  EXPECT_STREQ(f->name().c_str(), "user");
  EXPECT_EQ(f->sign(), '=');
  ASSERT_EQ(f->values().count(), 1);
  EXPECT_EQ(f->values().at(0)->sign(), '>');
}

// Packing puts field_list before filter_list, but the reader must go by tag and accept the
// reverse.
TEST(Query, ListsReadInEitherOrder) {
  // filter_list (tag 1) first, holding one filter named "a"; then field_list (tag 2) with one field "b".
  Bytes doc = cat({
      {0, 0, 0, 1},
      {0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x1d},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x09},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a'},
      {0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x1d},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x09},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'b'},
  });
  ZtQuery q;
  ASSERT_EQ(q.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  ASSERT_EQ(q.filterList().count(), 1);
  EXPECT_STREQ(q.filterList().at(0)->name().c_str(), "a");
  // Read without a sign field: the filter keeps "=", the field keeps 0.
  EXPECT_EQ(q.filterList().at(0)->sign(), '=');
  ASSERT_EQ(q.fieldList().count(), 1);
  EXPECT_STREQ(q.fieldList().at(0)->name().c_str(), "b");
  EXPECT_EQ(q.fieldList().at(0)->sign(), 0);
}

TEST(Query, XmlRoundTripKeepsSigns) {
  ZtQuery q;
  q.fieldList().append(new ZtField(ZtString("~owner")));
  // The value takes '=' from its text, and the filter's own sign is then changed to '%', so mixing
  // up the two signs would show after the round trip.
  ZtFilter* f = new ZtFilter("status", "=running");
  f->setNeg(true);
  f->setSign('%');
  // Only the '<' is split off, so the minus stays in the name "-1". '<' is also markup in XML and
  // has to come back as a plain character.
  f->values().append(new ZtField(ZtString("<-1")));
  q.filterList().append(f);
  ASSERT_TRUE(q.toXml());
  ZtQuery back;
  ASSERT_EQ(back.fromXml(reinterpret_cast<const char*>(q.buffer()), q.bufferLength()), 0);
  ASSERT_EQ(back.fieldList().count(), 1);
  EXPECT_EQ(back.fieldList().at(0)->sign(), '~');
  EXPECT_STREQ(back.fieldList().at(0)->name().c_str(), "owner");
  const ZtFilter* g = back.filterList().at(0);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->neg());
  EXPECT_EQ(g->sign(), '%');
  ASSERT_EQ(g->values().count(), 2);
  EXPECT_EQ(g->values().at(0)->sign(), '=');
  EXPECT_STREQ(g->values().at(0)->name().c_str(), "running");
  EXPECT_EQ(g->values().at(1)->sign(), '<');
  EXPECT_STREQ(g->values().at(1)->name().c_str(), "-1");
}

TEST(Order, ActionAndValueLandInTheirOwnFields) {
  ZtOrder o;
  o.setValue("maintenance");
  o.setAction(7);
  o.filterList().append(new ZtFilter("name", "node01"));
  Bytes b = packed(o);
  // filter list first (tag 1), then tag 2 string, then tag 3 int = 7 at the very end.
  ASSERT_GE(b.size(), 8u);
  // An integer field takes 8 bytes: two of tag, two of kind and four of value, highest byte first.
  EXPECT_EQ(Bytes(b.end() - 8, b.end()), (Bytes{0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07}));
  ZtOrder back;
  ASSERT_EQ(back.unpack(b.data(), static_cast<int>(b.size())), 0);
  EXPECT_EQ(back.action(), 7);
  EXPECT_STREQ(back.value().c_str(), "maintenance");
  ASSERT_TRUE(o.toXml());
  ZtOrder x;
  ASSERT_EQ(x.fromXml(reinterpret_cast<const char*>(o.buffer()), o.bufferLength()), 0);
  EXPECT_EQ(x.action(), 7);
  EXPECT_STREQ(x.value().c_str(), "maintenance");
  EXPECT_EQ(x.filterList().count(), 1);
}
