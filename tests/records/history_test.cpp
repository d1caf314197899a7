#include <gtest/gtest.h>

#include <string>

#include "records/record_test_util.h"
#include "records/zt_history.h"

namespace {

void expectSameHistory(const ZtHistory& a, const ZtHistory& b) {
  EXPECT_EQ(a.jobId(), b.jobId());
  EXPECT_EQ(a.subId(), b.subId());
  EXPECT_EQ(a.stamp().value(), b.stamp().value());
  EXPECT_TRUE(a.comment().sameBytes(b.comment()));
  EXPECT_TRUE(a.workId().sameBytes(b.workId()));
}

ZtHistory sampleHistory() {
  ZtHistory h;
  h.setJobId(120);
  h.setSubId(3);
  h.setStamp(ZtTime(1000));
  h.setComment("done");
  h.setWorkId("120:render");
  return h;
}


// The fields of sampleHistory(), one by one.
const Bytes kJob = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x78};
const Bytes kSub = {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03};
const Bytes kStamp = {0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00,
                      0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0xE8};
const Bytes kComment = {0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 'd', 'o', 'n', 'e'};
const Bytes kWork = {0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x0A, '1', '2', '0', ':', 'r', 'e', 'n', 'd', 'e', 'r'};

}  // namespace

TEST(History, GoldenBytesDefaultAndFilled) {
  ZtHistory d;
  EXPECT_EQ(packed(d), (Bytes{
                           0x00, 0x00, 0x00, 0x01,                                      // version
                           0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,              // job_id -1
                           0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,              // sub_id -1
                           0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00,  // stamp, type 33,
                           0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  //   8 bytes: 0
                           0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,              // comment ""
                           0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,              // work_id ""
                       }));
  ZtHistory h = sampleHistory();
  EXPECT_EQ(packed(h), cat({{0, 0, 0, 1}, kJob, kSub, kStamp, kComment, kWork}));
}

TEST(History, AnyFieldOrderGivesTheSameRecord) {
  const struct {
    const char* what;
    Bytes doc;
  } table[] = {
      {"written order", cat({{0, 0, 0, 1}, kJob, kSub, kStamp, kComment, kWork})},
      {"tag order", cat({{0, 0, 0, 1}, kJob, kSub, kComment, kStamp, kWork})},
      {"reversed", cat({{0, 0, 0, 1}, kWork, kComment, kStamp, kSub, kJob})},
  };
  for (const auto& row : table) {
    ZtHistory h;
    ASSERT_EQ(unpackBytes(h, row.doc), 0) << row.what;
    expectSameHistory(h, sampleHistory());
  }
}

TEST(History, StampOfAnotherTypeEndsTheRecord) {
  // The stamp claims type 13 (address): the stamp stays 0 and the comment and
  // work id after it are dropped; job and sub-job before it are kept.
  Bytes stamp = kStamp;
  stamp[7] = 0x0D;
  ZtHistory h;
  ASSERT_EQ(unpackBytes(h, cat({{0, 0, 0, 1}, kJob, kSub, stamp, kComment, kWork})), 0);
  EXPECT_EQ(h.jobId(), 120);
  EXPECT_EQ(h.subId(), 3);
  EXPECT_EQ(h.stamp().value(), 0);
  EXPECT_TRUE(h.comment().empty());
  EXPECT_TRUE(h.workId().empty());

  // The work id as an int is not taken.
  ZtHistory kind;
  ASSERT_EQ(unpackBytes(kind, cat({{0, 0, 0, 1}, {0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07}, kJob})), 0);
  EXPECT_TRUE(kind.workId().empty());
  EXPECT_EQ(kind.jobId(), 120);
}

TEST(History, WithoutAStampPrintsNone) {
  ZtHistory h;
  EXPECT_STREQ(h.stamp().toString().c_str(), "None");
  ZtHistory read;
  ASSERT_EQ(unpackBytes(read, cat({{0, 0, 0, 1}, kJob, kComment})), 0);
  EXPECT_STREQ(read.stamp().toString().c_str(), "None");
}

TEST(History, RoundTripsEveryFieldInBothFormsAndInAList) {
  ZtHistory h = sampleHistory();
  h.setComment("moved <up> & \"on\"");
  h.pack();
  ZtHistory bin;
  ASSERT_EQ(bin.unpack(h.buffer(), h.bufferLength()), 0);
  expectSameHistory(bin, h);
  ASSERT_TRUE(h.toXml());
  ZtHistory xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(h.buffer()), h.bufferLength()), 0);
  expectSameHistory(xml, h);

  ZtHistoryList list;
  EXPECT_EQ(list.typeId(), 35);
  EXPECT_STREQ(list.typeName(), "history_list");
  list.append(new ZtHistory(h));
  list.append(new ZtHistory());
  list.pack();
  ZtHistoryList back;
  ASSERT_EQ(back.unpack(list.buffer(), list.bufferLength()), 0);
  ASSERT_EQ(back.count(), 2);
  expectSameHistory(*back.at(0), h);
  expectSameHistory(*back.at(1), ZtHistory());

  ZtHistory copy;
  copy = h;
  expectSameHistory(copy, h);
  const ZtHistory& alias = copy;
  copy = alias;
  expectSameHistory(copy, h);
}
