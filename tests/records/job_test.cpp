#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "records/field_walk_util.h"
#include "records/job_test_util.h"
#include "records/record_test_util.h"
#include "records/zt_job.h"
#include "support/zt_test_alloc.h"

namespace {

// Fields of the binary form, written out from the format: header, then value.
Bytes emptyString(uint8_t tag) { return {0x00, tag, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}; }
const Bytes kZeroValue = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};  // tag 1 = 0
const Bytes kEmptyBody = {};

Bytes tallyBody() {
  Bytes b;
  for (uint8_t tag = 0; tag <= 10; ++tag) b = cat({b, intField(tag, 0)});
  return b;
}
Bytes envBody() {
  return cat({objectField(1, 55, kZeroValue), objectField(2, 55, kZeroValue), intField(3, 0), emptyString(4),
              objectField(5, 56, kZeroValue)});
}
Bytes pathMapBody() { return cat({objectField(1, 56, kZeroValue), objectField(2, 55, kZeroValue)}); }

// The default job, field by field in the order of the table.
Bytes defaultJobDocument() {
  return cat({
      {0x00, 0x00, 0x00, 0x01},                          // version
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},  // id 1
      {0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // pid -1
      {0x00, 0x04, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // priority -1
      {0x00, 0x1F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // local_order 0 (tag 31)
      {0x00, 0x20, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // global_order 0 (tag 32)
      {0x00, 0x03, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},  // pgrp -1
      {0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // user ""
      {0x00, 0x26, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // domain "" (tag 38)
      {0x00, 0x23, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // password "" (tag 35)
      // status: type 2, 8 bytes holding tag 1 = 0
      {0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
      // subjobs: type 6, the count 0
      {0x00, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // name ""
      {0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},  // cpus 1
      {0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // todo 0 (tag 20)
      {0x00, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},  // cluster ""
      // children: type 5; agenda: type 15; callbacks: type 47; each the count 0
      {0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x0B, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x0D, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
      // The rest with the same encodings.
      emptyString(14),                  // requirements
      emptyString(30),                  // reservations
      emptyString(34),                  // restrictions
      emptyString(36),                  // groups
      emptyString(37),                  // hosts
      emptyString(41),                  // host_order
      emptyString(15),                  // data
      emptyString(33),                  // queue
      emptyString(16),                  // prototype
      emptyString(17),                  // path
      emptyString(18),                  // reason
      emptyString(19),                  // logpath
      objectField(21, 32, tallyBody()),      // cpus_tally
      objectField(22, 32, tallyBody()),      // todo_tally
      objectField(23, 33, kZeroValue),       // time_submit
      objectField(39, 33, kZeroValue),       // time_start
      objectField(24, 33, kZeroValue),       // time_complete
      intField(26, 0),                  // flags
      emptyString(27),                  // label
      emptyString(28),                  // account
      objectField(29, 49, envBody()),        // env
      emptyString(40),                  // kind
      intField(42, 0),                  // server_id
      objectField(43, 33, kZeroValue),       // last_update
      intField(44, -1),                 // timeout
      objectField(47, 121, kZeroValue),      // variables
      objectField(48, 2, kZeroValue),        // agenda_status
      objectField(49, 2, kZeroValue),        // subjob_status
      objectField(50, 154, pathMapBody()),   // path_map
      intField(51, -1),                 // retry_subjob
      intField(52, -1),                 // retry_work
      emptyString(53),                  // omit_hosts
      emptyString(60),                  // omit_groups
      emptyString(54),                  // dependency
      objectField(55, 33, kZeroValue),       // deadline
      emptyString(56),                  // mail_address
      emptyString(57),                  // notes
      emptyString(58),                  // prototype_path
      objectField(59, 13, kZeroValue),       // source_host
      intField(61, 0),                  // immediate_cpus
      objectField(62, 2, kZeroValue),        // mask_status
      objectField(63, 33, kZeroValue),       // eta
      emptyString(64),                  // range
      intField(65, -1),                 // agenda_timeout
      intField(66, 0),                  // auto_migrate_count
      intField(67, 0),                  // retrywork_delay
      objectField(68, 15, kZeroValue),       // p_agenda
      intField(69, -1),                 // p_agenda_priority
      intField(70, -1),                 // p_agenda_cpus
      emptyString(71), emptyString(72), emptyString(73), emptyString(74), emptyString(75),  // prod_show .. prod_dept
      emptyString(76), emptyString(77), emptyString(78), emptyString(79), emptyString(80),  // prod_custom1 .. 5
  });
}

// The tags in the written order, as the table lists them.
const std::vector<int> kWrittenTags = {1,  2,  4,  31, 32, 3,  5,  38, 35, 6,  7,  8,  12, 20, 9,  10, 11, 13, 14, 30,
                                       34, 36, 37, 41, 15, 33, 16, 17, 18, 19, 21, 22, 23, 39, 24, 26, 27, 28, 29, 40,
                                       42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 60, 54, 55, 56, 57, 58, 59, 61, 62, 63,
                                       64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80};

using jobsample::chain;

// Generations below a job, following the first child, checking the ids.
int generationsBelow(const ZtJob& job) {
  int g = 0;
  const ZtJob* at = &job;
  while (at->children().count() > 0) {
    at = at->children().at(0);
    ++g;
    EXPECT_EQ(at->id(), g);
  }
  return g;
}

int unpackXmlOf(ZtPack& into, ZtPack& from) {
  from.toXml();
  return into.fromXml(reinterpret_cast<const char*>(from.buffer()), from.bufferLength());
}

}  // namespace

TEST(Job, DefaultJobGoldenBytes) {
  ZtJob job;
  Bytes got = packed(job);
  EXPECT_EQ(got, defaultJobDocument());
  EXPECT_EQ(topLevelTags(got), kWrittenTags);
  EXPECT_EQ(kWrittenTags.size(), 77u);
}

TEST(Job, TagsNeverWrittenAndUnknownTagsSkipped) {
  ZtJob full = jobsample::make(3, 1);
  for (const Bytes& doc : {packed(full), defaultJobDocument()}) {
    std::vector<int> tags = topLevelTags(doc);
    EXPECT_EQ(tags, kWrittenTags);
    for (int unused : {25, 45, 46}) EXPECT_EQ(std::count(tags.begin(), tags.end(), unused), 0) << unused;
  }
  // The unused tags, in each kind, between fields that are read.
  Bytes doc = cat({{0, 0, 0, 1},
                   intField(25, 7),
                   stringField(8, "render"),
                   stringField(45, "x"),
                   objectField(46, 2, kZeroValue),
                   {0x00, 0x2D, 0x00, 0x06, 0x01},  // tag 45, a bool
                   intField(12, 4)});
  ZtJob job;
  ASSERT_EQ(unpackBytes(job, doc), 0);
  EXPECT_STREQ(job.name().c_str(), "render");
  EXPECT_EQ(job.cpus(), 4);
  EXPECT_EQ(job.status().value(), 0);
}

TEST(Job, DefaultJobXmlBegins) {
  const std::string expected =
      "<version>1</version>\n<object type = 'job'>\n"
      "\t<id>1</id>\n\t<pid>-1</pid>\n\t<priority>-1</priority>\n\t<local_order>0</local_order>\n"
      "\t<global_order>0</global_order>\n\t<pgrp>-1</pgrp>\n\t<user></user>\n\t<domain></domain>\n"
      "\t<password></password>\n"
      "\t<status>\n\t\t<object type = 'status'>\n\t\t\t<value>0</value>\n\t\t</object>\n\t</status>\n"
      "\t<subjobs>\n\t\t<object type = 'subjob_list'>\n\t\t</object>\n\t</subjobs>\n"
      "\t<name></name>\n\t<cpus>1</cpus>\n\t<todo>0</todo>\n\t<cluster></cluster>\n"
      "\t<children>\n\t\t<object type = 'job_list'>\n\t\t</object>\n\t</children>\n"
      "\t<agenda>\n\t\t<object type = 'work_list'>\n\t\t</object>\n\t</agenda>\n";
  ZtJob job;
  ASSERT_TRUE(job.toXml());
  std::string text = xmlText(job);
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_NE(text.find("\t<server_id>0</server_id>\n"), std::string::npos);
  const std::string end = "\t<prod_custom5></prod_custom5>\n</object>";
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(Job, EveryFieldTravelsInBothFormsAndCopies) {
  ZtJob job = jobsample::make(1, 2);
  jobsample::expectJob(job, 1, 2);

  Bytes b = packed(job);
  ZtJob bin;
  ASSERT_EQ(unpackBytes(bin, b), 0);
  jobsample::expectJob(bin, 1, 2);
  EXPECT_EQ(packed(bin), b);

  ASSERT_TRUE(job.toXml());
  ZtJob xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(job.buffer()), job.bufferLength()), 0);
  jobsample::expectJob(xml, 1, 2);
  EXPECT_EQ(packed(xml), b);

  ZtJob copied;
  ASSERT_TRUE(copied.copyFrom(job));
  jobsample::expectJob(copied, 1, 2);
  EXPECT_EQ(copied.bufferLength(), 0);
  ZtJob viaCopyFrom = jobsample::make(5, 1);
  EXPECT_TRUE(viaCopyFrom.copyFrom(job));
  jobsample::expectJob(viaCopyFrom, 1, 2);
}

TEST(Job, CopySharesNothingWithItsSource) {
  ZtJob job;
  for (int c = 0; c < 2; ++c) {
    ZtJob* child = new ZtJob();
    child->setId(10 + c);
    for (int k = 0; k < 3; ++k) child->agenda().append(jobsample::work(c, k));
    job.children().append(child);
  }
  ZtJob copy;
  ASSERT_TRUE(copy.copyFrom(job));
  ASSERT_EQ(copy.children().count(), 2);
  int items = 0;
  for (int c = 0; c < 2; ++c) {
    EXPECT_NE(copy.children().at(c), job.children().at(c));
    EXPECT_EQ(copy.children().at(c)->id(), 10 + c);
    ASSERT_EQ(copy.children().at(c)->agenda().count(), 3);
    for (int k = 0; k < 3; ++k, ++items) {
      EXPECT_NE(copy.children().at(c)->agenda().at(k), job.children().at(c)->agenda().at(k));
      EXPECT_NE(copy.children().at(c)->agenda().at(k)->name().c_str(),
                job.children().at(c)->agenda().at(k)->name().c_str());
    }
  }
  EXPECT_EQ(items, 6);
  copy.children().at(1)->agenda().at(2)->setSeq(999);
  copy.children().at(1)->agenda().at(2)->name() = "changed";
  EXPECT_EQ(job.children().at(1)->agenda().at(2)->seq(), 3);
  EXPECT_STREQ(job.children().at(1)->agenda().at(2)->name().c_str(), "frame_1_2");
}

TEST(Job, CopyOntoItselfOrFromItsOwnTree) {
  {
    ZtJob job = jobsample::make(1, 2);
    ZtJob& same = job;
    EXPECT_TRUE(job.copyFrom(same));
    jobsample::expectJob(job, 1, 2);
  }
  {
    ZtJob job = jobsample::make(1, 2);
    EXPECT_TRUE(job.copyFrom(*job.children().at(0)));
    jobsample::expectJob(job, 11, 1);
  }
  {
    ZtJob job = jobsample::make(1, 2);
    EXPECT_TRUE(job.copyFrom(*job.children().at(0)->children().at(1)));
    jobsample::expectJob(job, 112, 0);
  }
  {
    // A child made a copy of its parent: the parent keeps its own fields and
    // now holds, as that child, a copy of itself as it was.
    ZtJob job = jobsample::make(1, 2);
    ZtJob& child = *job.children().at(0);
    EXPECT_TRUE(child.copyFrom(job));
    EXPECT_EQ(job.children().at(0), &child);
    jobsample::expectJob(child, 1, 2);
    EXPECT_EQ(job.id(), 11);
    EXPECT_STREQ(job.name().c_str(), jobsample::textOf("name", 1).c_str());
    jobsample::expectJob(*job.children().at(1), 12, 0);
  }
  {
    ZtJob job = jobsample::make(1, 2);
    EXPECT_TRUE(job.setChildren(job.children().at(0)->children()));
    ASSERT_EQ(job.children().count(), 2);
    jobsample::expectJob(*job.children().at(0), 111, 0);
    jobsample::expectJob(*job.children().at(1), 112, 0);
  }
  {
    ZtJobList list;
    list.append(new ZtJob(jobsample::make(1, 2)));
    EXPECT_TRUE(list.copyFrom(list.at(0)->children()));
    ASSERT_EQ(list.count(), 2);
    jobsample::expectJob(*list.at(0), 11, 1);
    jobsample::expectJob(*list.at(1), 12, 0);
  }
}

TEST(Job, NestingIsBoundedInEveryForm) {
  const struct {
    int generations;
    bool fits;
  } table[] = {{1, true}, {kZtMaxJobDepth, true}, {kZtMaxJobDepth + 1, false}, {kZtMaxJobDepth + 5, false}};
  EXPECT_EQ(kZtMaxJobDepth, 99);
  for (const auto& row : table) {
    SCOPED_TRACE(row.generations);
    std::unique_ptr<ZtJob> deep(chain(row.generations));

    // What does not fit is refused by the writer already (the reader's
    // refusal of hand-made documents is tested with the bounded reading).
    if (row.fits) {
      ZtJob bin;
      EXPECT_EQ(unpackBytes(bin, packed(*deep)), kZtUnpackOk);
      EXPECT_EQ(generationsBelow(bin), row.generations);
      ZtJob xml;
      EXPECT_EQ(unpackXmlOf(xml, *deep), kZtXmlOk);
      EXPECT_EQ(generationsBelow(xml), row.generations);
    } else {
      testing::internal::CaptureStderr();
      EXPECT_FALSE(deep->pack());
      EXPECT_EQ(deep->bufferLength(), 0);
      EXPECT_FALSE(deep->toXml());
      EXPECT_EQ(deep->bufferLength(), 0);
      std::string log = testing::internal::GetCapturedStderr();
      EXPECT_NE(log.find("ERROR: cannot pack job: records nested deeper than 200 levels"), std::string::npos) << log;
      EXPECT_NE(log.find("ERROR: cannot write job as XML: records nested deeper than 200 levels"), std::string::npos)
          << log;
    }

    ZtJob target;
    target.setId(777);
    testing::internal::CaptureStderr();
    bool copied = target.copyFrom(*deep);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(copied, row.fits);
    if (row.fits) {
      EXPECT_EQ(generationsBelow(target), row.generations);
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(target.id(), 777);
      EXPECT_EQ(target.children().count(), 0);
      EXPECT_NE(log.find("nested deeper than 99 generations"), std::string::npos) << log;
    }

    ZtJobList list;
    list.append(new ZtJob());
    ZtJobList source;
    source.append(chain(row.generations));
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.copyFrom(source), row.fits);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(list.count(), 1);
    if (row.fits) {
      EXPECT_EQ(generationsBelow(*list.at(0)), row.generations);
    }
  }
}

TEST(Job, TallTreeBuiltInCodeIsDestroyedAndRefusedWithoutRecursion) {
  // Far taller than any stack could destroy one level per call.
  std::unique_ptr<ZtJob> tall(chain(20000));
  ZtJob target;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(target.copyFrom(*tall));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(target.children().count(), 0);
  tall.reset();
  // A wide tree goes the same way.
  ZtJob wide;
  for (int i = 0; i < 1000; ++i) wide.children().append(chain(3));
}

// A copy that would come out short fails with its line, and leaks nothing.
TEST(Job, ACopyWhoseListCannotGrowFails) {
  ZtJob withChild;
  withChild.children().append(new ZtJob);
  ZtJob withWork;
  withWork.agenda().append(new ZtWork);
  ZtJobList list;
  list.append(new ZtJob);
  const struct {
    const char* what;
    std::function<bool()> copy;
  } rows[] = {
      {"a child",
       [&] {
         ZtJob target;
         zt_test::ListGrowthLimit<ZtJob> limit(0);
         return target.copyFrom(withChild);
       }},
      {"a work item",
       [&] {
         ZtJob target;
         zt_test::ListGrowthLimit<ZtWork> limit(0);
         return target.copyFrom(withWork);
       }},
      {"a job of a list",
       [&] {
         ZtJobList target;
         zt_test::ListGrowthLimit<ZtJob> limit(0);
         return target.copyFrom(list);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(row.copy());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: job not copied: one of its lists cannot grow\n");
  }
}

TEST(Job, PasswordAlwaysWipesAndStaysOutOfTheLog) {
  ZtString plain("s3cret-pw");
  ASSERT_FALSE(plain.wipe());
  ZtJob source;
  source.setPassword(plain);
  ZtJob tooDeep;
  ASSERT_TRUE(tooDeep.copyFrom(source));
  tooDeep.children().append(chain(kZtMaxJobDepth));

  ZtJob fromBinary, fromXml, assigned;
  Bytes b = packed(source);
  ASSERT_EQ(unpackBytes(fromBinary, b), 0);
  ASSERT_EQ(unpackXmlOf(fromXml, source), 0);
  ASSERT_TRUE(assigned.copyFrom(source));
  ZtJob copied;
  ASSERT_TRUE(copied.copyFrom(source));
  ZtJob defaulted;
  const struct {
    const char* how;
    const ZtJob& job;
    const char* text;
  } table[] = {{"default", defaulted, ""},        {"setter", source, "s3cret-pw"},
               {"binary", fromBinary, "s3cret-pw"}, {"xml", fromXml, "s3cret-pw"},
               {"copied", copied, "s3cret-pw"},    {"assigned", assigned, "s3cret-pw"}};
  for (const auto& row : table) {
    EXPECT_TRUE(row.job.password().wipe()) << row.how;
    EXPECT_STREQ(row.job.password().c_str(), row.text) << row.how;
  }
  ZtJob target;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(target.copyFrom(tooDeep));
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.find("s3cret"), std::string::npos);
  EXPECT_EQ(out.find("s3cret"), std::string::npos);
}

TEST(Job, CpusSetterClampsAndReceivedCpusStay) {
  const struct {
    int in, stored;
  } table[] = {{0, 1}, {-5, 1}, {1, 1}, {8, 8}, {INT32_MIN, 1}};
  for (const auto& row : table) {
    ZtJob job;
    job.setCpus(row.in);
    EXPECT_EQ(job.cpus(), row.stored) << row.in;
  }
  ZtJob received;
  ASSERT_EQ(unpackBytes(received, cat({{0, 0, 0, 1}, intField(12, 0)})), 0);
  EXPECT_EQ(received.cpus(), 0);
}

TEST(Job, FieldsAreTakenByTagAndKindAndMissingOnesKeepDefaults) {
  Bytes doc = cat({{0, 0, 0, 1},
                   stringField(57, "notes first"),  // written late, read anyway
                   stringField(12, "8"),            // cpus as a string: not cpus
                   intField(8, 5),                  // name as an int: not name
                   intField(42, 31),                // server_id
                   intField(2, 900)});
  ZtJob job;
  ASSERT_EQ(unpackBytes(job, doc), 0);
  EXPECT_STREQ(job.notes().c_str(), "notes first");
  EXPECT_STREQ(job.name().c_str(), "");
  EXPECT_EQ(job.serverId(), 31);
  EXPECT_EQ(job.pid(), 900);
  const struct {
    const char* name;
    int value;
  } defaults[] = {{"id", 1},  {"priority", -1},       {"local_order", 0},   {"global_order", 0},
                  {"pgrp", -1}, {"cpus", 1},           {"todo", 0},          {"flags", 0},
                  {"timeout", -1}, {"retry_subjob", -1}, {"retry_work", -1}, {"immediate_cpus", 0},
                  {"agenda_timeout", -1}, {"auto_migrate_count", 0}, {"retrywork_delay", 0},
                  {"p_agenda_priority", -1}, {"p_agenda_cpus", -1}};
  for (const auto& d : defaults) {
    bool seen = false;
    for (const auto& f : jobsample::kInts) {
      if (std::string(f.name) != d.name) continue;
      seen = true;
      EXPECT_EQ((job.*f.get)(), d.value) << d.name;
    }
    EXPECT_TRUE(seen) << d.name;
  }
  EXPECT_EQ(ZtJob().serverId(), 0);
  EXPECT_TRUE(job.sourceHost().isUnset());
}

TEST(Job, NestedFieldsAreTakenOnlyWithTheirOwnTypeId) {
  const struct {
    uint8_t tag;
    int32_t typeId;
  } table[] = {{6, 2},   {7, 6},   {10, 5},  {11, 15}, {13, 47}, {21, 32}, {22, 32},  {23, 33},
               {39, 33}, {24, 33}, {29, 49}, {43, 33}, {47, 121}, {48, 2},  {49, 2},  {50, 154},
               {55, 33}, {59, 13}, {62, 2},  {63, 33}, {68, 15}};
  EXPECT_EQ(std::size(table), 21u);
  const Bytes trailing = stringField(57, "after");  // notes
  for (const auto& row : table) {
    for (int32_t id : {row.typeId, row.typeId + 1, 0}) {
      ZtJob job;
      ASSERT_EQ(unpackBytes(job, cat({{0, 0, 0, 1}, objectField(row.tag, id, kEmptyBody), trailing})), 0);
      // A wrong type id drops the rest of the job.
      EXPECT_STREQ(job.notes().c_str(), id == row.typeId ? "after" : "") << "tag " << int(row.tag) << " type " << id;
    }
  }
}

TEST(Job, FlagsAsNames) {
  ZtJob job;
  EXPECT_STREQ(job.flagsString().c_str(), "0");
  job.setFlags(1 | 32 | 1024);
  EXPECT_STREQ(job.flagsString().c_str(), "uninterruptible,expand,mail");
  const struct {
    const char* text;
    int flags;
  } table[] = {{"grid,mail", 4 | 1024}, {"12", 12}, {"p_agenda", 32768}, {"nonsense", 0}};
  for (const auto& row : table) {
    job.setFlagsString(row.text);
    EXPECT_EQ(job.flags(), row.flags) << row.text;
  }
}

TEST(JobList, EmptyAndOneJobGoldenBytes) {
  ZtJobList empty;
  EXPECT_EQ(packed(empty), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
  ZtJobList back;
  Bytes b = packed(empty);
  ASSERT_EQ(unpackBytes(back, b), 0);
  EXPECT_EQ(back.count(), 0);

  ZtJobList one;
  one.append(new ZtJob());
  Bytes job = defaultJobDocument();
  Bytes jobFields(job.begin() + 4, job.end());
  EXPECT_EQ(packed(one), cat({{0, 0, 0, 1}, intField(1, 1), objectField(10, 1, jobFields)}));
}

TEST(JobList, JobsTravelInBothFormsAndCopy) {
  ZtJobList list;
  list.append(new ZtJob(jobsample::make(1, 1)));
  list.append(new ZtJob(jobsample::make(2, 0)));
  auto check = [](const ZtJobList& l) {
    ASSERT_EQ(l.count(), 2);
    jobsample::expectJob(*l.at(0), 1, 1);
    jobsample::expectJob(*l.at(1), 2, 0);
  };
  ZtJobList bin;
  ASSERT_EQ(unpackBytes(bin, packed(list)), 0);
  check(bin);
  ZtJobList xml;
  ASSERT_EQ(unpackXmlOf(xml, list), 0);
  check(xml);
  ZtJobList copied;
  copied.append(new ZtJob());
  ASSERT_TRUE(copied.copyFrom(list));
  check(copied);
}
