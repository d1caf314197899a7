#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/zt_pathmap.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// The table as the path converter walks it: the list in order, each with its map value.
Pairs table(const ZtPathMap& m) {
  Pairs out;
  m.list().forEach([&](const ZtString& from) {
    const ZtString* to = m.directMap().find(from);
    out.emplace_back(str(from), to ? str(*to) : std::string("<missing>"));
  });
  return out;
}

// Each from-text in list order replaces every occurrence, left to right.
std::string convert(const ZtPathMap& m, const char* path) {
  ZtString p(path);
  m.list().forEach([&](const ZtString& from) {
    const ZtString* to = m.directMap().find(from);
    if (to) p = p.replaceAll(from, *to);
  });
  return str(p);
}

TEST(PathMap, DriveAndMountKeys) {
  ZtPathMap m;
  m.parse("\"X:\\proj\" = \\\\fileserver\\proj\n");
  EXPECT_EQ(table(m), (Pairs{{"X:\\proj", "\\\\fileserver\\proj"}}));
  EXPECT_EQ(convert(m, "X:\\proj\\shots\\a.exr"), "\\\\fileserver\\proj\\shots\\a.exr");

  ZtPathMap unc;
  unc.parse("\"\\\\\\\\fileserver\\proj\" = /mnt/proj\n");
  EXPECT_EQ(table(unc), (Pairs{{"\\\\fileserver\\proj", "/mnt/proj"}}));
  EXPECT_EQ(convert(unc, "\\\\fileserver\\proj\\a.exr"), "/mnt/proj\\a.exr");

  ZtPathMap posix;
  posix.parse("/Volumes/proj = //fileserver/proj\n");
  EXPECT_EQ(convert(posix, "/Volumes/proj/shots/a.exr"), "//fileserver/proj/shots/a.exr");
  EXPECT_FALSE(posix.isEmpty());
}

// The natural way to write a drive or share key needs no quotes, and the
// lines after it are still read.
TEST(PathMap, UnquotedDriveAndShareKeys) {
  testing::internal::CaptureStderr();
  ZtPathMap m;
  m.parse("X:\\proj = \\\\server\\share\n"
          "\\\\old\\share = /mnt/share\n"
          "/Volumes/proj = //fileserver/proj\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(table(m), (Pairs{{"X:\\proj", "\\\\server\\share"},
                             {"\\\\old\\share", "/mnt/share"},
                             {"/Volumes/proj", "//fileserver/proj"}}));
  EXPECT_EQ(convert(m, "X:\\proj\\shots\\a.exr"), "\\\\server\\share\\shots\\a.exr");
  EXPECT_EQ(convert(m, "\\\\old\\share\\b.exr"), "/mnt/share\\b.exr");
  EXPECT_EQ(convert(m, "/Volumes/proj/b.exr"), "//fileserver/proj/b.exr");
}

TEST(PathMap, WhichSectionIsRead) {
  struct Case {
    const char* text;
    Pairs want;
  } cases[] = {
      {"", {}},
      {"[other]\n/a = /b\n", {}},
      {"[direct]\n/a = /b\n[other]\n/c = /d\n", {{"/a", "/b"}}},
      {"/a = /b\n[other]\n/c = /d\n[direct]\n/e = /f\n", {{"/a", "/b"}, {"/e", "/f"}}},
      {"# only a comment\n", {}},
  };
  for (const auto& c : cases) {
    ZtPathMap m;
    m.parse(c.text);
    EXPECT_EQ(table(m), c.want) << c.text;
    EXPECT_EQ(m.isEmpty(), c.want.empty()) << c.text;
  }
}

TEST(PathMap, ParsingAddsAndOrderMatters) {
  ZtPathMap m;
  m.parse("/A = /B\n");
  m.parse("/B = /C\n");
  EXPECT_EQ(table(m), (Pairs{{"/A", "/B"}, {"/B", "/C"}}));
  EXPECT_EQ(convert(m, "/A/x"), "/C/x");

  ZtPathMap reversed;
  reversed.parse("/B = /C\n/A = /B\n");
  EXPECT_EQ(convert(reversed, "/A/x"), "/B/x");
}

TEST(PathMap, FilledEntryByEntryAgreesWithParsing) {
  const Pairs entries = {{"X:\\proj", "\\\\srv\\proj"}, {"/mnt/a", "//srv/a"}, {"/srv", "/other"}};
  ZtPathMap added;
  for (const auto& e : entries) added.add(e.first.c_str(), e.second.c_str());
  ZtPathMap parsed;
  parsed.parse("\"X:\\proj\" = \\\\srv\\proj\n/mnt/a = //srv/a\n/srv = /other\n");
  EXPECT_EQ(table(added), entries);
  EXPECT_EQ(table(parsed), entries);
  EXPECT_EQ(added.directMap().count(), parsed.directMap().count());
  for (const char* path : {"X:\\proj\\a", "/mnt/a/b", "/srv/c", "/unmapped"})
    EXPECT_EQ(convert(added, path), convert(parsed, path)) << path;
  EXPECT_EQ(convert(added, "/mnt/a/b"), "//other/a/b");
}

TEST(PathMap, CopiesArePackedAndDestroyedIndependently) {
  ZtPathMap* src = new ZtPathMap();
  src->parse("/a = /b\n/c = /d\n");
  src->pack();
  ZtPathMap copy(*src);
  ZtPathMap assigned;
  assigned = *src;
  delete src;
  copy.pack();
  ZtPathMap back;
  ASSERT_EQ(back.unpack(copy.buffer(), copy.bufferLength()), kZtUnpackOk);
  EXPECT_EQ(table(back), (Pairs{{"/a", "/b"}, {"/c", "/d"}}));
  EXPECT_EQ(table(assigned), (Pairs{{"/a", "/b"}, {"/c", "/d"}}));
  ASSERT_TRUE(assigned.toXml());
  ZtPathMap fromXml;
  ASSERT_EQ(fromXml.fromXml(reinterpret_cast<const char*>(assigned.buffer()), assigned.bufferLength()), kZtXmlOk);
  EXPECT_EQ(table(fromXml), (Pairs{{"/a", "/b"}, {"/c", "/d"}}));
}

}  // namespace
