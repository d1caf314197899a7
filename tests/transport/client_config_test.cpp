#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zt_defaults.h"
#include "foundation/zt_encrypt.h"
#include "foundation/zt_globals.h"
#include "transport/client_test_util.h"
#include "transport/zt_client_config.h"

namespace {

using zttest::ClientFolders;
using zttest::ScopedEnv;

struct HostPort {
  std::string host;
  int port;
  bool operator==(const HostPort& o) const { return host == o.host && port == o.port; }
};

std::ostream& operator<<(std::ostream& os, const HostPort& h) { return os << h.host << "/" << h.port; }

std::vector<HostPort> hostsOf(const ZtClientConfig& c) {
  std::vector<HostPort> out;
  const ZtHostnameList& list = c.supervisorHosts();
  for (int i = 0; i < list.count(); ++i) out.push_back({list.at(i)->host().c_str(), list.at(i)->port()});
  return out;
}

TEST(ClientConfig, WithoutFileOrEnvironmentEverythingIsDefault) {
  ClientFolders folders;
  ZtClientConfig c;
  EXPECT_EQ(c.typeId(), 75);
  EXPECT_TRUE(c.supervisorHosts().empty());
  EXPECT_TRUE(c.supervisorHostsText().empty());
  EXPECT_TRUE(c.domain().empty());
  EXPECT_TRUE(c.region().empty());
  EXPECT_EQ(c.workerPort(), 50011);
  EXPECT_EQ(c.supervisorPort(), 50001);
  EXPECT_EQ(c.supervisorSubPort(), 50002);
  EXPECT_EQ(c.supervisorHttpPort(), 44444);
  EXPECT_EQ(c.clientTimeout(), 600000);
  EXPECT_EQ(c.clientJobFlags(), 8);
  EXPECT_EQ(c.clientFlags(), 0);
  EXPECT_EQ(c.workerLogMode(), "remote");
  EXPECT_EQ(c.supervisorLogPath(), defaultString(8));
  EXPECT_EQ(c.workerLogPath(), defaultString(111));
  EXPECT_EQ(c.workerTemplatePath(), defaultString(112));
  EXPECT_FALSE(c.supervisorLogPath().empty());
  EXPECT_TRUE(c.clientLogPath().empty());
  EXPECT_EQ(c.logPath(), c.supervisorLogPath());
  EXPECT_TRUE(c.workerAddress().empty());
  EXPECT_TRUE(c.clientHostDomain().empty());
  EXPECT_TRUE(c.passwordKeyError().empty());
}

TEST(ClientConfig, TextsComeFromTheFileAndDefaultsFillOnlyEmptyOnes) {
  ClientFolders folders;
  folders.writeConf(
      "supervisor_logpath = /logs/sup\n"
      "worker_address = 10.1.2.3\n"
      "worker_template_path = /types\n"
      "worker_path_map = pm\n"
      "worker_logpath =\n"
      "client_logpath = /logs/client\n"
      "worker_logmode = local\n"
      "client_mail_address = a@b\n"
      "client_account = acct\n"
      "client_host_domain = CORP\n"
      "client_priority = 50\n"
      "client_p_agenda_priority = 7\n"
      "client_cluster = /farm\n"
      "client_restrictions = /farm/a\n"
      "client_drive_map = X:|/mnt/x\n"
      "client_path_map = cpm\n"
      "zt_region = west\n");
  ZtClientConfig c;
  const struct {
    const ZtString& got;
    const char* want;
  } table[] = {
      {c.supervisorLogPath(), "/logs/sup"},   {c.workerAddress(), "10.1.2.3"},
      {c.workerTemplatePath(), "/types"},     {c.workerPathMap(), "pm"},
      {c.clientLogPath(), "/logs/client"},    {c.workerLogMode(), "local"},
      {c.clientMailAddress(), "a@b"},         {c.clientAccount(), "acct"},
      {c.clientHostDomain(), "CORP"},         {c.clientPriority(), "50"},
      {c.clientAgendaPriority(), "7"},        {c.clientCluster(), "/farm"},
      {c.clientRestrictions(), "/farm/a"},    {c.clientDriveMap(), "X:|/mnt/x"},
      {c.clientPathMap(), "cpm"},             {c.region(), "west"},
  };
  for (const auto& row : table) EXPECT_EQ(std::string(row.got.c_str()), row.want);
  // An empty value takes the built-in default.
  EXPECT_EQ(c.workerLogPath(), defaultString(111));
  EXPECT_EQ(c.logPath(), "/logs/client");
}

TEST(ClientConfig, EnvironmentHostsReplaceTheFilesAndFileKeysAddUp) {
  ClientFolders folders;
  folders.writeConf("supervisor_host = \"s1, s2\"\nzt_supervisor = s3\n");
  {
    ZtClientConfig c;
    EXPECT_EQ(hostsOf(c), (std::vector<HostPort>{{"s1", 0}, {"s2", 0}, {"s3", 0}}));
    EXPECT_EQ(c.supervisorHostsText(), "s3");
  }
  {
    ScopedEnv env("ZT_SUPERVISOR", "e1 e2,,e3");
    ZtClientConfig c;
    EXPECT_EQ(hostsOf(c), (std::vector<HostPort>{{"e1", 0}, {"e2", 0}, {"e3", 0}}));
    EXPECT_EQ(c.supervisorHostsText(), "e1 e2,,e3");
  }
  {
    // An empty variable counts as unset.
    ScopedEnv env("ZT_SUPERVISOR", "");
    ZtClientConfig c;
    EXPECT_EQ(hostsOf(c).size(), 3u);
  }
}

TEST(ClientConfig, DomainComesFromEnvironmentThenZtDomainThenSupervisorDomain) {
  ClientFolders folders;
  const struct {
    const char* conf;
    const char* env;
    const char* want;
  } table[] = {
      {"", nullptr, ""},
      {"supervisor_domain = sd\n", nullptr, "sd"},
      {"supervisor_domain = sd\nzt_domain = zd\n", nullptr, "zd"},
      {"zt_domain = zd\nsupervisor_domain = sd\n", nullptr, "zd"},
      {"supervisor_domain = sd\nzt_domain =\n", nullptr, "sd"},
      {"supervisor_domain = sd\nzt_domain = zd\n", "ed", "ed"},
      {"zt_domain = zd\n", "", "zd"},
  };
  for (const auto& row : table) {
    folders.writeConf(row.conf);
    ScopedEnv env("ZT_DOMAIN", row.env);
    ZtClientConfig c;
    EXPECT_EQ(std::string(c.domain().c_str()), row.want) << row.conf << " env " << (row.env ? row.env : "(unset)");
  }
}

TEST(ClientConfig, HostTextsSplitATrailingPort) {
  ClientFolders folders;
  const struct {
    const char* text;
    std::vector<HostPort> want;
  } table[] = {
      {"sup", {{"sup", 0}}},
      {"sup:50010", {{"sup", 50010}}},
      {"10.0.0.7:7", {{"10.0.0.7", 7}}},
      {"a:1, b c:65535", {{"a", 1}, {"b", 0}, {"c", 65535}}},
      {"\tsup:42\t,", {{"sup", 42}}},
      // Ports outside 1..65535 count as none.
      {"sup:0", {{"sup", 0}}},
      {"sup:65536", {{"sup", 0}}},
      {"sup:99999999999999999999", {{"sup", 0}}},
      // Only a trailing run of digits is a port.
      {"sup:", {{"sup:", 0}}},
      {"sup:80x", {{"sup:80x", 0}}},
      {"a:b:9", {{"a:b", 9}}},
      // Nothing before the port names no host.
      {":50001", {}},
      {" , ,, ", {}},
      {"", {}},
  };
  for (const auto& row : table) {
    ZtClientConfig c;
    c.setSupervisorHosts(row.text);
    EXPECT_EQ(hostsOf(c), row.want) << "[" << row.text << "]";
    EXPECT_EQ(std::string(c.supervisorHostsText().c_str()), row.text);
  }
  // Read from zt.conf the same way; ZtHostname itself keeps a text whole.
  folders.writeConf("supervisor_host = \"sup:50010 other\"\n");
  ZtClientConfig c;
  EXPECT_EQ(hostsOf(c), (std::vector<HostPort>{{"sup", 50010}, {"other", 0}}));
  EXPECT_EQ(ZtHostname(ZtString("sup:50010")).host(), "sup:50010");
  // A second call appends.
  c.setSupervisorHosts("third");
  EXPECT_EQ(hostsOf(c).size(), 3u);
}

TEST(ClientConfig, BadTimeOutsAndPortsFallBackToTheirDefaults) {
  ClientFolders folders;
  const struct {
    const char* value;
    int timeout;  // client_timeout given this value
    int port;     // supervisor_port given this value
  } table[] = {
      {"1500", 1500, 1500},
      {"  250", 250, 250},
      {"+9", 9, 9},
      {"12ms", 12, 12},  // the leading number counts, as it always did
      {"65535", 65535, 65535},
      {"65536", 65536, 50001},
      {"86400000", 86400000, 50001},
      {"86400001", 600000, 50001},
      {"0", 600000, 50001},
      {"-1", 600000, 50001},
      {"-50000", 600000, 50001},
      {"", 600000, 50001},
      {"abc", 600000, 50001},
      {"2147483648", 600000, 50001},
      {"99999999999999999999", 600000, 50001},
  };
  for (const auto& row : table) {
    std::string v = row.value;
    folders.writeConf("client_timeout = " + v + "\nsupervisor_port = " + v + "\nsupervisor_sub_port = " + v +
                      "\nsupervisor_http_port = " + v + "\nworker_port = " + v + "\n");
    ZtClientConfig c;
    EXPECT_EQ(c.clientTimeout(), row.timeout) << v;
    EXPECT_EQ(c.supervisorPort(), row.port) << v;
    bool portOk = row.port != 50001;
    EXPECT_EQ(c.supervisorSubPort(), portOk ? row.port : 50002) << v;
    EXPECT_EQ(c.supervisorHttpPort(), portOk ? row.port : 44444) << v;
    EXPECT_EQ(c.workerPort(), portOk ? row.port : 50011) << v;
  }
}

TEST(ClientConfig, JobFlagsFollowTheKeysPresenceAndClientFlagsTheirNames) {
  ClientFolders folders;
  const struct {
    const char* conf;
    int jobFlags;
    int clientFlags;
  } table[] = {
      {"", 8, 0},
      {"client_job_flags =\n", 0, 0},
      {"client_job_flags = grid,mail\n", 4 | 1024, 0},
      {"client_job_flags = 3\nclient_flags = ssl\n", 3, 64},
      {"client_flags = ssl,restrict_domain\n", 8, 192},
      {"client_flags = 128\n", 8, 128},
  };
  for (const auto& row : table) {
    folders.writeConf(row.conf);
    ZtClientConfig c;
    EXPECT_EQ(c.clientJobFlags(), row.jobFlags) << row.conf;
    EXPECT_EQ(c.clientFlags(), row.clientFlags) << row.conf;
  }
}

const char kGoodModulus[] = "b0874a47ca13d45ab83f4fc072cc4c0747fe47be1eef937a26eadca590ce9d93";

class PasswordKeyConfig : public ::testing::Test {
 protected:
  void TearDown() override {
    ZtString error;
    ASSERT_TRUE(ztSetPasswordKey(kZtDefaultKeyModulus, kZtDefaultKeyExponent, error)) << error;
  }
  static std::string modulusInUse() { return ztPasswordKey().modulus().toHex().c_str(); }
  ClientFolders folders_;
};

TEST_F(PasswordKeyConfig, ANamedKeyBecomesThePasswordKey) {
  const std::string builtIn = modulusInUse();
  folders_.writeConf(std::string("password_key_modulus = ") + kGoodModulus + "\npassword_key_exponent = 10001\n");
  ZtClientConfig c;
  EXPECT_TRUE(c.passwordKeyError().empty()) << c.passwordKeyError();
  EXPECT_EQ(modulusInUse(), kGoodModulus);
  EXPECT_NE(builtIn, kGoodModulus);
  EXPECT_EQ(std::string(ztPasswordKey().exponent().toHex().c_str()), "00010001");
}

TEST_F(PasswordKeyConfig, ABadKeyIsRefusedAndTheBuiltInKeyStays) {
  const std::string builtIn = modulusInUse();
  const struct {
    const char* conf;
    const char* reason;  // a piece of the error text
  } table[] = {
      {"password_key_modulus = 1234\npassword_key_exponent = 10001\n", "even"},
      {"password_key_modulus = xyz\npassword_key_exponent = 10001\n", ""},
      {"password_key_modulus = b0874a47\npassword_key_exponent = 0\n", ""},
      {"password_key_modulus = b0874a47\n", "password_key_exponent"},
      {"password_key_exponent = 10001\n", "password_key_modulus"},
  };
  for (const auto& row : table) {
    folders_.writeConf(row.conf);
    testing::internal::CaptureStderr();
    ZtClientConfig c;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(c.passwordKeyError().empty()) << row.conf;
    EXPECT_NE(std::string(c.passwordKeyError().c_str()).find(row.reason), std::string::npos)
        << row.conf << " gave " << c.passwordKeyError();
    EXPECT_EQ(err.rfind("ERROR: password key in zt.conf refused (", 0), 0u) << err;
    EXPECT_EQ(modulusInUse(), builtIn) << row.conf;
  }
}

TEST(ClientConfig, ZtDirComesBeforeZtDirectoryForTheInstallDirectory) {
  // The installation directory is process-wide and keeps the highest
  // priority it was given, so each case runs in a fresh process.
  zttest::expectInChild([] {
    zttest::Problems p;
    ClientFolders folders;
    folders.writeConf("zt_directory = /opt/from-conf\n");
    ZtClientConfig c;
    p.eq(std::string(ztInstallDir().c_str()), std::string("/opt/from-conf"), "zt_directory");
    p.eq(ztInstallDirPriority(), 2, "priority of zt_directory");
    p.check(std::string(c.workerTemplatePath().c_str()).rfind("/opt/from-conf/types;", 0) == 0,
            "template path built from zt_directory");
    p.finish();
  });
  zttest::expectInChild([] {
    zttest::Problems p;
    ClientFolders folders;
    folders.writeConf("zt_directory = /opt/from-conf\n");
    ScopedEnv env("ZT_DIR", "/opt/from-env");
    ZtClientConfig c;
    // Read after ZT_DIR, the file's directory ranks below it.
    p.eq(std::string(ztInstallDir().c_str()), std::string("/opt/from-env"), "ZT_DIR first");
    p.eq(ztInstallDirPriority(), 3, "priority of ZT_DIR");
    p.check(std::string(c.workerTemplatePath().c_str()).rfind("/opt/from-env/types;", 0) == 0,
            "template path built from ZT_DIR");
    p.finish();
  });
}

TEST(ClientConfig, ReadNumberKeepsInsideItsRange) {
  const struct {
    const char* text;
    int want;
  } table[] = {
      {"7", 7}, {" 7", 7}, {"-3", -3}, {"10", 10}, {"11", 99}, {"-4", 99}, {"", 99}, {"-", 99}, {"x7", 99},
  };
  for (const auto& row : table) EXPECT_EQ(ZtClientConfig::readNumber(row.text, -3, 10, 99), row.want) << row.text;
  EXPECT_EQ(ZtClientConfig::readNumber("2147483647", 0, 2147483647, -1), 2147483647);
  EXPECT_EQ(ZtClientConfig::readNumber("-2147483648", -2147483647 - 1, 0, 1), -2147483647 - 1);
}

}  // namespace
