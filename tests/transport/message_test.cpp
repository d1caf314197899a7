#include "transport/zt_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes packed(ZtPack& r) {
  r.pack();
  return Bytes(r.buffer(), r.buffer() + r.bufferLength());
}

const Bytes kDocument = {0, 0, 0, 1};
// tag 1104
const Bytes kTag = {0, 1, 0, 1, 0, 0, 0x04, 0x50};
const Bytes kUser = {0, 2, 0, 3, 0, 0, 0, 3, 'b', 'o', 'b'};
const Bytes kDomain = {0, 5, 0, 3, 0, 0, 0, 1, '.'};
// A macaddress (155) of 25 bytes: its text under tag 1.
const Bytes kMac = {0,   6,   0,   4,   0,   0,   0,   0x9b, 0,   0,   0,   0x19, 0,   1,   0,   3,   0,
                    0,   0,   17,  '0', '0', ':', '1', 'A',  ':', '2', 'B', ':',  '3', 'C', ':', '4', 'D',
                    ':', '5', 'E'};
// content type 55
const Bytes kContentType = {0, 4, 0, 1, 0, 0, 0, 0x37};
// A string list (55) of 18 bytes: count 1, then "ev" under tag 10.
const Bytes kContent = {0, 3, 0, 4, 0, 0, 0, 0x37, 0, 0, 0, 0x12, 0, 1, 0, 1,
                        0, 0, 0, 1, 0, 0x0a, 0, 3, 0, 0, 0, 2, 'e', 'v'};
// version 530
const Bytes kVersion = {0, 7, 0, 1, 0, 0, 0x02, 0x12};
const Bytes kVeltDomain = {0, 8, 0, 3, 0, 0, 0, 4, 'f', 'a', 'r', 'm'};
const Bytes kVeltRegion = {0, 9, 0, 3, 0, 0, 0, 0};

const Bytes kSmallMessage =
    cat({kDocument, kTag, kUser, kDomain, kMac, kContentType, kContent, kVersion, kVeltDomain, kVeltRegion});

int unpackBytes(ZtMessage& m, const Bytes& b) { return m.unpack(b.data(), static_cast<int>(b.size())); }

const ZtStringList* stringListContent(const ZtMessage& m) {
  if (!m.content() || m.content()->typeId() != 55) return nullptr;
  return static_cast<const ZtStringList*>(m.content());
}

}  // namespace

TEST(Message, SmallMessageGoldenBytes) {
  ZtMessage m(1104);
  m.setUser("bob");
  m.setDomain(".");
  m.setMacAddress(ZtMacAddress("00:1a:2b:3c:4d:5e"));
  m.setVeltDomain("farm");
  ZtStringList* list = new ZtStringList();
  list->append(new ZtString("ev"));
  m.setContent(list);
  EXPECT_EQ(m.contentType(), 55);
  EXPECT_EQ(packed(m), kSmallMessage);
}

TEST(Message, SmallMessageReadsBackEveryField) {
  ZtMessage m;
  ASSERT_EQ(unpackBytes(m, kSmallMessage), kZtUnpackOk);
  EXPECT_EQ(m.tag(), 1104);
  EXPECT_EQ(m.user(), ZtString("bob"));
  EXPECT_EQ(m.domain(), ZtString("."));
  EXPECT_EQ(m.macAddress().text(), ZtString("00:1A:2B:3C:4D:5E"));
  EXPECT_EQ(m.contentType(), 55);
  const ZtStringList* list = stringListContent(m);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(*list->at(0), ZtString("ev"));
  EXPECT_FALSE(m.contentLent());
  EXPECT_EQ(m.version(), 530);
  EXPECT_EQ(m.veltDomain(), ZtString("farm"));
  EXPECT_EQ(m.veltRegion(), ZtString(""));
}

TEST(Message, WithoutContentPacksNoContentField) {
  // The null MAC address travels as an empty text.
  const Bytes expected = cat({kDocument,
                              {0, 1, 0, 1, 0, 0, 0, 5},
                              {0, 2, 0, 3, 0, 0, 0, 0},
                              {0, 5, 0, 3, 0, 0, 0, 0},
                              {0, 6, 0, 4, 0, 0, 0, 0x9b, 0, 0, 0, 8, 0, 1, 0, 3, 0, 0, 0, 0},
                              {0, 4, 0, 1, 0, 0, 0, 0},
                              kVersion,
                              {0, 8, 0, 3, 0, 0, 0, 0},
                              {0, 9, 0, 3, 0, 0, 0, 0}});
  ZtMessage m(5);
  EXPECT_EQ(m.contentType(), 0);
  EXPECT_EQ(packed(m), expected);

  // Once a content was attached its type stays, with or without the content.
  ZtStringList list;
  m.lendContent(&list);
  m.setContent(nullptr);
  EXPECT_EQ(m.contentType(), 55);
  EXPECT_EQ(m.content(), nullptr);
}

TEST(Message, MissingVersionKeepsThePresetOne) {
  const Bytes noVersion = cat({kDocument, kTag});
  const struct {
    int preset;
  } table[] = {{0}, {350}};
  for (const auto& row : table) {
    ZtMessage m;
    if (row.preset) m.setVersion(row.preset);
    ASSERT_EQ(unpackBytes(m, noVersion), kZtUnpackOk);
    EXPECT_EQ(m.tag(), 1104);
    EXPECT_EQ(m.version(), row.preset ? row.preset : 530);
  }
}

TEST(Message, UnreadableContentsDropTheRestOfTheMessage) {
  const Bytes after = cat({{0, 7, 0, 1, 0, 0, 0x02, 0x58}, kVeltDomain});  // version 600, then farm
  const struct {
    const char* what;
    Bytes content;
    bool last;  // the document ends with the content
    const char* log;
  } table[] = {
      // type 13 (address) is a record, but not one the factory creates
      {"unknown type", {0, 3, 0, 4, 0, 0, 0, 0x0d, 0, 0, 0, 8, 0, 1, 0, 1, 0, 0, 0, 1}, false,
       "trying to decode unregistered class: 13\n"},
      {"type id cut short", {0, 3, 0, 4, 0, 0}, true, ""},
      {"count missing", {0, 3, 0, 4, 0, 0, 0, 0x37, 0, 0}, true, ""},
      {"negative count", {0, 3, 0, 4, 0, 0, 0, 0x37, 0xff, 0xff, 0xff, 0xff}, false, ""},
      {"count past the end", {0, 3, 0, 4, 0, 0, 0, 0x37, 0, 0, 0x10, 0, 0, 1, 0, 1, 0, 0, 0, 1}, false, ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ZtMessage m;
    m.setVersion(350);
    testing::internal::CaptureStdout();
    int result = unpackBytes(m, cat({kDocument, kTag, kUser, kContentType, row.content, row.last ? Bytes() : after}));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, kZtUnpackOk);
    EXPECT_EQ(log, row.log);
    // What came before the content is kept; the rest keeps its defaults.
    EXPECT_EQ(m.tag(), 1104);
    EXPECT_EQ(m.user(), ZtString("bob"));
    EXPECT_EQ(m.contentType(), 55);
    EXPECT_EQ(m.content(), nullptr);
    EXPECT_EQ(m.version(), 350);
    EXPECT_EQ(m.veltDomain(), ZtString(""));
  }
}

TEST(Message, ContentWithForeignFieldsIsStillCreatedByItsTypeId) {
  // Announced as an err (175), carrying an int under tag 5 and a string under tag 7.
  const Bytes content = {0, 3, 0, 4, 0, 0, 0, 0xaf, 0, 0, 0, 19, 0, 5, 0, 1, 0,
                         0, 0, 7, 0, 7, 0, 3, 0,    0, 0, 3,  'a', 'b', 'c'};
  ZtMessage m;
  ASSERT_EQ(unpackBytes(m, cat({kDocument, kTag, content, kVersion, kVeltDomain})), kZtUnpackOk);
  ASSERT_NE(m.content(), nullptr);
  ASSERT_EQ(m.content()->typeId(), 175);
  EXPECT_EQ(static_cast<ZtError*>(m.content())->number(), 0);
  // Its length was right, so the fields after it are read.
  EXPECT_EQ(m.version(), 530);
  EXPECT_EQ(m.veltDomain(), ZtString("farm"));
}

TEST(Message, SecondContentReplacesTheFirst) {
  const Bytes first = {0, 3, 0, 4, 0, 0, 0, 0x37, 0, 0, 0, 0x11, 0, 1, 0, 1,
                       0, 0, 0, 1, 0, 0x0a, 0, 3, 0, 0, 0, 1, 'a'};
  const Bytes second = {0, 3, 0, 4, 0, 0, 0, 0x37, 0, 0, 0, 0x11, 0, 1, 0, 1,
                        0, 0, 0, 1, 0, 0x0a, 0, 3, 0, 0, 0, 1, 'b'};
  ZtMessage m;
  ASSERT_EQ(unpackBytes(m, cat({kDocument, first, second})), kZtUnpackOk);
  const ZtStringList* list = stringListContent(m);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(*list->at(0), ZtString("b"));

  // A new message read into the same envelope replaces its content too.
  ASSERT_EQ(unpackBytes(m, kSmallMessage), kZtUnpackOk);
  list = stringListContent(m);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(*list->at(0), ZtString("ev"));
}

TEST(Message, HashContentRoundTrip) {
  ZtMessage m(1201);
  ZtStringHash* hash = new ZtStringHash();
  hash->insertOrRegrow(new ZtString("1"), new ZtString("cpus"));
  m.setContent(hash);
  m.pack();
  ZtMessage back;
  ASSERT_EQ(back.unpack(m.buffer(), m.bufferLength()), kZtUnpackOk);
  ASSERT_NE(back.content(), nullptr);
  ASSERT_EQ(back.content()->typeId(), 56);
  const ZtString* v = static_cast<ZtStringHash*>(back.content())->find("cpus");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, ZtString("1"));
}

TEST(Message, LentRecordComesBackOnEveryPath) {
  ZtStringList mine;
  mine.append(new ZtString("keep"));
  {
    // The message dies holding the lent record.
    ZtMessage m(803);
    m.lendContent(&mine);
    EXPECT_TRUE(m.contentLent());
    EXPECT_EQ(m.content(), &mine);
    m.pack();
  }
  {
    // A received content takes the lent one's place without deleting it.
    ZtMessage m;
    m.lendContent(&mine);
    ASSERT_EQ(unpackBytes(m, kSmallMessage), kZtUnpackOk);
    EXPECT_NE(m.content(), &mine);
    EXPECT_FALSE(m.contentLent());
  }
  {
    ZtMessage m;
    m.lendContent(&mine);
    m.deleteContent();
    EXPECT_EQ(m.content(), nullptr);
    // Attaching a record of the message's own after a lent one: this one is owned.
    m.setContent(new ZtStringList());
    EXPECT_FALSE(m.contentLent());
  }
  ASSERT_EQ(mine.count(), 1);
  EXPECT_EQ(*mine.at(0), ZtString("keep"));
}

// A record that counts its living instances.
class Tracked : public ZtPack {
  ZT_RECORD(ZtPack, 250, "tracked")
  template <class F>
  void fields(F& f) {
    f(1, "x", x);
  }
  static int live;
  Tracked() { ++live; }
  ~Tracked() override { --live; }
  int x = 0;
};
ZT_RECORD_DEFINE(Tracked)
int Tracked::live = 0;

TEST(Message, SetContentDeletesTheOwnedContentItReplaces) {
  enum Before { kOwned, kLent, kReleased };
  enum After { kOther, kNone, kSame, kLend };
  const struct {
    const char* what;
    Before before;
    After after;
    bool firstLives;  // the first record lives on while the message does
    int livesAfter;   // records left once the message is gone
  } table[] = {
      {"owned, then another", kOwned, kOther, false, 1},
      {"owned, then none", kOwned, kNone, false, 1},
      {"owned, then the same again", kOwned, kSame, true, 1},
      {"owned, then a lent one", kOwned, kLend, false, 1},
      {"lent, then an owned one", kLent, kOther, true, 1},
      {"lent, then none", kLent, kNone, true, 1},
      {"lent, then handed over", kLent, kSame, true, 0},
      {"released, then another", kReleased, kOther, true, 2},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Tracked::live = 0;
    // The test's own record, the one it lends.
    Tracked* mine = new Tracked();
    Tracked* first = row.before == kLent ? mine : new Tracked();
    Tracked* released = nullptr;
    {
      ZtMessage m(1);
      if (row.before == kLent) {
        m.lendContent(first);
      } else {
        m.setContent(first);
      }
      if (row.before == kReleased) {
        released = static_cast<Tracked*>(m.releaseContent());
        ASSERT_EQ(released, first);
      }
      Tracked* next = nullptr;
      switch (row.after) {
        case kOther:
          next = new Tracked();
          m.setContent(next);
          break;
        case kNone:
          m.setContent(nullptr);
          break;
        case kSame:
          next = first;
          m.setContent(first);
          break;
        case kLend:
          next = mine;
          m.lendContent(mine);
          break;
      }
      EXPECT_EQ(m.content(), next);
      EXPECT_EQ(m.contentLent(), row.after == kLend);
      EXPECT_EQ(m.contentType(), 250);
      EXPECT_EQ(Tracked::live, 1 + (first != mine && row.firstLives ? 1 : 0) + (row.after == kOther ? 1 : 0));
    }
    EXPECT_EQ(Tracked::live, row.livesAfter);
    if (!(row.before == kLent && row.after == kSame)) delete mine;
    delete released;
    EXPECT_EQ(Tracked::live, 0);
  }
}

TEST(Message, OwnedContentOfAnyTypeIsDeleted) {
  // Neither a type the factory creates nor lent: still deleted, without a word.
  testing::internal::CaptureStdout();
  {
    ZtMessage m;
    m.setContent(new ZtAddress(0x7F000001u));
    EXPECT_EQ(m.contentType(), 13);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Message, XmlForm) {
  const char* expected =
      "<version>1</version>\n"
      "<object type = 'message'>\n"
      "\t<tag>1104</tag>\n"
      "\t<user>bob</user>\n"
      "\t<domain>.</domain>\n"
      "\t<mac_address>\n"
      "\t\t<object type = 'macaddress'>\n"
      "\t\t\t<value>00:1A:2B:3C:4D:5E</value>\n"
      "\t\t</object>\n"
      "\t</mac_address>\n"
      "\t<content_type>55</content_type>\n"
      "\t<content>\n"
      "\t\t<object type = 'string_list'>\n"
      "\t\t\t<item>ev</item>\n"
      "\t\t</object>\n"
      "\t</content>\n"
      "\t<version>530</version>\n"
      "\t<velt_domain>farm</velt_domain>\n"
      "\t<velt_region></velt_region>\n"
      "</object>";
  ZtMessage m;
  ASSERT_EQ(unpackBytes(m, kSmallMessage), kZtUnpackOk);
  ASSERT_TRUE(m.toXml());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.buffer()), static_cast<size_t>(m.bufferLength())),
            expected);

  // The XML form never creates a content...
  ZtMessage bare;
  ASSERT_EQ(bare.fromXml(expected), kZtXmlOk);
  EXPECT_EQ(bare.tag(), 1104);
  EXPECT_EQ(bare.user(), ZtString("bob"));
  EXPECT_EQ(bare.macAddress().text(), ZtString("00:1A:2B:3C:4D:5E"));
  EXPECT_EQ(bare.contentType(), 55);
  EXPECT_EQ(bare.content(), nullptr);
  EXPECT_EQ(bare.version(), 530);
  EXPECT_EQ(bare.veltDomain(), ZtString("farm"));

  // ...but reads into one already held.
  ZtMessage holding;
  ZtStringList target;
  holding.lendContent(&target);
  ASSERT_EQ(holding.fromXml(expected), kZtXmlOk);
  ASSERT_EQ(target.count(), 1);
  EXPECT_EQ(*target.at(0), ZtString("ev"));
}

TEST(Message, ResetLeavesNothingOfAnEarlierReply) {
  ZtMessage m(7);
  m.setUser("ann");
  m.setDomain("studio");
  m.setMacAddress(ZtMacAddress(ZtString("00:1B:63:0A:0B:0C")));
  m.setVersion(350);
  m.setVeltDomain("farm");
  m.setVeltRegion("east");
  m.setContent(new ZtStringList());
  m.reset();
  EXPECT_EQ(m.tag(), 0);
  EXPECT_TRUE(m.user().empty());
  EXPECT_TRUE(m.domain().empty());
  EXPECT_EQ(m.content(), nullptr);
  EXPECT_EQ(m.contentType(), 0);
  EXPECT_EQ(m.version(), ZtMessage::kVersion);
  EXPECT_TRUE(m.veltDomain().empty());
  EXPECT_TRUE(m.veltRegion().empty());

  // A lent record is let go, not deleted.
  ZtError lent;
  m.lendContent(&lent);
  m.reset();
  EXPECT_EQ(m.content(), nullptr);
  lent.setNumber(3);
  EXPECT_EQ(lent.number(), 3);
}
