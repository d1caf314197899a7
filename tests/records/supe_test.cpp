#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/field_walk_util.h"
#include "records/record_test_util.h"
#include "records/zt_supe.h"

namespace {

ZtSupe sampleSupe() {
  ZtSupe s;
  s.setName("sup-east");
  s.setAddress(ZtAddress(ZtString("10.1.2.3")));
  s.setState(ZtState(ZtState::kPanic));
  s.setFlags(0x51);
  s.setId(7);
  s.setLastSync(ZtTime(123456));
  s.setTotal(412);
  s.setDomain("render & co");
  s.setRegion("<west>");
  return s;
}

void expectSampleSupe(const ZtSupe& s) {
  EXPECT_STREQ(s.name().c_str(), "sup-east");
  EXPECT_EQ(s.address().value(), 0x0A010203u);
  EXPECT_EQ(s.state().value(), ZtState::kPanic);
  EXPECT_EQ(s.flags(), 0x51);
  EXPECT_EQ(s.id(), 7);
  EXPECT_EQ(s.lastSync().value(), 123456);
  EXPECT_EQ(s.total(), 412);
  EXPECT_STREQ(s.domain().c_str(), "render & co");
  EXPECT_STREQ(s.region().c_str(), "<west>");
}

ZtPassword samplePassword() {
  ZtPassword p;
  p.setUser("alice");
  p.setDomain("FARM");
  p.setPassword("s3cr\"t&<x>");
  p.setVerified(1);
  p.setValid(-3);
  p.setLastUpdate(ZtTime(98765));
  return p;
}

void expectSamplePassword(const ZtPassword& p) {
  EXPECT_STREQ(p.user().c_str(), "alice");
  EXPECT_STREQ(p.domain().c_str(), "FARM");
  EXPECT_STREQ(p.password().c_str(), "s3cr\"t&<x>");
  EXPECT_TRUE(p.password().wipe());
  EXPECT_EQ(p.verified(), 1);
  EXPECT_EQ(p.valid(), -3);
  EXPECT_EQ(p.lastUpdate().value(), 98765);
}

ZtHostStats sampleStats() {
  ZtHostStats h;
  h.setMacAddress(ZtMacAddress(ZtString("0:1b:63:a:b:c")));
  h.setUserLoad(12);
  h.setSystemLoad(34);
  h.setUserMemory(56);
  h.setSystemMemory(78);
  h.setUserSwap(-90);
  h.setSystemSwap(2000000000);
  return h;
}

void expectSampleStats(const ZtHostStats& h) {
  EXPECT_STREQ(h.macAddress().text().c_str(), "00:1B:63:0A:0B:0C");
  EXPECT_EQ(h.userLoad(), 12);
  EXPECT_EQ(h.systemLoad(), 34);
  EXPECT_EQ(h.userMemory(), 56);
  EXPECT_EQ(h.systemMemory(), 78);
  EXPECT_EQ(h.userSwap(), -90);
  EXPECT_EQ(h.systemSwap(), 2000000000);
}

}  // namespace

TEST(Domain, GoldenBytesAndXmlOfNameAndRegion) {
  ZtDomain d("farm", "west");
  EXPECT_EQ(d.typeId(), 62);
  EXPECT_STREQ(d.typeName(), "domain");
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                                            // version
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 'f', 'a', 'r', 'm',  // name
      0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,                    // id -1
      0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 'w', 'e', 's', 't',  // region
  };
  EXPECT_EQ(packed(d), expected);

  ASSERT_TRUE(d.toXml());
  EXPECT_EQ(xmlText(d),
            "<version>1</version>\n<object type = 'domain'>\n\t<name>farm</name>\n\t<id>-1</id>\n"
            "\t<region>west</region>\n</object>");
}

TEST(Domain, DefaultsAndRoundTrips) {
  ZtDomain def;
  EXPECT_TRUE(def.name().empty());
  EXPECT_EQ(def.id(), -1);
  EXPECT_TRUE(def.region().empty());

  ZtDomain d("a<b", "r&s");
  d.setId(31);
  Bytes b = packed(d);
  ZtDomain bin;
  fromBytes(bin, b);
  ZtDomain xml;
  throughXml(d, xml);
  for (const ZtDomain* r : {&bin, &xml}) {
    EXPECT_STREQ(r->name().c_str(), "a<b");
    EXPECT_EQ(r->id(), 31);
    EXPECT_STREQ(r->region().c_str(), "r&s");
  }
}

TEST(Domain, FieldIsTakenOnlyWhenTagAndKindMatch) {
  // Tag 0 is a tag like any other: an unknown field here, skipped.
  Bytes doc = cat({{0, 0, 0, 1},
                   stringField(0, "zero"),
                   stringField(2, "not an id"),  // id as a string: skipped
                   intField(1, 5),               // name as an int: skipped
                   intField(2, 44),
                   stringField(3, "north")});
  ZtDomain d("keep", "");
  fromBytes(d, doc);
  EXPECT_STREQ(d.name().c_str(), "keep");
  EXPECT_EQ(d.id(), 44);
  EXPECT_STREQ(d.region().c_str(), "north");
}

TEST(Supe, GoldenBytesWithEveryField) {
  ZtSupe s = sampleSupe();
  s.setDomain("d");
  s.setRegion("r");
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      // name "sup-east"
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08, 's', 'u', 'p', '-', 'e', 'a', 's', 't',
      // address 10.1.2.3: type 13, 8 bytes, value tag 1
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x01, 0x00, 0x01, 0x0A, 0x01, 0x02, 0x03,
      // state 2: type 8
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      // flags 0x51, id 7
      0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x51,
      0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,
      // lastsync 123456 = 0x0001E240: type 33
      0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xE2, 0x40,
      // total 412 = 0x019C
      0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x01, 0x9C,
      // domain "d", region "r"
      0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'd',
      0x00, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'r',
  };
  EXPECT_EQ(packed(s), expected);
}

TEST(Supe, DefaultsXmlAndRoundTrips) {
  ZtSupe def;
  EXPECT_TRUE(def.name().empty());
  EXPECT_TRUE(def.address().isUnset());
  EXPECT_EQ(def.state().value(), ZtState::kNone);
  EXPECT_EQ(def.flags(), 0);
  EXPECT_EQ(def.id(), -1);
  EXPECT_EQ(def.lastSync().value(), 0);
  EXPECT_EQ(def.total(), 0);
  EXPECT_TRUE(def.domain().empty());
  EXPECT_TRUE(def.region().empty());
  EXPECT_EQ(topLevelTags(packed(def)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  ZtSupe s = sampleSupe();
  ZtSupe bin;
  fromBytes(bin, packed(s));
  expectSampleSupe(bin);
  ZtSupe xml;
  throughXml(s, xml);
  expectSampleSupe(xml);
  ZtSupe copied(s);
  expectSampleSupe(copied);
  EXPECT_EQ(copied.bufferLength(), 0);

  ASSERT_TRUE(s.toXml());
  const std::string text = xmlText(s);
  EXPECT_NE(text.find("\t<address>\n\t\t<object type = 'address'>\n\t\t\t<value>167838211</value>"),
            std::string::npos);
  EXPECT_NE(text.find("\t<lastsync>\n\t\t<object type = 'time'>"), std::string::npos);
  EXPECT_NE(text.find("<domain>render &amp; co</domain>"), std::string::npos);
}

TEST(SupeList, CarriesItsSupervisors) {
  ZtSupeList list;
  EXPECT_EQ(list.typeId(), 173);
  EXPECT_STREQ(list.typeName(), "supe_list");
  list.append(new ZtSupe(sampleSupe()));
  list.append(new ZtSupe());
  ZtSupeList bin;
  fromBytes(bin, packed(list));
  ZtSupeList xml;
  throughXml(list, xml);
  for (const ZtSupeList* l : {&bin, &xml}) {
    ASSERT_EQ(l->count(), 2);
    expectSampleSupe(*l->at(0));
    EXPECT_EQ(l->at(1)->id(), -1);
  }
  ZtSupeList copied(list);
  ASSERT_EQ(copied.count(), 2);
  expectSampleSupe(*copied.at(0));
}

// Each nested member is read only under its own type id; another id ends the
// record, so the field after it keeps its default.
TEST(SupePeers, NestedMembersAreTakenOnlyWithTheirOwnTypeId) {
  const Bytes intBody = intField(1, 0);
  const Bytes stringBody = stringField(1, "");
  const struct {
    const char* record;
    uint8_t tag;
    int32_t typeId;
    bool stringBody;
  } table[] = {
      {"supe", 2, 13, false}, {"supe", 3, 8, false},       {"supe", 6, 33, false},
      {"password", 6, 33, false}, {"host_stats", 1, 155, true},
  };
  for (const auto& row : table) {
    for (int32_t id : {row.typeId, row.typeId + 1, 0}) {
      const std::string what = std::string(row.record) + " tag " + std::to_string(row.tag) + " type " +
                               std::to_string(id);
      Bytes nested = objectField(row.tag, id, row.stringBody ? stringBody : intBody);
      bool taken = id == row.typeId;
      if (std::string(row.record) == "supe") {
        ZtSupe s;
        fromBytes(s, cat({{0, 0, 0, 1}, nested, intField(7, 42)}));
        EXPECT_EQ(s.total(), taken ? 42 : 0) << what;
      } else if (std::string(row.record) == "password") {
        ZtPassword p;
        fromBytes(p, cat({{0, 0, 0, 1}, nested, intField(5, 42)}));
        EXPECT_EQ(p.valid(), taken ? 42 : 0) << what;
      } else {
        ZtHostStats h;
        fromBytes(h, cat({{0, 0, 0, 1}, nested, intField(2, 42)}));
        EXPECT_EQ(h.userLoad(), taken ? 42 : 0) << what;
      }
    }
  }
}

TEST(Password, GoldenBytesOfDefault) {
  ZtPassword p;
  EXPECT_EQ(p.typeId(), 182);
  EXPECT_STREQ(p.typeName(), "password");
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // user ""
      0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // domain ""
      0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // password ""
      0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // verified 0
      0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // valid 0
      0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // lastupdate, type 33
  };
  EXPECT_EQ(packed(p), expected);
}

TEST(Password, EveryFieldTravelsAndThePasswordStaysWiped) {
  ZtPassword p = samplePassword();
  expectSamplePassword(p);

  ZtPassword bin;
  fromBytes(bin, packed(p));
  expectSamplePassword(bin);

  ZtPassword xml;
  throughXml(p, xml);
  expectSamplePassword(xml);

  ZtPassword copied(p);
  expectSamplePassword(copied);
  ZtPassword assigned;
  assigned = p;
  expectSamplePassword(assigned);
  ZtPassword viaCopyFrom;
  viaCopyFrom.copyFrom(p);
  viaCopyFrom.copyFrom(viaCopyFrom);
  expectSamplePassword(viaCopyFrom);

  ZtPasswordList list;
  EXPECT_EQ(list.typeId(), 183);
  EXPECT_STREQ(list.typeName(), "password_list");
  list.append(new ZtPassword(p));
  ZtPasswordList listBin;
  fromBytes(listBin, packed(list));
  ZtPasswordList listXml;
  throughXml(list, listXml);
  ZtPasswordList listCopy(list);
  for (const ZtPasswordList* l : {&listBin, &listXml, &listCopy}) {
    ASSERT_EQ(l->count(), 1);
    expectSamplePassword(*l->at(0));
  }
}

TEST(Password, FlagHoldsWhateverTheTextComesFrom) {
  ZtPassword fresh;
  EXPECT_TRUE(fresh.password().wipe());

  // Assigned from plain texts, an empty one and an unpacked empty field.
  ZtString plain("open");
  ASSERT_FALSE(plain.wipe());
  ZtPassword p;
  p.setPassword(plain);
  EXPECT_TRUE(p.password().wipe());
  EXPECT_STREQ(p.password().c_str(), "open");
  p.setPassword(ZtString());
  EXPECT_TRUE(p.password().wipe());
  EXPECT_TRUE(p.password().empty());

  ZtPassword fromEmptyXml;
  ASSERT_EQ(fromEmptyXml.fromXml(ZtString("<version>1</version>\n<object type = 'password'>\n"
                                          "\t<password></password>\n</object>")),
            0);
  EXPECT_TRUE(fromEmptyXml.password().wipe());
}

TEST(Password, ShorterSecretLeavesNoTailOfTheLongerOne) {
  ZtPassword p;
  p.setPassword("a-long-secret-text");
  p.setPassword("ab");
  const ZtString& s = p.password();
  ASSERT_EQ(s.length(), 2);
  for (int i = s.length(); i < s.capacity(); ++i) EXPECT_EQ(s.c_str()[i], 0) << i;
  p.setPassword(ZtString());
  for (int i = 0; i < s.capacity(); ++i) EXPECT_EQ(s.c_str()[i], 0) << i;
}

TEST(HostStats, GoldenBytesRoundTripsAndNormalisedMac) {
  ZtHostStats h = sampleStats();
  EXPECT_EQ(h.typeId(), 181);
  EXPECT_STREQ(h.typeName(), "host_stats");
  Bytes expected = cat({{0, 0, 0, 1},
                        objectField(1, 155, stringField(1, "00:1B:63:0A:0B:0C")),
                        intField(2, 12),
                        intField(3, 34),
                        intField(4, 56),
                        intField(5, 78),
                        intField(6, -90),
                        intField(7, 2000000000)});
  EXPECT_EQ(packed(h), expected);

  ZtHostStats bin;
  fromBytes(bin, expected);
  expectSampleStats(bin);

  ASSERT_TRUE(h.toXml());
  EXPECT_NE(xmlText(h).find("\t<mac_address>\n\t\t<object type = 'macaddress'>\n"
                            "\t\t\t<value>00:1B:63:0A:0B:0C</value>\n"),
            std::string::npos);
  ZtHostStats xml;
  throughXml(h, xml);
  expectSampleStats(xml);

  ZtHostStats def;
  EXPECT_TRUE(def.macAddress().isNull());
  EXPECT_EQ(def.userLoad() | def.systemLoad() | def.userMemory() | def.systemMemory() | def.userSwap() |
                def.systemSwap(),
            0);
}

namespace {

void fillSync(ZtSync& s) {
  ZtJob* job = new ZtJob();
  job->setId(12);
  job->setName("comp");
  s.jobs().append(job);
  ZtHost* host = new ZtHost();
  host->setName("render07");
  s.hosts().append(host);
  s.setLastUpdate(ZtTime(4444));
  s.jobIds().insertKeyCopy(new ZtJobId(12, 3), "12.3");
  s.setServerId(3);
  s.setMaxJobId(9001);
  s.setContent(0x7F);
  ZtConfig* config = new ZtConfig();
  config->setName("render07");
  config->set("cpus", "8");
  s.hostConfigs().append(config);
  ZtAccess* access = new ZtAccess();
  access->setName("alice");
  access->setAccess(7);
  s.access().append(access);
  ZtGroupAccess* group = new ZtGroupAccess();
  group->setName("lighting");
  group->setAccess(3);
  s.groupAccess().append(group);
  s.passwords().append(new ZtPassword(samplePassword()));
  s.setMode(-2);
}

void expectFilledSync(const ZtSync& s) {
  ASSERT_EQ(s.jobs().count(), 1);
  EXPECT_EQ(s.jobs().at(0)->id(), 12);
  EXPECT_STREQ(s.jobs().at(0)->name().c_str(), "comp");
  ASSERT_EQ(s.hosts().count(), 1);
  EXPECT_STREQ(s.hosts().at(0)->name().c_str(), "render07");
  EXPECT_EQ(s.lastUpdate().value(), 4444);
  ASSERT_EQ(s.jobIds().count(), 1);
  const ZtJobId* id = s.jobIds().find("12.3");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->id(), 12);
  EXPECT_EQ(id->subId(), 3);
  EXPECT_EQ(s.serverId(), 3);
  EXPECT_EQ(s.maxJobId(), 9001);
  EXPECT_EQ(s.content(), 0x7F);
  ASSERT_EQ(s.hostConfigs().count(), 1);
  EXPECT_STREQ(s.hostConfigs().at(0)->name().c_str(), "render07");
  EXPECT_STREQ(s.hostConfigs().at(0)->get("cpus").c_str(), "8");
  ASSERT_EQ(s.access().count(), 1);
  EXPECT_STREQ(s.access().at(0)->name().c_str(), "alice");
  EXPECT_EQ(s.access().at(0)->access(), 7);
  ASSERT_EQ(s.groupAccess().count(), 1);
  EXPECT_STREQ(s.groupAccess().at(0)->name().c_str(), "lighting");
  EXPECT_EQ(s.groupAccess().at(0)->access(), 3);
  ASSERT_EQ(s.passwords().count(), 1);
  expectSamplePassword(*s.passwords().at(0));
  EXPECT_EQ(s.mode(), -2);
}

void expectEmptyExcept(const ZtSync& s, const char* filled) {
  const std::string f(filled);
  if (f.find("jobs") == std::string::npos) {
    EXPECT_EQ(s.jobs().count(), 0);
  }
  if (f.find("passwords") == std::string::npos) {
    EXPECT_EQ(s.passwords().count(), 0);
  }
  if (f.find("server_id") == std::string::npos) {
    EXPECT_EQ(s.serverId(), 0);
  }
  EXPECT_EQ(s.hosts().count(), 0);
  EXPECT_EQ(s.lastUpdate().value(), 0);
  EXPECT_EQ(s.jobIds().count(), 0);
  EXPECT_EQ(s.maxJobId(), 0);
  EXPECT_EQ(s.content(), 0);
  EXPECT_EQ(s.hostConfigs().count(), 0);
  EXPECT_EQ(s.access().count(), 0);
  EXPECT_EQ(s.groupAccess().count(), 0);
  EXPECT_EQ(s.mode(), 0);
}

}  // namespace

TEST(Sync, DefaultsAndFieldOrder) {
  ZtSync s;
  EXPECT_EQ(s.typeId(), 171);
  EXPECT_STREQ(s.typeName(), "sync");
  expectEmptyExcept(s, "");
  Bytes b = packed(s);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{1, 2, 10, 11, 12, 14, 15, 16, 17, 18, 20, 21}));
  // The members' own type ids stand in their headers, in that order.
  const int32_t typeIds[] = {5, 12, 33, 174, 51, 96, 102, 183};
  size_t at = 4;
  int nested = 0;
  while (at + 4 <= b.size()) {
    int kind = b[at + 3];
    at += 4;
    if (kind == 1) {
      at += 4;
      continue;
    }
    ASSERT_EQ(kind, 4);
    ASSERT_LT(nested, 8);
    EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 4), be(typeIds[nested])) << nested;
    int32_t n = static_cast<int32_t>((b[at + 4] << 24) | (b[at + 5] << 16) | (b[at + 6] << 8) | b[at + 7]);
    at += 8 + static_cast<size_t>(n);
    ++nested;
  }
  EXPECT_EQ(nested, 8);
}

TEST(Sync, OnlyJobsServerIdAndPasswordsAreFilledFromThoseTags) {
  Bytes doc = cat({{0, 0, 0, 1},
                   // jobs: a list of one job that carries only its id 77
                   objectField(1, 5, cat({intField(1, 1), objectField(10, 1, intField(1, 77))})),
                   intField(0, 5),            // unknown: tag 0
                   stringField(13, "later"),  // unknown: tag 13
                   intField(12, 9),
                   objectField(20, 183,
                               cat({intField(1, 1),
                                    objectField(10, 182, cat({stringField(1, "bob"), stringField(3, "pw")}))}))});
  ZtSync s;
  fromBytes(s, doc);
  ASSERT_EQ(s.jobs().count(), 1);
  EXPECT_EQ(s.jobs().at(0)->id(), 77);
  EXPECT_EQ(s.serverId(), 9);
  ASSERT_EQ(s.passwords().count(), 1);
  EXPECT_STREQ(s.passwords().at(0)->user().c_str(), "bob");
  EXPECT_STREQ(s.passwords().at(0)->password().c_str(), "pw");
  EXPECT_TRUE(s.passwords().at(0)->password().wipe());
  expectEmptyExcept(s, "jobs server_id passwords");
}

TEST(Sync, EveryFieldTravelsInBothForms) {
  ZtSync s;
  fillSync(s);
  expectFilledSync(s);
  ZtSync bin;
  fromBytes(bin, packed(s));
  expectFilledSync(bin);
  ZtSync xml;
  throughXml(s, xml);
  expectFilledSync(xml);
}

TEST(Sync, NestedMembersAreTakenOnlyWithTheirOwnTypeId) {
  const struct {
    uint8_t tag;
    int32_t typeId;
  } table[] = {{1, 5}, {2, 12}, {10, 33}, {11, 174}, {16, 51}, {17, 96}, {18, 102}, {20, 183}};
  for (const auto& row : table) {
    // Neighbouring ids, among them the list and hash twins of the right one.
    for (int32_t id : {row.typeId, row.typeId - 1, row.typeId + 1}) {
      ZtSync s;
      fromBytes(s, cat({{0, 0, 0, 1}, objectField(row.tag, id, intField(1, 0)), intField(21, 42)}));
      EXPECT_EQ(s.mode(), id == row.typeId ? 42 : 0) << "tag " << int(row.tag) << " type " << id;
    }
  }
}
