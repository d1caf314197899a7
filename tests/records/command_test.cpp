#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "records/exchange_test_util.h"
#include "records/zt_command.h"

using namespace wire;

namespace {

// A command with a distinct value in every field.
void fillCommand(ZtCommand& c) {
  ZtFilter* f = new ZtFilter("user", "=alice");
  f->setNeg(true);
  c.filterList().append(f);
  c.jobIdList().append(new ZtJobId(12, 3));
  c.jobIdList().append(new ZtJobId(13, ZtJobId::kAllSubjobs));
  ZtWorkId* w = new ZtWorkId(7, "render");
  w->setWorkId(70);
  c.workIdList().append(w);
  c.groupList().append(new ZtString("lighting"));
  c.setRestrictions(false);
  c.setLimit(25);
  c.setBackground(false);
  c.setAction(290);
  ZtCallbackId* cb = new ZtCallbackId();
  cb->setId(4);
  cb->setCallId(9);
  c.callbackIdList().append(cb);
}

void expectFilled(const ZtCommand& c) {
  ASSERT_EQ(c.filterList().count(), 1);
  const ZtFilter* f = c.filterList().at(0);
  EXPECT_STREQ(f->name().c_str(), "user");
  EXPECT_TRUE(f->neg());
  ASSERT_EQ(f->values().count(), 1);
  EXPECT_STREQ(f->values().at(0)->name().c_str(), "alice");
  ASSERT_EQ(c.jobIdList().count(), 2);
  EXPECT_EQ(c.jobIdList().at(0)->id(), 12);
  EXPECT_EQ(c.jobIdList().at(0)->subId(), 3);
  EXPECT_EQ(c.jobIdList().at(1)->id(), 13);
  EXPECT_EQ(c.jobIdList().at(1)->subId(), -2);
  ASSERT_EQ(c.workIdList().count(), 1);
  EXPECT_EQ(c.workIdList().at(0)->id(), 7);
  EXPECT_STREQ(c.workIdList().at(0)->name().c_str(), "render");
  EXPECT_EQ(c.workIdList().at(0)->workId(), 70);
  ASSERT_EQ(c.groupList().count(), 1);
  EXPECT_STREQ(c.groupList().at(0)->c_str(), "lighting");
  EXPECT_FALSE(c.restrictions());
  EXPECT_EQ(c.limit(), 25);
  EXPECT_FALSE(c.background());
  EXPECT_EQ(c.action(), 290);
  ASSERT_EQ(c.callbackIdList().count(), 1);
  EXPECT_EQ(c.callbackIdList().at(0)->id(), 4);
  EXPECT_EQ(c.callbackIdList().at(0)->callId(), 9);
}

}  // namespace

// ---- job ids ----

TEST(JobId, TextParsing) {
  const struct {
    const char* text;
    int id;
    int subId;
  } table[] = {
      {"7", 7, -1},
      {"12", 12, -1},
      {"7.3", 7, 3},
      {"7.*", 7, -2},
      {"12.", 12, -1},
      {".5", 0, 5},
      {"12.3.4", 12, 3},
      {"", 0, -1},
      {".", 0, -1},
      {".*", 0, -2},
      {"0.0", 0, 0},
      {"-4", -4, -1},
      // Lax by design: a part that is no number reads as 0, trailing bytes are ignored.
      {"12.x", 12, 0},
      {"abc", 0, -1},
      {"x.3", 0, 3},
      {"12.**", 12, 0},
      {"12.3x", 12, 3},
      {"7:render", 7, -1},
      {"12.-2", 12, -2},
      // Out-of-range numbers saturate instead of overflowing.
      {"99999999999", INT_MAX, -1},
      {"-99999999999", INT_MIN, -1},
      {"1.99999999999999999999999", 1, INT_MAX},
      {"2147483647.2147483647", INT_MAX, INT_MAX},
  };
  for (const auto& row : table) {
    ZtJobId j{ZtString(row.text)};
    EXPECT_EQ(j.id(), row.id) << '"' << row.text << '"';
    EXPECT_EQ(j.subId(), row.subId) << '"' << row.text << '"';
  }
}

TEST(JobId, TextPrinting) {
  const struct {
    int id;
    int subId;
    const char* text;
  } table[] = {{12, -1, "12"}, {12, 3, "12.3"},    {12, -2, "12.*"},        {12, -5, "12"},
               {12, 0, "12.0"}, {-1, -1, "-1"},    {0, INT_MAX, "0.2147483647"}, {INT_MIN, -3, "-2147483648"}};
  for (const auto& row : table) {
    ZtJobId j(row.id, row.subId);
    EXPECT_STREQ(j.toString().c_str(), row.text) << row.id << "," << row.subId;
  }
  // Every printed form of a whole job, a sub-job or all sub-jobs reads back to itself.
  for (const ZtJobId& j : {ZtJobId(5), ZtJobId(5, 0), ZtJobId(5, 17), ZtJobId(5, -2)}) {
    ZtJobId back(j.toString());
    EXPECT_EQ(back.id(), j.id());
    EXPECT_EQ(back.subId(), j.subId());
  }
}

TEST(JobId, ConstructorsAndDefaults) {
  ZtJobId none;
  EXPECT_EQ(none.id(), -1);
  EXPECT_EQ(none.subId(), -1);
  ZtJobId whole(8);
  EXPECT_EQ(whole.id(), 8);
  EXPECT_EQ(whole.subId(), -1);
  ZtJobId sub(8, 2);
  ZtJobId copy(sub);
  EXPECT_EQ(copy.id(), 8);
  EXPECT_EQ(copy.subId(), 2);
}

TEST(JobId, GoldenBytesAndXml) {
  ZtJobId j(12, 3);
  EXPECT_EQ(packed(j), (Bytes{0x00, 0x00, 0x00, 0x01,                            //
                              0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C,    // id 12
                              0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03}));  // sub_id 3
  ZtJobId d;
  EXPECT_EQ(packed(d), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                              0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(j.toXml());
  EXPECT_EQ(xmlText(j),
            "<version>1</version>\n<object type = 'job_id'>\n\t<id>12</id>\n\t<sub_id>3</sub_id>\n</object>");

  ZtJobId bin;
  ASSERT_EQ(unpackBytes(bin, packed(j)), 0);
  EXPECT_EQ(bin.id(), 12);
  EXPECT_EQ(bin.subId(), 3);
  ZtJobId xml;
  ASSERT_TRUE(j.toXml());
  ASSERT_EQ(fromXmlText(xml, j), 0);
  EXPECT_EQ(xml.id(), 12);
  EXPECT_EQ(xml.subId(), 3);
}

// ---- work ids ----

TEST(WorkId, TextParsing) {
  const struct {
    const char* text;
    int id;
    const char* name;
  } table[] = {
      {"7:render", 7, "render"},
      {"7", 7, ""},
      {"7:", 7, ""},
      {":x", 0, "x"},
      {"7:a:b", 7, "a:b"},
      {"", 0, ""},
      {":", 0, ""},
      {"7::", 7, ":"},
      // Lax by design, as job ids.
      {"x:y", 0, "y"},
      {"7.3:comp", 7, "comp"},
      {"99999999999:n", INT_MAX, "n"},
      {"-99999999999:n", INT_MIN, "n"},
  };
  for (const auto& row : table) {
    ZtWorkId w{ZtString(row.text)};
    EXPECT_EQ(w.id(), row.id) << '"' << row.text << '"';
    EXPECT_STREQ(w.name().c_str(), row.name) << '"' << row.text << '"';
    EXPECT_EQ(w.workId(), -1) << '"' << row.text << '"';
  }
}

TEST(WorkId, TextPrinting) {
  const struct {
    int id;
    const char* name;
    const char* text;
  } table[] = {{7, "", "7"}, {7, "render", "7:render"}, {0, "a:b", "0:a:b"}, {-1, "", "-1"}, {7, ":", "7::"}};
  for (const auto& row : table) {
    ZtWorkId w(row.id, row.name);
    EXPECT_STREQ(w.toString().c_str(), row.text);
    ZtWorkId back(w.toString());
    EXPECT_EQ(back.id(), row.id);
    EXPECT_STREQ(back.name().c_str(), row.name);
  }
}

TEST(WorkId, ConstructorsLeaveTheNumericIdUnsetAndCopiesCarryAllThree) {
  for (const ZtWorkId& w : {ZtWorkId(), ZtWorkId(3), ZtWorkId(3, "n"), ZtWorkId(ZtString("3:n"))})
    EXPECT_EQ(w.workId(), -1);
  EXPECT_EQ(ZtWorkId().id(), -1);
  EXPECT_TRUE(ZtWorkId(3).name().empty());
  ZtWorkId w(3, "n");
  w.setWorkId(30);
  ZtWorkId copy(w);
  EXPECT_EQ(copy.id(), 3);
  EXPECT_STREQ(copy.name().c_str(), "n");
  EXPECT_EQ(copy.workId(), 30);
  ZtWorkId assigned;
  assigned = w;
  EXPECT_EQ(assigned.workId(), 30);
  EXPECT_STREQ(assigned.name().c_str(), "n");
}

TEST(WorkId, GoldenBytesAndXml) {
  ZtWorkId w(7, "render");
  w.setWorkId(70);
  EXPECT_EQ(packed(w), (Bytes{0x00, 0x00, 0x00, 0x01,                                                  //
                              0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,                          // id 7
                              0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 'r', 'e', 'n', 'd', 'e', 'r',  // name
                              0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x46}));                       // work_id 70
  ZtWorkId d;
  EXPECT_EQ(packed(d), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02,
                              0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(w.toXml());
  EXPECT_EQ(xmlText(w),
            "<version>1</version>\n<object type = 'work_id'>\n\t<id>7</id>\n\t<name>render</name>\n"
            "\t<work_id>70</work_id>\n</object>");
  ZtWorkId bin;
  ASSERT_EQ(unpackBytes(bin, packed(w)), 0);
  EXPECT_EQ(bin.toString(), ZtString("7:render"));
  EXPECT_EQ(bin.workId(), 70);
  ZtWorkId xml;
  ASSERT_TRUE(w.toXml());
  ASSERT_EQ(fromXmlText(xml, w), 0);
  EXPECT_EQ(xml.toString(), ZtString("7:render"));
  EXPECT_EQ(xml.workId(), 70);
}

TEST(CallbackId, DefaultsGoldenBytesAndRoundTrip) {
  ZtCallbackId d;
  EXPECT_EQ(packed(d), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                              0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
  ZtCallbackId c;
  c.setId(4);
  c.setCallId(9);
  ASSERT_TRUE(c.toXml());
  EXPECT_EQ(xmlText(c),
            "<version>1</version>\n<object type = 'callback_id'>\n\t<id>4</id>\n\t<callid>9</callid>\n</object>");
  ZtCallbackId bin;
  ASSERT_EQ(unpackBytes(bin, packed(c)), 0);
  EXPECT_EQ(bin.id(), 4);
  EXPECT_EQ(bin.callId(), 9);
  ZtCallbackId xml;
  ASSERT_TRUE(c.toXml());
  ASSERT_EQ(fromXmlText(xml, c), 0);
  EXPECT_EQ(xml.id(), 4);
  EXPECT_EQ(xml.callId(), 9);
}

TEST(IdLists, ElementsAreTakenOnlyWithTheElementTypeId) {
  // Each list: count 2, an element of the right type holding id 5, then one of
  // another type. The wrong one ends the list without an element.
  const struct {
    int listType;
    int elementType;
    int otherType;
  } table[] = {{18, 19, 59}, {60, 59, 19}, {198, 197, 19}};
  for (const auto& row : table) {
    Bytes d = doc({intField(1, 2), nested(10, row.elementType, 8), intField(1, 5), nested(10, row.otherType, 8),
                   intField(1, 6), nested(10, row.elementType, 8), intField(1, 7)});
    auto check = [&](auto& list) {
      ASSERT_EQ(unpackBytes(list, d), 0);
      ASSERT_EQ(list.count(), 1) << row.listType;
      EXPECT_EQ(list.at(0)->id(), 5) << row.listType;
      EXPECT_EQ(list.typeId(), row.listType);
    };
    if (row.listType == 18) {
      ZtJobIdList l;
      check(l);
    } else if (row.listType == 60) {
      ZtWorkIdList l;
      check(l);
    } else {
      ZtCallbackIdList l;
      check(l);
    }
  }
}

TEST(JobIdHash, TravelsByKeyInBothForms) {
  ZtJobIdHash h;
  EXPECT_EQ(h.typeId(), 174);
  EXPECT_STREQ(h.typeName(), "job_id_hash");
  h.insertKeyCopy(new ZtJobId(12, 3), ZtString("12.3"));
  EXPECT_EQ(packed(h), doc({intField(1, 1), stringField(10, "12.3"), nested(30, 19, 16), intField(1, 12),
                            intField(2, 3)}));
  ZtJobIdHash bin;
  ASSERT_EQ(unpackBytes(bin, packed(h)), 0);
  ASSERT_NE(bin.find(ZtString("12.3")), nullptr);
  EXPECT_EQ(bin.find(ZtString("12.3"))->subId(), 3);
  ASSERT_TRUE(h.toXml());
  ZtJobIdHash xml;
  ASSERT_EQ(fromXmlText(xml, h), 0);
  ASSERT_NE(xml.find(ZtString("12.3")), nullptr);
  EXPECT_EQ(xml.find(ZtString("12.3"))->id(), 12);
}

// ---- commands ----

TEST(Command, DefaultGoldenBytes) {
  ZtCommand c;
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      // filter_list: type 21, count 0
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00,
      // job_id_list: type 18
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00,
      // work_id_list: type 60
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00,
      // group_list: type 55
      0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00,
      0x00, 0x05, 0x00, 0x06, 0x01,                          // restrictions true
      0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,        // limit 0
      0x00, 0x07, 0x00, 0x06, 0x01,                          // background true
      0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,        // action 0
      // callback_id_list: type 198
      0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00,
  };
  EXPECT_EQ(packed(c), expected);
}

TEST(Command, GoldenBytesWithIdsGroupsAndFlags) {
  ZtCommand c;
  c.jobIdList().append(new ZtJobId(12, 3));
  c.workIdList().append(new ZtWorkId(7, "render"));
  c.groupList().append(new ZtString("g"));
  c.setRestrictions(false);
  c.setLimit(5);
  c.setBackground(false);
  c.setAction(290);
  ZtCallbackId* cb = new ZtCallbackId();
  cb->setId(4);
  cb->setCallId(9);
  c.callbackIdList().append(cb);
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x08,  // filter_list, 8 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          //   count 0
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x24,  // job_id_list, 36 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          //   count 1
      0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x13, 0x00, 0x00, 0x00, 0x10,  //   job_id, 16 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C,                          //     id 12
      0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,                          //     sub_id 3
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x32,  // work_id_list, 50 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          //   count 1
      0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x3B, 0x00, 0x00, 0x00, 0x1E,  //   work_id, 30 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,                          //     id 7
      0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 'r', 'e', 'n', 'd', 'e', 'r',
      0x00, 0x03, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,                          //     work_id -1
      0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x11,  // group_list, 17 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          //   count 1
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'g',                     //   "g" as a string
      0x00, 0x05, 0x00, 0x06, 0x00,                                            // restrictions false
      0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,                          // limit 5
      0x00, 0x07, 0x00, 0x06, 0x00,                                            // background false
      0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x01, 0x22,                          // action 290
      0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x00, 0x00, 0x24,  // callback_id_list, 36 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          //   count 1
      0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0xC5, 0x00, 0x00, 0x00, 0x10,  //   callback_id, 16 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04,                          //     id 4
      0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09,                          //     callid 9
  };
  EXPECT_EQ(packed(c), expected);

  ZtCommand back;
  ASSERT_EQ(unpackBytes(back, expected), 0);
  EXPECT_EQ(back.jobIdList().at(0)->toString(), ZtString("12.3"));
  EXPECT_EQ(back.workIdList().at(0)->toString(), ZtString("7:render"));
  EXPECT_EQ(back.action(), 290);
  EXPECT_EQ(back.limit(), 5);
  EXPECT_FALSE(back.restrictions());
  EXPECT_FALSE(back.background());
  EXPECT_EQ(back.callbackIdList().at(0)->callId(), 9);
}

TEST(Command, DefaultXmlText) {
  ZtCommand c;
  ASSERT_TRUE(c.toXml());
  auto emptyList = [](const char* name, const char* type) {
    return std::string("\t<") + name + ">\n\t\t<object type = '" + type + "'>\n\t\t</object>\n\t</" + name + ">\n";
  };
  EXPECT_EQ(xmlText(c), "<version>1</version>\n<object type = 'command'>\n" + emptyList("filter_list", "filter_list") +
                            emptyList("job_id_list", "job_id_list") + emptyList("work_id_list", "work_id_list") +
                            emptyList("group_list", "string_list") +
                            "\t<restrictions>1</restrictions>\n\t<limit>0</limit>\n\t<background>1</background>\n"
                            "\t<action>0</action>\n" +
                            emptyList("callback_id_list", "callback_id_list") + "</object>");
}

TEST(Command, EveryFieldTravelsInBothFormsAndCopies) {
  ZtCommand c;
  fillCommand(c);
  Bytes b = packed(c);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ZtCommand bin;
  ASSERT_EQ(unpackBytes(bin, b), 0);
  expectFilled(bin);
  ASSERT_TRUE(c.toXml());
  ZtCommand xml;
  ASSERT_EQ(fromXmlText(xml, c), 0);
  expectFilled(xml);
  ZtCommand copy(c);
  expectFilled(copy);
}

TEST(Command, CopyFromReplacesEveryListWithFreshCopies) {
  ZtCommand src;
  fillCommand(src);
  ZtCommand dst;
  dst.jobIdList().append(new ZtJobId(99));
  dst.groupList().append(new ZtString("old"));
  dst.filterList().append(new ZtFilter("old"));
  dst.copyFrom(src);
  expectFilled(dst);
  // The copies are the target's own: changing the source leaves them alone.
  src.jobIdList().at(0)->setId(1);
  src.workIdList().clear();
  EXPECT_EQ(dst.jobIdList().at(0)->id(), 12);
  EXPECT_EQ(dst.workIdList().count(), 1);
  dst.copyFrom(dst);
  EXPECT_EQ(dst.jobIdList().count(), 2);
}

TEST(Command, MissingFieldsKeepTheirDefaults) {
  // Only the limit arrives, between a field under tag 0 and a kind that no
  // command field has under tag 8; neither is taken.
  Bytes d = doc({intField(0, 77), intField(6, 3), stringField(8, "kill"), boolField(6, true), intField(5, 0),
                 intField(7, 0)});
  ZtCommand c;
  c.setAction(5);
  ASSERT_EQ(unpackBytes(c, d), 0);
  EXPECT_EQ(c.limit(), 3);
  EXPECT_EQ(c.action(), 5);
  // restrictions and background are bools: the int fields under their tags are not them.
  ZtCommand fresh;
  ASSERT_EQ(unpackBytes(fresh, d), 0);
  EXPECT_TRUE(fresh.restrictions());
  EXPECT_TRUE(fresh.background());
  EXPECT_EQ(fresh.action(), 0);
  EXPECT_EQ(fresh.limit(), 3);
}

TEST(Command, NestedListsAreTakenOnlyWithTheirOwnTypeId) {
  // A list claiming the wrong type ends the command: the action after it is lost.
  const struct {
    int tag;
    int typeId;
    int otherType;
  } table[] = {{1, 21, 23}, {2, 18, 60}, {3, 60, 18}, {4, 55, 56}, {9, 198, 60}};
  for (const auto& row : table) {
    for (int type : {row.typeId, row.otherType}) {
      Bytes d = doc({nested(row.tag, type, 8), intField(1, 0), intField(8, 42)});
      ZtCommand c;
      ASSERT_EQ(unpackBytes(c, d), 0);
      EXPECT_EQ(c.action(), type == row.typeId ? 42 : 0) << "tag " << row.tag << " type " << type;
    }
  }
}

TEST(BumpCommand, GoldenTailAndBothForms) {
  ZtBumpCommand b;
  b.setDirection(ZtBumpCommand::kToBottom);
  b.setDiff(-3);
  b.setAction(291);
  b.jobIdList().append(new ZtJobId(4));
  Bytes bytes = packed(b);
  EXPECT_EQ(topLevelTags(bytes), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(Bytes(bytes.end() - 16, bytes.end()),
            (Bytes{0x00, 0x0A, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFD, 0x00, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}));
  ZtBumpCommand d;
  EXPECT_EQ(d.diff(), 0);
  EXPECT_EQ(d.direction(), 0);
  ZtBumpCommand bin;
  ASSERT_EQ(unpackBytes(bin, bytes), 0);
  EXPECT_EQ(bin.diff(), -3);
  EXPECT_EQ(bin.direction(), 2);
  EXPECT_EQ(bin.action(), 291);
  EXPECT_EQ(bin.jobIdList().at(0)->id(), 4);
  ASSERT_TRUE(b.toXml());
  EXPECT_NE(xmlText(b).find("\t<diff>-3</diff>\n\t<direction>2</direction>\n</object>"), std::string::npos);
  ZtBumpCommand xml;
  ASSERT_EQ(fromXmlText(xml, b), 0);
  EXPECT_EQ(xml.diff(), -3);
  EXPECT_EQ(xml.direction(), 2);
  EXPECT_EQ(xml.action(), 291);
}

TEST(BumpCommand, BuiltFromTheCallersCommand) {
  ZtCommand c;
  fillCommand(c);
  ZtBumpCommand b;
  b.copyFrom(c);
  b.setDirection(ZtBumpCommand::kToTop);
  expectFilled(b);
  EXPECT_EQ(b.direction(), 1);
  EXPECT_EQ(b.diff(), 0);
}

// ---- modify commands ----

TEST(ModifyCommand, CarriesACopyOfTheJobAndTheFieldNamesAfterTheCommand) {
  ZtJob job;
  job.setName("shot010");
  job.setPriority(80);
  ZtModifyCommand m;
  fillCommand(m);
  ASSERT_TRUE(m.setJob(job));
  m.fieldList().append(new ZtField(ZtString("name")));
  m.fieldList().append(new ZtField(ZtString("priority")));
  // The command's copy is its own.
  job.setName("changed");
  EXPECT_STREQ(m.job().name().c_str(), "shot010");

  Bytes b = packed(m);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  auto check = [](const ZtModifyCommand& c) {
    expectFilled(c);
    EXPECT_STREQ(c.job().name().c_str(), "shot010");
    EXPECT_EQ(c.job().priority(), 80);
    ASSERT_EQ(c.fieldList().count(), 2);
    EXPECT_STREQ(c.fieldList().at(0)->name().c_str(), "name");
    EXPECT_STREQ(c.fieldList().at(1)->name().c_str(), "priority");
  };
  ZtModifyCommand bin;
  ASSERT_EQ(unpackBytes(bin, b), 0);
  check(bin);
  ASSERT_TRUE(m.toXml());
  EXPECT_NE(xmlText(m).find("\t<job>\n\t\t<object type = 'job'>\n"), std::string::npos);
  EXPECT_NE(xmlText(m).find("\t<fields>\n\t\t<object type = 'field_list'>\n"), std::string::npos);
  ZtModifyCommand xml;
  ASSERT_EQ(fromXmlText(xml, m), 0);
  check(xml);
}

TEST(ModifyCommand, GoldenFramingOfTheJobAndTheFieldList) {
  ZtModifyCommand m;
  m.fieldList().append(new ZtField(ZtString("name")));
  Bytes b = packed(m);
  // A default command is 130 bytes with its version; the job follows as type 1 under tag 10.
  ASSERT_GT(b.size(), 142u);
  EXPECT_EQ(Bytes(b.begin() + 130, b.begin() + 138), (Bytes{0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01}));
  int jobLength = static_cast<int>(b.size()) - 142 - 49;
  EXPECT_EQ(Bytes(b.begin() + 138, b.begin() + 142), be(jobLength));
  // The field list closes the record: type 23, count 1, one field "name" with sign 0.
  Bytes tail = {0x00, 0x0B, 0x00, 0x04, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x25,
                0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x11,
                0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 'n', 'a', 'm', 'e',
                0x00, 0x02, 0x00, 0x02, 0x00};
  EXPECT_EQ(Bytes(b.end() - 49, b.end()), tail);
}

TEST(ModifyCommand, JobAndFieldsAreTakenOnlyWithTheirOwnTypeId) {
  const struct {
    int tag;
    int typeId;
    int otherType;
  } table[] = {{10, 1, 5}, {11, 23, 21}};
  for (const auto& row : table) {
    for (int type : {row.typeId, row.otherType}) {
      ZtModifyCommand m;
      ASSERT_EQ(unpackBytes(m, doc({nested(row.tag, type, 8), intField(1, 0), intField(8, 42)})), 0);
      EXPECT_EQ(m.action(), type == row.typeId ? 42 : 0) << "tag " << row.tag << " type " << type;
    }
  }
}

// ---- operations ----

TEST(Operation, DefaultGoldenBytesAndXml) {
  ZtOperation o;
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x08,  // filter_list (21)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x08,  // job_id_list (18)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00, 0x08,  // variable_id_list (131)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x05, 0x00, 0x06, 0x01,                                            // restrictions true
      0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // limit 0
  };
  EXPECT_EQ(packed(o), expected);
  ASSERT_TRUE(o.toXml());
  auto empty = [](const char* name) {
    return std::string("\t<") + name + ">\n\t\t<object type = '" + name + "'>\n\t\t</object>\n\t</" + name + ">\n";
  };
  EXPECT_EQ(xmlText(o), "<version>1</version>\n<object type = 'operation_id_list'>\n" + empty("filter_list") +
                            empty("job_id_list") + empty("variable_id_list") +
                            "\t<restrictions>1</restrictions>\n\t<limit>0</limit>\n</object>");
}

TEST(Operation, GoldenBytesAndBothFormsWithEveryField) {
  ZtOperation o;
  o.filterList().append(new ZtFilter("a"));
  o.jobIdList().append(new ZtJobId(12, 3));
  ZtVariableId* v = new ZtVariableId();
  v->setPid(5);
  v->setName("v");
  v->setCls(2);
  o.variableIdList().append(v);
  o.setRestrictions(false);
  o.setLimit(9);
  // Filter "a": name, neg false, no values, sign "=" -> 9 + 5 + 20 + 5 = 39 bytes.
  Bytes expected = doc({nested(1, 21, 8 + 12 + 39), intField(1, 1), nested(10, 20, 39), stringField(1, "a"),
                        boolField(3, false), emptyContainer(4, 23), cat({header(5, 2), {'='}}),
                        nested(3, 18, 8 + 12 + 16), intField(1, 1), nested(10, 19, 16), intField(1, 12), intField(2, 3),
                        nested(2, 131, 8 + 12 + 25), intField(1, 1), nested(10, 130, 25), intField(1, 5),
                        stringField(2, "v"), intField(3, 2), boolField(5, false), intField(6, 9)});
  EXPECT_EQ(packed(o), expected);
  auto check = [](const ZtOperation& op) {
    ASSERT_EQ(op.filterList().count(), 1);
    EXPECT_STREQ(op.filterList().at(0)->name().c_str(), "a");
    ASSERT_EQ(op.jobIdList().count(), 1);
    EXPECT_EQ(op.jobIdList().at(0)->toString(), ZtString("12.3"));
    ASSERT_EQ(op.variableIdList().count(), 1);
    EXPECT_EQ(op.variableIdList().at(0)->pid(), 5);
    EXPECT_STREQ(op.variableIdList().at(0)->name().c_str(), "v");
    EXPECT_EQ(op.variableIdList().at(0)->cls(), 2);
    EXPECT_FALSE(op.restrictions());
    EXPECT_EQ(op.limit(), 9);
  };
  ZtOperation bin;
  ASSERT_EQ(unpackBytes(bin, expected), 0);
  check(bin);
  ASSERT_TRUE(o.toXml());
  EXPECT_NE(xmlText(o).find("\t<restrictions>0</restrictions>\n"), std::string::npos);
  ZtOperation xml;
  ASSERT_EQ(fromXmlText(xml, o), 0);
  check(xml);
}

TEST(Operation, ContainersAreTakenOnlyWithTheirOwnTypeId) {
  const struct {
    int tag;
    int typeId;
    int otherType;
  } table[] = {{1, 21, 23}, {3, 18, 60}, {2, 131, 121}};
  for (const auto& row : table) {
    for (int type : {row.typeId, row.otherType}) {
      ZtOperation o;
      ASSERT_EQ(unpackBytes(o, doc({nested(row.tag, type, 8), intField(1, 0), intField(6, 42)})), 0);
      EXPECT_EQ(o.limit(), type == row.typeId ? 42 : 0) << "tag " << row.tag << " type " << type;
    }
  }
}
