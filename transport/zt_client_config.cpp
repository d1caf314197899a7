#include "transport/zt_client_config.h"

#include <climits>
#include <cstdint>
#include <string>

#include "foundation/zt_config.h"
#include "foundation/zt_defaults.h"
#include "foundation/zt_encrypt.h"
#include "foundation/zt_env.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_log.h"
#include "records/zt_flags.h"

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// A text value: zt.conf's, else the built-in default of the key when one is given.
ZtString textOf(const ZtConfig& conf, const char* key, int defaultKey = -1) {
  ZtString v = conf.get(key);
  if (v.empty() && defaultKey >= 0) v = defaultString(defaultKey);
  return v;
}

int numberOf(const ZtConfig& conf, const char* key, int low, int high, int defaultKey) {
  return ZtClientConfig::readNumber(conf.get(key), low, high, defaultInt(defaultKey));
}

// One piece of a host text: "name" or "name:digits".
void appendHost(ZtHostnameList& hosts, const char* p, int n) {
  int colon = -1;
  for (int i = n - 1; i >= 0; --i) {
    if (p[i] == ':') {
      colon = i;
      break;
    }
    if (p[i] < '0' || p[i] > '9') break;
  }
  int port = 0;
  int nameLength = n;
  if (colon >= 0 && colon < n - 1) {
    nameLength = colon;
    port = ZtClientConfig::readNumber(ZtString(p + colon + 1, n - colon - 1), 1, 65535, 0);
  }
  // ":50001" names no host.
  if (nameLength == 0) return;
  ZtHostname* h = new ZtHostname(ZtString(p, nameLength));
  h->setPort(port);
  // A configuration without some of its hosts would send requests elsewhere.
  ztAppendOrThrow(hosts, h);
}

}  // namespace

int ZtClientConfig::readNumber(const ZtString& text, int low, int high, int fallback) {
  const char* p = text.c_str();
  int i = 0, n = text.length();
  while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  int64_t v = 0;
  int digits = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (p[i] - '0');
    // Past every int: no need to read on.
    if (v > int64_t(INT_MAX) + 1) return fallback;
  }
  if (digits == 0) return fallback;
  if (negative) v = -v;
  if (v < low || v > high) return fallback;
  return static_cast<int>(v);
}

ZtClientConfig::~ZtClientConfig() = default;

ZtClientConfig::ZtClientConfig() {
  ZtEnv env;
  env.capture();
  setInstallDir(env.get("ZT_DIR"), 3);

  // A missing file leaves the configuration empty.
  ZtConfig conf(defaultString(ZtDefaultKey::kClientConfFile));
  setInstallDir(conf.get("zt_directory"), 2);

  ZtString envHosts = env.get("ZT_SUPERVISOR");
  if (!envHosts.empty()) {
    setSupervisorHosts(envHosts);
  } else {
    setSupervisorHosts(conf.get("supervisor_host"));
    const ZtString& more = conf.get("zt_supervisor");
    if (!more.empty()) setSupervisorHosts(more);
  }

  ZtString envDomain = env.get("ZT_DOMAIN");
  if (!envDomain.empty()) {
    domain_ = envDomain;
  } else {
    domain_ = conf.get("supervisor_domain");
    const ZtString& other = conf.get("zt_domain");
    if (!other.empty()) domain_ = other;
  }
  region_ = conf.get("zt_region");

  supervisorLogPath_ = textOf(conf, "supervisor_logpath", ZtDefaultKey::kSupervisorLogPath);
  workerAddress_ = textOf(conf, "worker_address");
  workerTemplatePath_ = textOf(conf, "worker_template_path", ZtDefaultKey::kWorkerTemplatePath);
  workerPathMap_ = textOf(conf, "worker_path_map");
  workerLogPath_ = textOf(conf, "worker_logpath", ZtDefaultKey::kWorkerLogPath);
  clientLogPath_ = textOf(conf, "client_logpath");
  workerLogMode_ = textOf(conf, "worker_logmode", ZtDefaultKey::kWorkerLogMode);
  clientMailAddress_ = textOf(conf, "client_mail_address");
  clientAccount_ = textOf(conf, "client_account");
  clientHostDomain_ = textOf(conf, "client_host_domain");
  clientPriority_ = textOf(conf, "client_priority");
  clientAgendaPriority_ = textOf(conf, "client_p_agenda_priority");
  clientCluster_ = textOf(conf, "client_cluster");
  clientRestrictions_ = textOf(conf, "client_restrictions");
  clientDriveMap_ = textOf(conf, "client_drive_map");
  clientPathMap_ = textOf(conf, "client_path_map");

  clientTimeout_ = numberOf(conf, "client_timeout", 1, kMaxTimeoutMs, ZtDefaultKey::kClientTimeout);
  workerPort_ = numberOf(conf, "worker_port", 1, 65535, ZtDefaultKey::kWorkerPort);
  supervisorPort_ = numberOf(conf, "supervisor_port", 1, 65535, ZtDefaultKey::kSupervisorPort);
  supervisorSubPort_ = numberOf(conf, "supervisor_sub_port", 1, 65535, ZtDefaultKey::kSupervisorSubPort);
  supervisorHttpPort_ = numberOf(conf, "supervisor_http_port", 1, 65535, ZtDefaultKey::kSupervisorHttpPort);

  // The key's presence decides: an empty value means no job flags.
  clientJobFlags_ = conf.has("client_job_flags") ? jobFlagsFromString(conf.get("client_job_flags")) : defaultInt(ZtDefaultKey::kClientJobFlags);
  clientFlags_ = clientFlagsFromString(conf.get("client_flags"));

  const ZtString& modulus = conf.get(kPasswordKeyModulus);
  const ZtString& exponent = conf.get(kPasswordKeyExponent);
  if (!modulus.empty() || !exponent.empty()) {
    if (modulus.empty() || exponent.empty()) {
      passwordKeyError_ = "the password key needs both ";
      passwordKeyError_ += kPasswordKeyModulus;
      passwordKeyError_ += " and ";
      passwordKeyError_ += kPasswordKeyExponent;
    } else {
      ztSetPasswordKey(modulus, exponent, passwordKeyError_);
    }
    if (!passwordKeyError_.empty())
      ztLogError(std::string("password key in zt.conf refused (") + passwordKeyError_.c_str() +
                 "); the key in use stays.");
  }
}

void ZtClientConfig::setSupervisorHosts(const ZtString& text) {
  supervisorHostsText_ = text;
  const char* p = text.c_str();
  int n = text.length();
  int i = 0;
  while (i < n) {
    while (i < n && isSeparator(p[i])) ++i;
    int start = i;
    while (i < n && !isSeparator(p[i])) ++i;
    if (i > start) appendHost(supervisorHosts_, p + start, i - start);
  }
}
