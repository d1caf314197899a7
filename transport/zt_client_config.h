#pragma once

#include "foundation/zt_base.h"
#include "foundation/zt_string.h"
#include "records/zt_host.h"

// Every setting the client side needs, read once at construction from the
// process environment, then the local zt.conf, then the built-in defaults.
//
// Time-outs and ports that are missing, 0, negative or out of range take
// their built-in defaults. A configured host written "name:port" is split
// into the name and its own port.
//
// When zt.conf names a password key (password_key_modulus and
// password_key_exponent, both hexadecimal), it becomes the process-wide
// password key; a key that is refused leaves the key in use and its reason
// in passwordKeyError().
class ZtClientConfig : public ZtBase {
 public:
  ~ZtClientConfig() override;
  // The keys that name the password key.
  static constexpr const char* kPasswordKeyModulus = "password_key_modulus";
  static constexpr const char* kPasswordKeyExponent = "password_key_exponent";
  // The longest time-out taken from the configuration (a day, in ms).
  static constexpr int kMaxTimeoutMs = 24 * 60 * 60 * 1000;

  ZtClientConfig();
  ZtClientConfig(const ZtClientConfig&) = delete;
  ZtClientConfig& operator=(const ZtClientConfig&) = delete;

  int typeId() const override { return 75; }

  // Keeps the text and appends its hosts: the text is cut at blanks and
  // commas, empty pieces are dropped, and a trailing ":digits" is the host's
  // port (a port outside 1..65535 counts as none).
  void setSupervisorHosts(const ZtString& text);

  const ZtHostnameList& supervisorHosts() const { return supervisorHosts_; }
  ZtHostnameList& supervisorHosts() { return supervisorHosts_; }
  const ZtString& supervisorHostsText() const { return supervisorHostsText_; }
  const ZtString& domain() const { return domain_; }
  const ZtString& region() const { return region_; }
  const ZtString& supervisorLogPath() const { return supervisorLogPath_; }
  const ZtString& workerAddress() const { return workerAddress_; }
  const ZtString& workerTemplatePath() const { return workerTemplatePath_; }
  const ZtString& workerPathMap() const { return workerPathMap_; }
  const ZtString& workerLogPath() const { return workerLogPath_; }
  const ZtString& clientLogPath() const { return clientLogPath_; }
  const ZtString& workerLogMode() const { return workerLogMode_; }
  int clientTimeout() const { return clientTimeout_; }
  int workerPort() const { return workerPort_; }
  int supervisorPort() const { return supervisorPort_; }
  int supervisorSubPort() const { return supervisorSubPort_; }
  int supervisorHttpPort() const { return supervisorHttpPort_; }
  const ZtString& clientMailAddress() const { return clientMailAddress_; }
  const ZtString& clientAccount() const { return clientAccount_; }
  const ZtString& clientHostDomain() const { return clientHostDomain_; }
  const ZtString& clientPriority() const { return clientPriority_; }
  const ZtString& clientAgendaPriority() const { return clientAgendaPriority_; }
  const ZtString& clientCluster() const { return clientCluster_; }
  const ZtString& clientRestrictions() const { return clientRestrictions_; }
  const ZtString& clientDriveMap() const { return clientDriveMap_; }
  const ZtString& clientPathMap() const { return clientPathMap_; }
  int clientJobFlags() const { return clientJobFlags_; }
  int clientFlags() const { return clientFlags_; }

  // The client log path when it is set, else the supervisor log path.
  const ZtString& logPath() const { return clientLogPath_.empty() ? supervisorLogPath_ : clientLogPath_; }

  // Why the configured password key was refused; empty when none was
  // configured or it was taken.
  const ZtString& passwordKeyError() const { return passwordKeyError_; }

  // A number of the configuration: the leading decimal integer of the text
  // (blanks and a sign allowed before it), or fallback when there is none or
  // it lies outside low..high.
  static int readNumber(const ZtString& text, int low, int high, int fallback);

 private:
  ZtHostnameList supervisorHosts_;
  ZtString supervisorHostsText_;
  ZtString domain_;
  ZtString region_;
  ZtString supervisorLogPath_;
  ZtString workerAddress_;
  ZtString workerTemplatePath_;
  ZtString workerPathMap_;
  ZtString workerLogPath_;
  ZtString clientLogPath_;
  ZtString workerLogMode_;
  int clientTimeout_ = 0;
  int workerPort_ = 0;
  int supervisorPort_ = 0;
  int supervisorSubPort_ = 0;
  int supervisorHttpPort_ = 0;
  ZtString clientMailAddress_;
  ZtString clientAccount_;
  ZtString clientHostDomain_;
  ZtString clientPriority_;
  ZtString clientAgendaPriority_;
  ZtString clientCluster_;
  ZtString clientRestrictions_;
  ZtString clientDriveMap_;
  ZtString clientPathMap_;
  int clientJobFlags_ = 0;
  int clientFlags_ = 0;
  ZtString passwordKeyError_;
};
