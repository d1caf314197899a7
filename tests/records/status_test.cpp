#include <gtest/gtest.h>

#include "records/record_test_util.h"
#include "records/zt_status.h"

TEST(Status, EveryNameConvertsToItsCodeAndBack) {
  const struct {
    const char* name;
    int code;
  } table[] = {{"running", 336}, {"blocked", 272}, {"complete", 16}, {"pending", 320}, {"suspended", 304},
               {"failed", 32},   {"killed", 48},   {"dying", 261},   {"waiting", 323}, {"warning", 21},
               {"none", 0},      {"badlogin", 325}, {"saved", 5},    {"paused", 293}};
  for (const auto& row : table) {
    ZtStatus s{ZtString(row.name)};
    EXPECT_EQ(s.value(), row.code) << row.name;
    EXPECT_STREQ(s.name().c_str(), row.name);
  }
}

TEST(Status, MissesReadAsNone) {
  for (const char* text : {"Running", "running ", "unknown", "", "runnin"}) {
    ZtStatus s(336);
    s.setName(text);
    EXPECT_EQ(s.value(), 0) << text;
    EXPECT_STREQ(s.name().c_str(), "none");
  }
  for (int code : {999, -1, 1}) {
    ZtStatus s(code);
    EXPECT_STREQ(s.name().c_str(), "none");
    ZtStatus back;
    s.pack();
    ASSERT_EQ(back.unpack(s.buffer(), s.bufferLength()), 0);
    EXPECT_EQ(back.value(), code);
  }
}

TEST(Status, PredicatesAskTheCode) {
  EXPECT_TRUE(ZtStatus(320).isPending());
  EXPECT_FALSE(ZtStatus(323).isPending());
  EXPECT_TRUE(ZtStatus(16).isComplete());
  EXPECT_FALSE(ZtStatus(21).isComplete());
}

TEST(Status, GoldenBytesAndXml) {
  ZtStatus s(336);
  EXPECT_EQ(packed(s), (Bytes{0, 0, 0, 1, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x50}));
  ASSERT_TRUE(s.toXml());
  std::string xml(reinterpret_cast<const char*>(s.buffer()), s.bufferLength());
  EXPECT_EQ(xml, "<version>1</version>\n<object type = 'status'>\n\t<value>336</value>\n</object>");
  ZtStatus back;
  ASSERT_EQ(back.fromXml(xml.c_str(), static_cast<int>(xml.size())), 0);
  EXPECT_EQ(back.value(), 336);
}

TEST(StatusTally, AllElevenFieldsFromTagZero) {
  ZtStatusTally t;
  Bytes b = packed(t);
  ASSERT_EQ(b.size(), 4u + 11u * 8u);
  for (int i = 0; i < 11; ++i) {
    const uint8_t* f = b.data() + 4 + 8 * i;
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[1], i) << "tag of field " << i;
    EXPECT_EQ(f[3], 1) << "kind of field " << i;
    EXPECT_EQ(f[4] | f[5] | f[6] | f[7], 0);
  }
}

TEST(StatusTally, ReadsCountersByTagInAnyOrder) {
  // unknown (tag 8) = 7, an unknown tag 40 string, running (tag 0) = 3, badlogin (tag 10) = -2
  Bytes doc = {0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 7, 0, 40, 0, 3, 0, 0, 0, 2, 'h', 'i',
               0, 0, 0, 1, 0, 0, 0, 3, 0, 10, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE};
  ZtStatusTally t;
  ASSERT_EQ(t.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  EXPECT_EQ(t.unknown(), 7);
  EXPECT_EQ(t.running(), 3);
  EXPECT_EQ(t.badlogin(), -2);
  EXPECT_EQ(t.complete(), 0);
}

TEST(StatusTally, RoundTripsEveryCounterInBothForms) {
  ZtStatusTally t;
  t.set_running(1);
  t.set_blocked(2);
  t.set_complete(3);
  t.set_pending(4);
  t.set_suspended(5);
  t.set_failed(6);
  t.set_killed(7);
  t.set_waiting(8);
  t.set_unknown(9);
  t.set_warning(10);
  t.set_badlogin(11);
  auto check = [](const ZtStatusTally& b) {
    EXPECT_EQ(b.running(), 1);
    EXPECT_EQ(b.blocked(), 2);
    EXPECT_EQ(b.complete(), 3);
    EXPECT_EQ(b.pending(), 4);
    EXPECT_EQ(b.suspended(), 5);
    EXPECT_EQ(b.failed(), 6);
    EXPECT_EQ(b.killed(), 7);
    EXPECT_EQ(b.waiting(), 8);
    EXPECT_EQ(b.unknown(), 9);
    EXPECT_EQ(b.warning(), 10);
    EXPECT_EQ(b.badlogin(), 11);
  };
  ZtStatusTally bin;
  t.pack();
  ASSERT_EQ(bin.unpack(t.buffer(), t.bufferLength()), 0);
  check(bin);
  ZtStatusTally xml;
  ASSERT_TRUE(t.toXml());
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(t.buffer()), t.bufferLength()), 0);
  check(xml);
  ZtStatusTally copy(t);
  check(copy);
}
