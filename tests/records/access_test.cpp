#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "records/exchange_test_util.h"
#include "records/zt_access.h"

using namespace wire;

namespace {

ZtGroupAccess* makeGroupAccess(const char* group, int access) {
  ZtGroupAccess* g = new ZtGroupAccess();
  g->setUser("alice");
  g->setName(group);
  g->setAccess(access);
  g->setValid(0);
  g->setLastUpdate(ZtTime(4444));
  return g;
}

// An access record with a distinct value in every field.
void fillAccess(ZtAccess& a) {
  a.setName("alice");
  a.setGroups("lighting,comp");
  a.setSudoJobFilter("user=bob");
  a.setSudoUserFilter("name=carol");
  a.setAccess(0x1F);
  a.setValid(0);
  a.setLastUpdate(ZtTime(123456));
  a.groupAccess().append(makeGroupAccess("lighting", 3));
  a.groupAccess().append(makeGroupAccess("comp", 7));
}

void expectGroupAccess(const ZtGroupAccess* g, const char* group, int access) {
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->user().c_str(), "alice");
  EXPECT_STREQ(g->name().c_str(), group);
  EXPECT_EQ(g->access(), access);
  EXPECT_EQ(g->valid(), 0);
  EXPECT_EQ(g->lastUpdate().value(), 4444);
}

void expectFilled(const ZtAccess& a) {
  EXPECT_STREQ(a.name().c_str(), "alice");
  EXPECT_STREQ(a.groups().c_str(), "lighting,comp");
  EXPECT_STREQ(a.sudoJobFilter().c_str(), "user=bob");
  EXPECT_STREQ(a.sudoUserFilter().c_str(), "name=carol");
  EXPECT_EQ(a.access(), 0x1F);
  EXPECT_EQ(a.valid(), 0);
  EXPECT_EQ(a.lastUpdate().value(), 123456);
  ASSERT_EQ(a.groupAccess().count(), 2);
  expectGroupAccess(a.groupAccess().at(0), "lighting", 3);
  expectGroupAccess(a.groupAccess().at(1), "comp", 7);
}

// An admin order with a distinct value in every field.
void fillOrder(ZtAdminOrder& o) {
  o.filterList().append(new ZtFilter("name", "node01"));
  o.setValue("night");
  o.setAction(ZT_ADMIN_ORDER_ACTION_MANAGE_GROUP);
  o.setAdminValue(3);
  o.setUserName("alice");
  o.setUserDomain("STUDIO");
  o.userList().append(new ZtString("bob"));
  o.userList().append(new ZtString("carol"));
  o.setMethod("add");
  o.setGroup("lighting");
  ZtConfig* c = new ZtConfig();
  c->setName("client");
  c->set("timeout", "30");
  o.config().insertKeyCopy(c, ZtString("client"));
  o.setPassword("0a1b2c3d");
  o.workers().append(new ZtString("node01"));
}

void expectOrder(const ZtAdminOrder& o) {
  ASSERT_EQ(o.filterList().count(), 1);
  EXPECT_STREQ(o.filterList().at(0)->name().c_str(), "name");
  EXPECT_STREQ(o.value().c_str(), "night");
  EXPECT_EQ(o.action(), 4);
  EXPECT_EQ(o.adminValue(), 3);
  EXPECT_STREQ(o.userName().c_str(), "alice");
  EXPECT_STREQ(o.userDomain().c_str(), "STUDIO");
  ASSERT_EQ(o.userList().count(), 2);
  EXPECT_STREQ(o.userList().at(0)->c_str(), "bob");
  EXPECT_STREQ(o.userList().at(1)->c_str(), "carol");
  EXPECT_STREQ(o.method().c_str(), "add");
  EXPECT_STREQ(o.group().c_str(), "lighting");
  const ZtConfig* c = o.config().find(ZtString("client"));
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name().c_str(), "client");
  EXPECT_STREQ(c->get("timeout").c_str(), "30");
  EXPECT_STREQ(o.password().c_str(), "0a1b2c3d");
  EXPECT_TRUE(o.password().wipe());
  ASSERT_EQ(o.workers().count(), 1);
  EXPECT_STREQ(o.workers().at(0)->c_str(), "node01");
}

}  // namespace

// ---- access ----

TEST(Access, DefaultGoldenBytes) {
  ZtAccess a;
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // groups ""
      0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // sudo_job_filter ""
      0x00, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // sudo_user_filter ""
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // name ""
      0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // access 0
      0x00, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x66, 0x00, 0x00, 0x00, 0x08,  // group_access (102)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08,  // lastupdate (33)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          // valid 1
  };
  EXPECT_EQ(packed(a), expected);
}

TEST(Access, TagEightCarriesTheJobFilterAndValidApartByKind) {
  // The int comes first here: each field still finds its own member.
  Bytes d = doc({intField(8, 0), stringField(8, "user=bob"), stringField(1, "alice")});
  ZtAccess a;
  ASSERT_EQ(unpackBytes(a, d), 0);
  EXPECT_STREQ(a.sudoJobFilter().c_str(), "user=bob");
  EXPECT_EQ(a.valid(), 0);
  EXPECT_STREQ(a.name().c_str(), "alice");
  // Either one alone leaves the other at its default.
  ZtAccess onlyText;
  ASSERT_EQ(unpackBytes(onlyText, doc({stringField(8, "f")})), 0);
  EXPECT_EQ(onlyText.valid(), 1);
  ZtAccess onlyInt;
  ASSERT_EQ(unpackBytes(onlyInt, doc({intField(8, 5)})), 0);
  EXPECT_TRUE(onlyInt.sudoJobFilter().empty());
  EXPECT_EQ(onlyInt.valid(), 5);
}

TEST(Access, EveryFieldTravelsInBothForms) {
  ZtAccess a;
  fillAccess(a);
  Bytes b = packed(a);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{5, 8, 6, 1, 2, 7, 9, 8}));
  ZtAccess bin;
  ASSERT_EQ(unpackBytes(bin, b), 0);
  expectFilled(bin);
  ASSERT_TRUE(a.toXml());
  std::string text = xmlText(a);
  EXPECT_NE(text.find("\t<sudo_job_filter>user=bob</sudo_job_filter>\n"
                      "\t<sudo_user_filter>name=carol</sudo_user_filter>\n"),
            std::string::npos);
  EXPECT_NE(text.find("\t<valid>0</valid>\n</object>"), std::string::npos);
  ZtAccess xml;
  ASSERT_EQ(fromXmlText(xml, a), 0);
  expectFilled(xml);
}

TEST(Access, NestedMembersAreTakenOnlyWithTheirOwnTypeId) {
  const struct {
    int tag;
    int typeId;
    int otherType;
  } table[] = {{7, 102, 101}, {9, 33, 32}};
  for (const auto& row : table) {
    for (int type : {row.typeId, row.otherType}) {
      ZtAccess a;
      ASSERT_EQ(unpackBytes(a, doc({nested(row.tag, type, 8), intField(1, 0), intField(2, 9)})), 0);
      EXPECT_EQ(a.access(), type == row.typeId ? 9 : 0) << "tag " << row.tag << " type " << type;
    }
  }
}

TEST(GroupAccess, DefaultsGoldenBytesAndMissingValid) {
  ZtGroupAccess g;
  EXPECT_EQ(packed(g), (Bytes{0x00, 0x00, 0x00, 0x01,                                                  //
                              0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // user
                              0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // name
                              0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // access 0
                              0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          // valid 1
                              0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08,  // lastupdate
                              0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
  ZtGroupAccess read;
  ASSERT_EQ(unpackBytes(read, doc({stringField(1, "comp"), intField(2, 6)})), 0);
  EXPECT_STREQ(read.name().c_str(), "comp");
  EXPECT_EQ(read.access(), 6);
  EXPECT_EQ(read.valid(), 1);
  // The time is taken only as a time: another type ends the record.
  for (int type : {33, 34}) {
    ZtGroupAccess t;
    ASSERT_EQ(unpackBytes(t, doc({nested(4, type, 8), intField(1, 100), intField(2, 6)})), 0);
    EXPECT_EQ(t.lastUpdate().value(), type == 33 ? 100 : 0) << type;
    EXPECT_EQ(t.access(), type == 33 ? 6 : 0) << type;
  }
}

TEST(AccessLists, CarryTheirOwnElementTypes) {
  ZtAccessList list;
  EXPECT_EQ(list.typeId(), 96);
  EXPECT_STREQ(list.typeName(), "access_list");
  ZtAccess* a = new ZtAccess();
  fillAccess(*a);
  list.append(a);
  list.append(new ZtAccess());
  auto check = [](const ZtAccessList& l) {
    ASSERT_EQ(l.count(), 2);
    expectFilled(*l.at(0));
    EXPECT_EQ(l.at(1)->valid(), 1);
    EXPECT_EQ(l.at(1)->groupAccess().count(), 0);
  };
  ZtAccessList bin;
  ASSERT_EQ(unpackBytes(bin, packed(list)), 0);
  check(bin);
  ASSERT_TRUE(list.toXml());
  ZtAccessList xml;
  ASSERT_EQ(fromXmlText(xml, list), 0);
  check(xml);

  ZtGroupAccessList groups;
  EXPECT_EQ(groups.typeId(), 102);
  EXPECT_STREQ(groups.typeName(), "group_access_list");
  // An element of another type than 101 ends the list without an element.
  for (int type : {101, 95}) {
    ZtGroupAccessList l;
    ASSERT_EQ(unpackBytes(l, doc({intField(1, 2), nested(10, type, 8), intField(2, 3), nested(10, 101, 8),
                                  intField(2, 4)})),
              0);
    ASSERT_EQ(l.count(), type == 101 ? 2 : 0) << type;
    if (type == 101) {
      EXPECT_EQ(l.at(0)->access(), 3);
    }
  }
}

// ---- admin orders ----

TEST(AdminOrder, SettersOfTheOrderStayVisible) {
  // The admin order adds its number setter beside the order's, hiding none.
  static_assert(std::is_same_v<decltype(&ZtAdminOrder::setAction), void (ZtOrder::*)(int)>);
  static_assert(std::is_same_v<decltype(&ZtAdminOrder::setValue), void (ZtOrder::*)(const ZtString&)>);
  ZtAdminOrder o;
  o.setAction(ZT_ADMIN_ORDER_ACTION_MANAGE_USER);
  o.setAdminValue(17);
  EXPECT_EQ(o.action(), 3);
  EXPECT_EQ(o.adminValue(), 17);
  Bytes b = packed(o);
  // The action is the base's tag 3 int; the number the admin order's tag 2 int.
  EXPECT_EQ(Bytes(b.begin() + 24, b.begin() + 48),
            cat({stringField(2, ""), intField(3, 3), intField(2, 17)}));
}

TEST(AdminOrder, GoldenBytesWithTagTwoAndThreeInBothKinds) {
  ZtAdminOrder o;
  o.setValue("x");
  o.setAction(ZT_ADMIN_ORDER_ACTION_MANAGE_GROUP);
  o.setAdminValue(3);
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x08,  // filter_list (21)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'x',                     // order text "x"
      0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04,                          // action 4
      0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,                          // value 3
      0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // user_name ""
      0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // user_domain ""
      0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x08,  // user_list (55)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // method ""
      0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // group ""
      0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x33, 0x00, 0x00, 0x00, 0x08,  // config (51)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          // password ""
      0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x08,  // workers (55)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(packed(o), expected);

  ZtAdminOrder back;
  ASSERT_EQ(unpackBytes(back, expected), 0);
  EXPECT_STREQ(back.value().c_str(), "x");
  EXPECT_EQ(back.action(), 4);
  EXPECT_EQ(back.adminValue(), 3);
  EXPECT_TRUE(back.userName().empty());
}

TEST(AdminOrder, DefaultXmlText) {
  ZtAdminOrder o;
  ASSERT_TRUE(o.toXml());
  auto empty = [](const char* name, const char* type) {
    return std::string("\t<") + name + ">\n\t\t<object type = '" + type + "'>\n\t\t</object>\n\t</" + name + ">\n";
  };
  EXPECT_EQ(xmlText(o), "<version>1</version>\n<object type = 'admin_order'>\n" + empty("filter_list", "filter_list") +
                            "\t<order_value></order_value>\n\t<action>0</action>\n\t<value>0</value>\n"
                            "\t<user_name></user_name>\n\t<user_domain></user_domain>\n" +
                            empty("user_list", "string_list") + "\t<method></method>\n\t<group></group>\n" +
                            empty("config", "config_list") + "\t<password></password>\n" +
                            empty("workers", "string_list") + "</object>");
}

TEST(AdminOrder, EveryFieldTravelsInBothForms) {
  ZtAdminOrder o;
  fillOrder(o);
  Bytes b = packed(o);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{1, 2, 3, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ZtAdminOrder bin;
  ASSERT_EQ(unpackBytes(bin, b), 0);
  expectOrder(bin);
  ASSERT_TRUE(o.toXml());
  ZtAdminOrder xml;
  ASSERT_EQ(fromXmlText(xml, o), 0);
  expectOrder(xml);
}

TEST(AdminOrder, PasswordKeepsItsWipeFlag) {
  ZtAdminOrder fresh;
  EXPECT_TRUE(fresh.password().wipe());
  ZtString plain("secret");
  ASSERT_FALSE(plain.wipe());
  fresh.setPassword(plain);
  EXPECT_TRUE(fresh.password().wipe());
  EXPECT_FALSE(plain.wipe());
  EXPECT_STREQ(fresh.password().c_str(), "secret");
  // Read from either form, whose texts carry no flag of their own.
  ZtAdminOrder o;
  o.setPassword("0a1b2c3d");
  ZtAdminOrder bin;
  ASSERT_EQ(unpackBytes(bin, packed(o)), 0);
  EXPECT_STREQ(bin.password().c_str(), "0a1b2c3d");
  EXPECT_TRUE(bin.password().wipe());
  ASSERT_TRUE(o.toXml());
  ZtAdminOrder xml;
  ASSERT_EQ(fromXmlText(xml, o), 0);
  EXPECT_STREQ(xml.password().c_str(), "0a1b2c3d");
  EXPECT_TRUE(xml.password().wipe());
  // Emptying it keeps the flag too.
  xml.setPassword(ZtString());
  EXPECT_TRUE(xml.password().empty());
  EXPECT_TRUE(xml.password().wipe());
}

TEST(AdminOrder, NestedMembersAreTakenOnlyWithTheirOwnTypeId) {
  // A member claiming another type ends the order: the number after it is lost.
  const struct {
    int tag;
    int typeId;
    int otherType;
  } table[] = {{1, 21, 23}, {5, 55, 56}, {8, 51, 56}, {10, 55, 51}};
  for (const auto& row : table) {
    for (int type : {row.typeId, row.otherType}) {
      ZtAdminOrder o;
      ASSERT_EQ(unpackBytes(o, doc({nested(row.tag, type, 8), intField(1, 0), intField(2, 42), intField(3, 5)})), 0);
      EXPECT_EQ(o.adminValue(), type == row.typeId ? 42 : 0) << "tag " << row.tag << " type " << type;
      EXPECT_EQ(o.action(), type == row.typeId ? 5 : 0) << "tag " << row.tag << " type " << type;
    }
  }
}
