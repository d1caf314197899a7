#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/record_test_util.h"
#include "records/zt_joblog.h"

namespace {

// A log tree in a fresh temporary folder, removed with everything in it.
class LogTree : public testing::Test {
 protected:
  void SetUp() override {
    std::string base = (std::filesystem::temp_directory_path() / "zt-joblog-XXXXXX").string();
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root_ = name.data();
    logPath_ = ZtString(root_.c_str());
  }
  void TearDown() override {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

  // Writes bytes to a path below the root, creating the folders on the way.
  void put(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(root_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << rel;
  }

  // A path below the root as the library takes it.
  ZtString under(const std::string& rel) const { return ZtString((root_ + "/" + rel).c_str()); }

  std::string root_;
  ZtString logPath_;
};

std::string text(const ZtString& s) { return std::string(s.c_str(), s.length()); }

}  // namespace

TEST(JobLog, SuffixOfEveryKind) {
  const struct {
    int cls;
    const char* suffix;
  } table[] = {{1, "out"}, {2, "err"}, {3, "sts"},  {8, "hst"}, {9, "qja"}, {10, "acc"}, {11, "cb"},
               {13, "xja"}, {14, "mail"}, {15, "map"}, {0, ""},   {4, ""},   {12, ""},   {16, ""}, {-1, ""}};
  for (const auto& row : table) EXPECT_STREQ(jobLogSuffix(row.cls), row.suffix) << row.cls;
}

TEST(JobLog, FoldersOfAThousandAndFileNames) {
  const struct {
    int job;
    int sub;
    int cls;
    const char* dir;
    const char* file;
  } table[] = {
      {12345, 2, 1, "L/job/12000/12345", "L/job/12000/12345/12345_2.out"},
      {12345, 2, 8, "L/job/12000/12345", "L/job/12000/12345/12345.hst"},
      {999, 0, 2, "L/job/0/999", "L/job/0/999/999_0.err"},
      {1000, 0, 3, "L/job/1000/1000", "L/job/1000/1000/1000_0.sts"},
      {1999, 4, 15, "L/job/1000/1999", "L/job/1000/1999/1999.map"},
      {0, 0, 1, "L/job/0/0", "L/job/0/0/0_0.out"},
      {7, -1, 1, "L/job/0/7", "L/job/0/7/7_-1.out"},
      {7, 3, 12, "L/job/0/7", "L/job/0/7/7."},      // per job, no suffix
      {7, 3, 16, "L/job/0/7", "L/job/0/7/7_3."},    // per sub-job, no suffix
      {-1500, 0, 1, "L/job/-1000/-1500", "L/job/-1000/-1500/-1500_0.out"},  // truncates toward zero
  };
  for (const auto& row : table) {
    EXPECT_STREQ(jobLogDir("L", row.job).c_str(), row.dir) << row.job;
    EXPECT_STREQ(jobLogFile("L", row.job, row.sub, row.cls).c_str(), row.file) << row.job << " " << row.cls;
  }
}

TEST(JobLog, GoldenBytesAndRoundTrips) {
  ZtLog d;
  EXPECT_EQ(d.workId(), -1);
  EXPECT_EQ(packed(d), (Bytes{
                           0x00, 0x00, 0x00, 0x01,                          // version
                           0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,  // job_id -1
                           0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,  // sub_id -1
                           0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // data ""
                           0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // host ""
                           0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // cls 0
                           0x00, 0x06, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,  // work_id -1
                           0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // work_name ""
                           0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // pos 0
                       }));

  ZtLog log;
  log.setJobId(12345);
  log.setSubId(2);
  log.setData("hi\n");
  log.setHost("node7");
  log.setCls(1);
  log.setWorkId(44);
  log.setWorkName("render");
  log.setPos(100);
  Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                                                // version
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x30, 0x39,                        // job_id 12345
      0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,                        // sub_id 2
      0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 'h', 'i', '\n',        // data
      0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 'n', 'o', 'd', 'e', '7',  // host
      0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                        // cls 1
      0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2C,                        // work_id 44
      0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 'r', 'e', 'n', 'd', 'e', 'r',  // work_name
      0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x64,                        // pos 100
  };
  EXPECT_EQ(packed(log), expected);

  auto expectSame = [](const ZtLog& a, const ZtLog& b) {
    EXPECT_EQ(a.jobId(), b.jobId());
    EXPECT_EQ(a.subId(), b.subId());
    EXPECT_TRUE(a.data().sameBytes(b.data()));
    EXPECT_TRUE(a.host().sameBytes(b.host()));
    EXPECT_EQ(a.cls(), b.cls());
    EXPECT_EQ(a.workId(), b.workId());
    EXPECT_TRUE(a.workName().sameBytes(b.workName()));
    EXPECT_EQ(a.pos(), b.pos());
  };
  ZtLog bin;
  ASSERT_EQ(bin.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  expectSame(bin, log);
  ASSERT_TRUE(log.toXml());
  ZtLog xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(log.buffer()), log.bufferLength()), 0);
  expectSame(xml, log);
  ZtLog copy(log);
  expectSame(copy, log);
  EXPECT_EQ(copy.bufferLength(), 0);
  ZtLog assigned;
  assigned = log;
  expectSame(assigned, log);

  ZtLogList list;
  EXPECT_EQ(list.typeId(), 37);
  EXPECT_STREQ(list.typeName(), "log_list");
  list.append(new ZtLog(log));
  list.pack();
  ZtLogList back;
  ASSERT_EQ(back.unpack(list.buffer(), list.bufferLength()), 0);
  ASSERT_EQ(back.count(), 1);
  expectSame(*back.at(0), log);

  log.appendData("more");
  EXPECT_STREQ(log.data().c_str(), "hi\nmore");
}

TEST(JobLog, FieldsAreTakenOnlyByTagAndKind) {
  // data (tag 3) sent as an int and cls (tag 4) sent as a string land nowhere;
  // pos after them is still read.
  Bytes doc = {0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,
               0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, '9',  0x00, 0x08, 0x00,
               0x01, 0x00, 0x00, 0x00, 0x09};
  ZtLog log;
  ASSERT_EQ(log.unpack(doc.data(), static_cast<int>(doc.size())), 0);
  EXPECT_TRUE(log.data().empty());
  EXPECT_EQ(log.cls(), 0);
  EXPECT_EQ(log.pos(), 9);
}

TEST_F(LogTree, FilePieceOfOneSubjob) {
  put("job/12000/12345/12345_2.out", "0123456789abcdefghij");
  put("job/12000/12345/12345_0.out", "sub zero");
  put("job/12000/12345/12345_3.out", std::string("a\xff" "b\xff\xff" "cd", 7));
  const struct {
    int sub;
    int pos;
    int max;
    int wantSub;
    const char* data;
  } table[] = {
      {2, 0, 10, 2, "0123456789"},
      {2, 0, 0, 2, "0123456789abcdefghij"},
      {2, 15, -1, 2, "fghij"},
      {2, 18, 10, 2, "ij"},
      {2, 25, 0, 2, ""},      // past the end
      {-1, 0, 0, 0, "sub zero"},  // the whole job reads sub-job 0
      {-7, 4, 0, 0, "zero"},
      {3, 0, 3, 3, "abc"},    // 0xFF is skipped and not counted
      {4, 0, 0, 4, ""},       // no such file
  };
  for (const auto& row : table) {
    ZtLog log(logPath_, 12345, row.sub, kZtLogOut, row.pos, row.max);
    EXPECT_EQ(log.jobId(), 12345);
    EXPECT_EQ(log.subId(), row.wantSub) << row.sub;
    EXPECT_EQ(log.cls(), kZtLogOut);
    EXPECT_EQ(log.pos(), row.pos) << row.sub << " " << row.pos;
    EXPECT_EQ(text(log.data()), row.data) << row.sub << " " << row.pos << " " << row.max;
  }
  ZtLog none(logPath_, 777, 0, kZtLogErr, 0, 0);
  EXPECT_TRUE(none.data().empty());
}

TEST_F(LogTree, AllSubjobsReadsEverySubjobFileInOrder) {
  const std::string dir = "job/12000/12345/";
  put(dir + "12345_0.out", "zero\n");
  put(dir + "12345_1.out", "one\n");
  put(dir + "12345_10.out", "ten\n");
  put(dir + "12345_2.out", "two\n");
  // None of these is a standard output file of a sub-job of 12345.
  put(dir + "12345_2.err", "wrong kind");
  put(dir + "12345_02.out", "not as written");
  put(dir + "12345_x.out", "not a number");
  put(dir + "12345_-1.out", "negative");
  put(dir + "12345_3.out.bak", "other suffix");
  put(dir + "123456_4.out", "other job");
  put(dir + "12345.hst", "per job");
  put(dir + "12345_99999999999.out", "too large");
  std::filesystem::create_directories(std::filesystem::path(root_) / dir / "12345_5.out.d");

  ZtLogList list;
  EXPECT_EQ(appendJobLogPieces(list, logPath_, 12345, kZtAllSubjobs, kZtLogOut, 1, 2), 4);
  const struct {
    int sub;
    const char* data;
  } want[] = {{0, "er"}, {1, "ne"}, {2, "wo"}, {10, "en"}};
  ASSERT_EQ(list.count(), 4);
  for (int i = 0; i < 4; ++i) {
    const ZtLog* log = list.at(i);
    EXPECT_EQ(log->jobId(), 12345);
    EXPECT_EQ(log->subId(), want[i].sub);
    EXPECT_EQ(log->pos(), 1);
    EXPECT_EQ(text(log->data()), want[i].data) << want[i].sub;
  }

  // The list is appended to, and other kinds find their own files.
  EXPECT_EQ(appendJobLogPieces(list, logPath_, 12345, kZtAllSubjobs, kZtLogErr, 0, 0), 1);
  ASSERT_EQ(list.count(), 5);
  EXPECT_EQ(list.at(4)->subId(), 2);
  EXPECT_STREQ(list.at(4)->data().c_str(), "wrong kind");

  // A kind kept per job has the one file.
  ZtLogList hst;
  EXPECT_EQ(appendJobLogPieces(hst, logPath_, 12345, kZtAllSubjobs, kZtLogHst, 0, 0), 1);
  ASSERT_EQ(hst.count(), 1);
  EXPECT_EQ(hst.at(0)->subId(), 0);
  EXPECT_STREQ(hst.at(0)->data().c_str(), "per job");
}

TEST_F(LogTree, OneSubjobAndMissingFilesThroughThePieceReader) {
  put("job/0/999/999_0.out", "first\n");
  put("job/0/999/999_3.out", "third\n");
  const struct {
    int job;
    int sub;
    int wantSub;
    const char* data;
  } table[] = {
      {999, 3, 3, "third\n"},
      {999, -1, 0, "first\n"},
      {999, 5, 5, ""},            // the sub-job has no file
      {998, kZtAllSubjobs, 0, ""},  // no folder at all: one empty piece
      {999, 0, 0, "first\n"},
  };
  for (const auto& row : table) {
    ZtLogList list;
    EXPECT_EQ(appendJobLogPieces(list, logPath_, row.job, row.sub, kZtLogOut, 0, 0), 1) << row.sub;
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0)->jobId(), row.job);
    EXPECT_EQ(list.at(0)->subId(), row.wantSub) << row.sub;
    EXPECT_EQ(text(list.at(0)->data()), row.data) << row.sub;
  }
  // An empty folder is the same as no folder.
  std::filesystem::create_directories(std::filesystem::path(root_) / "job/0/997");
  ZtLogList empty;
  EXPECT_EQ(appendJobLogPieces(empty, logPath_, 997, kZtAllSubjobs, kZtLogOut, 0, 0), 1);
  EXPECT_EQ(empty.at(0)->subId(), 0);
  EXPECT_TRUE(empty.at(0)->data().empty());
}

TEST_F(LogTree, ExistsFollowsTheFolderPerThousand) {
  put("job/0/999/999_0.out", "a");
  put("job/1000/1000/1000_0.out", "b");
  put("job/12000/12345", "a file where the folder should be");
  put("job/1000/999/999_0.out", "misplaced");
  const struct {
    int job;
    bool exists;
  } table[] = {{999, true}, {1000, true}, {12345, false}, {1999, false}, {0, false}};
  for (const auto& row : table) EXPECT_EQ(jobLogExists(logPath_, row.job), row.exists) << row.job;

  ZtLog a(logPath_, 999, 0, kZtLogOut, 0, 0);
  EXPECT_STREQ(a.data().c_str(), "a");
  ZtLog b(logPath_, 1000, 0, kZtLogOut, 0, 0);
  EXPECT_STREQ(b.data().c_str(), "b");
  EXPECT_FALSE(jobLogExists(under("nowhere"), 999));
}

TEST_F(LogTree, WorkSubjobComesFromTheMapFile) {
  put("job/12000/12345/12345.map",
      "render\t1\n"                 // too few fields
      "12345\t2\tx\tcomp\r\n"
      "12345\t4\ty\trender\t\n"     // trailing empty field dropped
      "12345\t5\tz\trender\n");
  const struct {
    const char* name;
    int sub;
  } table[] = {{"render", 4}, {"comp", 2}, {"Render", -1}, {"missing", -1}, {"", -1}};
  for (const auto& row : table) EXPECT_EQ(findWorkSubjob(logPath_, 12345, row.name), row.sub) << row.name;
  EXPECT_EQ(findWorkSubjob(logPath_, 12346, "render"), -1);  // no map file
}

TEST_F(LogTree, WorkItemLinesOfItsSubjob) {
  const std::string dir = "job/12000/12345/";
  put(dir + "12345.map", "12345\t1\tq\trender\n12345\t1\tq\tcomp\n");
  put(dir + "12345_1.out",
      "preamble\n"
      "got work: 5:render - frame 1\n"
      "line a\n"
      "line b\n"
      "got work:6:comp -\n"
      "line c\n"
      "got work:  7:render\t- again\n"
      "line d");
  put(dir + "12345_-1.out", "got work: 9:lost - x\nlost line\n");
  const struct {
    const char* name;
    int maxLines;
    int sub;
    const char* data;
  } table[] = {
      {"render", 0, 1,
       "got work: 5:render - frame 1\nline a\nline b\ngot work:  7:render\t- again\nline d"},
      {"render", 2, 1, "got work: 5:render - frame 1\nline a\n"},
      {"render", 1, 1, "got work: 5:render - frame 1\n"},
      {"render", 4, 1, "got work: 5:render - frame 1\nline a\nline b\ngot work:  7:render\t- again\n"},
      {"comp", 0, 1, "got work:6:comp -\nline c\n"},
      // Not in the map: the file of sub-job -1 is read.
      {"lost", 0, -1, "got work: 9:lost - x\nlost line\n"},
      {"nothing", 0, -1, ""},
  };
  for (const auto& row : table) {
    ZtLog log(logPath_, 12345, ZtString(row.name), kZtLogOut, 33, row.maxLines);
    EXPECT_EQ(log.jobId(), 12345);
    EXPECT_EQ(log.subId(), row.sub) << row.name;
    EXPECT_EQ(log.cls(), kZtLogOut);
    EXPECT_EQ(log.pos(), 33);
    EXPECT_STREQ(log.workName().c_str(), row.name);
    EXPECT_EQ(log.workId(), -1);
    EXPECT_EQ(text(log.data()), row.data) << row.name << " " << row.maxLines;
  }

  ZtLog direct;
  direct.setData("stale");
  EXPECT_EQ(direct.readWorkLines(under(dir + "12345_1.out"), "comp",
                                 -4, 0),
            static_cast<int>(std::string("got work:6:comp -\nline c\n").size()));
  EXPECT_EQ(direct.pos(), -4);
  EXPECT_STREQ(direct.data().c_str(), "got work:6:comp -\nline c\n");
  ZtLog missing;
  EXPECT_EQ(missing.readWorkLines(under("none.out"), "comp", 0, 0), 0);
}
