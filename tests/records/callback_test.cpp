#include <gtest/gtest.h>

#include <string>

#include "records/field_walk_util.h"
#include "records/record_test_util.h"
#include "records/zt_callback.h"

namespace {

ZtCallback sampleCallback() {
  ZtCallback c;
  c.setId(21);
  c.setPid(1010);
  c.setCode("print('done')");
  c.setTriggers("complete,failed");
  c.setLanguage(2);
  c.setMax(55);
  c.setCount(44);
  c.setUser("alice");
  c.setReady("1");
  c.setLastUpdate(ZtTime(123456));
  return c;
}

void expectSample(const ZtCallback& c) {
  EXPECT_EQ(c.id(), 21);
  EXPECT_EQ(c.pid(), 1010);
  EXPECT_STREQ(c.code().c_str(), "print('done')");
  EXPECT_STREQ(c.triggers().c_str(), "complete,failed");
  EXPECT_EQ(c.language(), 2);
  EXPECT_EQ(c.max(), 55);
  EXPECT_EQ(c.count(), 44);
  EXPECT_STREQ(c.user().c_str(), "alice");
  EXPECT_STREQ(c.ready().c_str(), "1");
  EXPECT_EQ(c.lastUpdate().value(), 123456);
}

}  // namespace

TEST(Callback, DefaultGoldenBytes) {
  ZtCallback c;
  Bytes expected = cat({
      {0x00, 0x00, 0x00, 0x01},
      {0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},        // id -1
      {0x00, 0x0A, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},        // pid -1
      {0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},        // code ""
      {0x00, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},        // triggers ""
      {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05},        // language 5
      {0x00, 0x05, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},        // max -1
      {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},        // count 0
      {0x00, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},        // user ""
      {0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x30},  // ready "0"
      // lastupdate: time, type 33, 8 bytes: tag 1 int 0
      {0x00, 0x0B, 0x00, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x08},
      {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
  });
  EXPECT_EQ(packed(c), expected);
}

TEST(Callback, DefaultXmlText) {
  ZtCallback c;
  ASSERT_TRUE(c.toXml());
  EXPECT_EQ(xmlText(c),
            "<version>1</version>\n<object type = 'callback'>\n"
            "\t<id>-1</id>\n\t<pid>-1</pid>\n\t<code></code>\n\t<triggers></triggers>\n"
            "\t<language>5</language>\n\t<max>-1</max>\n\t<count>0</count>\n\t<user></user>\n"
            "\t<ready>0</ready>\n"
            "\t<lastupdate>\n\t\t<object type = 'time'>\n\t\t\t<value>0</value>\n\t\t</object>\n"
            "\t</lastupdate>\n</object>");
}

TEST(Callback, EveryFieldTravelsInBothFormsAndCopies) {
  ZtCallback c = sampleCallback();
  Bytes b = packed(c);
  EXPECT_EQ(topLevelTags(b), (std::vector<int>{1, 10, 3, 6, 2, 5, 4, 9, 8, 11}));
  ZtCallback bin;
  ASSERT_EQ(bin.unpack(b.data(), static_cast<int>(b.size())), 0);
  expectSample(bin);

  ASSERT_TRUE(c.toXml());
  ZtCallback xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(c.buffer()), c.bufferLength()), 0);
  expectSample(xml);

  ZtCallback copied(c);
  expectSample(copied);
  ZtCallback assigned;
  assigned = c;
  expectSample(assigned);
  ZtCallback viaCopyFrom;
  viaCopyFrom.copyFrom(c);
  expectSample(viaCopyFrom);
}

TEST(Callback, LanguageNamesBothWays) {
  const struct {
    int code;
    const char* name;
  } table[] = {{1, "perl"}, {2, "python"}, {3, "tcl"},        {4, "velt"},          {5, "unknown"},
               {6, "post"}, {7, "mail"},   {8, "dependency"}, {9, "auto_wrangling"}};
  for (const auto& row : table) {
    ZtCallback c;
    c.setLanguageName(row.name);
    EXPECT_EQ(c.language(), row.code) << row.name;
    EXPECT_STREQ(c.languageName().c_str(), row.name);
  }
}

TEST(Callback, UnknownLanguagesReadAndNameAsFive) {
  for (const char* text : {"", "Perl", "PYTHON", "perl ", " tcl", "auto-wrangling", "unknown"}) {
    ZtCallback c;
    c.setLanguage(1);
    c.setLanguageName(text);
    EXPECT_EQ(c.language(), 5) << '"' << text << '"';
  }
  for (int code : {0, -1, 10, 12, 5}) {
    ZtCallback c;
    c.setLanguage(code);
    EXPECT_STREQ(c.languageName().c_str(), "unknown") << code;
    // The code itself is kept and travels unchanged.
    Bytes b = packed(c);
    ZtCallback back;
    back.setLanguage(3);
    ASSERT_EQ(back.unpack(b.data(), static_cast<int>(b.size())), 0);
    EXPECT_EQ(back.language(), code);
  }
}

TEST(Callback, RecordWithoutLanguageFieldGoesOutAsUnknown) {
  // Only id = 7 arrives.
  Bytes doc = {0, 0, 0, 1, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
  ZtCallback c;
  ASSERT_EQ(c.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  EXPECT_EQ(c.id(), 7);
  EXPECT_EQ(c.language(), 5);
  EXPECT_STREQ(c.ready().c_str(), "0");
  Bytes out = packed(c);
  // language is the fifth field: after the version and four 8-byte fields.
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(Bytes(out.begin() + 36, out.begin() + 44), (Bytes{0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}));
}

TEST(Callback, LastUpdateIsTakenOnlyAsATime) {
  const Bytes trailing = {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09};  // count 9
  for (uint8_t id : {uint8_t{33}, uint8_t{2}, uint8_t{34}}) {
    Bytes doc = cat({{0, 0, 0, 1},
                     {0x00, 0x0B, 0x00, 0x04, 0x00, 0x00, 0x00, id, 0x00, 0x00, 0x00, 0x08},
                     {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00},
                     trailing});
    ZtCallback c;
    ASSERT_EQ(c.unpack(doc.data(), static_cast<int>(doc.size())), 0);
    EXPECT_EQ(c.lastUpdate().value(), id == 33 ? 256 : 0) << int(id);
    EXPECT_EQ(c.count(), id == 33 ? 9 : 0) << int(id);
  }
}

TEST(CallbackList, TravelsAndCopiesItsCallbacks) {
  ZtCallbackList list;
  list.append(new ZtCallback(sampleCallback()));
  list.append(new ZtCallback());
  auto check = [](const ZtCallbackList& l) {
    ASSERT_EQ(l.count(), 2);
    expectSample(*l.at(0));
    EXPECT_EQ(l.at(1)->language(), 5);
    EXPECT_STREQ(l.at(1)->ready().c_str(), "0");
  };
  Bytes b = packed(list);
  // count 2, then the first element as a nested record of type 46.
  ASSERT_GE(b.size(), 24u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 20), (Bytes{0, 0, 0, 1, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
                                                     0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2E}));
  ZtCallbackList bin;
  ASSERT_EQ(bin.unpack(b.data(), static_cast<int>(b.size())), 0);
  check(bin);
  ASSERT_TRUE(list.toXml());
  ZtCallbackList xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(list.buffer()), list.bufferLength()), 0);
  check(xml);
  ZtCallbackList copy(list);
  check(copy);
}
