/*
 * Checks results, faults, fault lists and admin results: the exact bytes they pack to, what comes
 * back from bytes and from XML, and how one result takes over the contents of another.
 * fillResult() and expectFilled() are a pair, as are makeFault() and expectFault(), and the values
 * in each pair must be changed together. Documents written by hand are put together from small
 * helpers, where nested() gives only a header, so the length passed to it must equal the size of
 * the fields that follow. Several tests check which members are read when a nested type id is
 * wrong.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/exchange_test_util.h"
#include "records/zt_result.h"

using namespace wire;

namespace {

// The job id and the work id share one number, while the error number and the host differ from it,
// so a value read into the wrong member shows up. The fault is made with new for a list to hold;
// the tests append it and never delete it themselves.
ZtFault* makeFault(int number, int jobId, const char* host) {
  ZtFault* f = new ZtFault();
  f->error().setNumber(number);
  f->jobIdList().append(new ZtJobId(jobId, 1));
  f->workIdList().append(new ZtWorkId(jobId, "w"));
  ZtHostname* h = new ZtHostname(host);
  h->setPort(50001);
  f->hostnameList().append(h);
  return f;
}

// A result with a distinct value in every field.
void fillResult(ZtResult& r) {
  r.faultList().append(makeFault(11, 100, "node01"));
  r.faultList().append(makeFault(12, 200, "node02"));
  // The -2 stands for a whole set of jobs and prints as "*", so expectFilled() looks for "5.*".
  r.jobIdList().append(new ZtJobId(5, -2));
  ZtWorkId* w = new ZtWorkId(6, "comp");
  w->setWorkId(61);
  r.workIdList().append(w);
  r.error().setNumber(2051);
  // The error carries a named value besides its number, so both parts of it have to survive each
  // trip.
  r.error().setValue("ERROR", "refused");
  ZtHostname* h = new ZtHostname("sup");
  h->setPort(50010);
  h->setId(3);
  r.hostnameList().append(h);
  ZtCallbackId* c = new ZtCallbackId();
  c->setId(8);
  c->setCallId(80);
  r.callbackIdList().append(c);
}

// The ASSERTs leave only this function, which keeps a null fault from being followed but lets the
// caller go on to its next check.
void expectFault(const ZtFault* f, int number, int jobId, const char* host) {
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->error().number(), number);
  ASSERT_EQ(f->jobIdList().count(), 1);
  // makeFault() gives each job id the index 1, so job 100 is expected to print as "100.1".
  EXPECT_EQ(f->jobIdList().at(0)->toString(), ZtString(std::to_string(jobId).append(".1").c_str()));
  ASSERT_EQ(f->workIdList().count(), 1);
  EXPECT_EQ(f->workIdList().at(0)->id(), jobId);
  EXPECT_STREQ(f->workIdList().at(0)->name().c_str(), "w");
  ASSERT_EQ(f->hostnameList().count(), 1);
  EXPECT_STREQ(f->hostnameList().at(0)->host().c_str(), host);
  EXPECT_EQ(f->hostnameList().at(0)->port(), 50001);
}

// The exact counts matter as much as the values: an element left over from before, or read twice,
// fails here even when the expected ones are in place.
void expectFilled(const ZtResult& r) {
  ASSERT_EQ(r.faultList().count(), 2);
  expectFault(r.faultList().at(0), 11, 100, "node01");
  expectFault(r.faultList().at(1), 12, 200, "node02");
  ASSERT_EQ(r.jobIdList().count(), 1);
  EXPECT_EQ(r.jobIdList().at(0)->toString(), ZtString("5.*"));
  ASSERT_EQ(r.workIdList().count(), 1);
  EXPECT_EQ(r.workIdList().at(0)->toString(), ZtString("6:comp"));
  EXPECT_EQ(r.workIdList().at(0)->workId(), 61);
  EXPECT_EQ(r.error().number(), 2051);
  ASSERT_NE(r.error().value("ERROR"), nullptr);
  EXPECT_STREQ(r.error().value("ERROR")->c_str(), "refused");
  ASSERT_EQ(r.hostnameList().count(), 1);
  EXPECT_EQ(r.hostnameList().at(0)->toString(), ZtString("sup:50010"));
  EXPECT_EQ(r.hostnameList().at(0)->id(), 3);
  ASSERT_EQ(r.callbackIdList().count(), 1);
  EXPECT_EQ(r.callbackIdList().at(0)->id(), 8);
  EXPECT_EQ(r.callbackIdList().at(0)->callId(), 80);
}

}  // namespace

TEST(Result, DefaultGoldenBytes) {
  ZtResult r;
  // Empty lists are still written, each as a 12-byte header and an 8-byte count of 0. The fault
  // list comes first although its tag is 3, so the order of the fields does not follow the tags.
  // The error is 40 (0x28) bytes: 8 for the number, 12 for the header of its values, and 20 (0x14)
  // for the empty hash inside them.
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0xBA, 0x00, 0x00, 0x00, 0x08,  // fault_list (186)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x08,  // job_id_list (18)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x08,  // work_id_list (60)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0xAF, 0x00, 0x00, 0x00, 0x28,  // error (175), 40 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          //   number 0
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00, 0x14,  //   values: macro (98)
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x08,  //     string hash (56)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x08,  // hostname_list (64)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x00, 0x00, 0x08,  // callback_id_list (198)
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(packed(r), expected);
  EXPECT_EQ(r.error().number(), 0);
}

TEST(Result, TwoFaultsGoUnderTheItemTagInOrder) {
  ZtResult r;
  ZtFault* a = new ZtFault();
  a->error().setNumber(7);
  a->jobIdList().append(new ZtJobId(5));
  r.faultList().append(a);
  ZtFault* b = new ZtFault();
  b->error().setNumber(9);
  r.faultList().append(b);
  // Gives the 40-byte body of an error without its header only in part: nested() writes that
  // header first, 12 bytes, so the whole comes to 52, the figure used in the sums below.
  auto error = [](int number) {
    return cat({nested(1, 175, 40), intField(1, number), nested(2, 98, 20), emptyContainer(1, 56)});
  };
  // Fault bodies: 52 (error) + 48 (one job id) + 20 + 20 = 140, and 52 + 3 x 20 = 112.
  Bytes expected = doc({
      nested(3, 186, 8 + 12 + 140 + 12 + 112),
      intField(1, 2),
      nested(10, 187, 140),
      error(7),
      nested(2, 18, 36),
      intField(1, 1),
      nested(10, 19, 16),
      intField(1, 5),
      intField(2, -1),
      emptyContainer(3, 60),
      emptyContainer(4, 64),
      nested(10, 187, 112),
      error(9),
      emptyContainer(2, 18),
      emptyContainer(3, 60),
      emptyContainer(4, 64),
      emptyContainer(1, 18),
      emptyContainer(2, 60),
      defaultError(4),
      emptyContainer(5, 64),
      emptyContainer(6, 198),
  });
  EXPECT_EQ(packed(r), expected);

  // The first fault has a job id and the second has none, so an element that strayed from one
  // fault into the next would show in the counts.
  ZtResult back;
  ASSERT_EQ(unpackBytes(back, expected), 0);
  ASSERT_EQ(back.faultList().count(), 2);
  EXPECT_EQ(back.faultList().at(0)->error().number(), 7);
  ASSERT_EQ(back.faultList().at(0)->jobIdList().count(), 1);
  EXPECT_EQ(back.faultList().at(0)->jobIdList().at(0)->id(), 5);
  EXPECT_EQ(back.faultList().at(1)->error().number(), 9);
  EXPECT_EQ(back.faultList().at(1)->jobIdList().count(), 0);
}

TEST(Result, EveryFieldTravelsInBothForms) {
  ZtResult r;
  fillResult(r);
  // The bytes are taken before toXml() is called on the same record, as both forms are produced
  // from it.
  Bytes b = packed(r);
  // Reading would succeed in any order of tags, so the order of writing is checked here by itself.
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{3, 1, 2, 4, 5, 6}));
  ZtResult bin;
  ASSERT_EQ(unpackBytes(bin, b), 0);
  expectFilled(bin);
  ASSERT_TRUE(r.toXml());
  ZtResult xml;
  ASSERT_EQ(fromXmlText(xml, r), 0);
  expectFilled(xml);
}

// The type id in a nested header is compared with the one the tag calls for. Each row is run
// twice, with the right type and with a wrong one, and a field after it tells whether reading went
// on: one element when the type fits, none when it does not. In both cases unpacking returns 0, so
// the caller gets no error for the part that was not read.
TEST(Result, NestedMembersAreTakenOnlyWithTheirOwnTypeId) {
  // A member claiming another type ends the result: the list after it stays empty.
  const struct {
    int tag;
    int typeId;
    int otherType;
  } table[] = {{3, 186, 18}, {1, 18, 60}, {2, 60, 18}, {4, 175, 52}, {5, 64, 63}, {6, 198, 197}};
  for (const auto& row : table) {
    for (int type : {row.typeId, row.otherType}) {
      // The trailing field: one job id (tag 1), or one work id when tag 1 is the row.
      Bytes trailing = row.tag == 1
                           ? cat({nested(2, 60, 8 + 12 + 8), intField(1, 1), nested(10, 59, 8), intField(1, 4)})
                           : cat({nested(1, 18, 8 + 12 + 8), intField(1, 1), nested(10, 19, 8), intField(1, 4)});
      // The member itself has an 8-byte body holding one integer 0 under tag 1, which is a count
      // of 0 for a list and number 0 for the error, so the same bytes serve all six rows.
      Bytes d = doc({nested(row.tag, type, 8), intField(1, 0), trailing});
      ZtResult r;
      ASSERT_EQ(unpackBytes(r, d), 0);
      // When the row is the job id list itself, the work id list has to be the witness, because
      // the job id list is already the member being tested.
      int got = row.tag == 1 ? r.workIdList().count() : r.jobIdList().count();
      EXPECT_EQ(got, type == row.typeId ? 1 : 0) << "tag " << row.tag << " type " << type;
    }
  }
}

TEST(Result, TakeFromMovesTheElementsAndTheError) {
  // The target starts with contents of its own, so the test sees them replaced and not added to:
  // two faults must remain, not three.
  ZtResult target;
  target.jobIdList().append(new ZtJobId(1));
  target.faultList().append(new ZtFault());
  target.hostnameList().append(new ZtHostname("old"));
  target.error().setNumber(3);
  // The addresses are kept as plain pointers to compare later. They outlive the source on purpose,
  // and equal addresses prove that the elements were handed over and not copied.
  std::vector<const void*> moved;
  {
    ZtResult source;
    fillResult(source);
    moved = {source.hostnameList().at(0), source.faultList().at(0), source.faultList().at(1),
             source.jobIdList().at(0),    source.workIdList().at(0), source.callbackIdList().at(0)};
    target.takeFrom(source);
    EXPECT_EQ(source.hostnameList().count(), 0);
    EXPECT_EQ(source.faultList().count(), 0);
    EXPECT_EQ(source.jobIdList().count(), 0);
    EXPECT_EQ(source.workIdList().count(), 0);
    EXPECT_EQ(source.callbackIdList().count(), 0);
    // The source's error is copied, not moved.
    EXPECT_EQ(source.error().number(), 2051);
  }
  // The source is gone; the moved elements live on in the target, in order.
  expectFilled(target);
  std::vector<const void*> now = {target.hostnameList().at(0), target.faultList().at(0),
                                  target.faultList().at(1),    target.jobIdList().at(0),
                                  target.workIdList().at(0),   target.callbackIdList().at(0)};
  EXPECT_EQ(now, moved);
  // Taking from itself must change nothing; emptying the target before moving would lose all the
  // elements.
  target.takeFrom(target);
  expectFilled(target);
  // A source with empty lists empties the target.
  ZtResult empty;
  target.takeFrom(empty);
  EXPECT_EQ(target.faultList().count(), 0);
  EXPECT_EQ(target.jobIdList().count(), 0);
  EXPECT_EQ(target.error().number(), 0);
  // The error is replaced as a whole, so its named values go along with the number.
  EXPECT_EQ(target.error().value("ERROR"), nullptr);
}

TEST(Fault, KeepsItsWorkIdsAndHostNamesApart) {
  // error 4, then a work id 7:r under tag 3 and a host name "h", port 5 under tag 4.
  Bytes d = doc({nested(1, 175, 8), intField(1, 4), nested(3, 60, 8 + 12 + 25), intField(1, 1), nested(10, 59, 25),
                 intField(1, 7), stringField(2, "r"), intField(3, 70), nested(4, 64, 8 + 12 + 25), intField(1, 1),
                 nested(10, 63, 25), stringField(1, "h"), intField(2, 5), intField(3, -1)});
  ZtFault f;
  ASSERT_EQ(unpackBytes(f, d), 0);
  EXPECT_EQ(f.error().number(), 4);
  EXPECT_EQ(f.jobIdList().count(), 0);
  // The two lists have bodies of the same size and much the same shape, so mixing up tags 3 and 4
  // would be easy to miss without looking at the text of both elements.
  ASSERT_EQ(f.workIdList().count(), 1);
  EXPECT_EQ(f.workIdList().at(0)->toString(), ZtString("7:r"));
  EXPECT_EQ(f.workIdList().at(0)->workId(), 70);
  ASSERT_EQ(f.hostnameList().count(), 1);
  EXPECT_EQ(f.hostnameList().at(0)->toString(), ZtString("h:5"));
}

// A fault follows the same rule as a result: a member with another type id ends the reading, and
// what follows it is not taken.
TEST(Fault, DefaultGoldenBytesAndNestedTypeIds) {
  ZtFault f;
  EXPECT_EQ(packed(f), doc({defaultError(1), emptyContainer(2, 18), emptyContainer(3, 60), emptyContainer(4, 64)}));
  const struct {
    int tag;
    int typeId;
    int otherType;
  } table[] = {{1, 175, 98}, {2, 18, 60}, {3, 60, 64}, {4, 64, 18}};
  for (const auto& row : table) {
    for (int type : {row.typeId, row.otherType}) {
      // A trailing error number (or, for the error row, a job id list with one id).
      Bytes trailing = row.tag == 1
                           ? cat({nested(2, 18, 8 + 12 + 8), intField(1, 1), nested(10, 19, 8), intField(1, 4)})
                           : cat({nested(1, 175, 8), intField(1, 6)});
      ZtFault g;
      ASSERT_EQ(unpackBytes(g, doc({nested(row.tag, type, 8), intField(1, 0), trailing})), 0);
      // The trailing number 6 differs from the default 0 of an error, so it can only come from the
      // field behind the member. In the error row a job id list plays that part, since the error
      // is what is being tested.
      bool tookTrailing = row.tag == 1 ? g.jobIdList().count() == 1 : g.error().number() == 6;
      EXPECT_EQ(tookTrailing, type == row.typeId) << "tag " << row.tag << " type " << type;
    }
  }
}

// The list is packed here as a document of its own, not inside a result, so its type id does not
// appear in the bytes and is checked directly.
TEST(FaultList, TravelsWithItsFaults) {
  ZtFaultList l;
  EXPECT_EQ(l.typeId(), 186);
  EXPECT_STREQ(l.typeName(), "fault_list");
  l.append(makeFault(1, 10, "a"));
  l.append(makeFault(2, 20, "b"));
  ZtFaultList bin;
  ASSERT_EQ(unpackBytes(bin, packed(l)), 0);
  ASSERT_EQ(bin.count(), 2);
  expectFault(bin.at(0), 1, 10, "a");
  expectFault(bin.at(1), 2, 20, "b");
  ASSERT_TRUE(l.toXml());
  ZtFaultList xml;
  ASSERT_EQ(fromXmlText(xml, l), 0);
  ASSERT_EQ(xml.count(), 2);
  expectFault(xml.at(1), 2, 20, "b");
}

TEST(AdminResult, UserListFollowsTheResultUnderItsOwnTag) {
  ZtAdminResult r;
  // An admin result writes the fields of a result, in the same order, and adds the user list under
  // tag 7 after them.
  EXPECT_EQ(packed(r), doc({emptyContainer(3, 186), emptyContainer(1, 18), emptyContainer(2, 60), defaultError(4),
                            emptyContainer(5, 64), emptyContainer(6, 198), emptyContainer(7, 55)}));
  fillResult(r);
  r.userList().append(new ZtString("alice"));
  r.userList().append(new ZtString("bob"));
  Bytes b = packed(r);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{3, 1, 2, 4, 5, 6, 7}));
  // Both readings go through the same checks. The base fields come first, which shows that the
  // added list does not disturb them.
  auto check = [](const ZtAdminResult& a) {
    expectFilled(a);
    ASSERT_EQ(a.userList().count(), 2);
    EXPECT_STREQ(a.userList().at(0)->c_str(), "alice");
    EXPECT_STREQ(a.userList().at(1)->c_str(), "bob");
  };
  ZtAdminResult bin;
  ASSERT_EQ(unpackBytes(bin, b), 0);
  check(bin);
  ASSERT_TRUE(r.toXml());
  ZtAdminResult xml;
  ASSERT_EQ(fromXmlText(xml, r), 0);
  check(xml);

  // The user list is a string list: another type under tag 7 is not taken.
  for (int type : {55, 56}) {
    ZtAdminResult a;
    // The body is 17 bytes: 8 for the count and 9 for the string "u". It is the same for both
    // types, so just the type id in the header decides whether the user is taken.
    ASSERT_EQ(unpackBytes(a, doc({nested(7, type, 17), intField(1, 1), stringField(10, "u")})), 0);
    EXPECT_EQ(a.userList().count(), type == 55 ? 1 : 0) << type;
  }
}
