#include "foundation/zt_defaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "foundation/zt_globals.h"
#include "platform/zt_user.h"
#include "support/zt_test_files.h"

namespace {

using zttest::ScopedEnv;
using zttest::TempDir;

std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

ZtDefaultFolders currentFolders() {
  ZtDefaultFolders f;
  f.system = "/etc";
  f.currentLayout = true;
  f.config = "/etc/opt/wvr/velt";
  f.data = "/var/opt/wvr/velt";
  f.temp = "/run/user/7";
  f.localData = "/home/u/.local/share";
  f.install = "/opt/wvr/velt";
  return f;
}

struct KeyCase {
  int key;
  const char* value;
};

TEST(DefaultStrings, CurrentLayoutTable) {
  const KeyCase cases[] = {
      {-1, "/etc/opt/wvr/velt"},
      {0, "/opt/wvr/velt"},
      {1, "/etc/opt/wvr/velt/zt.conf"},
      {101, "/etc/opt/wvr/velt/zt.conf"},
      {301, "/etc/opt/wvr/velt/zt.conf"},
      {401, "/etc/opt/wvr/velt/zt.conf"},
      {501, "/etc/opt/wvr/velt/zt.conf"},
      {601, "/etc/opt/wvr/velt/zt.conf"},
      {801, "/etc/opt/wvr/velt/zt.conf"},
      {3, "/"},
      {104, "/"},
      {7, "passive"},
      {8, "/var/opt/wvr/velt/logs"},
      {9, "/var/opt/wvr/velt/logs"},
      {12, "/var/opt/wvr/velt/logs/manifestlog"},
      {13, "/var/opt/wvr/velt/logs/supelog"},
      {16, "Internal"},
      {33, "Internal"},
      {17, "cluster"},
      {19, "/etc/opt/wvr/velt/ztwrk.conf"},
      {20, "open"},
      {21, "enabled"},
      {30, "/var/opt/wvr/velt/logs/supe.jnl"},
      {32, "/run/user/7"},
      {304, "/run/user/7"},
      {406, "/run/user/7"},
      {34, "none"},
      {35, "/var/opt/wvr/velt/logs/supervisorpid"},
      {37, "/etc/opt/wvr/velt/ztsslcert.pem"},
      {124, "/etc/opt/wvr/velt/ztsslcert.pem"},
      {38, "/etc/opt/wvr/velt/ztsslkey.pem"},
      {125, "/etc/opt/wvr/velt/ztsslkey.pem"},
      {47, "/opt/wvr/velt/public"},
      {49, "/opt/wvr/velt/html"},
      {55, "/var/opt/wvr/velt/data"},
      {102, "/opt/wvr/velt/sbin/proxy.exe"},
      {103, "/var/opt/wvr/velt/logs/worker.jnl"},
      {109, "proxy"},
      {111, "/var/opt/wvr/velt/logs"},
      {112, "/opt/wvr/velt/types;/opt/wvr/jobtypes;/opt/wvr/jobtypes"},
      {302, "/opt/wvr/velt/types;/opt/wvr/jobtypes;/opt/wvr/jobtypes"},
      {402, "/opt/wvr/velt/types;/opt/wvr/jobtypes;/opt/wvr/jobtypes"},
      {114, "/var/opt/wvr/velt/logs/workerlog"},
      {117, "remote"},
      {122, "/var/opt/wvr/velt/logs/workerpid"},
      {123, "local,supervisor"},
      {129, "veltproxy"},
      {130, "\\"},
      {201, "/src/api/perl/zt"},
      {202, ""},
      {403, "/opt/wvr/velt/lib/gui/icons"},
      {404, "/opt/wvr/velt/lib/gui/html"},
      {405, "/opt/wvr/velt/docs"},
      {407, "/opt/wvr/velt/lib/gui/pr"},
      {408, "/opt/wvr/velt/lib/wizard"},
      {503, "localhost"},
      {505, "root"},
      {506, "velt"},
      {605, "/opt/wvr/velt/etc/job.mail"},
      {606, "/opt/wvr/velt/etc/subjob.mail"},
      {607, "/opt/wvr/velt/etc/work.mail"},
      {609, "/opt/wvr/velt/etc/report.mail"},
      {611, "velt"},
      {612, "/opt/wvr/velt/etc/notification.mail"},
      {1001, "/etc/zt.conf"},
      {1002, "/home/u/.local/share/VirtualStore/Windows/zt.conf"},
      // Keys without a text.
      {-2, ""},
      {2, ""},
      {10, ""},
      {200, ""},
      {303, ""},
      {999, ""},
      {1003, ""},
  };
  ZtDefaultFolders f = currentFolders();
  for (const KeyCase& c : cases) EXPECT_EQ(str(defaultStringFrom(c.key, f)), c.value) << "key " << c.key;
}

TEST(DefaultStrings, OlderLayoutUsesTheSystemFolderAndTheInstallation) {
  ZtDefaultFolders f = currentFolders();
  f.currentLayout = false;
  const KeyCase cases[] = {
      {-1, "/etc"},
      {1, "/etc/zt.conf"},
      {19, "/etc/ztwrk.conf"},
      {8, "/opt/wvr/velt/logs"},
      {55, "/opt/wvr/velt/data"},
      {111, "/etc/Temp"},  // unlike key 8
      {1001, "/etc/zt.conf"},
      {1002, "/etc/zt.conf"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(str(defaultStringFrom(c.key, f)), c.value) << "key " << c.key;
}

TEST(DefaultStrings, JobTypeSearchPathFollowsTheInstallation) {
  const KeyCase cases[] = {
      // The second parent names the 32-bit program folder of that system.
      {0, "C:\\Program Files\\wvr\\velt/types;C:\\Program Files\\wvr/jobtypes;"
          "C:\\Program Files (x86)\\wvr/jobtypes"},
      {1, "velt/types;/jobtypes;/jobtypes"},
      {2, "/srv/zt//types;/srv/jobtypes;/srv/jobtypes"},  // joined as the texts stand
  };
  const char* installs[] = {"C:\\Program Files\\wvr\\velt", "velt", "/srv/zt/"};
  for (const KeyCase& c : cases) {
    ZtDefaultFolders f = currentFolders();
    f.install = installs[c.key];
    EXPECT_EQ(str(defaultStringFrom(302, f)), c.value) << installs[c.key];
  }
}

TEST(DefaultStrings, MissingFoldersGiveNoPath) {
  ZtDefaultFolders f = currentFolders();
  f.temp = "";
  f.localData = "";
  EXPECT_EQ(str(defaultStringFrom(304, f)), "");
  EXPECT_EQ(str(defaultStringFrom(1002, f)), "");
}

TEST(DefaultStrings, LiveFoldersComeFromTheEnvironment) {
  TempDir dir;
  ScopedEnv system("ZT_TEST_SYSTEM_DIR", "/sys-dir");
  ScopedEnv config("ZT_TEST_CONFIG_DIR", "/cfg");
  ScopedEnv data("ZT_TEST_DATA_DIR", "/data");
  ScopedEnv local("XDG_DATA_HOME", "/local");
  std::string runtime = dir / "run";
  zttest::makeDir(runtime, 0700);
  ScopedEnv xdg("XDG_RUNTIME_DIR", (runtime + "/").c_str());
  const KeyCase cases[] = {
      {301, "/cfg/zt.conf"},
      {8, "/data/logs"},
      {1001, "/sys-dir/zt.conf"},
      {1002, "/local/VirtualStore/Windows/zt.conf"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(str(defaultString(c.key)), c.value) << "key " << c.key;
  // One trailing separator of the temporary folder goes.
  EXPECT_EQ(str(defaultString(304)), runtime);
  EXPECT_EQ(str(defaultString(32)), runtime);

  ::chmod(runtime.c_str(), 0777);
  EXPECT_EQ(str(defaultString(304)), "") << "a folder others can write to is no private folder";
}

TEST(DefaultStrings, FixedFoldersWithoutOverrides) {
  ScopedEnv system("ZT_TEST_SYSTEM_DIR", nullptr);
  ScopedEnv config("ZT_TEST_CONFIG_DIR", "");  // empty counts as unset
  ScopedEnv data("ZT_TEST_DATA_DIR", nullptr);
  EXPECT_EQ(str(defaultString(301)), "/etc/opt/wvr/velt/zt.conf");
  EXPECT_EQ(str(defaultString(13)), "/var/opt/wvr/velt/logs/supelog");
  EXPECT_EQ(str(defaultString(1001)), "/etc/zt.conf");
  EXPECT_EQ(str(defaultString(0)), "/opt/wvr/velt");
}

TEST(DefaultStrings, DeploymentKeyMustBe64HexDigits) {
  const std::string good = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123";
  ASSERT_EQ(good.size(), 64u);
  const std::string tooLong = good + "0";
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {good.c_str(), good.c_str()},
      {nullptr, ""},
      {"", ""},
      {"0123", ""},
      {tooLong.c_str(), ""},
  };
  std::string badDigit = good;
  badDigit[10] = 'g';
  for (const Case& c : cases) {
    ScopedEnv key(kZtDeploymentKeyVariable, c.value);
    EXPECT_EQ(str(defaultString(202)), c.expected) << (c.value ? c.value : "(unset)");
  }
  ScopedEnv key(kZtDeploymentKeyVariable, badDigit.c_str());
  EXPECT_EQ(str(defaultString(202)), "");
  ScopedEnv key2(kZtDeploymentKeyVariable, good.c_str());
  EXPECT_TRUE(defaultString(202).wipe()) << "the key is wiped when its text goes";
}

TEST(DefaultInts, Table) {
  const int cases[][2] = {
      {2, 9999},      {4, 100},    {5, 256},         {6, 64},        {10, 50001},    {11, 127},
      {15, 600},      {22, 121},   {23, 360},        {24, 7174},     {25, 720},      {29, 8},
      {31, 9999},     {36, 1200},  {39, 8},          {40, 86400},    {41, 16},       {42, 45},
      {43, 600},      {44, 524288}, {46, 600},       {48, 44444},    {49, 50002},    {50, 524288},
      {52, 10},       {53, 5242880}, {54, 136314867}, {56, -4097},   {58, -1},       {60, -1},
      {71, 1},        {73, 1},     {105, 500},       {106, 512},     {110, 1800},    {113, 50011},
      {116, 43200},   {118, 10},   {119, 28},        {120, 120},     {126, 32},      {127, 256},
      {128, 4},       {131, 524288}, {132, 30},      {133, 1},       {134, 30},      {305, 8},
      {306, 600000},  {504, 3300}, {507, 1},         {604, 25},      {610, 144},     {701, 50002},
      {802, 3},       {803, 5},
      // Keys without a number, the string keys among them.
      {0, 0},         {1, 0},      {3, 0},           {301, 0},       {-1, 0},        {9999, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultInt(c[0]), c[1]) << "key " << c[0];
}

TEST(InstallDir, LoadValueAndPriorities) {
  zttest::expectInChild([] {
    zttest::Problems p;
    p.eq(str(ztInstallDir()), "/opt/wvr/velt", "at load");
    p.eq(ztInstallDirPriority(), 0, "priority at load");
    p.eq(str(defaultString(47)), "/opt/wvr/velt/public", "key 47 at load");
    setInstallDir("/d/x", 3);
    setInstallDir("/e/y", 2);
    p.eq(str(ztInstallDir()), "/d/x", "a lower priority never replaces");
    setInstallDir("/f/z", 3);
    p.eq(str(ztInstallDir()), "/d/x", "nor does an equal one");
    p.eq(ztInstallDirPriority(), 3, "priority kept");
    p.eq(str(defaultString(112)), "/d/x/types;/d/jobtypes;/d/jobtypes", "defaults follow the directory");
    p.finish();
  });
  zttest::expectInChild([] {
    zttest::Problems p;
    setInstallDir("", 3);
    p.eq(ztInstallDirPriority(), 0, "an empty text changes nothing");
    setInstallDir("/e/y", 2);
    p.eq(str(ztInstallDir()), "/e/y", "so that a lower priority then counts");
    setInstallDir("/zero", 0);
    setInstallDir("/negative", -5);
    p.eq(str(ztInstallDir()), "/e/y", "priorities at or below the stored one");
    setInstallDir("/env", 3);
    p.eq(str(ztInstallDir()), "/env", "a higher priority replaces");
    setInstallDir("/high", 1000);
    p.eq(ztInstallDirPriority(), 255, "the stored priority is a byte");
    setInstallDir("/higher", 300);
    p.eq(str(ztInstallDir()), "/high", "nothing goes above the highest priority");
    p.finish();
  });
}

TEST(UserCacheFile, SitsInThePrivateFolderUnderTheUserName) {
  TempDir dir;
  std::string runtime = dir / "run";
  zttest::makeDir(runtime, 0700);
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
    EXPECT_EQ(str(ztUserCacheFile(32, "supervisor_")), runtime + "/supervisor_" + ztLogonUserName() + ".tmp");
    EXPECT_EQ(str(ztUserCacheFile(304, "time_")), runtime + "/time_" + ztLogonUserName() + ".tmp");
  }
  ::chmod(runtime.c_str(), 0770);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
  EXPECT_EQ(str(ztUserCacheFile(304, "time_")), "");
}

}  // namespace
