#include <gtest/gtest.h>

#include <string>

#include "records/record_test_util.h"
#include "records/zt_subjob.h"

namespace {

// The body of a nested record holding one int under tag 1.
Bytes intBody(uint8_t typeId, uint8_t value) {
  return {0x00, 0x00, 0x00, typeId, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, value};
}

// The default sub-job's fields, worked out field by field.
Bytes defaultSubjobFields() {
  return cat({
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // id 0
      {0x00, 0x02, 0x00, 0x01, 0xff, 0xff, 0xff, 0xff},  // pid -1
      {0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // host ""
      {0x00, 0x04, 0x00, 0x04},
      intBody(0x02, 0),  // status: type 2
      {0x00, 0x05, 0x00, 0x04},
      intBody(0x0d, 0),                                  // address: type 13
      {0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // data ""
      {0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // result ""
      // mac_address: type 155, one empty string under tag 1
      {0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x9b, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x0a, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // retry 0
      {0x00, 0x0b, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // count 0
      {0x00, 0x06, 0x00, 0x04},
      intBody(0x21, 0),                                  // last_update: type 33
      {0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // seq 0
      {0x00, 0x0d, 0x00, 0x04},
      intBody(0x21, 0),  // time_start
      {0x00, 0x0e, 0x00, 0x04},
      intBody(0x21, 0),                                  // time_complete
      {0x00, 0x0f, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // allocations ""
      {0x00, 0x10, 0x00, 0x04},
      intBody(0x21, 0),  // time_cumulative
  });
}

ZtSubjob filledSubjob() {
  ZtSubjob s;
  s.setId(11);
  s.setPid(22);
  s.setHost("node07");
  s.setStatus(ZtStatus(ZtStatus::kRunning));
  s.setAddress(ZtAddress(ZtString("10.0.0.1")));
  s.setData("data text");
  s.setResult("result text");
  s.setMacAddress(ZtMacAddress(ZtString("00:1b:63:0a:0b:0c")));
  s.setRetry(33);
  s.setCount(44);
  s.lastUpdate().setValue(55);
  s.setSeq(66);
  s.timeStart().setValue(77);
  s.timeComplete().setValue(88);
  s.setAllocations("host.processors=4");
  s.timeCumulative().setValue(99);
  return s;
}

void expectSameSubjob(const ZtSubjob& a, const ZtSubjob& b) {
  EXPECT_EQ(a.id(), b.id());
  EXPECT_EQ(a.pid(), b.pid());
  EXPECT_STREQ(a.host().c_str(), b.host().c_str());
  EXPECT_EQ(a.status().value(), b.status().value());
  EXPECT_EQ(a.address().value(), b.address().value());
  EXPECT_STREQ(a.data().c_str(), b.data().c_str());
  EXPECT_STREQ(a.result().c_str(), b.result().c_str());
  EXPECT_STREQ(a.macAddress().text().c_str(), b.macAddress().text().c_str());
  EXPECT_EQ(a.retry(), b.retry());
  EXPECT_EQ(a.count(), b.count());
  EXPECT_EQ(a.lastUpdate().value(), b.lastUpdate().value());
  EXPECT_EQ(a.seq(), b.seq());
  EXPECT_EQ(a.timeStart().value(), b.timeStart().value());
  EXPECT_EQ(a.timeComplete().value(), b.timeComplete().value());
  EXPECT_STREQ(a.allocations().c_str(), b.allocations().c_str());
  EXPECT_EQ(a.timeCumulative().value(), b.timeCumulative().value());
}

}  // namespace

TEST(Subjob, DefaultPacksSixteenFieldsInWireOrder) {
  ZtSubjob s;
  EXPECT_EQ(s.pid(), -1);
  Bytes expected = cat({{0x00, 0x00, 0x00, 0x01}, defaultSubjobFields()});
  EXPECT_EQ(packed(s), expected);

  // Reading the default bytes over a filled sub-job brings every field back to its default.
  ZtSubjob back = filledSubjob();
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  // Empty strings on the wire leave a text as it was; every other field takes the default.
  EXPECT_EQ(back.id(), 0);
  EXPECT_EQ(back.pid(), -1);
  EXPECT_EQ(back.status().value(), 0);
  EXPECT_EQ(back.address().value(), 0u);
  EXPECT_EQ(back.retry(), 0);
  EXPECT_EQ(back.count(), 0);
  EXPECT_EQ(back.lastUpdate().value(), 0);
  EXPECT_EQ(back.seq(), 0);
  EXPECT_EQ(back.timeStart().value(), 0);
  EXPECT_EQ(back.timeComplete().value(), 0);
  EXPECT_EQ(back.timeCumulative().value(), 0);
}

TEST(Subjob, FilledSubjobGoldenBytes) {
  ZtSubjob s;
  s.setId(1);
  s.setPid(0x01020304);
  s.setHost("n1");
  s.setStatus(ZtStatus(ZtStatus::kComplete));
  s.setAddress(ZtAddress(ZtString("192.168.0.1")));
  s.setData("d");
  s.setResult("r");
  s.setMacAddress(ZtMacAddress(ZtString("0a:0b:0c:0d:0e:0f")));
  s.setRetry(2);
  s.setCount(3);
  s.lastUpdate().setValue(-2);
  s.setSeq(4);
  s.timeStart().setValue(5);
  s.timeComplete().setValue(6);
  s.setAllocations("a");
  s.timeCumulative().setValue(0x100);
  Bytes expected = cat({
      {0x00, 0x00, 0x00, 0x01},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x02, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04},
      {0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'n', '1'},
      {0x00, 0x04, 0x00, 0x04},
      intBody(0x02, 0x10),
      {0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0x01},
      {0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'd'},
      {0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'r'},
      // 17 text bytes: 8 + 17 = 25 bytes of body
      {0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x9b, 0x00, 0x00, 0x00, 0x19},
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x11},
      {'0', 'A', ':', '0', 'B', ':', '0', 'C', ':', '0', 'D', ':', '0', 'E', ':', '0', 'F'},
      {0x00, 0x0a, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02},
      {0x00, 0x0b, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03},
      {0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0xff, 0xff, 0xff, 0xfe},
      {0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04},
      {0x00, 0x0d, 0x00, 0x04},
      intBody(0x21, 5),
      {0x00, 0x0e, 0x00, 0x04},
      intBody(0x21, 6),
      {0x00, 0x0f, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a'},
      {0x00, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00},
  });
  EXPECT_EQ(packed(s), expected);
  ZtSubjob back;
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  expectSameSubjob(back, s);
}

TEST(Subjob, BinaryAndXmlRoundTripsKeepEveryField) {
  const ZtSubjob s = filledSubjob();
  ZtSubjob src(s);
  src.pack();
  ZtSubjob bin;
  ASSERT_EQ(bin.unpack(src.buffer(), src.bufferLength()), 0);
  expectSameSubjob(bin, s);

  ASSERT_TRUE(src.toXml());
  std::string xml(reinterpret_cast<const char*>(src.buffer()), static_cast<size_t>(src.bufferLength()));
  ZtSubjob fromXml;
  ASSERT_EQ(fromXml.fromXml(xml.data(), static_cast<int>(xml.size())), 0);
  expectSameSubjob(fromXml, s);

  // The element names, in wire order.
  const char* names[] = {"id",         "pid",           "host",        "status",         "address",     "data",
                         "result",     "mac_address",   "retry",       "count",          "last_update", "seq",
                         "time_start", "time_complete", "allocations", "time_cumulative"};
  size_t at = 0;
  for (const char* name : names) {
    size_t found = xml.find(std::string("<") + name + ">", at);
    if (found == std::string::npos) found = xml.find(std::string("<") + name + " ", at);
    ASSERT_NE(found, std::string::npos) << name << " in\n" << xml;
    at = found + 1;
  }
}

TEST(Subjob, EachNestedMemberNeedsItsOwnTypeId) {
  // A nested field with its right type id is read and the sub-job goes on to
  // seq behind it; with any other id the rest of the sub-job is dropped.
  const struct {
    const char* member;
    uint8_t tag;
    uint8_t typeId;
  } table[] = {{"status", 4, 2},       {"address", 5, 13},        {"last_update", 6, 33},
               {"time_start", 13, 33}, {"time_complete", 14, 33}, {"time_cumulative", 16, 33}};
  for (const auto& row : table) {
    for (uint8_t id : {row.typeId, static_cast<uint8_t>(row.typeId + 1), static_cast<uint8_t>(0)}) {
      Bytes doc = cat({{0x00, 0x00, 0x00, 0x01},
                       {0x00, row.tag, 0x00, 0x04},
                       intBody(id, 7),
                       {0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09}});
      ZtSubjob s;
      ASSERT_EQ(s.unpack(doc.data(), static_cast<int>(doc.size())), 0);
      int got = 0;
      switch (row.tag) {
        case 4:
          got = s.status().value();
          break;
        case 5:
          got = static_cast<int>(s.address().value());
          break;
        case 6:
          got = s.lastUpdate().value();
          break;
        case 13:
          got = s.timeStart().value();
          break;
        case 14:
          got = s.timeComplete().value();
          break;
        default:
          got = s.timeCumulative().value();
          break;
      }
      bool right = id == row.typeId;
      EXPECT_EQ(got, right ? 7 : 0) << row.member << " with type " << int(id);
      EXPECT_EQ(s.seq(), right ? 9 : 0) << row.member << " with type " << int(id);
    }
  }
  // The MAC address: type 155 holding the text "AB".
  for (uint8_t id : {uint8_t{155}, uint8_t{156}}) {
    Bytes doc = cat({{0x00, 0x00, 0x00, 0x01},
                     {0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, id, 0x00, 0x00, 0x00, 0x0a},
                     {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'A', 'B'},
                     {0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09}});
    ZtSubjob s;
    ASSERT_EQ(s.unpack(doc.data(), static_cast<int>(doc.size())), 0);
    bool right = id == 155;
    EXPECT_STREQ(s.macAddress().text().c_str(), right ? "AB" : "00:00:00:00:00:00");
    EXPECT_EQ(s.seq(), right ? 9 : 0);
  }
}

TEST(Subjob, FieldsMissingFromTheDataKeepTheirValues) {
  ZtSubjob s = filledSubjob();
  // Only count (tag 11) and the last update (tag 6, read by tag and kind whatever the order).
  Bytes doc = cat({{0x00, 0x00, 0x00, 0x01},
                   {0x00, 0x06, 0x00, 0x04},
                   intBody(0x21, 1),
                   {0x00, 0x0b, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07},
                   // pid with the wrong kind (string) is not taken
                   {0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'x'}});
  ASSERT_EQ(s.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  ZtSubjob expected = filledSubjob();
  expected.setCount(7);
  expected.lastUpdate().setValue(1);
  expectSameSubjob(s, expected);

  // A received sub-job without pid keeps the "no job" value rather than garbage.
  ZtSubjob fresh;
  ASSERT_EQ(fresh.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  EXPECT_EQ(fresh.pid(), ZtSubjob::kNoJob);
}

TEST(Subjob, SlotsComeFromTheHostProcessorsAllocation) {
  const struct {
    const char* allocations;
    int slots;
  } table[] = {
      {"", 0},
      {"global.seats=3", 0},
      {"host.memory=4", 0},
      {"host.processors=4", 4},
      {"host.processors=all", 1},
      {"host.processors=2+", 2},
      {"global.seats=2, host.processors=8", 8},
      {"host.processors=2,host.processors=6", 6},
      {"host.processors", 1},
      {"Host.processors=4", 0},
      {"host.processors=99999999999", 2147483647},
  };
  for (const auto& row : table) {
    ZtSubjob s;
    s.setAllocations(row.allocations);
    EXPECT_EQ(s.slots(), row.slots) << row.allocations;
    EXPECT_STREQ(s.allocations().c_str(), row.allocations);
  }
}

TEST(Subjob, CopiesAreEqualAndIndependent) {
  ZtSubjob source = filledSubjob();
  ZtSubjob copy(source);
  expectSameSubjob(copy, source);
  ZtSubjob assigned;
  assigned = source;
  expectSameSubjob(assigned, source);

  copy.host().append("-changed");
  copy.data() = "other";
  copy.allocations().clear();
  copy.timeCumulative().setValue(1);
  copy.status().setValue(ZtStatus::kFailed);
  EXPECT_STREQ(source.host().c_str(), "node07");
  EXPECT_STREQ(source.data().c_str(), "data text");
  EXPECT_STREQ(source.allocations().c_str(), "host.processors=4");
  EXPECT_EQ(source.timeCumulative().value(), 99);
  EXPECT_EQ(source.status().value(), ZtStatus::kRunning);

  ZtSubjob& self = source;
  source = self;
  expectSameSubjob(source, filledSubjob());

  // A copy starts without packed bytes of its own.
  source.pack();
  ZtSubjob fresh(source);
  EXPECT_EQ(fresh.bufferLength(), 0);
}

TEST(SubjobList, PacksSubjobsOnlyAndCopiesDeeply) {
  ZtSubjobList list;
  EXPECT_EQ(list.typeId(), 6);
  EXPECT_STREQ(list.typeName(), "subjob_list");
  list.append(new ZtSubjob());
  // The local status and tally never travel.
  list.status().setValue(ZtStatus::kRunning);
  list.tally().set_running(5);
  // Body of one default sub-job: five ints, four strings and seven 20-byte records = 212 bytes.
  Bytes expected = cat({{0x00, 0x00, 0x00, 0x01},
                        {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
                        {0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xd4},
                        defaultSubjobFields()});
  EXPECT_EQ(packed(list), expected);

  ZtSubjobList back;
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(back.at(0)->pid(), -1);
  EXPECT_EQ(back.status().value(), 0);
  EXPECT_EQ(back.tally().running(), 0);

  list.at(0)->setHost("a");
  ZtSubjobList copy(list);
  ASSERT_EQ(copy.count(), 1);
  ASSERT_NE(copy.at(0), list.at(0));
  copy.at(0)->host() = "b";
  EXPECT_STREQ(list.at(0)->host().c_str(), "a");
}
