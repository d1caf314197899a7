#include "foundation/zt_globals.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/zt_test_files.h"

namespace {

std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

TEST(Globals, LoadValues) {
  zttest::expectInChild([] {
    zttest::Problems p;
    ZtError e = ztGlobalError();
    p.eq(e.number(), 0, "global error number");
    p.check(e.value("ERROR") == nullptr, "global error values");
    p.eq(str(ztSupervisorHost()), std::string(), "supervisor host");
    p.eq(workSequenceHash.count(), 0, "work sequence table");
    p.eq(str(ztLogPath()), std::string(), "log path");
    p.eq(str(nullMacAddress), std::string("00:00:00:00:00:00"), "null MAC address");
    p.check(&ZtDebug::instance() == &globalLog, "the log sink");
    p.eq(str(ztInstallDir()), std::string("/opt/wvr/velt"), "installation directory");
    p.eq(ztInstallDirPriority(), 0, "its priority");
    p.finish();
  });
}

TEST(Globals, GlobalErrorCopiesInAndOut) {
  ZtError refused;
  refused.setNumber(35);
  refused.setValue("HOST", "farm1");
  ztSetGlobalError(refused);
  ZtError got = ztGlobalError();
  EXPECT_EQ(got.number(), 35);
  ASSERT_NE(got.value("HOST"), nullptr);
  EXPECT_EQ(str(*got.value("HOST")), "farm1");

  // A refusal without content: the number changes, the values stay.
  ztSetGlobalErrorNumber(2051);
  got = ztGlobalError();
  EXPECT_EQ(got.number(), 2051);
  ASSERT_NE(got.value("HOST"), nullptr);

  ztUpdateGlobalError([](ZtError& e) {
    e.setValue("ERROR", "old peer text");
    e.setNumber(100000);
  });
  got = ztGlobalError();
  EXPECT_EQ(got.number(), 100000);
  ASSERT_NE(got.value("ERROR"), nullptr);
  EXPECT_EQ(str(*got.value("ERROR")), "old peer text");

  // Setting it from itself keeps it.
  ztSetGlobalError(globalError);
  EXPECT_EQ(ztGlobalError().number(), 100000);

  // The copy handed out is independent.
  got.setNumber(1);
  EXPECT_EQ(ztGlobalError().number(), 100000);
}

TEST(Globals, GlobalErrorUnderManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        ZtError e;
        e.setNumber(t);
        e.setValue("T", ZtString(t));
        ztSetGlobalError(e);
        ZtError seen = ztGlobalError();
        // Number and value always come from the same writer.
        const ZtString* v = seen.value("T");
        if (!v || v->toInt() != seen.number()) ADD_FAILURE() << "torn global error";
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

// A work id no earlier run of a test in this process has used.
ZtString unusedWorkId() {
  static int runs = 0;
  ZtString id("unused:");
  id.appendInt(++runs);
  return id;
}

TEST(Globals, WorkSequenceTable) {
  EXPECT_EQ(ztWorkSequence(unusedWorkId()), 0);
  ztSetWorkSequence("12:7", 9);
  EXPECT_EQ(ztWorkSequence("12:7"), 9);
  EXPECT_EQ(ztAdvanceWorkSequence("12:7", 3), 12);
  EXPECT_EQ(ztWorkSequence("12:7"), 12);
  EXPECT_EQ(ztAdvanceWorkSequence(unusedWorkId(), 3), 3);
  // Wraps at 32 bits instead of overflowing.
  ztSetWorkSequence("big:1", INT_MAX - 1);
  EXPECT_EQ(ztAdvanceWorkSequence("big:1", 3), INT_MIN + 1);
}

TEST(Globals, WorkSequenceUnderManyThreads) {
  constexpr int kThreads = 8, kSteps = 400;
  ztSetWorkSequence("shared:1", 0);
  std::vector<std::vector<int>> given(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &given] {
      for (int i = 0; i < kSteps; ++i) {
        given[t].push_back(ztAdvanceWorkSequence("shared:1", 3));
        // Many keys at once make the table grow while others read it.
        ZtString own("t");
        own.appendInt(t);
        own.append(":");
        own.appendInt(i);
        ztSetWorkSequence(own, i);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<int> all;
  for (const auto& g : given) all.insert(g.begin(), g.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kSteps)) << "two callers were given the same number";
  EXPECT_EQ(ztWorkSequence("shared:1"), 3 * kThreads * kSteps);
  for (int t = 0; t < kThreads; ++t) {
    ZtString last("t");
    last.appendInt(t);
    last.append(":");
    last.appendInt(kSteps - 1);
    EXPECT_EQ(ztWorkSequence(last), kSteps - 1);
  }
}

TEST(Globals, InstallDirUnderManyThreads) {
  zttest::expectInChild([] {
    zttest::Problems p;
    std::vector<std::thread> threads;
    for (int t = 1; t <= 6; ++t) {
      threads.emplace_back([t] {
        ZtString mine("/inst/");
        mine.appendInt(t);
        for (int i = 0; i < 300; ++i) {
          setInstallDir(mine, t);
          ZtString seen = ztInstallDir();
          if (seen.length() < 7) std::abort();  // a torn or empty text
        }
      });
    }
    for (std::thread& th : threads) th.join();
    p.eq(str(ztInstallDir()), std::string("/inst/6"), "the highest priority wins");
    p.eq(ztInstallDirPriority(), 6, "its priority");
    p.finish();
  });
}

}  // namespace

TEST(Globals, SupervisorHostAndLogPathUnderManyThreads) {
  zttest::expectInChild([] {
    zttest::Problems p;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([t] {
        // Each writer's texts have a length of their own, so a torn read shows.
        std::string host(static_cast<size_t>(10 + t), static_cast<char>('a' + t));
        std::string path = "/logs/" + std::string(static_cast<size_t>(20 + t), static_cast<char>('k' + t));
        for (int i = 0; i < 400; ++i) {
          ztSetSupervisorHost(host.c_str());
          ztSetLogPath(path.c_str());
          ZtString seenHost = ztSupervisorHost();
          ZtString seenPath = ztLogPath();
          int n = seenHost.length();
          if (n < 10 || n > 15 || seenHost.c_str()[0] != 'a' + (n - 10)) std::abort();
          n = seenPath.length();
          if (n < 26 || n > 31 || seenPath.c_str()[6] != 'k' + (n - 26)) std::abort();
        }
      });
    }
    for (std::thread& th : threads) th.join();
    ztSetSupervisorHost("");
    p.eq(str(ztSupervisorHost()), std::string(), "an empty text clears the host");
    ZtString own("/var/log/zt");
    ztSetLogPath(own);
    p.eq(str(ztLogPath()), std::string("/var/log/zt"), "log path");
    p.finish();
  });
}
