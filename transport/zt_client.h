#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_base.h"
#include "foundation/zt_error.h"
#include "foundation/zt_string.h"
#include "transport/zt_client_config.h"
#include "transport/zt_message.h"

// Carries one request to one peer and brings its reply back, and finds the
// supervisor to talk to: the override host, else the configured hosts (from
// a random one on), else the supervisor cached by the last discovery, else a
// UDP broadcast to the configured farm domain.
//
// An exchange returns true when a reply arrived, was read into the reply
// message and its tag is neither 0 (busy) nor 5 (too many connections); the
// caller then looks at the tag and content. A reply whose bytes cannot be
// read counts as no reply. The request stays the caller's: the exchange
// stamps the sender's identity into it and packs it; a record the caller lent
// to the request or the reply is never deleted here.
//
// Every wait goes through ztSleepMs and draws on ztRand; ages are counted on
// ztClockSeconds.
class ZtClient : public ZtBase {
 public:
  ~ZtClient() override;
  static constexpr int kDefaultTimeoutMs = 30000;
  static constexpr int kDefaultBroadcastTimeoutMs = 5000;
  static constexpr int kBroadcastRounds = 6;
  // Reply tags the exchange itself acts on.
  static constexpr int kTagBusy = 0;
  static constexpr int kTagRefused = 4;
  static constexpr int kTagMaxConnections = 5;
  static constexpr int kTagRedirect = 7;
  static constexpr int kTagDiscover = 401;
  // A cached supervisor counts for this many seconds.
  static constexpr int kCacheLifetimeSeconds = 600;

  ZtClient();
  ZtClient(const ZtClient&) = delete;
  ZtClient& operator=(const ZtClient&) = delete;

  int typeId() const override { return 74; }
  virtual const char* className() const { return "ZtClient"; }

  // An empty text clears the override.
  void setSupervisor(const ZtString& host) { override_ = host; }
  const ZtString& supervisor() const { return override_; }
  void setTimeout(int ms) { timeout_ = ms; }
  int timeout() const { return timeout_; }
  bool maxConnectionsReached() const { return maxConnections_; }
  const ZtError& lastError() const { return lastError_; }
  ZtError& lastError() { return lastError_; }
  const ZtString& lastHost() const { return lastHost_; }
  ZtClientConfig& config() { return config_; }
  const ZtClientConfig& config() const { return config_; }
  ZtString logPath() const { return config_.logPath(); }

  // The sender identity: the logon user, the user's domain (the configured
  // client_host_domain, else "."; the domain of a fresh read of the
  // configuration) and this host's MAC address.
  static ZtString userName();
  static ZtString userDomain();
  static ZtString userDomainFrom(const ZtClientConfig& config);
  static ZtMacAddress macAddress();

  // How long a broadcast waits for an answer in each round (5000 ms unless set).
  static void setBroadcastTimeout(int ms);
  static int broadcastTimeout();

  // The file that remembers the supervisor found by the last discovery;
  // empty when there is no private folder to keep it in.
  static ZtString supervisorCacheFile();

  // One TCP exchange with host on port.
  bool converse(const ZtString& host, int port, ZtMessage& request, ZtMessage& reply);
  // One UDP broadcast exchange on port.
  bool broadcast(int port, ZtMessage& request, ZtMessage& reply);
  // converse with the configured worker port.
  bool converseWorker(const ZtString& host, ZtMessage& request, ZtMessage& reply);

  // Finds a supervisor on the supervisor port and exchanges with it.
  bool converseSupervisor(ZtMessage& request, ZtMessage& reply);
  // The same on the supervisor's second port, the broadcast included.
  bool converseSubSupervisorOnce(ZtMessage& request, ZtMessage& reply);
  // host first, on the supervisor port (a redirect in its reply is not
  // followed); when that fails, converseSupervisor.
  bool converseSupervisorAt(const ZtString& host, ZtMessage& request, ZtMessage& reply);
  // converseSubSupervisorOnce up to retries + 1 times, waiting 5 to 10 seconds
  // between attempts. True at once when a reply other than a refusal (tag 4)
  // came; else the last attempt's result.
  bool converseSubSupervisor(ZtMessage& request, ZtMessage& reply, int retries);

 private:
  bool converseVia(int port, ZtMessage& request, ZtMessage& reply);
  bool followRedirect(int port, ZtMessage& request, ZtMessage& reply);
  // The cached supervisor's address, or empty when the file does not count.
  ZtString cachedSupervisor() const;
  bool discover(int port, ZtMessage& request, ZtMessage& reply);
  // False (with an error line) when the request cannot be packed.
  bool stamp(ZtMessage& request) const;

  ZtString override_;
  ZtClientConfig config_;
  int timeout_ = kDefaultTimeoutMs;
  bool maxConnections_ = false;
  ZtString lastHost_;
  ZtError lastError_;
};
