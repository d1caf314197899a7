#include <gtest/gtest.h>

#include <string>

#include "records/field_walk_util.h"
#include "records/record_test_util.h"
#include "records/zt_host.h"

namespace {

ZtHost sampleHost() {
  ZtHost h;
  h.setName("render07");
  h.setAddress(ZtAddress(ZtString("192.168.0.1")));
  h.setCluster("/farm/east");
  h.setState(ZtState(ZtState::kPanic));
  h.setResources("cpus=8 memory=32768");
  h.setFlags(96);
  h.setProperties("gpu=1");
  h.setStats("load=0.5");
  h.setRestrictions("user=alice");
  h.setGroups("lighting,comp");
  ZtSubjob* s = new ZtSubjob();
  s->setId(4);
  s->setPid(1200);
  s->setHost("render07");
  h.subjobs().append(s);
  h.setLocks("night");
  h.setReason("disk <full> & hot");
  h.setDescription("rack 3, \"top\"");
  h.setMacAddress(ZtMacAddress(ZtString("0:1b:63:a:b:c")));
  h.setJobTypes("maya,nuke");
  h.setLastUpdate(ZtTime(98765));
  return h;
}

void expectSample(const ZtHost& h) {
  EXPECT_STREQ(h.name().c_str(), "render07");
  EXPECT_EQ(h.address().value(), 0xC0A80001u);
  EXPECT_STREQ(h.cluster().c_str(), "/farm/east");
  EXPECT_EQ(h.state().value(), 2);
  EXPECT_STREQ(h.resources().c_str(), "cpus=8 memory=32768");
  EXPECT_EQ(h.flags(), 96);
  EXPECT_STREQ(h.properties().c_str(), "gpu=1");
  EXPECT_STREQ(h.stats().c_str(), "load=0.5");
  EXPECT_STREQ(h.restrictions().c_str(), "user=alice");
  EXPECT_STREQ(h.groups().c_str(), "lighting,comp");
  ASSERT_EQ(h.subjobs().count(), 1);
  EXPECT_EQ(h.subjobs().at(0)->id(), 4);
  EXPECT_EQ(h.subjobs().at(0)->pid(), 1200);
  EXPECT_STREQ(h.subjobs().at(0)->host().c_str(), "render07");
  EXPECT_STREQ(h.locks().c_str(), "night");
  EXPECT_STREQ(h.reason().c_str(), "disk <full> & hot");
  EXPECT_STREQ(h.description().c_str(), "rack 3, \"top\"");
  EXPECT_STREQ(h.macAddress().text().c_str(), "00:1B:63:0A:0B:0C");
  EXPECT_STREQ(h.jobTypes().c_str(), "maya,nuke");
  EXPECT_EQ(h.lastUpdate().value(), 98765);
}

Bytes emptyString(uint8_t tag) { return {0x00, tag, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}; }
Bytes nestedIntZero(uint8_t tag, uint8_t typeId) {
  return {0x00, tag, 0x00, 0x04, 0x00, 0x00, 0x00, typeId, 0x00, 0x00, 0x00, 0x08,
          0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
}

}  // namespace

TEST(Host, DefaultGoldenBytes) {
  ZtHost h;
  Bytes expected = cat({
      {0x00, 0x00, 0x00, 0x01},
      emptyString(2),           // name
      nestedIntZero(3, 13),     // address
      emptyString(5),           // cluster
      nestedIntZero(6, 8),      // state
      emptyString(7),           // resources
      {0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // flags 0
      emptyString(13),          // properties
      emptyString(14),          // stats
      emptyString(15),          // restrictions
      emptyString(16),          // groups
      nestedIntZero(17, 6),     // subjobs: a sub-job list holding only its count 0
      emptyString(18),          // locks
      emptyString(19),          // reason
      emptyString(20),          // description
      // mac_address, type 155: tag 1 empty string
      {0x00, 0x15, 0x00, 0x04, 0x00, 0x00, 0x00, 0x9B, 0x00, 0x00, 0x00, 0x08},
      emptyString(1),
      emptyString(22),          // job_types
      nestedIntZero(23, 33),    // last_update
  });
  EXPECT_EQ(packed(h), expected);
}

TEST(Host, DefaultXmlText) {
  auto simple = [](const char* name, const char* value) {
    return std::string("\t<") + name + ">" + value + "</" + name + ">\n";
  };
  auto nested = [](const char* name, const char* type, const char* value) {
    return std::string("\t<") + name + ">\n\t\t<object type = '" + type + "'>\n\t\t\t<value>" + value +
           "</value>\n\t\t</object>\n\t</" + name + ">\n";
  };
  std::string expected = "<version>1</version>\n<object type = 'host'>\n" + simple("name", "") +
                         nested("address", "address", "0") + simple("cluster", "") +
                         nested("state", "state", "0") + simple("resources", "") + simple("flags", "0") +
                         simple("properties", "") + simple("stats", "") + simple("restrictions", "") +
                         simple("groups", "") +
                         "\t<subjobs>\n\t\t<object type = 'subjob_list'>\n\t\t</object>\n\t</subjobs>\n" +
                         simple("locks", "") + simple("reason", "") + simple("description", "") +
                         nested("mac_address", "macaddress", "") + simple("job_types", "") +
                         nested("last_update", "time", "0") + "</object>";
  ZtHost h;
  ASSERT_TRUE(h.toXml());
  EXPECT_EQ(xmlText(h), expected);
}

TEST(Host, EveryFieldTravelsInBothForms) {
  ZtHost h = sampleHost();
  Bytes b = packed(h);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{2, 3, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
  ZtHost bin;
  ASSERT_EQ(bin.unpack(b.data(), static_cast<int>(b.size())), 0);
  expectSample(bin);
  ASSERT_TRUE(h.toXml());
  ZtHost xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(h.buffer()), h.bufferLength()), 0);
  expectSample(xml);
}

TEST(Host, MissingFieldsKeepTheirDefaults) {
  // Only name "n1" and flags 5 arrive.
  Bytes doc = {0, 0, 0, 1, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'n', '1',
               0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05};
  ZtHost h;
  ASSERT_EQ(h.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  EXPECT_STREQ(h.name().c_str(), "n1");
  EXPECT_EQ(h.flags(), 5);
  EXPECT_TRUE(h.address().isUnset());
  EXPECT_EQ(h.state().value(), 0);
  EXPECT_STREQ(h.state().name().c_str(), "none");
  EXPECT_EQ(h.subjobs().count(), 0);
  EXPECT_TRUE(h.macAddress().isNull());
  EXPECT_EQ(h.lastUpdate().value(), 0);
  EXPECT_TRUE(h.cluster().empty());
  EXPECT_TRUE(h.jobTypes().empty());
}

TEST(Host, NestedFieldsAreTakenOnlyWithTheirOwnTypeId) {
  const struct {
    uint8_t tag;
    uint8_t typeId;
    bool stringBody;
  } table[] = {{3, 13, false}, {6, 8, false}, {17, 6, false}, {21, 155, true}, {23, 33, false}};
  const Bytes trailing = {0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A};  // flags 42
  for (const auto& row : table) {
    for (uint8_t id : {row.typeId, static_cast<uint8_t>(row.typeId + 1)}) {
      Bytes doc = cat({{0, 0, 0, 1},
                       {0x00, row.tag, 0x00, 0x04, 0x00, 0x00, 0x00, id, 0x00, 0x00, 0x00, 0x08},
                       row.stringBody ? emptyString(1) : Bytes{0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
                       trailing});
      ZtHost h;
      ASSERT_EQ(h.unpack(doc.data(), static_cast<int>(doc.size())), 0);
      EXPECT_EQ(h.flags(), id == row.typeId ? 42 : 0) << "tag " << int(row.tag) << " type " << int(id);
    }
  }
}

TEST(Host, FlagsReadAsHostFlagNames) {
  const struct {
    int flags;
    const char* names;
  } table[] = {{0, "0"},
               {3, "dynamic,dedicated"},
               {96, "rotate_logs,ssl"},
               {512, "0"},
               {4 | 8 | 1024, "auto_mount,remove_logs"},
               {511, "dynamic,dedicated,auto_mount,remove_logs,load_profile,rotate_logs,ssl,enable_winbind,"
                     "disable_quickboot"}};
  for (const auto& row : table) {
    ZtHost h;
    h.setFlags(row.flags);
    EXPECT_STREQ(h.flagsString().c_str(), row.names) << row.flags;
  }
}

TEST(HostList, TravelsWithItsHosts) {
  ZtHostList list;
  list.append(new ZtHost(sampleHost()));
  list.append(new ZtHost());
  Bytes b = packed(list);
  ZtHostList bin;
  ASSERT_EQ(bin.unpack(b.data(), static_cast<int>(b.size())), 0);
  ASSERT_EQ(bin.count(), 2);
  expectSample(*bin.at(0));
  EXPECT_TRUE(bin.at(1)->name().empty());
  ASSERT_TRUE(list.toXml());
  ZtHostList xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(list.buffer()), list.bufferLength()), 0);
  ASSERT_EQ(xml.count(), 2);
  expectSample(*xml.at(0));
}

TEST(State, CodesAndNames) {
  const struct {
    int code;
    const char* name;
  } table[] = {{1, "active"}, {2, "panic"}, {257, "down"}, {0, "none"},
               {3, "none"},   {256, "none"}, {-1, "none"}, {258, "none"}};
  for (const auto& row : table) {
    EXPECT_STREQ(ZtState(row.code).name().c_str(), row.name) << row.code;
  }
  ZtState down(ZtState::kDown);
  EXPECT_EQ(packed(down), (Bytes{0, 0, 0, 1, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01}));
  ASSERT_TRUE(down.toXml());
  EXPECT_EQ(xmlText(down), "<version>1</version>\n<object type = 'state'>\n\t<value>257</value>\n</object>");
}

TEST(Hostname, PrintsThePortOnlyWhenThereIsOne) {
  const struct {
    const char* host;
    int port;
    const char* text;
  } table[] = {{"sup", 0, "sup"},          {"sup", 50001, "sup:50001"}, {"10.0.0.5", 50010, "10.0.0.5:50010"},
               {"sup:50010", 0, "sup:50010"}, {"", 7, ":7"},          {"h", -1, "h:-1"}};
  for (const auto& row : table) {
    ZtHostname n{ZtString(row.host)};
    n.setPort(row.port);
    EXPECT_STREQ(n.toString().c_str(), row.text);
  }
}

TEST(Hostname, TextIsKeptWholeAsTheHost) {
  for (const char* text : {"sup:50010", "a:b:c", ":", "[::1]:80", "sup"}) {
    ZtHostname n{ZtString(text)};
    EXPECT_STREQ(n.host().c_str(), text);
    EXPECT_EQ(n.port(), 0) << text;
    EXPECT_EQ(n.id(), -1) << text;
  }
  ZtHostname d;
  EXPECT_TRUE(d.host().empty());
  EXPECT_EQ(d.port(), 0);
  EXPECT_EQ(d.id(), -1);
}

TEST(Hostname, GoldenBytesXmlAndRoundTrips) {
  ZtHostname n{ZtString("sup:50010")};
  EXPECT_EQ(packed(n), (Bytes{0, 0, 0, 1, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09, 's', 'u', 'p', ':', '5',
                              '0', '0', '1', '0', 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                              0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(n.toXml());
  EXPECT_EQ(xmlText(n),
            "<version>1</version>\n<object type = 'host_name'>\n\t<host>sup:50010</host>\n\t<port>0</port>\n"
            "\t<id>-1</id>\n</object>");

  ZtHostname full{ZtString("sup")};
  full.setPort(50010);
  full.setId(3);
  Bytes b = packed(full);
  ZtHostname bin;
  ASSERT_EQ(bin.unpack(b.data(), static_cast<int>(b.size())), 0);
  EXPECT_STREQ(bin.host().c_str(), "sup");
  EXPECT_EQ(bin.port(), 50010);
  EXPECT_EQ(bin.id(), 3);
  ASSERT_TRUE(full.toXml());
  ZtHostname xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(full.buffer()), full.bufferLength()), 0);
  EXPECT_STREQ(xml.toString().c_str(), "sup:50010");
  EXPECT_EQ(xml.id(), 3);
}

TEST(HostnameList, TravelsWithItsNames) {
  ZtHostnameList list;
  for (const char* text : {"a", "b:2", "c"}) list.append(new ZtHostname(ZtString(text)));
  list.at(2)->setPort(9);
  auto check = [](const ZtHostnameList& l) {
    ASSERT_EQ(l.count(), 3);
    EXPECT_STREQ(l.at(0)->toString().c_str(), "a");
    EXPECT_STREQ(l.at(1)->host().c_str(), "b:2");
    EXPECT_EQ(l.at(1)->port(), 0);
    EXPECT_STREQ(l.at(2)->toString().c_str(), "c:9");
  };
  Bytes b = packed(list);
  ZtHostnameList bin;
  ASSERT_EQ(bin.unpack(b.data(), static_cast<int>(b.size())), 0);
  check(bin);
  ASSERT_TRUE(list.toXml());
  ZtHostnameList xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(list.buffer()), list.bufferLength()), 0);
  check(xml);
}
