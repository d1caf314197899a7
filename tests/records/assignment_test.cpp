#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/field_walk_util.h"
#include "records/job_test_util.h"
#include "records/record_test_util.h"
#include "records/zt_assignment.h"
#include "records/zt_variable.h"

namespace {

const Bytes kZeroValue = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

// One top-level field of a document as it stands in the bytes.
struct Field {
  int tag, kind, typeId;
  size_t begin, end;
};
std::vector<Field> topLevelFields(const Bytes& doc) {
  std::vector<Field> out;
  size_t p = 4;
  auto be32 = [&](size_t at) {
    return static_cast<int32_t>((uint32_t(doc[at]) << 24) | (uint32_t(doc[at + 1]) << 16) |
                                (uint32_t(doc[at + 2]) << 8) | uint32_t(doc[at + 3]));
  };
  while (p + 4 <= doc.size()) {
    Field f{static_cast<int16_t>((doc[p] << 8) | doc[p + 1]), static_cast<int16_t>((doc[p + 2] << 8) | doc[p + 3]),
            -1, p, 0};
    p += 4;
    if (f.kind == 1) {
      p += 4;
    } else if (f.kind == 2 || f.kind == 6) {
      p += 1;
    } else if (f.kind == 3 && p + 4 <= doc.size()) {
      p += 4 + static_cast<size_t>(be32(p));
    } else if (f.kind == 4 && p + 8 <= doc.size()) {
      f.typeId = be32(p);
      p += 8 + static_cast<size_t>(be32(p + 4));
    } else {
      break;
    }
    f.end = p;
    out.push_back(f);
  }
  return out;
}

int unpackXmlOf(ZtPack& into, ZtPack& from) {
  EXPECT_TRUE(from.toXml());
  return into.fromXml(reinterpret_cast<const char*>(from.buffer()), from.bufferLength());
}

// Round trip through both forms: check(original), then check of each copy.
template <class R, class C>
void travelsInBothForms(R& original, C check) {
  check(original);
  R bin;
  ASSERT_EQ(unpackBytes(bin, packed(original)), 0);
  check(bin);
  R xml;
  ASSERT_EQ(unpackXmlOf(xml, original), 0);
  check(xml);
}

ZtVariable* variable(int pid, const char* name, const char* value, int cls, int time) {
  ZtVariable* v = new ZtVariable();
  v->setPid(pid);
  v->setName(name);
  v->setValue(value);
  v->setCls(cls);
  v->lastUpdate().setValue(time);
  return v;
}

void expectVariable(const ZtVariable& v, int pid, const char* name, const char* value, int cls, int time) {
  EXPECT_EQ(v.pid(), pid);
  EXPECT_STREQ(v.name().c_str(), name);
  EXPECT_STREQ(v.value().c_str(), value);
  EXPECT_EQ(v.cls(), cls);
  EXPECT_EQ(v.lastUpdate().value(), time);
}

void fillStats(ZtJobStats& s, int base) {
  s.setJobId(base + 1);
  s.setSubId(base + 2);
  s.setThreads(base + 3);
  s.start().setValue(base + 4);
  s.end().setValue(base + 5);
  s.setMaxMemory(base + 6);
  s.setMaxSwap(base + 7);
  s.setHost(ZtString(("host" + std::to_string(base)).c_str()));
}

void expectStats(const ZtJobStats& s, int base) {
  EXPECT_EQ(s.jobId(), base + 1);
  EXPECT_EQ(s.subId(), base + 2);
  EXPECT_EQ(s.threads(), base + 3);
  EXPECT_EQ(s.start().value(), base + 4);
  EXPECT_EQ(s.end().value(), base + 5);
  EXPECT_EQ(s.maxMemory(), base + 6);
  EXPECT_EQ(s.maxSwap(), base + 7);
  EXPECT_STREQ(s.host().c_str(), ("host" + std::to_string(base)).c_str());
}

void fillSubjob(ZtSubjob& s, int base) {
  s.setId(base);
  s.setPid(base + 1);
  s.setHost("node42");
  s.status().setValue(ZtStatus::kRunning);
  s.setAllocations("host.processors=2");
}

void expectSubjob(const ZtSubjob& s, int base) {
  EXPECT_EQ(s.id(), base);
  EXPECT_EQ(s.pid(), base + 1);
  EXPECT_STREQ(s.host().c_str(), "node42");
  EXPECT_EQ(s.status().value(), ZtStatus::kRunning);
  EXPECT_EQ(s.slots(), 2);
}

void fillAssignment(ZtAssignment& a, int base) {
  a.job() = jobsample::make(base, 1);
  fillSubjob(a.subjob(), base);
  a.setProcId(base + 3);
  a.setThreadId(base + 4);
  fillStats(a.stats(), base + 50);
  a.setOutpos(base + 6);
  a.setErrpos(base + 7);
  for (int k = 0; k < 2; ++k) {
    ZtWork* w = jobsample::work(base, k);
    a.work().insertKeyCopy(w, w->name());
  }
  a.setDevelop(true);
  a.timeStart().setValue(base + 10);
  ZtVariable* v = variable(base, "fps", "24", 3, base + 11);
  a.variable().insertKeyCopy(v, v->name());
  a.serverAddress() = ZtAddress(ZtString("10.1.2.3"));
  a.setOutstartpos(base + 13);
  a.setErrstartpos(base + 14);
  a.pathMap().add("/mnt/a", "//srv/a");
  a.setAutomounted("X:,Y:");
  a.host() = "left behind";
}

void expectAssignment(const ZtAssignment& a, int base, const char* host) {
  jobsample::expectJob(a.job(), base, 1);
  expectSubjob(a.subjob(), base);
  EXPECT_EQ(a.procId(), base + 3);
  EXPECT_EQ(a.threadId(), base + 4);
  expectStats(a.stats(), base + 50);
  EXPECT_EQ(a.outpos(), base + 6);
  EXPECT_EQ(a.errpos(), base + 7);
  ASSERT_EQ(a.work().count(), 2);
  for (int k = 0; k < 2; ++k) {
    std::string name = "frame_" + std::to_string(base) + "_" + std::to_string(k);
    ASSERT_NE(a.work().find(name.c_str()), nullptr) << name;
    EXPECT_EQ(a.work().find(name.c_str())->id(), base + k);
  }
  EXPECT_TRUE(a.develop());
  EXPECT_EQ(a.timeStart().value(), base + 10);
  ASSERT_EQ(a.variable().count(), 1);
  ASSERT_NE(a.variable().find("fps"), nullptr);
  expectVariable(*a.variable().find("fps"), base, "fps", "24", 3, base + 11);
  EXPECT_EQ(a.serverAddress().value(), 0x0A010203u);
  EXPECT_EQ(a.outstartpos(), base + 13);
  EXPECT_EQ(a.errstartpos(), base + 14);
  ASSERT_NE(a.pathMap().directMap().find("/mnt/a"), nullptr);
  EXPECT_STREQ(a.pathMap().directMap().find("/mnt/a")->c_str(), "//srv/a");
  EXPECT_STREQ(a.automounted().c_str(), "X:,Y:");
  EXPECT_STREQ(a.host().c_str(), host);
}

}  // namespace

TEST(Variable, GoldenBytes) {
  ZtVariable dflt;
  EXPECT_EQ(packed(dflt), cat({{0x00, 0x00, 0x00, 0x01},
                               {0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // pid -1
                               {0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // name ""
                               {0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // value ""
                               {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // cls 0
                               // last_update: type 33, 8 bytes holding tag 1 = 0
                               {0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},
                               {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}}));
  std::unique_ptr<ZtVariable> v(variable(7, "fps", "24", 2, 1000));
  EXPECT_EQ(packed(*v), cat({{0x00, 0x00, 0x00, 0x01},
                             {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07},
                             {0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 'f', 'p', 's'},
                             {0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, '2', '4'},
                             {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02},
                             {0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},
                             {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0xE8}}));
}

TEST(Variable, XmlText) {
  std::unique_ptr<ZtVariable> v(variable(7, "a<b", "x & y", 2, 1000));
  ASSERT_TRUE(v->toXml());
  EXPECT_EQ(xmlText(*v),
            "<version>1</version>\n<object type = 'variable'>\n\t<pid>7</pid>\n\t<name>a&lt;b</name>\n"
            "\t<value>x &amp; y</value>\n\t<cls>2</cls>\n\t<last_update>\n\t\t<object type = 'time'>\n"
            "\t\t\t<value>1000</value>\n\t\t</object>\n\t</last_update>\n</object>");
}

TEST(Variable, TravelsAndCopiesWithoutSharing) {
  std::unique_ptr<ZtVariable> v(variable(7, "fps", "24 & \"more\"", 2, 1000));
  travelsInBothForms(*v, [](const ZtVariable& r) { expectVariable(r, 7, "fps", "24 & \"more\"", 2, 1000); });
  ZtVariable copy;
  copy.copyFrom(*v);
  expectVariable(copy, 7, "fps", "24 & \"more\"", 2, 1000);
  EXPECT_NE(copy.name().c_str(), v->name().c_str());
  EXPECT_NE(copy.value().c_str(), v->value().c_str());
  copy.name() = "changed";
  EXPECT_STREQ(v->name().c_str(), "fps");
  copy.copyFrom(copy);
  EXPECT_STREQ(copy.name().c_str(), "changed");
}

TEST(Variable, ListsAndHashTravelAndCopy) {
  ZtVariableList list;
  list.append(variable(1, "a", "x", 1, 10));
  list.append(variable(2, "b", "y", 2, 20));
  auto checkList = [](const ZtVariableList& l) {
    ASSERT_EQ(l.count(), 2);
    expectVariable(*l.at(0), 1, "a", "x", 1, 10);
    expectVariable(*l.at(1), 2, "b", "y", 2, 20);
  };
  travelsInBothForms(list, checkList);
  ZtVariableList copied(list);
  checkList(copied);
  EXPECT_NE(copied.at(0), list.at(0));

  ZtVariableHash hash;
  hash.insertKeyCopy(variable(1, "a", "x", 1, 10), "a");
  hash.insertKeyCopy(variable(2, "b", "y", 2, 20), "b");
  travelsInBothForms(hash, [](const ZtVariableHash& h) {
    ASSERT_EQ(h.count(), 2);
    ASSERT_NE(h.find("a"), nullptr);
    ASSERT_NE(h.find("b"), nullptr);
    expectVariable(*h.find("a"), 1, "a", "x", 1, 10);
    expectVariable(*h.find("b"), 2, "b", "y", 2, 20);
  });
}

TEST(VariableId, GoldenBytesAndTravel) {
  ZtVariableId id;
  EXPECT_EQ(packed(id), cat({{0x00, 0x00, 0x00, 0x01},
                             {0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // pid -1
                             {0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // name ""
                             {0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}}));  // cls 0
  id.setPid(12);
  id.setName("frames");
  id.setCls(4);
  auto check = [](const ZtVariableId& r) {
    EXPECT_EQ(r.pid(), 12);
    EXPECT_STREQ(r.name().c_str(), "frames");
    EXPECT_EQ(r.cls(), 4);
  };
  travelsInBothForms(id, check);
  ZtVariableIdList list;
  ZtVariableId* e = new ZtVariableId();
  e->setPid(12);
  e->setName("frames");
  e->setCls(4);
  list.append(e);
  list.append(new ZtVariableId());
  travelsInBothForms(list, [&](const ZtVariableIdList& l) {
    ASSERT_EQ(l.count(), 2);
    check(*l.at(0));
    EXPECT_EQ(l.at(1)->pid(), -1);
  });
}

TEST(JobStats, GoldenBytesAndTravel) {
  ZtJobStats s;
  EXPECT_EQ(packed(s), cat({{0x00, 0x00, 0x00, 0x01},
                            {0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // job_id -1
                            {0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // sub_id -1
                            {0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // threads 0
                            {0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},
                            {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // start: time 0
                            {0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},
                            {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // end: time 0
                            {0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // max_memory 0
                            {0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // max_swap 0
                            {0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}}));  // host ""
  fillStats(s, 100);
  travelsInBothForms(s, [](const ZtJobStats& r) { expectStats(r, 100); });
}

TEST(Report, FieldsInTheirOrderWithTheirTypesAndTravel) {
  ZtReport dflt;
  std::vector<Field> fields = topLevelFields(packed(dflt));
  const int expected[][2] = {{2, 4}, {1, 42}, {3, 36}, {4, 36}};
  ASSERT_EQ(fields.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fields[i].tag, expected[i][0]);
    EXPECT_EQ(fields[i].kind, 4);
    EXPECT_EQ(fields[i].typeId, expected[i][1]);
  }

  ZtReport r;
  fillSubjob(r.subjob(), 5);
  fillStats(r.jobStats(), 9);
  r.outLog().setData("stdout text\n");
  r.outLog().setJobId(5);
  r.errLog().setData("stderr & more");
  r.errLog().setCls(2);
  travelsInBothForms(r, [](const ZtReport& x) {
    expectSubjob(x.subjob(), 5);
    expectStats(x.jobStats(), 9);
    EXPECT_STREQ(x.outLog().data().c_str(), "stdout text\n");
    EXPECT_EQ(x.outLog().jobId(), 5);
    EXPECT_STREQ(x.errLog().data().c_str(), "stderr & more");
    EXPECT_EQ(x.errLog().cls(), 2);
  });
}

TEST(Assignment, DefaultFieldsInTagOrderWithTheirKindsAndTypes) {
  ZtAssignment a;
  a.host() = "not packed";
  Bytes doc = packed(a);
  std::vector<Field> fields = topLevelFields(doc);
  const struct {
    int kind, typeId;
  } expected[] = {{4, 1},  {4, 4},  {1, -1}, {1, -1},  {4, 42}, {1, -1}, {1, -1},  {4, 70},
                  {6, -1}, {4, 33}, {4, 122}, {4, 13}, {1, -1}, {1, -1}, {4, 154}, {3, -1}};
  ASSERT_EQ(fields.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(fields[i].tag, i + 1);
    EXPECT_EQ(fields[i].kind, expected[i].kind) << i + 1;
    EXPECT_EQ(fields[i].typeId, expected[i].typeId) << i + 1;
  }
  EXPECT_EQ(std::string(doc.begin(), doc.end()).find("not packed"), std::string::npos);

  // Everything after the stats, worked out by hand.
  Bytes tail(doc.begin() + static_cast<long>(fields[5].begin), doc.end());
  EXPECT_EQ(tail, cat({intField(6, 0),                   // outpos
                       intField(7, 0),                   // errpos
                       objectField(8, 70, kZeroValue),        // work: the count 0
                       {0x00, 0x09, 0x00, 0x06, 0x00},   // develop false
                       objectField(10, 33, kZeroValue),       // time_start
                       objectField(11, 122, kZeroValue),      // variable: the count 0
                       objectField(12, 13, kZeroValue),       // server_address 0
                       intField(13, 0),                  // outstartpos
                       intField(14, 0),                  // errstartpos
                       objectField(15, 154, cat({objectField(1, 56, kZeroValue), objectField(2, 55, kZeroValue)})),  // pathmap
                       {0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}}));  // automounted ""

  ZtAssignment back;
  back.host() = "kept";
  ASSERT_EQ(unpackBytes(back, doc), 0);
  EXPECT_STREQ(back.host().c_str(), "kept");
  ZtAssignment fresh;
  ASSERT_EQ(unpackBytes(fresh, doc), 0);
  EXPECT_STREQ(fresh.host().c_str(), "");
  EXPECT_TRUE(fresh.serverAddress().isUnset());
  EXPECT_EQ(fresh.job().id(), 1);
  EXPECT_EQ(fresh.stats().jobId(), -1);
}

TEST(Assignment, EveryFieldTravelsInBothForms) {
  ZtAssignment a;
  fillAssignment(a, 3);
  expectAssignment(a, 3, "left behind");
  ZtAssignment bin;
  ASSERT_EQ(unpackBytes(bin, packed(a)), 0);
  expectAssignment(bin, 3, "");
  ZtAssignment xml;
  ASSERT_EQ(unpackXmlOf(xml, a), 0);
  expectAssignment(xml, 3, "");

  ZtAssignmentList list;
  ZtAssignment* first = new ZtAssignment();
  fillAssignment(*first, 4);
  list.append(first);
  list.append(new ZtAssignment());
  travelsInBothForms(list, [](const ZtAssignmentList& l) {
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.at(0)->procId(), 7);
    EXPECT_EQ(l.at(0)->job().children().count(), 2);
    EXPECT_TRUE(l.at(0)->develop());
    EXPECT_FALSE(l.at(1)->develop());
  });
}

TEST(Assignment, DevelopIsABoolField) {
  const struct {
    Bytes field;
    bool develop;
  } table[] = {
      {{}, false},                                                // absent
      {{0x00, 0x09, 0x00, 0x06, 0x01}, true},                     // 1
      {{0x00, 0x09, 0x00, 0x06, 0x02}, true},                     // any byte but 0
      {{0x00, 0x09, 0x00, 0x06, 0x00}, false},                    // 0
      {{0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}, false},  // an int under the tag: not the field
  };
  for (const auto& row : table) {
    ZtAssignment a;
    ASSERT_EQ(unpackBytes(a, cat({{0, 0, 0, 1}, intField(3, 5), row.field, intField(4, 6)})), 0);
    EXPECT_EQ(a.develop(), row.develop);
    EXPECT_EQ(a.procId(), 5);
    EXPECT_EQ(a.threadId(), 6);
  }
  const std::string xml = "<version>1</version>\n<object type = 'assignment'>\n\t<develop>1</develop>\n</object>";
  ZtAssignment a;
  ASSERT_EQ(a.fromXml(xml.c_str(), static_cast<int>(xml.size())), 0);
  EXPECT_TRUE(a.develop());
}

TEST(Assignment, NestedFieldsAreTakenOnlyWithTheirOwnTypeId) {
  // The record, the tag of a nested member, its type id, and a plain field
  // after it that is read only while the record's fields are still taken.
  const struct {
    const char* record;
    uint8_t tag;
    int32_t typeId;
  } table[] = {
      {"assignment", 1, 1},   {"assignment", 2, 4},   {"assignment", 5, 42},   {"assignment", 8, 70},
      {"assignment", 10, 33}, {"assignment", 11, 122}, {"assignment", 12, 13}, {"assignment", 15, 154},
      {"report", 2, 4},       {"report", 1, 42},      {"report", 3, 36},       {"report", 4, 36},
      {"job_stats", 4, 33},   {"job_stats", 5, 33},   {"variable", 5, 33},
  };
  for (const auto& row : table) {
    for (int32_t id : {row.typeId, row.typeId + 1}) {
      SCOPED_TRACE(std::string(row.record) + " tag " + std::to_string(row.tag) + " type " + std::to_string(id));
      bool right = id == row.typeId;
      Bytes member = objectField(row.tag, id, {});
      std::string rec = row.record;
      if (rec == "assignment") {
        ZtAssignment a;
        ASSERT_EQ(unpackBytes(a, cat({{0, 0, 0, 1}, member, stringField(16, "after")})), 0);
        EXPECT_STREQ(a.automounted().c_str(), right ? "after" : "");
      } else if (rec == "report") {
        // The trailing field is a sub-job whose id is read only while it counts.
        ZtReport r;
        Bytes sub = objectField(2, 4, intField(1, 77));
        ASSERT_EQ(unpackBytes(r, cat({{0, 0, 0, 1}, member, sub})), 0);
        EXPECT_EQ(r.subjob().id(), right ? 77 : 0);
      } else if (rec == "job_stats") {
        ZtJobStats s;
        ASSERT_EQ(unpackBytes(s, cat({{0, 0, 0, 1}, member, stringField(8, "after")})), 0);
        EXPECT_STREQ(s.host().c_str(), right ? "after" : "");
      } else {
        ZtVariable v;
        ASSERT_EQ(unpackBytes(v, cat({{0, 0, 0, 1}, member, stringField(2, "after")})), 0);
        EXPECT_STREQ(v.name().c_str(), right ? "after" : "");
      }
    }
  }
}
