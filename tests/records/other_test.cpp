#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/field_walk_util.h"
#include "records/record_test_util.h"
#include "records/zt_command.h"
#include "records/zt_other.h"

namespace {

const char* cell(const ZtStringHash& h, const char* key) {
  const ZtString* v = h.find(key);
  return v ? v->c_str() : "(none)";
}

ZtDataTable sampleTable() {
  ZtDataTable t;
  t.colLabels().insertKeyCopy(new ZtString("Frame"), "c0");
  t.colLabels().insertKeyCopy(new ZtString("Time"), "c1");
  t.rowLabels().insertKeyCopy(new ZtString("render07"), "r0");
  t.data().insertKeyCopy(new ZtString("12"), "0,0");
  t.data().insertKeyCopy(new ZtString("a & <b>"), "0,1");
  t.setTitle("Frames per host");
  return t;
}

void expectSampleTable(const ZtDataTable& t) {
  EXPECT_EQ(t.colLabels().count(), 2);
  EXPECT_STREQ(cell(t.colLabels(), "c0"), "Frame");
  EXPECT_STREQ(cell(t.colLabels(), "c1"), "Time");
  EXPECT_EQ(t.rowLabels().count(), 1);
  EXPECT_STREQ(cell(t.rowLabels(), "r0"), "render07");
  EXPECT_EQ(t.data().count(), 2);
  EXPECT_STREQ(cell(t.data(), "0,0"), "12");
  EXPECT_STREQ(cell(t.data(), "0,1"), "a & <b>");
  EXPECT_STREQ(t.title().c_str(), "Frames per host");
}

ZtRequest sampleRequest() {
  ZtRequest r;
  r.reservation().parse("host.processors=2-8");
  r.subjob().setId(3);
  r.subjob().setPid(4711);
  r.subjob().setHost("render07");
  r.subjob().status().setValue(336);
  r.subjob().setData("frame 12");
  r.subjob().setLastUpdate(ZtTime(5000));
  return r;
}

void expectSampleRequest(const ZtRequest& r) {
  EXPECT_STREQ(r.reservation().name().c_str(), "processors");
  EXPECT_EQ(r.reservation().cls(), kZtResourceHost);
  EXPECT_EQ(r.reservation().count(), 2);
  EXPECT_EQ(r.reservation().maximum(), 8);
  EXPECT_EQ(r.subjob().id(), 3);
  EXPECT_EQ(r.subjob().pid(), 4711);
  EXPECT_STREQ(r.subjob().host().c_str(), "render07");
  EXPECT_EQ(r.subjob().status().value(), 336);
  EXPECT_STREQ(r.subjob().data().c_str(), "frame 12");
  EXPECT_EQ(r.subjob().lastUpdate().value(), 5000);
}

}  // namespace

TEST(DataTable, GoldenBytesWithOneCellPerHash) {
  ZtDataTable t;
  EXPECT_EQ(t.typeId(), 38);
  EXPECT_STREQ(t.typeName(), "data_table");
  t.colLabels().insertKeyCopy(new ZtString("Frame"), "c0");
  t.data().insertKeyCopy(new ZtString("12"), "0,0");
  t.setTitle("T");
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      // col_labels: string hash (type 56), 31 bytes: count 1, key "c0", element "Frame"
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x1F,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'c', '0',
      0x00, 0x1E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 'F', 'r', 'a', 'm', 'e',
      // row_labels: empty hash, count 0
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      // data: 29 bytes: count 1, key "0,0", element "12"
      0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x1D,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, '0', ',', '0',
      0x00, 0x1E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, '1', '2',
      // title
      0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'T',
  };
  EXPECT_EQ(packed(t), expected);
}

TEST(DataTable, CellsAndTitleTravelInBothFormsAndInAList) {
  ZtDataTable t = sampleTable();
  expectSampleTable(t);
  ZtDataTable bin;
  fromBytes(bin, packed(t));
  expectSampleTable(bin);
  ZtDataTable xml;
  throughXml(t, xml);
  expectSampleTable(xml);
  ZtDataTable assigned;
  assigned = t;
  expectSampleTable(assigned);

  ZtDataTableList list;
  EXPECT_EQ(list.typeId(), 39);
  EXPECT_STREQ(list.typeName(), "data_table_list");
  list.append(new ZtDataTable(t));
  list.append(new ZtDataTable());
  ZtDataTableList listBin;
  fromBytes(listBin, packed(list));
  ZtDataTableList listXml;
  throughXml(list, listXml);
  for (const ZtDataTableList* l : {&listBin, &listXml}) {
    ASSERT_EQ(l->count(), 2);
    expectSampleTable(*l->at(0));
    EXPECT_EQ(l->at(1)->data().count(), 0);
    EXPECT_TRUE(l->at(1)->title().empty());
  }
}

TEST(Request, FieldOrderDefaultsAndRoundTrips) {
  ZtRequest def;
  EXPECT_EQ(def.typeId(), 93);
  EXPECT_STREQ(def.typeName(), "request");
  EXPECT_EQ(def.reservation().count(), 1);
  EXPECT_TRUE(def.reservation().name().empty());
  EXPECT_EQ(def.subjob().pid(), ZtSubjob::kNoJob);
  EXPECT_EQ(topLevelTags(packed(def)), (std::vector<int>{1, 2}));

  ZtRequest r = sampleRequest();
  ZtRequest bin;
  fromBytes(bin, packed(r));
  expectSampleRequest(bin);
  ZtRequest xml;
  throughXml(r, xml);
  expectSampleRequest(xml);

  ZtRequestList list;
  EXPECT_EQ(list.typeId(), 94);
  EXPECT_STREQ(list.typeName(), "request_list");
  list.append(new ZtRequest(r));
  ZtRequestList listBin;
  fromBytes(listBin, packed(list));
  ASSERT_EQ(listBin.count(), 1);
  expectSampleRequest(*listBin.at(0));
}

// A nested member is read only under its own type id; another id ends the
// record, so the field after it keeps its default.
TEST(OtherRecords, NestedMembersAreTakenOnlyWithTheirOwnTypeId) {
  const Bytes emptyHash = intField(1, 0);
  const Bytes subjobWithId = intField(1, 9);
  const Bytes reservationNamed = stringField(1, "seats");
  for (uint8_t tag : {1, 3, 4}) {
    for (int32_t id : {56, 55, 57}) {
      ZtDataTable t;
      fromBytes(t, cat({{0, 0, 0, 1}, objectField(tag, id, emptyHash), stringField(7, "after")}));
      EXPECT_EQ(t.title().empty(), id != 56) << "tag " << int(tag) << " type " << id;
    }
  }
  for (int32_t id : {27, 26, 28}) {
    ZtRequest r;
    fromBytes(r, cat({{0, 0, 0, 1}, objectField(1, id, reservationNamed), objectField(2, 4, subjobWithId)}));
    EXPECT_EQ(r.reservation().name().empty(), id != 27) << id;
    EXPECT_EQ(r.subjob().id(), id == 27 ? 9 : 0) << id;
  }
  for (int32_t id : {4, 5, 14}) {
    ZtRequest r;
    fromBytes(r, cat({{0, 0, 0, 1}, objectField(2, id, subjobWithId), objectField(1, 27, reservationNamed)}));
    EXPECT_EQ(r.subjob().id(), id == 4 ? 9 : 0) << id;
    EXPECT_EQ(r.reservation().name().empty(), id != 4) << id;
  }
}

TEST(OneTextRecords, ShareOneBinaryFormWithTheMacAddress) {
  const Bytes doc = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 'A', '1', ':'};
  ZtIntro intro("A1:");
  ZtOldError error("A1:");
  ZtMacAddress mac;
  EXPECT_EQ(packed(intro), doc);
  EXPECT_EQ(packed(error), doc);

  ZtIntro intro2;
  fromBytes(intro2, doc);
  EXPECT_STREQ(intro2.values().c_str(), "A1:");
  ZtOldError error2;
  fromBytes(error2, doc);
  EXPECT_STREQ(error2.value().c_str(), "A1:");
  fromBytes(mac, doc);
  EXPECT_FALSE(mac.isNull());

  EXPECT_EQ(intro.typeId(), 170);
  EXPECT_STREQ(intro.typeName(), "intro");
  EXPECT_EQ(error.typeId(), 52);
  EXPECT_STREQ(error.typeName(), "error");
}

TEST(OneTextRecords, TextsTravelThroughXmlUnderTheirOwnNames) {
  const struct {
    const char* text;
  } table[] = {{"no such job"}, {"a & b < c > \"d\""}, {"line one\nline two"}};
  for (const auto& row : table) {
    ZtOldError e(row.text);
    ASSERT_TRUE(e.toXml());
    EXPECT_NE(xmlText(e).find("<object type = 'error'>\n\t<value>"), std::string::npos);
    ZtOldError back;
    throughXml(e, back);
    EXPECT_STREQ(back.value().c_str(), row.text);

    ZtIntro i(row.text);
    ASSERT_TRUE(i.toXml());
    EXPECT_NE(xmlText(i).find("<object type = 'intro'>\n\t<values>"), std::string::npos);
    ZtIntro iback;
    throughXml(i, iback);
    EXPECT_STREQ(iback.values().c_str(), row.text);
  }
  // An empty field keeps what the record held.
  ZtOldError kept("earlier");
  const Bytes empty = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};
  fromBytes(kept, empty);
  EXPECT_STREQ(kept.value().c_str(), "earlier");
}

TEST(Operation, RestrictionsIsTakenOnlyAsABool) {
  const struct {
    Bytes field;
    bool restrictions;
  } table[] = {
      {{0x00, 0x05, 0x00, 0x06, 0x00}, false},
      {{0x00, 0x05, 0x00, 0x06, 0x01}, true},
      {{0x00, 0x05, 0x00, 0x06, 0x02}, true},  // any byte but 0 is true
      {{0x00, 0x05, 0x00, 0x02, 0x00}, true},  // a char under tag 5: skipped
      {{0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, true},  // an int: skipped
  };
  for (const auto& row : table) {
    ZtOperation op;
    fromBytes(op, cat({{0, 0, 0, 1}, row.field, intField(6, 17)}));
    EXPECT_EQ(op.restrictions(), row.restrictions);
    EXPECT_EQ(op.limit(), 17);
  }
}

TEST(Duty, OnlyTheJobLeavesSubjobAndHostAtTheirDefaults) {
  ZtDuty d;
  EXPECT_EQ(d.typeId(), 44);
  EXPECT_STREQ(d.typeName(), "duty");
  EXPECT_EQ(topLevelTags(packed(d)), (std::vector<int>{2, 1, 3}));

  ZtDuty only;
  fromBytes(only, cat({{0, 0, 0, 1}, objectField(1, 1, cat({intField(1, 77), stringField(8, "comp")}))}));
  EXPECT_EQ(only.job().id(), 77);
  EXPECT_STREQ(only.job().name().c_str(), "comp");
  EXPECT_EQ(only.subjob().id(), 0);
  EXPECT_EQ(only.subjob().pid(), ZtSubjob::kNoJob);
  EXPECT_TRUE(only.host().name().empty());
  EXPECT_EQ(only.host().subjobs().count(), 0);
}

TEST(Duty, EveryMemberTravelsInBothFormsAndInItsList) {
  ZtDuty d;
  d.subjob().setId(5);
  d.subjob().setHost("render07");
  d.job().setId(12);
  d.job().setName("comp");
  d.host().setName("render07");
  d.host().setFlags(3);
  auto check = [](const ZtDuty& r) {
    EXPECT_EQ(r.subjob().id(), 5);
    EXPECT_STREQ(r.subjob().host().c_str(), "render07");
    EXPECT_EQ(r.job().id(), 12);
    EXPECT_STREQ(r.job().name().c_str(), "comp");
    EXPECT_STREQ(r.host().name().c_str(), "render07");
    EXPECT_EQ(r.host().flags(), 3);
  };
  ZtDuty bin;
  fromBytes(bin, packed(d));
  check(bin);
  ZtDuty xml;
  throughXml(d, xml);
  check(xml);

  ZtDutyList list;
  EXPECT_EQ(list.typeId(), 45);
  EXPECT_STREQ(list.typeName(), "duty_list");
  ZtDuty* element = new ZtDuty();
  fromBytes(*element, packed(d));
  list.append(element);
  list.append(new ZtDuty());
  ZtDutyList listBin;
  fromBytes(listBin, packed(list));
  ZtDutyList listXml;
  throughXml(list, listXml);
  for (const ZtDutyList* l : {&listBin, &listXml}) {
    ASSERT_EQ(l->count(), 2);
    check(*l->at(0));
    EXPECT_EQ(l->at(1)->job().id(), ZtJob().id());
  }
}

TEST(Duty, MembersAreTakenOnlyWithTheirOwnTypeId) {
  // A wrong type id ends the duty: the member after it stays unread.
  const Bytes goodHost = objectField(3, 9, stringField(2, "h"));
  const Bytes goodSubjob = objectField(2, 4, intField(1, 9));
  const struct {
    uint8_t tag;
    int32_t typeId;
    int32_t wrongId;
    bool trailingHost;
  } table[] = {{2, 4, 6, true}, {1, 1, 5, true}, {3, 9, 12, false}};
  for (const auto& row : table) {
    for (int32_t id : {row.typeId, row.wrongId, row.typeId + 1}) {
      ZtDuty d;
      fromBytes(d, cat({{0, 0, 0, 1}, objectField(row.tag, id, intField(1, 0)),
                        row.trailingHost ? goodHost : goodSubjob}));
      bool read = row.trailingHost ? d.host().name().c_str() == std::string("h") : d.subjob().id() == 9;
      EXPECT_EQ(read, id == row.typeId) << "tag " << int(row.tag) << " type " << id;
    }
  }
}
