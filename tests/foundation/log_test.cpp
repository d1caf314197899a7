// Log lines, their header, where they go, and the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zt_globals.h"
#include "foundation/zt_log.h"
#include "pack_test_records.h"

using namespace zttest;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  unsigned long thread = 0;
  std::string rest;  // what follows the header
};

// Splits a log line into its header fields and the text after it; false when
// the header does not have exactly the expected shape for this host.
bool splitLine(const std::string& line, Stamp& st) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char mon[4] = {0};
  if (std::sscanf(line.c_str(), "[%3c %d, %d %d:%d:%d] ", mon, &st.day, &st.year, &st.hour, &st.minute,
                  &st.second) != 6)
    return false;
  for (int m = 0; m < 12; ++m)
    if (std::string(mon) == months[m]) st.month = m + 1;
  if (!st.month) return false;
  const std::string host = str(ztLocalHostName());
  char clock[32];
  std::snprintf(clock, sizeof clock, "%d:%02d:%02d", st.hour, st.minute, st.second);
  std::string head = "[" + std::string(mon) + " " + std::to_string(st.day) + ", " + std::to_string(st.year) + " " +
                     clock + "] " + host + "[";
  if (line.compare(0, head.size(), head) != 0) return false;
  size_t close = line.find("]: ", head.size());
  if (close == std::string::npos || close == head.size()) return false;
  std::string tid = line.substr(head.size(), close - head.size());
  if (tid.find_first_not_of("0123456789") != std::string::npos) return false;
  st.thread = std::stoul(tid);
  st.rest = line.substr(close + 3);
  return st.year >= 1000 && st.year <= 9999 && st.day >= 1 && st.day <= 31 && st.hour <= 23 && st.minute <= 59 &&
         st.second <= 60;
}

}  // namespace

TEST(LogHeader, Format) {
  struct Case {
    int year, month, day, hour, minute, second;
    unsigned long thread;
    const char* text;
  };
  const Case cases[] = {
      {2013, 3, 3, 9, 5, 7, 4120, "[Mar 3, 2013 9:05:07] host[4120]: "},
      {2013, 1, 1, 0, 0, 9, 1, "[Jan 1, 2013 0:00:09] host[1]: "},
      {1999, 12, 31, 23, 59, 59, 4294967295ul, "[Dec 31, 1999 23:59:59] host[4294967295]: "},
      {2024, 2, 29, 12, 0, 0, 0, "[Feb 29, 2024 12:00:00] host[0]: "},
      {2013, 4, 10, 10, 10, 10, 7, "[Apr 10, 2013 10:10:10] host[7]: "},
      {2013, 5, 1, 1, 1, 1, 7, "[May 1, 2013 1:01:01] host[7]: "},
      {2013, 6, 1, 1, 1, 1, 7, "[Jun 1, 2013 1:01:01] host[7]: "},
      {2013, 7, 1, 1, 1, 1, 7, "[Jul 1, 2013 1:01:01] host[7]: "},
      {2013, 8, 1, 1, 1, 1, 7, "[Aug 1, 2013 1:01:01] host[7]: "},
      {2013, 9, 1, 1, 1, 1, 7, "[Sep 1, 2013 1:01:01] host[7]: "},
      {2013, 10, 1, 1, 1, 1, 7, "[Oct 1, 2013 1:01:01] host[7]: "},
      {2013, 11, 1, 1, 1, 1, 7, "[Nov 1, 2013 1:01:01] host[7]: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str(ZtDebug::header(c.year, c.month, c.day, c.hour, c.minute, c.second, "host", c.thread)), c.text);
  }
  EXPECT_EQ(str(ZtDebug::header(2013, 3, 3, 9, 5, 7, "render-07.farm", 12)),
            "[Mar 3, 2013 9:05:07] render-07.farm[12]: ");
}

TEST(LogSink, StampedLineInAFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("zt.log");
  ZtDebug log;
  log.setPath(path.c_str(), 0);
  EXPECT_EQ(str(log.path()), path);

  std::time_t before = std::time(nullptr);
  log.lock();
  log.stamp() << "waiting for port " << 5000 << ZtString(" to be free") << "\n";
  log.unlock();
  std::time_t after = std::time(nullptr);

  const std::string text = readFile(path);
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  Stamp st;
  ASSERT_TRUE(splitLine(text.substr(0, text.size() - 1), st)) << text;
  EXPECT_EQ(st.rest, "waiting for port 5000 to be free");
  EXPECT_EQ(st.thread, ztThreadId());
  // The stamp is the local time of the call.
  struct tm lb, la;
  localtime_r(&before, &lb);
  localtime_r(&after, &la);
  EXPECT_TRUE(st.year == lb.tm_year + 1900 || st.year == la.tm_year + 1900);
  EXPECT_TRUE(st.month == lb.tm_mon + 1 || st.month == la.tm_mon + 1);
  EXPECT_TRUE(st.day == lb.tm_mday || st.day == la.tm_mday);
  int secondsOfDay = st.hour * 3600 + st.minute * 60 + st.second;
  int sb = lb.tm_hour * 3600 + lb.tm_min * 60 + lb.tm_sec;
  int sa = la.tm_hour * 3600 + la.tm_min * 60 + la.tm_sec;
  EXPECT_TRUE((secondsOfDay >= sb && secondsOfDay <= sa) || sa < sb) << secondsOfDay;

  // Pieces are appended; nothing is truncated.
  log << "more";
  EXPECT_EQ(readFile(path), text + "more");
}

TEST(LogSink, StandardOutputWhenThereIsNoUsablePath) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ZtDebug log;
  testing::internal::CaptureStdout();
  log << "to stdout " << 1 << "\n";
  log.setPath(dir.file("other-mode.log").c_str(), 2);
  log << "mode 2 " << 2 << "\n";
  log.setPath("", 0);
  log << "empty path " << 3 << "\n";
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "to stdout 1\nmode 2 2\nempty path 3\n");
  EXPECT_FALSE(fileExists(dir.file("other-mode.log")));
  EXPECT_EQ(str(log.path()), "");

  // A file that cannot be opened loses the piece.
  log.setPath(dir.file("missing/zt.log").c_str(), 0);
  testing::internal::CaptureStdout();
  log << "lost";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(fileExists(dir.file("missing")));
}

TEST(LogSink, WeeklyFileName) {
  ZtDebug log;
  log.setPath("/var/log/zt", 1);
  struct Case {
    int yearDay;
    const char* file;
  };
  for (Case c : {Case{0, "/var/log/zt.0"}, Case{6, "/var/log/zt.0"}, Case{7, "/var/log/zt.1"},
                 Case{13, "/var/log/zt.1"}, Case{14, "/var/log/zt.2"}, Case{364, "/var/log/zt.52"},
                 Case{365, "/var/log/zt.52"}}) {
    SCOPED_TRACE(c.yearDay);
    EXPECT_EQ(str(log.fileFor(c.yearDay)), c.file);
  }
  log.setPath("/var/log/zt", 0);
  EXPECT_EQ(str(log.fileFor(200)), "/var/log/zt");

  // Writing in mode 1 goes to this week's file.
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string base = dir.file("week.log");
  log.setPath(base.c_str(), 1);
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  log << "weekly";
  std::string expectedFile = base + "." + std::to_string(local.tm_yday / 7);
  std::string other = base + "." + std::to_string((local.tm_yday + 1) / 7);
  EXPECT_TRUE(readFile(expectedFile) == "weekly" || readFile(other) == "weekly");
  EXPECT_FALSE(fileExists(base));
}

TEST(LogSink, LinesFromTwoThreadsNeverInterleave) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("threads.log");
  ZtDebug log;
  log.setPath(path.c_str(), 0);
  const int kLines = 150;
  const int kPieces = 12;
  auto writer = [&](const char* piece) {
    for (int i = 0; i < kLines; ++i) {
      log.lock();
      log.stamp();
      for (int p = 0; p < kPieces; ++p) log << piece;
      log << i << "\n";
      log.unlock();
    }
  };
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  a.join();
  b.join();

  std::vector<std::string> lines = linesOf(readFile(path));
  ASSERT_EQ(static_cast<int>(lines.size()), 2 * kLines);
  int as = 0, bs = 0;
  for (const std::string& line : lines) {
    Stamp st;
    ASSERT_TRUE(splitLine(line, st)) << line;
    std::string pieces = st.rest.substr(0, std::min<size_t>(st.rest.size(), kPieces));
    ASSERT_TRUE(pieces == std::string(kPieces, 'A') || pieces == std::string(kPieces, 'B')) << line;
    std::string number = st.rest.substr(pieces.size());
    ASSERT_FALSE(number.empty()) << line;
    ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
    (pieces[0] == 'A' ? as : bs)++;
  }
  EXPECT_EQ(as, kLines);
  EXPECT_EQ(bs, kLines);
}

TEST(LogMutex, TryLockFromAnotherThread) {
  ZtMutex m;
  EXPECT_EQ(m.lock(), 0);
  // Recursive within one thread.
  EXPECT_EQ(m.tryLock(), 0);
  EXPECT_EQ(m.unlock(), 0);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(std::async(std::launch::async, [&] { return m.tryLock(); }).get(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(m.unlock(), 0);

  // Free again: another thread enters and leaves.
  EXPECT_EQ(std::async(std::launch::async, [&] {
              int r = m.tryLock();
              if (r == 0) m.unlock();
              return r;
            }).get(),
            0);

  // lock waits until the holder lets go.
  std::atomic<bool> entered{false};
  m.lock();
  std::thread t([&] {
    m.lock();
    entered = true;
    m.unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  m.unlock();
  t.join();
  EXPECT_TRUE(entered.load());
}

TEST(LogMutex, TheLogLockIsTheProcessWideMutex) {
  ZtDebug log;
  log.lock();
  EXPECT_EQ(std::async(std::launch::async, [] { return logMutex.tryLock(); }).get(), 1);
  log.unlock();
  EXPECT_EQ(std::async(std::launch::async, [] {
              int r = logMutex.tryLock();
              if (r == 0) logMutex.unlock();
              return r;
            }).get(),
            0);
  EXPECT_EQ(&ZtDebug::instance(), &globalLog);
  EXPECT_EQ(str(ZtDebug::instance().path()), "");
}

TEST(LogMutex, PacksToADocumentWithNoFields) {
  ZtMutex m;
  EXPECT_EQ(m.typeId(), 124);
  EXPECT_STREQ(m.typeName(), "mutex");
  m.pack();
  EXPECT_EQ(packed(m), (Bytes{0, 0, 0, 1}));
  ASSERT_TRUE(m.toXml());
  EXPECT_EQ(xmlText(m), "<version>1</version>\n<object type = 'mutex'>\n</object>");
}

TEST(LogMask, EveryCategoryIsWritten) {
  EXPECT_EQ(debugMask, 0xFFFFEFFFu);
  for (uint32_t bit : {kZtLogPortWait, kZtLogDaemonError, kZtLogDaemonNotice}) EXPECT_NE(debugMask & bit, 0u);
}
