/*
 * Checks how paths are classified, joined, shortened and mapped, and how files and directories are
 * tested, read, written, listed and packed. Most tests run a table of cases through one call and
 * name the failing row in the message. Tests that touch the disk work in a TempDir of their own,
 * so they share no state and can run in any order. Disk contents are set up and checked with the
 * raw byte helpers, so the text functions are not tested against themselves. The test that lowers
 * a process limit hands its body to expectInChild.
 */
#include "foundation/zt_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/zt_test_alloc.h"
#include "support/zt_test_files.h"

namespace {

using zttest::TempDir;

// Goes by the stored length, so a zero byte inside the text is kept and compared; c_str() alone
// would end there.
std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

TEST(PathKind, ClassifiesEachForm) {
  // Kind and absoluteness are separate answers: a text with a backslash but no drive or share in
  // front is of the drive kind and still not absolute. A colon makes a host path only if something
  // follows it and no slash comes before it, so "C:file" is one while "C:" and "a/b:c" are
  // relative.
  struct Case {
    const char* text;
    int kind;
    bool absolute;
  } cases[] = {
      {"", kZtPathRelative, false},
      {"\\\\host\\share", kZtPathUnc, true},
      {"C:\\x", kZtPathDrive, true},
      {"C:/x", kZtPathDrive, true},
      {"dir\\file", kZtPathDrive, false},
      {"\\x", kZtPathDrive, false},
      {"\\\\", kZtPathDrive, false},  // two backslashes alone are too short for a share
      {"/usr/x", kZtPathUnix, true},
      {"/", kZtPathUnix, true},
      {"host:/x", kZtPathHost, true},
      {"C:file", kZtPathHost, true},
      {"a/b:c", kZtPathRelative, false},
      {"ab", kZtPathRelative, false},
      {"C:", kZtPathRelative, false},
      {"out/log", kZtPathRelative, false},
  };
  for (const Case& c : cases) {
    ZtPath p{ZtString(c.text)};
    // The static function on plain text and the member of a constructed path must agree.
    EXPECT_EQ(ZtPath::kind(c.text), c.kind) << c.text;
    EXPECT_EQ(p.kind(), c.kind) << c.text;
    EXPECT_EQ(p.isAbsolute(), c.absolute) << c.text;
  }
}

TEST(PathKind, MakeAbsoluteJoinsRelativePathsOnly) {
  // A separator is added only if the base does not end in one, and it is a forward slash even
  // after a drive: "C:\jobs" and "out" give "C:\jobs/out". An empty base still gets the slash,
  // which makes the result absolute. Joining is decided by absoluteness, not kind, so "dir\file"
  // is joined although it is of the drive kind.
  struct Case {
    const char* base;
    const char* path;
    const char* result;
    int kind;
  } cases[] = {
      {"/jobs", "out/log", "/jobs/out/log", kZtPathUnix},
      {"/jobs/", "out/log", "/jobs/out/log", kZtPathUnix},
      {"C:\\jobs\\", "out\\log", "C:\\jobs\\out\\log", kZtPathDrive},
      {"C:\\jobs", "out", "C:\\jobs/out", kZtPathDrive},
      {"", "out/log", "/out/log", kZtPathUnix},
      {"/jobs", "", "/jobs/", kZtPathUnix},
      {"/jobs", "dir\\file", "/jobs/dir\\file", kZtPathDrive},
      {"/jobs", "/usr/x", "/usr/x", kZtPathUnix},
      {"/jobs", "\\\\host\\share", "\\\\host\\share", kZtPathUnc},
      {"/jobs", "host:/x", "host:/x", kZtPathHost},
      {"/jobs", "C:\\x", "C:\\x", kZtPathDrive},
  };
  for (const Case& c : cases) {
    ZtPath p{ZtString(c.path)};
    p.makeAbsolute(c.base);
    EXPECT_EQ(str(p.text()), c.result) << c.base << " + " << c.path;
    EXPECT_EQ(p.kind(), c.kind) << c.base << " + " << c.path;
  }
}

TEST(PathKind, ParentDirStripsComponents) {
  // The result ends in a forward slash in each row, also for drive paths. Asking for more
  // components than there are stops at "/": "/a/b/" gives "/a/" for 1 and "/" for both 2 and 3.
  // With 0 nothing is removed and only the slash is added, and doubled separators count as one.
  struct Case {
    const char* path;
    int n;
    const char* parent;
  } cases[] = {
      {"/a/b/", 1, "/a/"},      {"/a/b/", 2, "/"},         {"/a/b/", 3, "/"},
      {"/a/b", 1, "/a/"},       {"C:\\a\\b\\", 1, "C:\\a/"}, {"C:\\a\\b\\", 2, "C:/"},
      {"C:\\a\\b\\", 3, "/"},   {"file", 1, "/"},          {"", 1, "/"},
      {"a//b//", 1, "a/"},      {"/opt/wvr/velt", 1, "/opt/wvr/"},
      {"/a/b", 0, "/a/b/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(ZtPath::parentDir(c.path, c.n)), c.parent) << c.path << " n=" << c.n;
  EXPECT_EQ(str(ZtPath::parent("/opt/wvr/velt")), "/opt/wvr/");
}

TEST(PathMap, ReplacesInListOrderOnTheRunningResult) {
  ZtPathMap chain;
  chain.add("A", "B");
  chain.add("B", "C");
  // The first entry turns "AB" into "BB", and the second, working on that result, turns both
  // letters into C. Replacing from the original text would give "BC".
  EXPECT_EQ(str(ZtPath(ZtString("AB")).map(chain)), "CC");

  ZtPathMap drive;
  drive.add("X:\\proj", "\\\\srv\\proj");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"X:\\proj\\shot\\a.exr", "\\\\srv\\proj\\shot\\a.exr"},
      {"copy of X:\\proj and X:\\proj", "copy of \\\\srv\\proj and \\\\srv\\proj"},  // not only at the start
      {"x:\\proj\\a", "x:\\proj\\a"},                                                // case counts
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(str(ZtPath(ZtString(c.in)).map(drive)), c.out) << c.in;

  ZtPathMap empty;
  EXPECT_EQ(str(ZtPath(ZtString("/a/b")).map(empty)), "/a/b");
  // The map is only read.
  EXPECT_EQ(drive.list().count(), 1);
}

// Entry k turns k copies of "a" into 10 k copies: each entry multiplies the
// path by about ten, so that a few hundred bytes of map would make gigabytes.
ZtPathMap multiplyingMap(int entries) {
  ZtPathMap map;
  for (int k = 1; k <= entries; ++k) map.add(std::string(k, 'a').c_str(), std::string(10 * k, 'a').c_str());
  return map;
}

TEST(PathMap, AMapThatMultipliesThePathIsRefusedQuickly) {
  // Seven is the first count that is refused. The lengths after each entry are 10, 100, 991, 9883,
  // 98803 and 988021, which is still below a mebibyte; the seventh finds 141145 runs of seven and
  // would make 9880156.
  for (int entries : {7, 9, 10}) {
    SCOPED_TRACE(entries);
    const ZtPathMap map = multiplyingMap(entries);
    const ZtPath path(ZtString("a"));
    ZtString out("untouched");
    const auto start = std::chrono::steady_clock::now();
    // Counting starts right before the call and stops right after it, so allocations made by the
    // checks themselves are not included.
    zt_test::AllocationCount count;
    const bool mapped = path.map(map, out);
    count.stop();
    EXPECT_FALSE(mapped);
    // A refused mapping leaves the output argument as it was, not emptied or half replaced.
    EXPECT_EQ(str(out), "untouched");
    // At most 32 MiB may be allocated, so the growth has to be noticed before the huge result is
    // built and not afterwards.
    EXPECT_LT(count.bytes(), int64_t(32) << 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The form that returns the path cannot report a refusal; it gives back the path unmapped.
    EXPECT_EQ(str(path.map(map)), "a");
  }
}

TEST(PathMap, TheBoundLetsEveryPathThatStaysBelowItThrough) {
  // Two mebibytes, so already longer than the bound that stops short paths. It must pass when its
  // length stays the same, and be refused when each x becomes two and the result would take four.
  const std::string longPath(2 << 20, 'x');
  ZtPathMap same;
  same.add("x", "y");
  ZtPathMap doubling;
  doubling.add("x", "yy");
  struct Row {
    const char* what;
    std::string path;
    ZtPathMap map;
    bool mapped;
    size_t length;
  } rows[] = {
      {"six entries stay below a mebibyte", "a", multiplyingMap(6), true, 988021},
      {"a longer path that keeps its length", longPath, same, true, longPath.size()},
      {"a longer path that grows", longPath, doubling, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ZtString out;
    EXPECT_EQ(ZtPath(ZtString(row.path.c_str())).map(row.map, out), row.mapped);
    // For the refused row the length is 0 because out starts empty and is not written.
    EXPECT_EQ(static_cast<size_t>(out.length()), row.length);
  }
}

TEST(PathMap, SkipsListEntriesWithoutAValue) {
  // A list that names a text the table does not hold, as damaged input may.
  ZtPathMap m;
  // The order of the entries and their values are stored apart: direct_list names Z and A, but
  // direct_map has a value only for A.
  ASSERT_EQ(m.fromXml(ZtString("<version>1</version>\n<object type = 'pathmap'>\n"
                               "<direct_map><object type = 'string_hash'>"
                               "<key>A</key><element>B</element></object></direct_map>\n"
                               "<direct_list><object type = 'string_list'>"
                               "<item>Z</item><item>A</item></object></direct_list>\n"
                               "</object>")),
            kZtXmlOk);
  ASSERT_EQ(m.list().count(), 2);
  // Z is passed over without ending the walk, so the A after it is still replaced.
  EXPECT_EQ(str(ZtPath(ZtString("ZA")).map(m)), "ZB");
}

// A path of exactly `length` characters inside dir, created as a file or directory.
std::string pathOfLength(const TempDir& dir, size_t length, bool directory) {
  std::string p = dir.path() + "/";
  // The name fills up what the folder's path and the slash leave. The length asked for must be
  // larger than those, since the subtraction is unsigned and would wrap around to a huge count.
  p += std::string(length - p.size(), directory ? 'd' : 'f');
  if (directory)
    ::mkdir(p.c_str(), 0700);
  else
    zttest::writeBytes(p, "x");
  return p;
}

TEST(FileTests, RefuseOverLongPathsWithAWarning) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // 259 characters is the longest path accepted and 260 the first one refused, for files and
  // directories alike.
  std::string file259 = pathOfLength(dir, 259, false);
  std::string file260 = pathOfLength(dir, 260, false);
  std::string dir259 = pathOfLength(dir, 258, true) + "/";  // 259 with its trailing slash
  std::string dir260 = pathOfLength(dir, 260, true);
  ASSERT_TRUE(zttest::readBytes(file260) == "x");  // the file is really there

  struct Case {
    std::string path;
    bool directoryTest;
    bool expected;
    bool warns;
  } cases[] = {
      {file259, false, true, false},  {file260, false, false, true}, {dir259, true, true, false},
      {dir260, true, false, true},    {dir260, false, false, true},  {file259, true, false, false},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    // The last two rows of the table cross the tests over: an over-long path warns whichever test
    // is asked, while a file of allowed length is simply no directory and prints nothing.
    bool got = c.directoryTest ? ZtDir::isDirectory(c.path.c_str()) : fileExists(c.path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, c.expected) << c.path.size() << (c.directoryTest ? " dir" : " file");
    if (c.warns) {
      std::string line = "WARNING: " + c.path + " exceeds MAX_PATH.\n";
      ASSERT_GE(out.size(), line.size());
      // Only the end is compared, because the header before the message varies. The size check
      // above keeps the start position from going below zero.
      EXPECT_EQ(out.substr(out.size() - line.size()), line);
      EXPECT_EQ(out[0], '[');  // the line carries the usual header
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST(FileTests, ExistenceAndDirectoryTests) {
  TempDir dir;
  std::string file = dir / "f";
  zttest::writeBytes(file, "");
  std::string link = dir / "dangling";
  // The link itself exists, but both tests follow it to its target, which does not, so the answer
  // is false for each.
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    bool exists;
    bool directory;
  } cases[] = {
      {dir.path(), true, true}, {file, true, false},   {dir / "missing", false, false},
      {"", false, false},       {link, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileExists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(ZtDir::isDirectory(c.path.c_str()), c.directory) << c.path;
  }
  // A zero byte inside would make the test look at another path.
  ZtString withZero(file.c_str());
  // The text becomes the existing path, a zero byte and an x. The system call would see only the
  // part before the zero and find the file.
  withZero.appendChar(0);
  withZero.append("x");
  EXPECT_FALSE(fileExists(withZero));
}

TEST(FileTests, ModificationTimeIsTheLow32Bits) {
  TempDir dir;
  std::string file = dir / "f";
  zttest::writeBytes(file, "x");
  struct Case {
    int64_t seconds;
    // The cast drops the upper half: 2 to the 32nd plus 5 leaves 5. 3000000000 does not fit a
    // signed 32-bit number and becomes 3000000000 - 4294967296 = -1294967296.
    int32_t expected;
  } cases[] = {
      {1234567890, 1234567890},
      {(int64_t(1) << 32) + 5, 5},
      {int64_t(3000000000), int32_t(3000000000 - 4294967296)},
  };
  for (const Case& c : cases) {
    struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(fileModificationTime(file.c_str()), c.expected) << c.seconds;
  }
  // A missing file gives 0, the same answer as a file whose time is 0.
  EXPECT_EQ(fileModificationTime((dir / "missing").c_str()), 0);
}

TEST(TextFiles, LineFeedsAreStoredAsPairsAndReadBack) {
  TempDir dir;
  std::string file = dir / "t.txt";
  struct Case {
    const char* text;
    const char* onDisk;
  } cases[] = {
      {"a\nb\n\nc", "a\r\nb\r\n\r\nc"},
      {"no line end", "no line end"},
      {"", ""},
      {"\n", "\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeTextFile(file.c_str(), c.text)) << c.text;
    // Looks at the raw bytes; reading back alone could not tell whether the pairs ever reached the
    // disk.
    EXPECT_EQ(zttest::readBytes(file), c.onDisk);
    EXPECT_EQ(str(readTextFile(file.c_str())), c.text);
  }
  // Reading only pairs a carriage return with a line feed that follows it.
  zttest::writeBytes(file, std::string("x\ry\r\n\r", 6));
  EXPECT_EQ(str(readTextFile(file.c_str())), std::string("x\ry\n\r"));
  // Zero bytes survive.
  ASSERT_TRUE(writeTextFile(file.c_str(), ZtString("a\0b", 3)));
  EXPECT_EQ(str(readTextFile(file.c_str())), std::string("a\0b", 3));
}

TEST(TextFiles, FailuresReadEmptyAndWriteFalse) {
  TempDir dir;
  EXPECT_FALSE(writeTextFile((dir / "missing/folder/t.txt").c_str(), "x"));
  EXPECT_FALSE(writeTextFile("", "x"));
  EXPECT_EQ(str(readTextFile((dir / "missing").c_str())), "");
  EXPECT_EQ(str(readTextFile(dir.path().c_str())), "");  // a directory has no text
  // Over-long paths read as absent.
  std::string longFile = pathOfLength(dir, 300, false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(str(readTextFile(longFile.c_str())), "");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("exceeds MAX_PATH."), std::string::npos);
}

TEST(TextFiles, AFailedWriteIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  std::string file = dir / "t.txt";
  ASSERT_TRUE(writeTextFile(file.c_str(), "old"));
  // A file size limit makes the write itself fail part-way.
  zttest::expectInChild([&] {
    zttest::Problems p;
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond four bytes returns an error instead of ending the
    // process. The limit applies to the whole process, so it must not be set in the one that runs
    // the other tests.
    struct rlimit limit = {4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    p.check(!writeTextFile(file.c_str(), "longer than four bytes"), "the failed write was reported as success");
    p.eq(zttest::readBytes(file), std::string("old"), "the old file is kept");
    ZtDir listing(dir.path().c_str());
    // The three entries are ".", ".." and t.txt itself.
    p.eq(listing.count(), 3, "no temporary file is left behind");
    p.finish();
  });
}

TEST(ReadFileFrom, OffsetsLimitsAndSkippedBytes) {
  TempDir dir;
  std::string twenty = dir / "twenty";
  zttest::writeBytes(twenty, "abcdefghijklmnopqrst");
  std::string mixed = dir / "mixed";
  // The literal is split because a hex escape takes in every hex digit that follows, and b and d
  // are hex digits. The twelve bytes are a, FF, b, CR, LF, c, FF, FF, d, CR, e, CR.
  zttest::writeBytes(mixed, std::string("a\xFF" "b\r\nc\xFF\xFF" "d\re\r", 12));
  struct Case {
    std::string file;
    int offset;
    // The offset counts bytes as stored, the limit characters as delivered. In the mixed file,
    // offset 1 starts on the 0xFF, which is dropped, and a limit of 2 then gives b and one line
    // feed for the pair.
    int limit;
    std::string expected;
  } cases[] = {
      {twenty, 0, 10, "abcdefghij"},
      {twenty, 0, 0, "abcdefghijklmnopqrst"},
      {twenty, 0, -1, "abcdefghijklmnopqrst"},  // only a positive limit counts
      {twenty, 5, 3, "fgh"},
      {twenty, 18, 10, "st"},
      {twenty, 20, 0, ""},
      {twenty, 50, 0, ""},
      {twenty, -5, 3, "abc"},  // a negative offset reads from the start
      {mixed, 0, 0, "ab\nc" "d\re\r"},
      {mixed, 0, 3, "ab\n"},   // 0xFF is neither kept nor counted; the pair counts once
      {mixed, 1, 2, "b\n"},
      {mixed, 4, 0, "\nc" "d\re\r"},  // starting on the line feed of a pair
      {mixed, 3, 0, "\nc" "d\re\r"},
      {dir / "missing", 0, 0, ""},
  };
  for (const Case& c : cases) {
    // Starts with text in it, to show that reading appends and does not replace, even when nothing
    // is read.
    ZtString out("pre:");
    readFileFrom(c.file.c_str(), c.offset, c.limit, out);
    EXPECT_EQ(str(out), "pre:" + c.expected) << c.file << " offset " << c.offset << " limit " << c.limit;
  }
  ZtString all;
  readFileToEnd(twenty.c_str(), 15, all);
  EXPECT_EQ(str(all), "pqrst");
}

TEST(ReadFileFrom, PairsAcrossReadBlocks) {
  TempDir dir;
  std::string file = dir / "big";
  // The carriage return ends one 64 KiB block and the line feed begins the next.
  std::string bytes(65535, 'x');
  // Index 65535, the last of the first block, holds the carriage return, and 65536 holds the line
  // feed. The reader has to hold back the return until it has seen the next block.
  bytes += "\r\ny";
  zttest::writeBytes(file, bytes);
  ZtString out;
  readFileToEnd(file.c_str(), 0, out);
  // 65538 bytes are stored, and the pair counts as one.
  EXPECT_EQ(out.length(), 65537);
  EXPECT_EQ(str(out).substr(65530), "xxxxx\ny");
  ZtString limited;
  // Five x and the line feed make up the six, so the limit is reached exactly at the pair that
  // spans the blocks.
  readFileFrom(file.c_str(), 65530, 6, limited);
  EXPECT_EQ(str(limited), "xxxxx\n");
}

TEST(Directory, ListsEveryEntryWithDotAndDotDot) {
  TempDir dir;
  ZtDir empty(dir.path().c_str());
  ASSERT_EQ(empty.count(), 2);
  std::set<std::string> names{str(*empty.entry(0)), str(*empty.entry(1))};
  EXPECT_EQ(names, (std::set<std::string>{".", ".."}));
  // An index outside the entries gives a null pointer on either side of the range.
  EXPECT_EQ(empty.entry(-1), nullptr);
  EXPECT_EQ(empty.entry(2), nullptr);

  zttest::writeBytes(dir / "a", "");
  ::mkdir((dir / "sub").c_str(), 0700);
  EXPECT_EQ(empty.count(), 2);  // the entries are those of the last reading
  empty.read();
  std::set<std::string> all;
  for (int i = 0; i < empty.count(); ++i) all.insert(str(*empty.entry(i)));
  EXPECT_EQ(all, (std::set<std::string>{".", "..", "a", "sub"}));

  ZtDir missing((dir / "missing").c_str());
  // A folder that cannot be read has no entries at all, not even the two dots, so 0 differs from
  // the 2 of an empty folder.
  EXPECT_EQ(missing.count(), 0);
  ZtDir ofFile((dir / "a").c_str());
  EXPECT_EQ(ofFile.count(), 0);
}

TEST(FileRecord, PacksNameSourceDataUnderTags0_2_1) {
  ZtFile f;
  f.setName("a");
  f.setSource("bc");
  f.setData("x<z");
  f.pack();
  // After the version, each field is a two-byte tag, a two-byte kind, a four-byte length and the
  // bytes, with the high byte first and no padding. The order is that of writing, not of the tags:
  // 4 + 9 + 10 + 11 makes 34 bytes.
  const uint8_t expected[] = {
      0x00, 0x00, 0x00, 0x01,                                            // version
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',               // name, tag 0
      0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'b', 'c',          // source, tag 2
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 'x', '<', 'z',     // data, tag 1
  };
  ASSERT_EQ(f.bufferLength(), static_cast<int>(sizeof expected));
  EXPECT_TRUE(std::equal(expected, expected + sizeof expected, f.buffer()));

  // Uses the same buffer as pack(), so the packed bytes had to be checked before this call.
  ASSERT_TRUE(f.toXml());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.buffer()), static_cast<size_t>(f.bufferLength())),
            "<version>1</version>\n<object type = 'file'>\n\t<name>a</name>\n\t<source>bc</source>\n"
            "\t<data>x&lt;z</data>\n</object>");

  // Fields in another order and an unknown one between them.
  const uint8_t shuffled[] = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'd',
      0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'n',
  };
  ZtFile g;
  g.setSource("kept");
  // The unknown tag 9 is of kind 1, whose last four bytes are the value itself and not a length.
  // Taking the 7 for a length would swallow most of the name field behind it.
  ASSERT_EQ(g.unpack(shuffled, sizeof shuffled), kZtUnpackOk);
  EXPECT_EQ(str(g.name()), "n");
  EXPECT_EQ(str(g.data()), "d");
  EXPECT_EQ(str(g.source()), "kept");
}

TEST(FileRecord, ListTravelsAsNestedFiles) {
  ZtFileList list;
  EXPECT_EQ(list.typeId(), 119);
  EXPECT_STREQ(list.typeName(), "file_list");
  ZtFile* f = new ZtFile;
  f->setName("n");
  list.append(f);
  list.pack();
  // The element gives its type, 0x69 = 105, and its size before its fields, and repeats no
  // version. The size is 9 bytes for the name and 8 each for source and data, whose empty texts
  // are written with length 0: 25, or 0x19.
  const uint8_t expected[] = {
      0x00, 0x00, 0x00, 0x01,                          // version
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,  // count 1
      0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x69,  // element, a record of type 105
      0x00, 0x00, 0x00, 0x19,                          // of 25 bytes
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'n',
      0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
  };
  ASSERT_EQ(list.bufferLength(), static_cast<int>(sizeof expected));
  EXPECT_TRUE(std::equal(expected, expected + sizeof expected, list.buffer()));

  ZtFileList back;
  ASSERT_EQ(back.unpack(expected, sizeof expected), kZtUnpackOk);
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(str(back.at(0)->name()), "n");

  // The copy holds files of its own: renaming the one in the first list must not show in the
  // second.
  ZtFileList copy(list);
  list.at(0)->setName("changed");
  EXPECT_EQ(str(copy.at(0)->name()), "n");
}

}  // namespace
