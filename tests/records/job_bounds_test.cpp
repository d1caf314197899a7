// Job documents that ask for more than they carry, job trees too deep to
// write, the checked job copy, and the stored job file's element names.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "job_test_util.h"
#include "record_test_util.h"
#include "records/zt_assignment.h"
#include "records/zt_job.h"
#include "records/zt_other.h"
#include "records/zt_work.h"
#include "support/zt_test_alloc.h"

ZT_TEST_COUNTING_NEW
ZT_TEST_COUNTING_NEW_ARRAY

namespace {

int64_t binaryBudget(size_t documentBytes) {
  return static_cast<int64_t>(documentBytes) * kZtReadBytesPerByte + kZtReadBaseBytes;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes listOf(const Bytes& field, int times) {
  Bytes d = cat({be(1), intField(1, 1)});
  for (int i = 0; i < times; ++i) append(d, field);
  return d;
}

struct Read {
  int result;
  int64_t allocated;
  int count;
  std::string log;
};

template <class L>
Read readList(const Bytes& doc) {
  L list;
  testing::internal::CaptureStderr();
  zt_test::AllocationCount counting;
  int result = unpackBytes(list, doc);
  counting.stop();
  return {result, counting.bytes(), list.count(), testing::internal::GetCapturedStderr()};
}

std::unique_ptr<ZtJob> chain(int generations) { return std::unique_ptr<ZtJob>(jobsample::chain(generations)); }

// The binary form of a chain, by hand: each job holds its id and a children
// list of one job.
Bytes chainBody(int generations) {
  Bytes body = intField(1, generations);
  for (int g = generations - 1; g >= 0; --g) {
    Bytes list = cat({intField(1, 1), objectField(10, 1, body)});
    body = cat({intField(1, g), objectField(10, 5, list)});
  }
  return body;
}

}  // namespace

TEST(JobListBounds, BareFieldHeadersMakeNoElements) {
  // Once each 5-byte header made a default element: hundreds of bytes of heap
  // for every byte of the body.
  const Bytes bare = {0x00, 0x0A, 0x00, 0x02, 'x'};
  const Bytes doc = listOf(bare, 200000);
  const struct {
    const char* list;
    Read got;
  } rows[] = {
      {"job_list", readList<ZtJobList>(doc)},
      {"duty_list", readList<ZtDutyList>(doc)},
      {"assignment_list", readList<ZtAssignmentList>(doc)},
      {"work_list", readList<ZtWorkList>(doc)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    EXPECT_EQ(row.got.result, kZtUnpackOk);
    EXPECT_EQ(row.got.count, 0);
    EXPECT_LT(row.got.allocated, 4096);
  }
}

TEST(JobListBounds, EmptyRecordsPastTheBudgetAreRefused) {
  // The smallest element that can be one: a nested record of the right type
  // with no fields (12 bytes), thousands of bytes in memory.
  const struct {
    const char* list;
    int elementType;
    Read (*read)(const Bytes&);
  } rows[] = {
      {"job_list", 1, readList<ZtJobList>},
      {"duty_list", 44, readList<ZtDutyList>},
      {"assignment_list", 25, readList<ZtAssignmentList>},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    Bytes doc = listOf(objectField(10, row.elementType, {}), 200000);
    Read got = row.read(doc);
    EXPECT_EQ(got.result, kZtUnpackTooLarge);
    EXPECT_LE(got.allocated, binaryBudget(doc.size()));
    EXPECT_GT(got.count, 0);
    EXPECT_LT(got.count, 200000);
    EXPECT_NE(got.log.find(std::string("ERROR: ") + row.list + " document of " + std::to_string(doc.size()) +
                           " bytes refused"),
              std::string::npos)
        << got.log;
  }
}

TEST(JobListBounds, RealisticListsReadWithinTheirBudget) {
  ZtJobList jobs;
  for (int i = 0; i < 300; ++i) jobs.append(new ZtJob(jobsample::make(i, 0)));
  ZtWorkList works;
  for (int i = 0; i < 5000; ++i) works.append(jobsample::work(i, i % 7));
  ZtJobList bare;
  for (int i = 0; i < 5000; ++i) bare.append(new ZtJob());
  const Bytes jobDoc = packed(jobs), workDoc = packed(works), bareDoc = packed(bare);
  Read j = readList<ZtJobList>(jobDoc);
  Read w = readList<ZtWorkList>(workDoc);
  Read b = readList<ZtJobList>(bareDoc);
  EXPECT_EQ(j.result, kZtUnpackOk);
  EXPECT_EQ(j.count, 300);
  EXPECT_LE(j.allocated, binaryBudget(jobDoc.size()));
  EXPECT_EQ(w.result, kZtUnpackOk);
  EXPECT_EQ(w.count, 5000);
  EXPECT_LE(w.allocated, binaryBudget(workDoc.size()));
  // Jobs with every field at its default still carry all 77 fields.
  EXPECT_EQ(b.result, kZtUnpackOk);
  EXPECT_EQ(b.count, 5000);
  // Well below the budget: about 3 bytes of heap per byte for jobs.
  EXPECT_LT(j.allocated, static_cast<int64_t>(jobDoc.size()) * 6);
}

TEST(JobTreeBounds, TallTreesAreRefusedByEveryWriterAndReader) {
  // 50,000 generations once overflowed the stack when packed; 1,000 made
  // 402 MB of indented XML and 10,000 threw std::length_error.
  for (int generations : {kZtMaxJobDepth, kZtMaxJobDepth + 1, 1000, 10000, 50000}) {
    SCOPED_TRACE(generations);
    std::unique_ptr<ZtJob> tall = chain(generations);
    bool fits = generations <= kZtMaxJobDepth;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tall->pack(), fits);
    int binaryBytes = tall->bufferLength();
    EXPECT_EQ(tall->toXml(), fits);
    int xmlBytes = tall->bufferLength();
    std::string log = testing::internal::GetCapturedStderr();
    if (fits) {
      EXPECT_GT(binaryBytes, 0);
      EXPECT_GT(xmlBytes, 0);
      EXPECT_LT(xmlBytes, 64 << 20);
    } else {
      EXPECT_EQ(binaryBytes, 0);
      EXPECT_EQ(xmlBytes, 0);
      EXPECT_NE(log.find("ERROR: cannot pack job: records nested deeper than 200 levels"), std::string::npos) << log;
    }
  }
  // A tree made by hand is refused by the reader past the same depth (these
  // jobs hold no nested members, so one more generation still fits).
  for (int generations : {kZtMaxJobDepth, kZtMaxJobDepth + 2}) {
    ZtJob job;
    Bytes doc = cat({be(1), chainBody(generations)});
    EXPECT_EQ(unpackBytes(job, doc), generations <= kZtMaxJobDepth ? kZtUnpackOk : kZtUnpackTooDeep);
  }
}

TEST(JobCopy, CopiesAreExplicitAndChecked) {
  static_assert(!std::is_copy_constructible_v<ZtJob> && !std::is_copy_assignable_v<ZtJob>,
                "a job copy may be refused: only copyFrom copies");
  static_assert(!std::is_copy_constructible_v<ZtJobList> && !std::is_copy_assignable_v<ZtJobList>,
                "a job list copy may be refused: only copyFrom copies");
  static_assert(std::is_move_constructible_v<ZtJob> && std::is_move_assignable_v<ZtJob>, "moves never fail");

  // Moving takes the whole tree, whatever its depth.
  std::unique_ptr<ZtJob> tall = chain(kZtMaxJobDepth + 10);
  tall->setName("tall");
  ZtJob moved(std::move(*tall));
  EXPECT_STREQ(moved.name().c_str(), "tall");
  EXPECT_EQ(tall->children().count(), 0);
  int depth = 0;
  for (const ZtJob* at = &moved; at->children().count() > 0; at = at->children().at(0)) ++depth;
  EXPECT_EQ(depth, kZtMaxJobDepth + 10);

  // A job moved from inside its own tree: the tree above it goes, the job stays whole.
  ZtJob parent = jobsample::make(1, 2);
  parent = std::move(*parent.children().at(0));
  jobsample::expectJob(parent, 11, 1);

  // A refused copy leaves the target as it was and says so.
  ZtJob target = jobsample::make(3, 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(target.copyFrom(moved));
  std::string log = testing::internal::GetCapturedStderr();
  jobsample::expectJob(target, 3, 0);
  EXPECT_NE(log.find("ERROR: job not copied"), std::string::npos) << log;
  ZtJobList list;
  list.append(new ZtJob(jobsample::make(4, 0)));
  ZtJobList source;
  source.append(new ZtJob(std::move(moved)));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(list.copyFrom(source));
  EXPECT_FALSE(target.setChildren(source));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(list.count(), 1);
  jobsample::expectJob(*list.at(0), 4, 0);
  EXPECT_EQ(target.children().count(), 0);
}

namespace {

// Every element name of the stored job file, written out by hand from the
// field table: each field holds a value of its own (100 + its place in the
// table for ints, its name for texts), the lists are empty.
const char kJobFileXml[] =
    "<version>1</version>\n"
    "<object type = 'job'>\n"
    "\t<id>101</id>\n"
    "\t<pid>102</pid>\n"
    "\t<priority>103</priority>\n"
    "\t<local_order>104</local_order>\n"
    "\t<global_order>105</global_order>\n"
    "\t<pgrp>106</pgrp>\n"
    "\t<user>user-text</user>\n"
    "\t<domain>domain-text</domain>\n"
    "\t<password>password-text</password>\n"
    "\t<status>\n\t\t<object type = 'status'>\n\t\t\t<value>336</value>\n\t\t</object>\n\t</status>\n"
    "\t<subjobs>\n\t\t<object type = 'subjob_list'>\n\t\t</object>\n\t</subjobs>\n"
    "\t<name>name-text</name>\n"
    "\t<cpus>113</cpus>\n"
    "\t<todo>114</todo>\n"
    "\t<cluster>cluster-text</cluster>\n"
    "\t<children>\n\t\t<object type = 'job_list'>\n\t\t</object>\n\t</children>\n"
    "\t<agenda>\n\t\t<object type = 'work_list'>\n\t\t</object>\n\t</agenda>\n"
    "\t<callbacks>\n\t\t<object type = 'callback_list'>\n\t\t</object>\n\t</callbacks>\n"
    "\t<requirements>requirements-text</requirements>\n"
    "\t<reservations>reservations-text</reservations>\n"
    "\t<restrictions>restrictions-text</restrictions>\n"
    "\t<groups>groups-text</groups>\n"
    "\t<hosts>hosts-text</hosts>\n"
    "\t<host_order>host_order-text</host_order>\n"
    "\t<data>data-text</data>\n"
    "\t<queue>queue-text</queue>\n"
    "\t<prototype>prototype-text</prototype>\n"
    "\t<path>path-text</path>\n"
    "\t<reason>reason-text</reason>\n"
    "\t<logpath>logpath-text</logpath>\n"
    "\t<cpus_tally>\n\t\t<object type = 'status_tally'>\n"
    "\t\t\t<running>1</running>\n\t\t\t<blocked>2</blocked>\n\t\t\t<complete>3</complete>\n"
    "\t\t\t<pending>4</pending>\n\t\t\t<suspended>5</suspended>\n\t\t\t<failed>6</failed>\n"
    "\t\t\t<killed>7</killed>\n\t\t\t<waiting>8</waiting>\n\t\t\t<unknown>9</unknown>\n"
    "\t\t\t<warning>10</warning>\n\t\t\t<badlogin>11</badlogin>\n"
    "\t\t</object>\n\t</cpus_tally>\n"
    "\t<todo_tally>\n\t\t<object type = 'status_tally'>\n"
    "\t\t\t<running>21</running>\n\t\t\t<blocked>22</blocked>\n\t\t\t<complete>23</complete>\n"
    "\t\t\t<pending>24</pending>\n\t\t\t<suspended>25</suspended>\n\t\t\t<failed>26</failed>\n"
    "\t\t\t<killed>27</killed>\n\t\t\t<waiting>28</waiting>\n\t\t\t<unknown>29</unknown>\n"
    "\t\t\t<warning>30</warning>\n\t\t\t<badlogin>31</badlogin>\n"
    "\t\t</object>\n\t</todo_tally>\n"
    "\t<time_submit>\n\t\t<object type = 'time'>\n\t\t\t<value>1033</value>\n\t\t</object>\n\t</time_submit>\n"
    "\t<time_start>\n\t\t<object type = 'time'>\n\t\t\t<value>1034</value>\n\t\t</object>\n\t</time_start>\n"
    "\t<time_complete>\n\t\t<object type = 'time'>\n\t\t\t<value>1035</value>\n\t\t</object>\n\t</time_complete>\n"
    "\t<flags>136</flags>\n"
    "\t<label>label-text</label>\n"
    "\t<account>account-text</account>\n"
    "\t<env>\n\t\t<object type = 'env'>\n"
    "\t\t\t<keys>\n\t\t\t\t<object type = 'string_list'>\n\t\t\t\t</object>\n\t\t\t</keys>\n"
    "\t\t\t<values>\n\t\t\t\t<object type = 'string_list'>\n\t\t\t\t</object>\n\t\t\t</values>\n"
    "\t\t\t<umask>18</umask>\n"
    "\t\t\t<cwd>/work/dir</cwd>\n"
    "\t\t\t<mounts>\n\t\t\t\t<object type = 'string_hash'>\n\t\t\t\t</object>\n\t\t\t</mounts>\n"
    "\t\t</object>\n\t</env>\n"
    "\t<kind>kind-text</kind>\n"
    "\t<server_id>141</server_id>\n"
    "\t<last_update>\n\t\t<object type = 'time'>\n\t\t\t<value>1042</value>\n\t\t</object>\n\t</last_update>\n"
    "\t<timeout>143</timeout>\n"
    "\t<variables>\n\t\t<object type = 'variable_list'>\n\t\t</object>\n\t</variables>\n"
    "\t<agenda_status>\n\t\t<object type = 'status'>\n\t\t\t<value>320</value>\n\t\t</object>\n\t</agenda_status>\n"
    "\t<subjob_status>\n\t\t<object type = 'status'>\n\t\t\t<value>16</value>\n\t\t</object>\n\t</subjob_status>\n"
    "\t<path_map>\n\t\t<object type = 'pathmap'>\n"
    "\t\t\t<direct_map>\n\t\t\t\t<object type = 'string_hash'>\n\t\t\t\t</object>\n\t\t\t</direct_map>\n"
    "\t\t\t<direct_list>\n\t\t\t\t<object type = 'string_list'>\n\t\t\t\t</object>\n\t\t\t</direct_list>\n"
    "\t\t</object>\n\t</path_map>\n"
    "\t<retry_subjob>148</retry_subjob>\n"
    "\t<retry_work>149</retry_work>\n"
    "\t<omit_hosts>omit_hosts-text</omit_hosts>\n"
    "\t<omit_groups>omit_groups-text</omit_groups>\n"
    "\t<dependency>dependency-text</dependency>\n"
    "\t<deadline>\n\t\t<object type = 'time'>\n\t\t\t<value>1053</value>\n\t\t</object>\n\t</deadline>\n"
    "\t<mail_address>mail_address-text</mail_address>\n"
    "\t<notes>notes &amp; &lt;more&gt; &quot;notes&quot;</notes>\n"
    "\t<prototype_path>prototype_path-text</prototype_path>\n"
    "\t<source_host>\n\t\t<object type = 'address'>\n\t\t\t<value>-1062731519</value>\n\t\t</object>\n\t</source_host>\n"
    "\t<immediate_cpus>158</immediate_cpus>\n"
    "\t<mask_status>\n\t\t<object type = 'status'>\n\t\t\t<value>304</value>\n\t\t</object>\n\t</mask_status>\n"
    "\t<eta>\n\t\t<object type = 'time'>\n\t\t\t<value>1060</value>\n\t\t</object>\n\t</eta>\n"
    "\t<range>range-text</range>\n"
    "\t<agenda_timeout>162</agenda_timeout>\n"
    "\t<auto_migrate_count>163</auto_migrate_count>\n"
    "\t<retrywork_delay>164</retrywork_delay>\n"
    "\t<p_agenda>\n\t\t<object type = 'work_list'>\n\t\t</object>\n\t</p_agenda>\n"
    "\t<p_agenda_priority>166</p_agenda_priority>\n"
    "\t<p_agenda_cpus>167</p_agenda_cpus>\n"
    "\t<prod_show>prod_show-text</prod_show>\n"
    "\t<prod_shot>prod_shot-text</prod_shot>\n"
    "\t<prod_seq>prod_seq-text</prod_seq>\n"
    "\t<prod_client>prod_client-text</prod_client>\n"
    "\t<prod_dept>prod_dept-text</prod_dept>\n"
    "\t<prod_custom1>prod_custom1-text</prod_custom1>\n"
    "\t<prod_custom2>prod_custom2-text</prod_custom2>\n"
    "\t<prod_custom3>prod_custom3-text</prod_custom3>\n"
    "\t<prod_custom4>prod_custom4-text</prod_custom4>\n"
    "\t<prod_custom5>prod_custom5-text</prod_custom5>\n"
    "</object>";

// The job the document describes, set field by field.
ZtJob jobFileJob() {
  ZtJob j;
  j.setId(101);
  j.setPid(102);
  j.setPriority(103);
  j.setLocalOrder(104);
  j.setGlobalOrder(105);
  j.setPgrp(106);
  j.setUser("user-text");
  j.setDomain("domain-text");
  j.setPassword("password-text");
  j.status().setValue(336);
  j.setName("name-text");
  j.setCpus(113);
  j.setTodo(114);
  j.setCluster("cluster-text");
  j.setRequirements("requirements-text");
  j.setReservations("reservations-text");
  j.setRestrictions("restrictions-text");
  j.setGroups("groups-text");
  j.setHosts("hosts-text");
  j.setHostOrder("host_order-text");
  j.setData("data-text");
  j.setQueue("queue-text");
  j.setPrototype("prototype-text");
  j.setPath("path-text");
  j.setReason("reason-text");
  j.setLogpath("logpath-text");
  jobsample::fillTally(j.cpusTally(), 0);
  jobsample::fillTally(j.todoTally(), 20);
  j.timeSubmit().setValue(1033);
  j.timeStart().setValue(1034);
  j.timeComplete().setValue(1035);
  j.setFlags(136);
  j.setLabel("label-text");
  j.setAccount("account-text");
  j.env().setUmask(18);
  j.env().setCwd("/work/dir");
  j.setKind("kind-text");
  j.setServerId(141);
  j.lastUpdate().setValue(1042);
  j.setTimeout(143);
  j.agendaStatus().setValue(320);
  j.subjobStatus().setValue(16);
  j.setRetrySubjob(148);
  j.setRetryWork(149);
  j.setOmitHosts("omit_hosts-text");
  j.setOmitGroups("omit_groups-text");
  j.setDependency("dependency-text");
  j.deadline().setValue(1053);
  j.setMailAddress("mail_address-text");
  j.setNotes("notes & <more> \"notes\"");
  j.setPrototypePath("prototype_path-text");
  j.sourceHost() = ZtAddress(0xC0A80101u);
  j.setImmediateCpus(158);
  j.maskStatus().setValue(304);
  j.eta().setValue(1060);
  j.setRange("range-text");
  j.setAgendaTimeout(162);
  j.setAutoMigrateCount(163);
  j.setRetryworkDelay(164);
  j.setPAgendaPriority(166);
  j.setPAgendaCpus(167);
  j.setProdShow("prod_show-text");
  j.setProdShot("prod_shot-text");
  j.setProdSeq("prod_seq-text");
  j.setProdClient("prod_client-text");
  j.setProdDept("prod_dept-text");
  j.setProdCustom1("prod_custom1-text");
  j.setProdCustom2("prod_custom2-text");
  j.setProdCustom3("prod_custom3-text");
  j.setProdCustom4("prod_custom4-text");
  j.setProdCustom5("prod_custom5-text");
  return j;
}

}  // namespace

TEST(JobFile, ElementNamesArePinned) {
  ZtJob written = jobFileJob();
  EXPECT_EQ(xmlOf(written), std::string(kJobFileXml));

  ZtJob read;
  ASSERT_EQ(fromXmlText(read, kJobFileXml), kZtXmlOk);
  EXPECT_EQ(read.id(), 101);
  EXPECT_EQ(read.pid(), 102);
  EXPECT_EQ(read.priority(), 103);
  EXPECT_EQ(read.localOrder(), 104);
  EXPECT_EQ(read.globalOrder(), 105);
  EXPECT_EQ(read.pgrp(), 106);
  EXPECT_EQ(read.cpus(), 113);
  EXPECT_EQ(read.todo(), 114);
  EXPECT_EQ(read.flags(), 136);
  EXPECT_EQ(read.serverId(), 141);
  EXPECT_EQ(read.timeout(), 143);
  EXPECT_EQ(read.retrySubjob(), 148);
  EXPECT_EQ(read.retryWork(), 149);
  EXPECT_EQ(read.immediateCpus(), 158);
  EXPECT_EQ(read.agendaTimeout(), 162);
  EXPECT_EQ(read.autoMigrateCount(), 163);
  EXPECT_EQ(read.retryworkDelay(), 164);
  EXPECT_EQ(read.pAgendaPriority(), 166);
  EXPECT_EQ(read.pAgendaCpus(), 167);
  for (const jobsample::StringField& f : jobsample::kStrings) {
    std::string expected = std::string(f.name) + "-text";
    if (std::string(f.name) == "notes") expected = "notes & <more> \"notes\"";
    EXPECT_EQ(std::string((read.*f.get)().c_str()), expected) << f.name;
  }
  EXPECT_EQ(read.status().value(), 336);
  EXPECT_EQ(read.agendaStatus().value(), 320);
  EXPECT_EQ(read.subjobStatus().value(), 16);
  EXPECT_EQ(read.maskStatus().value(), 304);
  jobsample::expectTally(read.cpusTally(), 0);
  jobsample::expectTally(read.todoTally(), 20);
  EXPECT_EQ(read.timeSubmit().value(), 1033);
  EXPECT_EQ(read.timeStart().value(), 1034);
  EXPECT_EQ(read.timeComplete().value(), 1035);
  EXPECT_EQ(read.lastUpdate().value(), 1042);
  EXPECT_EQ(read.deadline().value(), 1053);
  EXPECT_EQ(read.eta().value(), 1060);
  EXPECT_EQ(read.env().umask(), 18);
  EXPECT_STREQ(read.env().cwd().c_str(), "/work/dir");
  EXPECT_EQ(read.sourceHost().value(), 0xC0A80101u);
  // Read back, it writes the same document.
  EXPECT_EQ(xmlOf(read), std::string(kJobFileXml));
}
