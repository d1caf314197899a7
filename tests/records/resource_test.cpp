/*
 * Checks resources and reservations: their class names and codes, their packed bytes, their XML
 * form, and the text declarations they are parsed from. seats() and gpu() build the sample records
 * whose field bytes are written out by hand in kSeatsFields and kGpuFields, so a sample and its
 * bytes must be changed together. The same field bytes are reused inside the list and hash
 * documents, where just the surrounding headers differ. The parsing tests first give a record
 * unusual starting values, so that a member which the text should leave alone can be told from one
 * that was reset.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "records/record_test_util.h"
#include "records/zt_resource.h"

namespace {

// name "seats", total 10, used 4, class 3 (global): 13 + 3 x 8 = 37 bytes of fields.
const Bytes kSeatsFields = {
    0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 's',  'e',  'a',
    't',  's',  0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0a,  // total
    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04,              // used
    0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,              // cls
};

// name "gpu", count 5, class 2 (host), maximum 8, greediness -3: 11 + 4 x 8 = 43 bytes.
const Bytes kGpuFields = {
    0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 'g',  'p',
    'u',  0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,  // count
    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,        // cls
    0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08,        // maximum
    0x00, 0x07, 0x00, 0x01, 0xff, 0xff, 0xff, 0xfd,        // greediness (tags 5 and 6 unused)
};

// Must match kSeatsFields member for member. It returns a new record on each call, so a test can
// use one as its source and compare the outcome with another that has not been touched.
ZtResource seats() {
  ZtResource r;
  r.setName("seats");
  r.setTotal(10);
  r.setUsed(4);
  r.setCls(kZtResourceGlobal);
  return r;
}

// The counterpart of kGpuFields. The class is given by its code here, while setCls() takes a name;
// kAtMost is the -3 that ends those bytes.
ZtReservation gpu() {
  ZtReservation r;
  r.setName("gpu");
  r.setCount(5);
  r.setClsCode(kZtResourceHost);
  r.setMaximum(8);
  r.setGreediness(ZtReservation::kAtMost);
  return r;
}

// Compares the four packed fields only. A value source is left out on purpose of this comparison,
// because a copy has equal fields but no source.
void expectSameResource(const ZtResource& a, const ZtResource& b) {
  EXPECT_STREQ(a.name().c_str(), b.name().c_str());
  EXPECT_EQ(a.total(), b.total());
  EXPECT_EQ(a.used(), b.used());
  EXPECT_EQ(a.cls(), b.cls());
}

void expectSameReservation(const ZtReservation& a, const ZtReservation& b) {
  EXPECT_STREQ(a.name().c_str(), b.name().c_str());
  EXPECT_EQ(a.count(), b.count());
  EXPECT_EQ(a.cls(), b.cls());
  EXPECT_EQ(a.maximum(), b.maximum());
  EXPECT_EQ(a.greediness(), b.greediness());
}

// A failed ASSERT leaves only this helper and the calling test carries on, so callers that follow
// a pointer from the result check it first. The source is not const because pack() writes into its
// buffer.
template <class R>
void binaryRoundTrip(R& source, R& into) {
  source.pack();
  ASSERT_EQ(into.unpack(source.buffer(), source.bufferLength()), 0);
}

// toXml() puts its text in the same buffer that pack() fills, so afterwards the source holds XML
// there and must be packed again before its bytes are used. The cast is needed because the buffer
// is not typed as plain characters.
template <class R>
void xmlRoundTrip(R& source, R& into) {
  ASSERT_TRUE(source.toXml());
  ASSERT_EQ(into.fromXml(reinterpret_cast<const char*>(source.buffer()), source.bufferLength()), 0);
}

}  // namespace

TEST(ResourceClass, NamesAndCodesBothWays) {
  const struct {
    int code;
    const char* name;
  } table[] = {{1, "unlimited"}, {2, "host"},          {3, "global"},      {4, "scoped"},
               {5, "license"},   {6, "scopedlicense"}, {7, "global_host"}, {8, "license_host"}};
  for (const auto& row : table) {
    EXPECT_STREQ(ztResourceClassName(row.code), row.name);
    EXPECT_EQ(ztResourceClassCode(row.name), row.code);
  }
  // Codes on both sides of 1 to 8 give "unknown" and must not index past the names.
  for (int code : {0, 9, -1, INT_MAX}) EXPECT_STREQ(ztResourceClassName(code), "unknown") << code;
  // Names are matched exactly, with case and trailing blanks counting, and 0 is the answer for no
  // match. Even "unknown" gives 0, so that code and name do agree with each other.
  for (const char* name : {"", "Host", "host ", "unknown", "hosts"}) EXPECT_EQ(ztResourceClassCode(name), 0) << name;
}

// The ids are written into each nested header, so changing one would make documents already packed
// unreadable as that type.
TEST(Records, TypeIdsAndNames) {
  const struct {
    std::unique_ptr<ZtPack> record;
    int id;
    const char* name;
  } table[] = {
      {std::make_unique<ZtResource>(), 10, "resource"},
      {std::make_unique<ZtResourceList>(), 11, "resource_list"},
      {std::make_unique<ZtResourceHash>(), 67, "resource_hash"},
      {std::make_unique<ZtReservation>(), 27, "reservation"},
      {std::make_unique<ZtReservationList>(), 28, "reservation_list"},
      {std::make_unique<ZtReservationHash>(), 68, "reservation_hash"},
  };
  // The rows are taken by reference because a unique_ptr cannot be copied.
  for (const auto& row : table) {
    EXPECT_EQ(row.record->typeId(), row.id);
    EXPECT_STREQ(row.record->typeName(), row.name);
  }
}

TEST(Resource, GoldenBytesAndRoundTrips) {
  ZtResource r = seats();
  // A top-level document is four bytes, 0 0 0 1, followed directly by the fields, with no type id
  // or length of its own.
  EXPECT_EQ(packed(r), cat({{0x00, 0x00, 0x00, 0x01}, kSeatsFields}));

  ZtResource bin;
  binaryRoundTrip(r, bin);
  expectSameResource(bin, seats());
  ZtResource xml;
  xmlRoundTrip(r, xml);
  expectSameResource(xml, seats());
}

TEST(Resource, HashAndListCarryResourceRecords) {
  ZtResourceHash hash;
  // The key is given separately and is not worked out from the resource, which is why it has to be
  // spelled out as "global.seats" here.
  hash.insertOrRegrow(new ZtResource(seats()), new ZtString("global.seats"));
  // Unlike a list, a hash writes two fields for an entry: the key as a string under tag 10, 12
  // (0x0c) bytes long here, and then the value under tag 30.
  Bytes expected = cat({
      {0x00, 0x00, 0x00, 0x01},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x0a, 0x00, 0x03, 0x00, 0x00, 0x00, 0x0c},
      {'g', 'l', 'o', 'b', 'a', 'l', '.', 's', 'e', 'a', 't', 's'},
      // value under tag 30: a resource, type 10, 37 bytes
      {0x00, 0x1e, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x25},
      kSeatsFields,
  });
  EXPECT_EQ(packed(hash), expected);
  ZtResourceHash back;
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  ASSERT_EQ(back.count(), 1);
  ASSERT_NE(back.find("global.seats"), nullptr);
  expectSameResource(*back.find("global.seats"), seats());
  ZtResourceHash xml;
  xmlRoundTrip(hash, xml);
  ASSERT_NE(xml.find("global.seats"), nullptr);
  expectSameResource(*xml.find("global.seats"), seats());

  ZtResourceList list;
  list.append(new ZtResource(seats()));
  // In a list the resource itself sits under tag 10, with type 10 (0x0a) and 37 (0x25) bytes,
  // directly after the count.
  Bytes listBytes = cat({{0x00, 0x00, 0x00, 0x01},
                         {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
                         {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x25},
                         kSeatsFields});
  EXPECT_EQ(packed(list), listBytes);
  ZtResourceList listBack;
  xmlRoundTrip(list, listBack);
  ASSERT_EQ(listBack.count(), 1);
  expectSameResource(*listBack.at(0), seats());
}

// Later dots belong to the name, so "global.a.b" is class 3 with the name "a.b". Text without a
// dot is taken as a class alone, and an unknown class gives 0 but still keeps the name after the
// dot.
TEST(Resource, FullNameSplitsAtTheFirstDot) {
  const struct {
    const char* text;
    int cls;
    const char* name;
    const char* full;
  } table[] = {
      {"host.gpu", 2, "gpu", "host.gpu"}, {"global.a.b", 3, "a.b", "global.a.b"},
      {"bogus.x", 0, "x", "unknown.x"},   {"license", 5, "", "license."},
      {".x", 0, "x", "unknown.x"},        {"", 0, "", "unknown."},
  };
  for (const auto& row : table) {
    ZtResource r;
    // The old name shows that an empty name part really replaces it: "license" must leave "" and
    // not "old".
    r.setName("old");
    r.setFullName(row.text);
    EXPECT_EQ(r.cls(), row.cls) << row.text;
    EXPECT_STREQ(r.name().c_str(), row.name) << row.text;
    EXPECT_STREQ(r.fullName().c_str(), row.full) << row.text;
    EXPECT_STREQ(r.className(), ztResourceClassName(row.cls));
  }
  ZtResource r;
  r.setClassName("scopedlicense");
  EXPECT_EQ(r.cls(), 6);
}

// A single number sets the total and puts used at 0, while two numbers around "/" or ":" set used
// and then total. Class and name are taken as soon as there is an "=", even if the counts are then
// left alone, as for "host.gpu=". Unlimited and unknown classes take no counts. A number too big
// for an int stops at INT_MAX, and text that is no number counts as 0.
TEST(Resource, DeclarationsSetCountsForCountedClasses) {
  // Every resource starts as unknown.old with used 7 and total 9.
  const struct {
    const char* text;
    int cls;
    const char* name;
    int used;
    int total;
  } table[] = {
      {"host.gpu=4", 2, "gpu", 0, 4},
      {"global.seats=3/10", 3, "seats", 3, 10},
      {" global . seats = 3 / 10 ", 3, "seats", 3, 10},
      {"license_host.l=2:5", 8, "l", 2, 5},
      {"unlimited.x=5", 1, "x", 7, 9},
      {"bogus.x=5", 0, "x", 7, 9},
      {"host.gpu=1 2", 2, "gpu", 7, 9},  // two tokens: neither count
      {"host.gpu=", 2, "gpu", 7, 9},
      {"host.gpu", 0, "old", 7, 9},  // no "=": unchanged
      {"scoped.s=99999999999", 4, "s", 0, INT_MAX},
      {"host.gpu=abc", 2, "gpu", 0, 0},
  };
  for (const auto& row : table) {
    ZtResource r;
    // None of these starting values is what parsing would produce by default, so the 7 and 9 in
    // the table prove that the counts were not written.
    r.setName("old");
    r.setUsed(7);
    r.setTotal(9);
    r.parse(row.text);
    EXPECT_EQ(r.cls(), row.cls) << row.text;
    EXPECT_STREQ(r.name().c_str(), row.name) << row.text;
    EXPECT_EQ(r.used(), row.used) << row.text;
    EXPECT_EQ(r.total(), row.total) << row.text;
    // "1 2" has the shape of a kind with a parameter, but "1" names no source, so even that row
    // must end without one.
    EXPECT_EQ(r.valueSource(), nullptr) << row.text;
  }
}

TEST(Resource, ValueSourcesAreOwnedAndReplaced) {
  ZtResource r;
  r.setUsed(1);
  r.setTotal(2);
  // The first word picks the kind of source and the rest becomes its parameter. The counts stay at
  // 1 and 2, since such a declaration gives no numbers.
  r.parse("host.idle=screensaver 10");
  ASSERT_NE(r.valueSource(), nullptr);
  EXPECT_STREQ(r.valueSource()->kindName(), "screensaver");
  EXPECT_STREQ(r.valueSource()->parameter().c_str(), "10");
  EXPECT_EQ(r.used(), 1);
  EXPECT_EQ(r.total(), 2);
  EXPECT_STREQ(r.fullName().c_str(), "host.idle");

  // A second source replaces the first (the first is destroyed, which the leak checker sees).
  r.parse("host.idle=watchdog 5");
  ASSERT_NE(r.valueSource(), nullptr);
  EXPECT_STREQ(r.valueSource()->kindName(), "watchdog");
  // A plain count leaves the source in place.
  r.parse("host.idle=3");
  ASSERT_NE(r.valueSource(), nullptr);
  EXPECT_EQ(r.total(), 3);

  // Copies take the fields, never the source.
  ZtResource copy(r);
  EXPECT_EQ(copy.valueSource(), nullptr);
  expectSameResource(copy, r);
  ZtResource assigned;
  // The target gets a source of its own first, so the assignment runs over a record that already
  // owns one.
  assigned.parse("host.x=value fixed");
  ASSERT_NE(assigned.valueSource(), nullptr);
  assigned = r;
  expectSameResource(assigned, r);
  // Assigning a record to itself must be noticed: dropping the source, as a copy does, would lose
  // the only one there is.
  ZtResource& self = r;
  r = self;
  EXPECT_NE(r.valueSource(), nullptr);

  ZtResourceHash hash;
  hash.insertOrRegrow(new ZtResource(), new ZtString("k"));
  hash.find("k")->parse("host.k=loadmonitor a|b|1");
  // Copying the hash copies its elements one by one. The copy's "k" has no source while the
  // original's still has one, so the two tables do not share the resource.
  ZtResourceHash hashCopy(hash);
  ASSERT_NE(hashCopy.find("k"), nullptr);
  EXPECT_EQ(hashCopy.find("k")->valueSource(), nullptr);
  EXPECT_NE(hash.find("k")->valueSource(), nullptr);
}

// Items are split at commas and each one yields a resource in its place, so the positions in the
// list follow the text even when an item is unusable. The four items here therefore give a count
// of 4, and the resource appended beforehand is gone.
TEST(Resource, ListParsingReplacesTheList) {
  ZtResourceList list;
  list.append(new ZtResource(seats()));
  parseResourceList(list, "host.gpu=4, global.seats=3/10, garbage, host.cal=weekcalendar {9 a b c d e f g}");
  ASSERT_EQ(list.count(), 4);
  EXPECT_STREQ(list.at(0)->fullName().c_str(), "host.gpu");
  EXPECT_EQ(list.at(0)->total(), 4);
  EXPECT_STREQ(list.at(1)->fullName().c_str(), "global.seats");
  EXPECT_EQ(list.at(1)->used(), 3);
  EXPECT_EQ(list.at(1)->total(), 10);
  // An item that does not parse still gives a default resource.
  EXPECT_STREQ(list.at(2)->fullName().c_str(), "unknown.");
  EXPECT_EQ(list.at(2)->total(), 0);
  ASSERT_NE(list.at(3)->valueSource(), nullptr);
  EXPECT_STREQ(list.at(3)->valueSource()->kindName(), "weekcalendar");

  // Empty text means an empty list, not one default item, and it also clears what was there.
  parseResourceList(list, "");
  EXPECT_EQ(list.count(), 0);
}

// The maximum has its own field under tag 4, and greediness follows under tag 7. A negative
// greediness is written as a 32-bit two's complement number, so -3 becomes ff ff ff fd.
TEST(Reservation, GoldenBytesKeepTheMaximum) {
  ZtReservation r = gpu();
  Bytes expected = cat({{0x00, 0x00, 0x00, 0x01}, kGpuFields});
  EXPECT_EQ(packed(r), expected);
  ZtReservation back;
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  expectSameReservation(back, gpu());
  ZtReservation xml;
  xmlRoundTrip(r, xml);
  expectSameReservation(xml, gpu());

  // An untouched reservation asks for one, not zero, and all five fields are written even when
  // they hold their defaults.
  ZtReservation defaults;
  EXPECT_EQ(defaults.count(), 1);
  EXPECT_EQ(packed(defaults), (Bytes{0x00, 0x00, 0x00, 0x01,                          //
                                     0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  //
                                     0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,  //
                                     0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  //
                                     0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  //
                                     0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
}

TEST(Reservation, ListAndHashCarryReservationRecords) {
  ZtReservationList list;
  list.append(new ZtReservation(gpu()));
  // The item header holds type 27 (0x1b) and the 43 (0x2b) bytes of kGpuFields.
  Bytes expected = cat({{0x00, 0x00, 0x00, 0x01},
                        {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
                        {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x1b, 0x00, 0x00, 0x00, 0x2b},
                        kGpuFields});
  EXPECT_EQ(packed(list), expected);
  ZtReservationList back;
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  ASSERT_EQ(back.count(), 1);
  expectSameReservation(*back.at(0), gpu());
  ZtReservationList xml;
  xmlRoundTrip(list, xml);
  ASSERT_EQ(xml.count(), 1);
  expectSameReservation(*xml.at(0), gpu());

  ZtReservationHash hash;
  hash.insertOrRegrow(new ZtReservation(gpu()), new ZtString("host.gpu"));
  // Each form is read into its own hash, so neither reading can lean on what the other one left.
  ZtReservationHash hashBin, hashXml;
  binaryRoundTrip(hash, hashBin);
  xmlRoundTrip(hash, hashXml);
  for (const ZtReservationHash* h : {&hashBin, &hashXml}) {
    ASSERT_NE(h->find("host.gpu"), nullptr);
    expectSameReservation(*h->find("host.gpu"), gpu());
  }
}

// Only class 2, host, understands the whole syntax. There "2-8" gives count 2, maximum 8 and
// greediness -3, and a plain "3" sets the maximum and the greediness back to 0. Global and
// license_host take just the leading number, so "4+" is 4 and the other two members keep 7 and -1.
// The remaining classes in the table keep all three.
TEST(Reservation, ParsesCountsAndGreediness) {
  // Every reservation starts as count 5, maximum 7, greediness -1.
  const struct {
    const char* text;
    int cls;
    const char* name;
    int count;
    int maximum;
    int greediness;
  } table[] = {
      {"host.processors=all", 2, "processors", 1, 0, -2},
      {"host.processors=2+", 2, "processors", 2, 0, -1},
      {"host.processors=2*", 2, "processors", 2, 0, -2},
      {"host.processors=2-8", 2, "processors", 2, 8, -3},
      {"host.processors=2-0", 2, "processors", 2, 0, -3},
      {"host.processors=3", 2, "processors", 3, 0, 0},
      {"host.processors=3 x 9", 2, "processors", 3, 9, 0},
      {"host.processors", 2, "processors", 5, 7, -1},
      {"host.processors=", 2, "processors", 5, 7, -1},
      {"host.processors=99999999999", 2, "processors", INT_MAX, 0, 0},
      {"global.seats=3", 3, "seats", 3, 7, -1},
      {"license_host.l=4+", 8, "l", 4, 7, -1},
      {"unlimited.u=3", 1, "u", 5, 7, -1},
      {"bogus.u=3", 0, "u", 5, 7, -1},
      {"", 0, "old", 5, 7, -1},
  };
  for (const auto& row : table) {
    ZtReservation r;
    // The empty text row ends with this name, as it changes nothing but leaves class 0.
    r.setName("old");
    r.setCount(5);
    r.setMaximum(7);
    r.setGreediness(ZtReservation::kAtLeast);
    r.parse(row.text);
    EXPECT_EQ(r.cls(), row.cls) << row.text;
    EXPECT_STREQ(r.name().c_str(), row.name) << row.text;
    EXPECT_EQ(r.count(), row.count) << row.text;
    EXPECT_EQ(r.maximum(), row.maximum) << row.text;
    EXPECT_EQ(r.greediness(), row.greediness) << row.text;
  }
  ZtReservation r;
  // An unknown class name is not refused. It is stored as class 0, which prints as "unknown".
  r.setCls("bogus");
  r.setName("n");
  EXPECT_STREQ(r.clsName(), "unknown");
  EXPECT_STREQ(r.toString().c_str(), "unknown.n");
}

// The text holds four items but gives three entries, because the second host.processors replaces
// the first: count 6 and not 2. The entry made before parsing is dropped.
TEST(ReservationHash, ParseKeysByFullNameAndKeepsTheLast) {
  ZtReservationHash hash;
  hash.insertOrRegrow(new ZtReservation(), new ZtString("stale"));
  hash.parse("host.processors=2, global.seats=3, host.processors=6+, \"quoted,item\"");
  EXPECT_EQ(hash.find("stale"), nullptr);
  EXPECT_EQ(hash.count(), 3);
  ASSERT_NE(hash.find("host.processors"), nullptr);
  EXPECT_EQ(hash.find("host.processors")->count(), 6);
  EXPECT_EQ(hash.find("host.processors")->greediness(), ZtReservation::kAtLeast);
  ASSERT_NE(hash.find("global.seats"), nullptr);
  EXPECT_EQ(hash.find("global.seats")->count(), 3);
  // The quoted item is one entry: a single token naming no class.
  ASSERT_NE(hash.find("unknown."), nullptr);

  hash.parse("");
  EXPECT_EQ(hash.count(), 0);
}
