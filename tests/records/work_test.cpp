/*
 * Pins down how work items, and the lists and hashes of them, are written to binary and XML, read
 * back and copied. One sample item with a distinct value in every field is sent through each path
 * and compared by a single checker, while default items are compared byte by byte and character by
 * character. Hand-built documents cover missing, reordered and mistyped fields. Both output forms
 * share the record's buffer, so a form has to be read or copied out before the next one is made.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "records/field_walk_util.h"
#include "records/record_test_util.h"
#include "records/zt_work.h"

namespace {

// An item with a value of its own in every field, none of them a default.
ZtWork sampleWork() {
  // The plain numbers are 100 plus the field's tag, such as 102 for sub_id with tag 2 and 119 for
  // retrydelay with tag 19, and the times are 100 times the tag. Two swapped fields therefore show
  // up at once. A new field should follow the same pattern and be added to expectSample too.
  ZtWork w;
  w.setName("frame_0042");
  w.setSubId(102);
  w.setHost("render07");
  w.setStatus(ZtStatus(ZtStatus::kRunning));
  w.setAddress(ZtAddress(ZtString("10.0.0.1")));
  w.setPid(106);
  // The ampersand, the angle bracket here and the quotes in the result have a meaning in XML, so
  // they come back intact only if writing and reading treat them alike.
  w.setData("scene=a & b < c");
  w.setId(108);
  w.setResult("exit=\"0\"");
  w.setRetry(110);
  w.setRetryDelay(119);
  w.setCount(111);
  w.setDependency("frame_0041");
  w.setPercent(113);
  w.setLastUpdate(ZtTime(1400));
  w.setSeq(115);
  w.setTimeStart(ZtTime(1600));
  w.setTimeComplete(ZtTime(1700));
  w.setMacAddress(ZtMacAddress(ZtString("0:1b:63:a:b:c")));
  w.setTimeCumulative(ZtTime(2000));
  return w;
}

// Compares converted forms as well as plain ones: kRunning reads as 336, the address as a number
// with its first part in the highest byte, and the MAC address as upper-case pairs padded with
// zeros. percent keeps 113, as it is not limited to 100.
void expectSample(const ZtWork& w) {
  EXPECT_STREQ(w.name().c_str(), "frame_0042");
  EXPECT_EQ(w.subId(), 102);
  EXPECT_STREQ(w.host().c_str(), "render07");
  EXPECT_EQ(w.status().value(), 336);
  EXPECT_EQ(w.address().value(), 0x0A000001u);
  EXPECT_EQ(w.pid(), 106);
  EXPECT_STREQ(w.data().c_str(), "scene=a & b < c");
  EXPECT_EQ(w.id(), 108);
  EXPECT_STREQ(w.result().c_str(), "exit=\"0\"");
  EXPECT_EQ(w.retry(), 110);
  EXPECT_EQ(w.retryDelay(), 119);
  EXPECT_EQ(w.count(), 111);
  EXPECT_STREQ(w.dependency().c_str(), "frame_0041");
  EXPECT_EQ(w.percent(), 113);
  EXPECT_EQ(w.lastUpdate().value(), 1400);
  EXPECT_EQ(w.seq(), 115);
  EXPECT_EQ(w.timeStart().value(), 1600);
  EXPECT_EQ(w.timeComplete().value(), 1700);
  EXPECT_STREQ(w.macAddress().text().c_str(), "00:1B:63:0A:0B:0C");
  EXPECT_EQ(w.timeCumulative().value(), 2000);
}

// A nested record field: header, type id, byte count 8, then one field of
// tag 1 whose header and value are given.
Bytes nestedOne(uint8_t tag, uint8_t typeId, Bytes inner) {
  // The byte count is fixed at 8 and covers just the inner field, not the type id or the count
  // itself. An inner part of another size would need a different count.
  return cat({{0x00, tag, 0x00, 0x04, 0x00, 0x00, 0x00, typeId, 0x00, 0x00, 0x00, 0x08}, inner});
}
// Both constants are 8 bytes long, as nestedOne needs: an integer field ends with its four value
// bytes, while an empty string ends with a four-byte length of 0 and no text.
const Bytes kIntZero = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
const Bytes kEmptyString = {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};

}  // namespace

TEST(Work, DefaultItemGoldenBytes) {
  ZtWork w;
  // Fields follow the order of writing, not of tags: 19 stands between 10 and 11, and 20 comes
  // last. Thirteen plain fields of 8 bytes, seven nested ones of 20 and the 4 leading bytes make
  // 248.
  Bytes expected = cat({
      {0x00, 0x00, 0x00, 0x01},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // name ""
      {0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // sub_id -1
      {0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // host ""
      nestedOne(0x04, 0x02, kIntZero),                    // status, type 2
      nestedOne(0x05, 0x0D, kIntZero),                    // address, type 13
      {0x00, 0x06, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // pid -1
      {0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // data ""
      {0x00, 0x08, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // id -1
      {0x00, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // result ""
      {0x00, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // retry 0
      {0x00, 0x13, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // retrydelay 0 (tag 19)
      {0x00, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // count 0
      {0x00, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // dependency ""
      {0x00, 0x0D, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // percent 0
      nestedOne(0x0E, 0x21, kIntZero),                    // last_update, type 33
      {0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // seq 0
      nestedOne(0x10, 0x21, kIntZero),                    // time_start
      nestedOne(0x11, 0x21, kIntZero),                    // time_complete
      nestedOne(0x12, 0x9B, kEmptyString),                // mac_address, type 155
      nestedOne(0x14, 0x21, kIntZero),                    // time_cumulative (tag 20)
  });
  Bytes got = packed(w);
  EXPECT_EQ(got, expected);
  // Counts the outer fields alone; the tag 1 inside each nested record is not included.
  EXPECT_EQ(topLevelTags(got).size(), 20u);
}

TEST(Work, DefaultItemXmlText) {
  auto simple = [](const char* name, const char* value) {
    return std::string("\t<") + name + ">" + value + "</" + name + ">\n";
  };
  auto nested = [](const char* name, const char* type, const char* value) {
    // A nested record has an object element with its type name inside the field element, so its
    // value sits two levels deeper than that of a plain field.
    return std::string("\t<") + name + ">\n\t\t<object type = '" + type + "'>\n\t\t\t<value>" + value +
           "</value>\n\t\t</object>\n\t</" + name + ">\n";
  };
  std::string expected = "<version>1</version>\n<object type = 'work'>\n" + simple("name", "") +
                         simple("sub_id", "-1") + simple("host", "") + nested("status", "status", "0") +
                         nested("address", "address", "0") + simple("pid", "-1") + simple("data", "") +
                         simple("id", "-1") + simple("result", "") + simple("retry", "0") +
                         simple("retrydelay", "0") + simple("count", "0") + simple("dependency", "") +
                         simple("percent", "0") + nested("last_update", "time", "0") + simple("seq", "0") +
                         nested("time_start", "time", "0") + nested("time_complete", "time", "0") +
                         nested("mac_address", "macaddress", "") + nested("time_cumulative", "time", "0") +
                         "</object>";
  ZtWork w;
  ASSERT_TRUE(w.toXml());
  EXPECT_EQ(xmlText(w), expected);
}

TEST(Work, EveryFieldTravelsInBothFormsAndCopies) {
  ZtWork w = sampleWork();
  Bytes b = packed(w);
  EXPECT_EQ(topLevelTags(b),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 19, 11, 12, 13, 14, 15, 16, 17, 18, 20}));

  ZtWork bin;
  ASSERT_EQ(bin.unpack(b.data(), static_cast<int>(b.size())), 0);
  expectSample(bin);

  // The binary form was copied into b before, so overwriting the item's buffer with XML does no
  // harm here.
  ASSERT_TRUE(w.toXml());
  ZtWork xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(w.buffer()), w.bufferLength()), 0);
  expectSample(xml);

  ZtWork copied(w);
  expectSample(copied);
  // The source still holds its XML at this point, yet the copy starts with an empty buffer: fields
  // are copied, packed output is not.
  EXPECT_EQ(copied.bufferLength(), 0);
  ZtWork assigned;
  assigned = w;
  expectSample(assigned);
  ZtWork viaCopyFrom;
  viaCopyFrom.copyFrom(w);
  expectSample(viaCopyFrom);
  // Copying an item onto itself must leave its texts intact, so they may not be released before
  // they are read.
  viaCopyFrom.copyFrom(viaCopyFrom);
  expectSample(viaCopyFrom);
}

TEST(Work, CopyCarriesTheWipeFlagOfItsTexts) {
  ZtWork w;
  ZtString secret("token");
  secret.setWipe(true);
  // The flag passes through two copies, first into the item and then into the copied item, and has
  // to survive both.
  w.setData(secret);
  ZtWork c(w);
  EXPECT_TRUE(c.data().wipe());
  EXPECT_STREQ(c.data().c_str(), "token");
}

TEST(Work, WorkIdIsPidColonName) {
  const struct {
    int pid;
    const char* name;
    const char* id;
  } table[] = {{12, "7", "12:7"}, {5, "", "5:"}, {-1, "", "-1:"}, {INT_MIN, "a:b", "-2147483648:a:b"}};
  // The name is appended unchanged, even with a colon in it. A number contains no colon, so in
  // "-2147483648:a:b" the first one ends the pid.
  for (const auto& row : table) {
    ZtWork w;
    w.setPid(row.pid);
    w.setName(row.name);
    EXPECT_STREQ(w.workId().c_str(), row.id);
  }
  EXPECT_STREQ(ZtWork().workId().c_str(), "-1:");
}

TEST(Work, CompleteAndPendingAskTheStatus) {
  const struct {
    int status;
    bool complete, pending;
  } table[] = {{16, true, false}, {320, false, true}, {0, false, false}, {21, false, false}, {323, false, false}};
  // Exactly 16 is complete and exactly 320 is pending. 21 and 323 contain all the bits of those
  // numbers, so a bit mask test instead of a comparison would fail here.
  for (const auto& row : table) {
    ZtWork w;
    w.status().setValue(row.status);
    EXPECT_EQ(w.isComplete(), row.complete) << row.status;
    EXPECT_EQ(w.isPending(), row.pending) << row.status;
  }
}

TEST(Work, FieldsReadInAnyOrderAndAbsentOnesKeepTheirValue) {
  // time_cumulative is missing; seq (15) comes before name (1).
  Bytes doc = cat({{0, 0, 0, 1},
                   {0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09},
                   {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'w', '1'},
                   // tag 19 as a string is not retrydelay: skipped
                   {0x00, 0x13, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'x'},
                   {0x00, 0x13, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1E}});
  ZtWork w;
  w.setTimeCumulative(ZtTime(777));
  w.setPercent(50);
  // unpack does not reset the item first. Values set earlier survive for absent fields, so reading
  // into a used item mixes old and new content.
  ASSERT_EQ(w.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  EXPECT_EQ(w.seq(), 9);
  EXPECT_STREQ(w.name().c_str(), "w1");
  EXPECT_EQ(w.retryDelay(), 30);
  EXPECT_EQ(w.timeCumulative().value(), 777);
  EXPECT_EQ(w.percent(), 50);
  EXPECT_EQ(w.subId(), -1);
}

TEST(Work, NestedFieldsAreTakenOnlyWithTheirOwnTypeId) {
  const struct {
    uint8_t tag;
    uint8_t typeId;
    bool stringBody;
  } table[] = {{4, 2, false}, {5, 13, false}, {14, 33, false}, {16, 33, false},
               {17, 33, false}, {18, 155, true}, {20, 33, false}};
  const Bytes trailing = {0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A};  // seq 42
  for (const auto& row : table) {
    // Each field is tried with its own type id and with the next number, for example 2 and 3 for
    // the status, while the body stays the same. The type id alone decides the outcome.
    for (uint8_t id : {row.typeId, static_cast<uint8_t>(row.typeId + 1)}) {
      Bytes doc = cat({{0, 0, 0, 1}, nestedOne(row.tag, id, row.stringBody ? kEmptyString : kIntZero), trailing});
      ZtWork w;
      ASSERT_EQ(w.unpack(doc.data(), static_cast<int>(doc.size())), 0);
      // A wrong type id drops the rest of the item.
      EXPECT_EQ(w.seq(), id == row.typeId ? 42 : 0) << "tag " << int(row.tag) << " type " << int(id);
    }
  }
}

TEST(Work, OutOfRangeXmlNumbersSaturate) {
  // Numbers beyond the int range stop at its nearest end instead of wrapping. "12abc" yields its
  // leading digits, 12, and a field missing from the text keeps its default.
  std::string xml =
      "<version>1</version>\n<object type = 'work'>\n\t<percent>99999999999</percent>\n"
      "\t<sub_id>-99999999999</sub_id>\n\t<seq>12abc</seq>\n</object>";
  ZtWork w;
  ASSERT_EQ(w.fromXml(xml.c_str(), static_cast<int>(xml.size())), 0);
  EXPECT_EQ(w.percent(), INT_MAX);
  EXPECT_EQ(w.subId(), INT_MIN);
  EXPECT_EQ(w.seq(), 12);
  EXPECT_EQ(w.pid(), -1);
}

TEST(WorkList, StatusAndTallyStayOffTheWire) {
  ZtWorkList list;
  list.append(new ZtWork(sampleWork()));
  list.append(new ZtWork());
  ZtWorkList plain;
  plain.append(new ZtWork(sampleWork()));
  plain.append(new ZtWork());
  list.status().setValue(ZtStatus::kRunning);
  list.tally().set_running(3);
  // A list with status and tally set must give the same bytes as one without, so both are local
  // bookkeeping that a reader finds at 0.
  EXPECT_EQ(packed(list), packed(plain));
  ASSERT_TRUE(list.toXml());
  ASSERT_TRUE(plain.toXml());
  EXPECT_EQ(xmlText(list), xmlText(plain));

  ZtWorkList back;
  Bytes b = packed(list);
  ASSERT_EQ(back.unpack(b.data(), static_cast<int>(b.size())), 0);
  ASSERT_EQ(back.count(), 2);
  expectSample(*back.at(0));
  EXPECT_EQ(back.at(1)->pid(), -1);
  EXPECT_EQ(back.status().value(), 0);
  EXPECT_EQ(back.tally().running(), 0);

  ZtWorkList xml;
  // The XML has to be made again, because the list was packed to binary since the first toXml.
  ASSERT_TRUE(list.toXml());
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(list.buffer()), list.bufferLength()), 0);
  ASSERT_EQ(xml.count(), 2);
  expectSample(*xml.at(0));
}

TEST(WorkList, CopyMakesNewItems) {
  ZtWorkList list;
  list.append(new ZtWork(sampleWork()));
  ZtWorkList copy(list);
  ASSERT_EQ(copy.count(), 1);
  // A different address and the later change of seq show that the copy has items of its own; the
  // first list can change without affecting it.
  EXPECT_NE(copy.at(0), list.at(0));
  expectSample(*copy.at(0));
  list.at(0)->setSeq(1);
  EXPECT_EQ(copy.at(0)->seq(), 115);
}

TEST(WorkHash, ItemsTravelByNameInBothForms) {
  ZtWorkHash h;
  ZtWork* a = new ZtWork(sampleWork());
  // The key is copied from the item's name at this moment. The hash is searched by that key, so
  // renaming the item later would not move it.
  h.insertKeyCopy(a, a->name());
  ZtWork* b = new ZtWork();
  b->setName("other");
  b->setId(3);
  h.insertKeyCopy(b, b->name());

  // Items are looked up by key and not by position, so the checks do not depend on the order in
  // which the hash writes them.
  auto check = [](const ZtWorkHash& r) {
    ASSERT_EQ(r.count(), 2);
    ASSERT_NE(r.find("frame_0042"), nullptr);
    expectSample(*r.find("frame_0042"));
    ASSERT_NE(r.find("other"), nullptr);
    EXPECT_EQ(r.find("other")->id(), 3);
  };
  Bytes bytes = packed(h);
  ZtWorkHash bin;
  ASSERT_EQ(bin.unpack(bytes.data(), static_cast<int>(bytes.size())), 0);
  check(bin);
  ASSERT_TRUE(h.toXml());
  // rfind with position 0 can match just at the start, which makes this a prefix test: the outer
  // element and the leading key are fixed, while the rest is checked by reading it back.
  EXPECT_EQ(xmlText(h).rfind("<version>1</version>\n<object type = 'work_hash'>\n\t<key>", 0), 0u);
  ZtWorkHash xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(h.buffer()), h.bufferLength()), 0);
  check(xml);
}
