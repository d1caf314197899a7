#include "platform/zt_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/zt_fs.h"
#include "platform/zt_user.h"
#include "support/zt_test_files.h"

namespace {

using zttest::ScopedEnv;
using zttest::TempDir;

unsigned me() { return static_cast<unsigned>(::geteuid()); }

TEST(PrivateFolder, AcceptsOnlyOwnUnsharedDirectories) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string good = dir / "good";
  zttest::makeDir(good, 0700);
  std::string readable = dir / "readable";
  zttest::makeDir(readable, 0755);
  std::string open = dir / "open";
  zttest::makeDir(open, 0777);
  std::string groupWritable = dir / "group";
  zttest::makeDir(groupWritable, 0770);
  std::string otherWritable = dir / "other";
  zttest::makeDir(otherWritable, 0703);
  std::string sticky = dir / "sticky";
  zttest::makeDir(sticky, 01777);  // like /tmp itself
  std::string link = dir / "link";
  ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
  std::string file = dir / "file";
  zttest::writeBytes(file, "");

  struct Case {
    std::string path;
    unsigned owner;
    bool ok;
    const char* what;
  } cases[] = {
      {good, me(), true, "own 0700 directory"},
      {good + "//", me(), true, "trailing separators"},
      {readable, me(), true, "readable by others"},
      {open, me(), false, "writable by everyone"},
      {groupWritable, me(), false, "writable by the group"},
      {otherWritable, me(), false, "writable by others"},
      {sticky, me(), false, "shared with the sticky bit"},
      {link, me(), false, "a planted link"},
      {link + "/", me(), false, "a planted link named with a trailing separator"},
      {file, me(), false, "a file"},
      {good, me() + 1, false, "owned by someone else"},
      {dir / "missing/child", me(), false, "inside a missing folder"},
      {"relative/dir", me(), false, "a relative path"},
      {"/", me(), false, "the root folder"},
      {"", me(), false, "nothing"},
  };
  for (const Case& c : cases) {
    std::string normalized = "unchanged", why;
    EXPECT_EQ(ztPreparePrivateFolder(c.path, c.owner, &normalized, &why), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(normalized.back() == '/', false) << c.what;
    } else {
      EXPECT_EQ(normalized, "unchanged") << c.what;
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
}

TEST(PrivateFolder, CreatesAMissingFolderForItsOwnerOnly) {
  TempDir dir;
  std::string fresh = dir / "fresh";
  std::string normalized;
  ASSERT_TRUE(ztPreparePrivateFolder(fresh + "/", me(), &normalized));
  EXPECT_EQ(normalized, fresh);
  struct stat st;
  ASSERT_EQ(::lstat(fresh.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(PrivateFolder, TemporaryFolderFromTheEnvironment) {
  TempDir dir;
  std::string good = dir / "run";
  zttest::makeDir(good, 0700);
  std::string open = dir / "open";
  zttest::makeDir(open, 0777);
  std::string link = dir / "link";
  ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
  struct Case {
    std::string xdg;
    std::string expected;
  } cases[] = {
      {good, good},
      {good + "/", good},
      {open, ""},
      {link, ""},
      {"relative", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg.c_str());
    EXPECT_EQ(ztPrivateTempFolder(), c.expected) << c.xdg;
  }
}

TEST(PrivateFolder, FallsBackToAFolderPerUserUnderTmp) {
  ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  std::string expected = "/tmp/zt-" + std::to_string(::geteuid());
  EXPECT_EQ(ztPrivateTempFolder(), expected);
  struct stat st;
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 022, 0u);
}

TEST(PrivateFiles, ReadOnlyOwnRegularFiles) {
  TempDir dir;
  std::string good = dir / "good";
  zttest::writeBytes(good, "192.168.0.1");
  ::chmod(good.c_str(), 0600);
  std::string shared = dir / "shared";
  zttest::writeBytes(shared, "x");
  ::chmod(shared.c_str(), 0622);
  std::string link = dir / "link";
  ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
  std::string big = dir / "big";
  zttest::writeBytes(big, std::string(kZtMaxPrivateFileBytes + 1, 'x'));
  ::chmod(big.c_str(), 0600);
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string foreign = dir / "foreign";
  zttest::writeBytes(foreign, "x");
  ::chmod(foreign.c_str(), 0600);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
  }

  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {good, true},   {shared, false}, {link, false}, {big, false},
      {fifo, false},  // refused at once, without waiting for a writer
      {dir / "missing", false}, {dir.path(), false},
  };
  for (const Case& c : cases) {
    std::string out = "stale", why;
    EXPECT_EQ(ztReadPrivateFile(c.path.c_str(), out, kZtMaxPrivateFileBytes, &why), c.ok) << c.path;
    EXPECT_EQ(out, c.ok ? "192.168.0.1" : "") << c.path;
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.path;
    }
  }
  std::string out;
  if (root) {
    EXPECT_FALSE(ztReadPrivateFile(foreign.c_str(), out)) << "another user's file";
  }
  // The ordinary reader follows links.
  EXPECT_TRUE(ztReadWholeFile(link.c_str(), out));
}

TEST(PrivateFiles, WrittenForTheOwnerOnlyAndNeverThroughALink) {
  TempDir dir;
  std::string victim = dir / "victim";
  zttest::writeBytes(victim, "precious");
  std::string path = dir / "cache";
  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_TRUE(ztWritePrivateFile(path.c_str(), "10.0.0.2", 8));
  EXPECT_EQ(zttest::readBytes(victim), "precious");
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string back;
  ASSERT_TRUE(ztReadPrivateFile(path.c_str(), back));
  EXPECT_EQ(back, "10.0.0.2");
  EXPECT_FALSE(ztWritePrivateFile((dir / "missing/cache").c_str(), "x", 1));
}

TEST(Folders, FixedFoldersAndTheirTestOverrides) {
  struct Case {
    const char* variable;
    std::string (*folder)();
    const char* fallback;
  } cases[] = {
      {"ZT_TEST_SYSTEM_DIR", ztSystemFolder, "/etc"},
      {"ZT_TEST_CONFIG_DIR", ztConfigFolder, "/etc/opt/wvr/velt"},
      {"ZT_TEST_DATA_DIR", ztDataFolder, "/var/opt/wvr/velt"},
  };
  for (const Case& c : cases) {
    {
      ScopedEnv unset(c.variable, nullptr);
      EXPECT_EQ(c.folder(), c.fallback) << c.variable;
    }
    {
      ScopedEnv empty(c.variable, "");
      EXPECT_EQ(c.folder(), c.fallback) << c.variable;
    }
    ScopedEnv set(c.variable, "/elsewhere");
    EXPECT_EQ(c.folder(), "/elsewhere") << c.variable;
  }
  EXPECT_TRUE(ztCurrentLayout());
}

TEST(Folders, LocalDataFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/data/u", "/home/u", "/data/u"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {nullptr, "/home/u/", "/home/u/.local/share"},
      {"relative", "/home/u", "/home/u/.local/share"},  // only an absolute one counts
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(ztLocalDataFolder(), c.expected) << (c.xdg ? c.xdg : "-") << " " << c.home;
  }
}

TEST(User, LogonNameIsTheEffectiveUsers) {
  std::string name = ztLogonUserName();
  ASSERT_FALSE(name.empty());
  EXPECT_LT(name.size(), 256u);
  struct passwd* pw = ::getpwuid(::geteuid());
  ScopedEnv home("HOME", nullptr);
  if (pw) {
    EXPECT_EQ(name, pw->pw_name);
    EXPECT_EQ(ztUserHome(), pw->pw_dir);
  } else {
    EXPECT_EQ(name, std::to_string(::geteuid()));
  }
}

}  // namespace
