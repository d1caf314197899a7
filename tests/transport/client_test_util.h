#pragma once

// Scaffolding of the client tests: a scratch configuration folder with its
// own zt.conf and private cache folder, the client's environment variables
// cleared, and the sleep and clock replaced by recorders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/zt_clock.h"
#include "platform/zt_sleep.h"
#include "support/zt_test_files.h"

namespace zttest {

// A folder holding zt.conf (the configuration folder) and a private folder
// for the cache files, with ZT_SUPERVISOR, ZT_DOMAIN and ZT_DIR unset.
class ClientFolders {
 public:
  ClientFolders()
      : configDir_("ZT_TEST_CONFIG_DIR", dir_.path().c_str()),
        runtimeDir_("XDG_RUNTIME_DIR", (dir_ / "run").c_str()),
        supervisor_("ZT_SUPERVISOR", nullptr),
        domain_("ZT_DOMAIN", nullptr),
        ztDir_("ZT_DIR", nullptr) {
    makeDir(dir_ / "run", 0700);
  }

  std::string confPath() const { return dir_ / "zt.conf"; }
  std::string runDir() const { return dir_ / "run"; }
  std::string path(const std::string& name) const { return dir_ / name; }
  void writeConf(const std::string& text) const { writeBytes(confPath(), text); }

 private:
  TempDir dir_;
  ScopedEnv configDir_;
  ScopedEnv runtimeDir_;
  ScopedEnv supervisor_;
  ScopedEnv domain_;
  ScopedEnv ztDir_;
};

// Sets a file's modification time to a given second.
inline bool setModificationTime(const std::string& path, int64_t seconds) {
  struct timeval times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_usec = 0;
  times[1] = times[0];
  return ::utimes(path.c_str(), times) == 0;
}

// How often piece stands in text.
inline int countOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The texts of the stamped log lines, each without its header.
inline std::vector<std::string> stampedTexts(const std::string& out) {
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    size_t body = line.find("]: ");
    if (line.rfind("[", 0) == 0 && body != std::string::npos) texts.push_back(line.substr(body + 3));
    start = end + 1;
  }
  return texts;
}

// Records every sleep instead of sleeping, and keeps a clock of its own,
// for the life of the object.
class FakeTime {
 public:
  FakeTime() {
    instance() = this;
    ztSetSleep(&FakeTime::sleep);
    ztSetClock(&FakeTime::clock);
  }
  ~FakeTime() {
    ztSetSleep(nullptr);
    ztSetClock(nullptr);
    instance() = nullptr;
  }
  FakeTime(const FakeTime&) = delete;
  FakeTime& operator=(const FakeTime&) = delete;

  void setNow(int64_t seconds) { now_.store(seconds); }
  int64_t now() const { return now_.load(); }
  std::vector<int> sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }
  void clearSleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.clear();
  }

 private:
  static FakeTime*& instance() {
    static FakeTime* current = nullptr;
    return current;
  }
  static void sleep(int ms) {
    FakeTime* t = instance();
    std::lock_guard<std::mutex> lock(t->mutex_);
    t->sleeps_.push_back(ms);
  }
  static int64_t clock() { return instance()->now_.load(); }

  std::atomic<int64_t> now_{1700000000};
  mutable std::mutex mutex_;
  std::vector<int> sleeps_;
};

}  // namespace zttest
