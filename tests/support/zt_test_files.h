#pragma once

// Scaffolding shared by the file, folder and time tests: a scratch folder,
// environment variables set for one test, and checks run in a child process
// for state that a process builds once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace zttest {

inline void removeTree(const std::string& path) {
  std::error_code ec;
  // Scratch folders may have been made unwritable by a test.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

// Scratch folders still open when a child process calls exit, which skips
// the destructors on its stack, go at exit.
class OpenTempDirs {
 public:
  static OpenTempDirs& instance() {
    static OpenTempDirs dirs;
    return dirs;
  }
  ~OpenTempDirs() {
    for (const std::string& p : paths_) removeTree(p);
  }
  std::set<std::string>& paths() { return paths_; }

 private:
  std::set<std::string> paths_;
};

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/zt_test_XXXXXX";
    char* made = ::mkdtemp(tmpl);
    if (made) path_ = made;
    OpenTempDirs::instance().paths().insert(path_);
  }
  ~TempDir() {
    if (path_.empty()) return;
    removeTree(path_);
    OpenTempDirs::instance().paths().erase(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void makeDir(const std::string& path, mode_t mode) {
  ::mkdir(path.c_str(), 0700);
  ::chmod(path.c_str(), mode);  // exact bits, whatever the umask
}

// Sets (or, with a null value, removes) a variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) {
      had_ = true;
      old_ = old;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Gathers the failed checks of a child process.
class Problems {
 public:
  template <class A, class B>
  void eq(const A& actual, const B& expected, const char* what) {
    if (!(actual == expected)) {
      std::ostringstream s;
      s << what << ": got [" << actual << "], expected [" << expected << "]\n";
      text_ += s.str();
    }
  }
  void check(bool ok, const char* what) {
    if (!ok) text_ += std::string(what) + "\n";
  }
  // Ends the child: status 0 when every check held.
  [[noreturn]] void finish() const {
    std::fputs(text_.c_str(), stderr);
    std::fflush(stderr);
    std::exit(text_.empty() ? 0 : 1);
  }

 private:
  std::string text_;
};

}  // namespace zttest

namespace zttest {

// Runs body in a fresh run of the test program, which starts with every
// process-wide object as built at load (the clock offset, the installation
// directory, the global error) whatever ran before. The test is run again up
// to this point there, so body must check everything itself and end through
// Problems::finish with every check held.
template <class F>
void expectInChild(F body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

}  // namespace zttest
