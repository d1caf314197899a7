#include <gtest/gtest.h>

#include <string>

#include "records/record_test_util.h"
#include "records/zt_event.h"

namespace {

void expectSamePost(const ZtPost& a, const ZtPost& b) {
  EXPECT_EQ(a.pid(), b.pid());
  EXPECT_EQ(a.id(), b.id());
  EXPECT_EQ(a.port(), b.port());
  EXPECT_TRUE(a.triggers().sameBytes(b.triggers()));
  EXPECT_EQ(a.address().value(), b.address().value());
}

void expectSameEvent(const ZtEvent& a, const ZtEvent& b) {
  EXPECT_EQ(a.category(), b.category());
  EXPECT_TRUE(a.label().sameBytes(b.label()));
  EXPECT_EQ(a.jobId(), b.jobId());
  EXPECT_EQ(a.subId(), b.subId());
  EXPECT_TRUE(a.textId().sameBytes(b.textId()));
  EXPECT_TRUE(a.name().sameBytes(b.name()));
  EXPECT_TRUE(a.extra().sameBytes(b.extra()));
  EXPECT_EQ(a.start(), b.start());
  EXPECT_EQ(a.interval(), b.interval());
  EXPECT_EQ(a.flag(), b.flag());
  EXPECT_EQ(a.callback(), b.callback());
  EXPECT_EQ(a.pid(), b.pid());
  EXPECT_EQ(a.id(), b.id());
}

ZtPost samplePost() {
  ZtPost p;
  p.setPid(1234);
  p.setId(7);
  p.setPort(5001);
  p.setTriggers("job.done");
  p.setAddress(ZtAddress(0xC0A80114u));  // 192.168.1.20
  return p;
}

ZtEvent sampleEvent() {
  ZtEvent e;
  e.setCategory(9);
  e.setLabel("nightly");
  e.setJobId(120);
  e.setSubId(3);
  e.setTextId("t-77");
  e.setName("render done");
  e.setExtra("a<b & \"c\"");
  e.setStart(86400);
  e.setInterval(3600);
  e.setFlag(5);
  e.setCallback(11);
  e.setPid(4242);
  e.setId(17);
  return e;
}

}  // namespace

TEST(Post, DefaultGoldenBytes) {
  ZtPost p;
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                                      // version
      0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,              // pid -1
      0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,              // id -1
      0x00, 0x04, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,              // port -1
      0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,              // triggers ""
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00,  // address: type 13,
      0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  //   8 bytes: value 0
  };
  EXPECT_EQ(packed(p), expected);
}

TEST(Post, GoldenBytesAndXmlWithEveryField) {
  ZtPost p = samplePost();
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                          // version
      0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x04, 0xD2,  // pid 1234
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,  // id 7
      0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x13, 0x89,  // port 5001
      0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08,  // triggers, 8 bytes
      'j',  'o',  'b',  '.',  'd',  'o',  'n',  'e',
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0D,  // address, type 13
      0x00, 0x00, 0x00, 0x08,                          // 8 bytes
      0x00, 0x01, 0x00, 0x01, 0xC0, 0xA8, 0x01, 0x14,  // value 192.168.1.20
  };
  EXPECT_EQ(packed(p), expected);
  ZtPost back;
  ASSERT_EQ(unpackBytes(back, expected), 0);
  expectSamePost(back, p);

  const std::string xml =
      "<version>1</version>\n"
      "<object type = 'post'>\n"
      "\t<pid>1234</pid>\n"
      "\t<id>7</id>\n"
      "\t<port>5001</port>\n"
      "\t<triggers>job.done</triggers>\n"
      "\t<address>\n"
      "\t\t<object type = 'address'>\n"
      "\t\t\t<value>-1062731500</value>\n"
      "\t\t</object>\n"
      "\t</address>\n"
      "</object>";
  EXPECT_EQ(xmlOf(p), xml);
  ZtPost fromXml;
  ASSERT_EQ(fromXmlText(fromXml, xml), 0);
  expectSamePost(fromXml, p);
}

TEST(Post, AssignmentCopiesAllFiveFields) {
  ZtPost src = samplePost();
  ZtPost dst;
  dst.setTriggers("old text that must go");
  dst = src;
  expectSamePost(dst, src);
  EXPECT_FALSE(dst.address().isUnset());

  // The unset flag travels too, in both directions.
  ZtPost fresh;
  dst = fresh;
  EXPECT_TRUE(dst.address().isUnset());
  EXPECT_EQ(dst.pid(), -1);
  EXPECT_TRUE(dst.triggers().empty());

  ZtPost self = samplePost();
  ZtPost& alias = self;
  self = alias;
  expectSamePost(self, samplePost());

  // A copy starts without packed bytes.
  src.pack();
  ZtPost copy(src);
  EXPECT_EQ(copy.bufferLength(), 0);
  expectSamePost(copy, src);
}

TEST(Post, FieldIsTakenOnlyWhenTagAndKindMatch) {
  // Each document holds one odd field, then port (tag 4) = 77: the odd field
  // must land nowhere and the loop must go on to the port.
  const Bytes port77 = {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4D};
  const struct {
    const char* what;
    Bytes field;
    int pid;
    int id;
    const char* triggers;
  } table[] = {
      {"pid as int", {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}, 5, -1, ""},
      {"pid as string", {0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, '5'}, -1, -1, ""},
      {"triggers as int", {0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}, -1, -1, ""},
      {"triggers as string", {0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'x'}, -1, -1, "x"},
      {"tag 0 int", {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}, -1, -1, ""},
      {"id as bool", {0x00, 0x01, 0x00, 0x06, 0x01}, -1, -1, ""},
      {"address as int", {0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}, -1, -1, ""},
  };
  for (const auto& row : table) {
    ZtPost p;
    ASSERT_EQ(unpackBytes(p, cat({{0, 0, 0, 1}, row.field, port77})), 0) << row.what;
    EXPECT_EQ(p.pid(), row.pid) << row.what;
    EXPECT_EQ(p.id(), row.id) << row.what;
    EXPECT_STREQ(p.triggers().c_str(), row.triggers) << row.what;
    EXPECT_TRUE(p.address().isUnset()) << row.what;
    EXPECT_EQ(p.address().value(), 0u) << row.what;
    EXPECT_EQ(p.port(), 77) << row.what;
  }
}

TEST(Post, AddressOfAnotherTypeEndsThePostButNotTheListAroundIt) {
  // A post list of two posts. The first post's address claims type 33 (time):
  // that post keeps pid 5 and loses everything after the address (port 9);
  // the second post is read whole.
  Bytes doc = cat({
      {0x00, 0x00, 0x00, 0x01},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02},                          // count 2
      {0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x85, 0x00, 0x00, 0x00, 0x24},  // post, 36 bytes
      {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05},                          //   pid 5
      {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},  //   "address" type 33
      {0x00, 0x01, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x01},                          //     value
      {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09},                          //   port 9
      {0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x85, 0x00, 0x00, 0x00, 0x10},  // post, 16 bytes
      {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06},                          //   pid 6
      {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0A},                          //   port 10
  });
  ZtPostList list;
  ASSERT_EQ(unpackBytes(list, doc), 0);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.at(0)->pid(), 5);
  EXPECT_TRUE(list.at(0)->address().isUnset());
  EXPECT_EQ(list.at(0)->address().value(), 0u);
  EXPECT_EQ(list.at(0)->port(), -1);
  EXPECT_EQ(list.at(1)->pid(), 6);
  EXPECT_EQ(list.at(1)->port(), 10);

  // The same address with its own type id 13 is read.
  doc[4 + 8 + 12 + 8 + 7] = 0x0D;
  ZtPostList good;
  ASSERT_EQ(unpackBytes(good, doc), 0);
  ASSERT_EQ(good.count(), 2);
  EXPECT_EQ(good.at(0)->address().value(), 0x0A000001u);
  EXPECT_EQ(good.at(0)->port(), 9);
}

TEST(Event, GoldenBytesInWrittenOrder) {
  ZtEvent e;
  e.setLabel("L");
  e.setName("n");
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                                 // version
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04,         // category 4
      0x00, 0x0B, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'L',    // label
      0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,         // job_id -1
      0x00, 0x03, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,         // sub_id -1
      0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,         // text_id ""
      0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'n',    // name
      0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,         // extra ""
      0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,         // start 0
      0x00, 0x06, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,         // interval -1
      0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,         // flag 0
      0x00, 0x0A, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,         // callback -1
      0x00, 0x0C, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,         // pid -1
      0x00, 0x0D, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,         // id 0
  };
  EXPECT_EQ(packed(e), expected);
}

TEST(Event, OnlyCategoryAndNameLeaveTheRestAtDefaults) {
  Bytes doc = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,                          // category 2
      0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 'w', 'a', 'k', 'e',      // name
  };
  ZtEvent e;
  ASSERT_EQ(unpackBytes(e, doc), 0);
  ZtEvent expected;
  expected.setCategory(2);
  expected.setName("wake");
  expectSameEvent(e, expected);
  EXPECT_EQ(e.jobId(), -1);
  EXPECT_EQ(e.interval(), -1);
  EXPECT_EQ(e.callback(), -1);
  EXPECT_EQ(e.id(), 0);
}

TEST(Event, RoundTripsEveryFieldInBothForms) {
  ZtEvent e = sampleEvent();
  e.pack();
  ZtEvent bin;
  ASSERT_EQ(bin.unpack(e.buffer(), e.bufferLength()), 0);
  expectSameEvent(bin, e);
  ZtEvent xml;
  ASSERT_EQ(fromXmlText(xml, xmlOf(e)), 0);
  expectSameEvent(xml, e);
  ZtEvent copy(e);
  expectSameEvent(copy, e);
}

TEST(Post, RoundTripsEveryFieldInBothFormsAndInAList) {
  ZtPost p = samplePost();
  p.pack();
  ZtPost bin;
  ASSERT_EQ(bin.unpack(p.buffer(), p.bufferLength()), 0);
  expectSamePost(bin, p);
  ZtPost xml;
  ASSERT_EQ(fromXmlText(xml, xmlOf(p)), 0);
  expectSamePost(xml, p);

  ZtPostList list;
  list.append(new ZtPost(samplePost()));
  ZtPost* second = new ZtPost();
  second->setTriggers("other");
  list.append(second);
  ZtPostList viaBin;
  list.pack();
  ASSERT_EQ(viaBin.unpack(list.buffer(), list.bufferLength()), 0);
  ZtPostList viaXml;
  ASSERT_EQ(fromXmlText(viaXml, xmlOf(list)), 0);
  for (const ZtPostList* got : {&viaBin, &viaXml}) {
    ASSERT_EQ(got->count(), 2);
    expectSamePost(*got->at(0), samplePost());
    expectSamePost(*got->at(1), *second);
  }
}

TEST(Subscription, GoldenBytesDefaultsAndRoundTrip) {
  ZtSubscription s;
  EXPECT_EQ(s.port(), -1);
  EXPECT_TRUE(s.address().isUnset());
  s.setAddress(ZtAddress(0x0A000005u));  // 10.0.0.5
  s.setPort(7000);
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                                                  // version
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x08,  // address, type 13, 8 bytes
      0x00, 0x01, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x05,                          //   value
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x1B, 0x58,                          // port 7000
  };
  EXPECT_EQ(packed(s), expected);
  ZtSubscription bin;
  ASSERT_EQ(unpackBytes(bin, expected), 0);
  EXPECT_EQ(bin.address().value(), 0x0A000005u);
  EXPECT_EQ(bin.port(), 7000);
  ZtSubscription xml;
  ASSERT_EQ(fromXmlText(xml, xmlOf(s)), 0);
  EXPECT_EQ(xml.address().value(), 0x0A000005u);
  EXPECT_EQ(xml.port(), 7000);

  // Without a port field the port stays -1; an address of another type (33)
  // ends the record, so the port after it is not read either.
  ZtSubscription noPort;
  ASSERT_EQ(unpackBytes(noPort, Bytes(expected.begin(), expected.begin() + 24)), 0);
  EXPECT_EQ(noPort.address().value(), 0x0A000005u);
  EXPECT_EQ(noPort.port(), -1);
  Bytes wrongType = expected;
  wrongType[4 + 7] = 0x21;
  ZtSubscription cut;
  ASSERT_EQ(unpackBytes(cut, wrongType), 0);
  EXPECT_EQ(cut.address().value(), 0u);
  EXPECT_EQ(cut.port(), -1);
}

TEST(EventLists, CarryTheirOwnTypesAndElements) {
  ZtEventList events;
  ZtSubscriptionList subs;
  ZtPostList posts;
  EXPECT_EQ(events.typeId(), 17);
  EXPECT_STREQ(events.typeName(), "event_list");
  EXPECT_EQ(subs.typeId(), 153);
  EXPECT_STREQ(subs.typeName(), "subscription_list");
  EXPECT_EQ(posts.typeId(), 134);
  EXPECT_STREQ(posts.typeName(), "post_list");

  events.append(new ZtEvent(sampleEvent()));
  events.append(new ZtEvent());
  events.pack();
  // count 2, then the first element under tag 10 as a nested record of type 16.
  ASSERT_GE(events.bufferLength(), 4 + 8 + 12);
  EXPECT_EQ(Bytes(events.buffer() + 12, events.buffer() + 20),
            (Bytes{0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x10}));
  ZtEventList back;
  ASSERT_EQ(back.unpack(events.buffer(), events.bufferLength()), 0);
  ASSERT_EQ(back.count(), 2);
  expectSameEvent(*back.at(0), sampleEvent());
  expectSameEvent(*back.at(1), ZtEvent());

  ZtSubscription* s = new ZtSubscription();
  s->setPort(1);
  subs.append(s);
  ZtSubscriptionList subsBack;
  ASSERT_EQ(fromXmlText(subsBack, xmlOf(subs)), 0);
  ASSERT_EQ(subsBack.count(), 1);
  EXPECT_EQ(subsBack.at(0)->port(), 1);
}
