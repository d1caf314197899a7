#include "transport/zt_client.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/zt_defaults.h"
#include "foundation/zt_localaddr.h"
#include "foundation/zt_log.h"
#include "foundation/zt_random.h"
#include "platform/zt_clock.h"
#include "platform/zt_fs.h"
#include "platform/zt_sleep.h"
#include "platform/zt_user.h"
#include "records/zt_host.h"
#include "records/zt_supe.h"
#include "transport/zt_connection.h"

namespace {

// The error a reply gets whose bytes do not read as a message.
constexpr int kMessageInvalid = 3055;
// No host to talk to: an empty name, or no supervisor configured at all.
constexpr int kHostUnspecified = 32;
// The peer turned the connection away: it has as many as it takes.
constexpr int kTooManyConnections = 1051;
// The error whose text is its "ERROR" value.
constexpr int kFreeText = 100000;
// A cached address is a dotted quad; anything longer is not one.
constexpr int64_t kMaxCacheBytes = 64;

std::atomic<int> broadcastWaitMs{ZtClient::kDefaultBroadcastTimeoutMs};

// One line to the log sink, without the line header.
void logLine(const ZtString& text) {
  ZtDebug& log = ZtDebug::instance();
  log.lock();
  log << text << "\n";
  log.unlock();
}

void logStampedLine(const ZtString& text) { ztLogStamped(text.c_str()); }

ZtString joined(std::initializer_list<const char*> parts) {
  ZtString s;
  for (const char* p : parts) s.append(p);
  return s;
}

// Sleeps 1 to most whole seconds, drawn from the library's generator.
void randomWait(int most) {
  int r = ztRand();
  int seconds = 1 + static_cast<int>((int64_t(r) * most) / 32768);
  ztSleepMs(seconds * 1000);
}

// Reads a reply into a reset message. False, and the message left reset,
// when the bytes are not a whole message document.
bool readReply(ZtMessage& reply, const uint8_t* data, int length) {
  reply.reset();
  return reply.unpackReceived(data, length);
}

ZtError errorNumbered(int number) {
  ZtError e;
  e.setNumber(number);
  return e;
}

ZtError invalidMessage() { return errorNumbered(kMessageInvalid); }

ZtError freeTextError(const ZtString& text) {
  ZtError e;
  e.setValue("ERROR", text);
  e.setNumber(kFreeText);
  return e;
}

// A busy reply carries no error of its own; the failure still says why.
ZtError busyError(const ZtString& who) {
  ZtString text(who);
  text.append(" is busy");
  return freeTextError(text);
}

}  // namespace

ZtClient::ZtClient() = default;
ZtClient::~ZtClient() = default;

ZtString ZtClient::userName() {
  ZtConnection::startup();
  std::string user = ztLogonUserName();
  return ZtString(user.data(), static_cast<int>(user.size()));
}

ZtString ZtClient::userDomain() {
  ZtConnection::startup();
  ZtClientConfig config;
  return userDomainFrom(config);
}

ZtString ZtClient::userDomainFrom(const ZtClientConfig& config) {
  // There are no logon domains here: "." stands for a local account.
  if (!config.clientHostDomain().empty()) return config.clientHostDomain();
  return ".";
}

ZtMacAddress ZtClient::macAddress() { return hostMacAddress(); }

void ZtClient::setBroadcastTimeout(int ms) { broadcastWaitMs.store(ms > 0 ? ms : kDefaultBroadcastTimeoutMs); }

int ZtClient::broadcastTimeout() { return broadcastWaitMs.load(); }

ZtString ZtClient::supervisorCacheFile() { return ztUserCacheFile(ZtDefaultKey::kSupervisorTempFolder, "supervisor_"); }

bool ZtClient::stamp(ZtMessage& request) const {
  request.setUser(userName());
  // The configuration read for this client: reading zt.conf again for every
  // exchange would give the same domain.
  request.setDomain(userDomainFrom(config_));
  request.setMacAddress(macAddress());
  request.setVeltDomain(config_.domain());
  request.setVeltRegion(config_.region());
  return request.pack();
}

bool ZtClient::converse(const ZtString& host, int port, ZtMessage& request, ZtMessage& reply) {
  maxConnections_ = false;
  if (host.empty()) {
    lastError_ = errorNumbered(kHostUnspecified);
    return false;
  }
  lastHost_ = host;

  ZtConnection conn(host, port, kZtTcp, timeout_);
  conn.setTimeout(timeout_);
  if (!conn.isActive()) {
    ZtString line = joined({"ERROR: unable to establish ", conn.typeName(), " connection with "});
    line += host;
    line += " - ";
    line += conn.error().message();
    line += ".";
    logLine(line);
    lastError_ = conn.error();
    return false;
  }

  if (!stamp(request)) {
    lastError_ = invalidMessage();
    return false;
  }
  if (conn.send(request.buffer(), request.bufferLength()) <= 0) {
    ZtString line("ERROR: unable to transmit to ");
    line += host;
    line += " - ";
    line += conn.error().message();
    line += ".";
    logLine(line);
    lastError_ = conn.error();
    return false;
  }

  int length = 0;
  ZtBytes data = conn.receive(length);
  ZtError failure;
  bool received = data != nullptr;
  if (!received) {
    failure = conn.error();
  } else if (!readReply(reply, data.get(), length)) {
    received = false;
    failure = invalidMessage();
  }
  if (!received) {
    ZtString line("ERROR: unable to receive from ");
    line += host;
    line += " - ";
    line += failure.message();
    line += ".";
    logLine(line);
    lastError_ = failure;
    return false;
  }
  reply.setPeerAddress(conn.remoteAddress());
  data.reset();
  conn.close();

  if (reply.tag() == kTagBusy) {
    lastError_ = busyError(host);
    randomWait(10);
    return false;
  }
  if (reply.tag() == kTagMaxConnections) {
    ZtString line("ERROR: max connections reached for ");
    line += host;
    line += " - connection rejected.";
    logLine(line);
    // The connection itself went through: its error says nothing.
    lastError_ = errorNumbered(kTooManyConnections);
    maxConnections_ = true;
    randomWait(10);
    return false;
  }
  return true;
}

bool ZtClient::broadcast(int port, ZtMessage& request, ZtMessage& reply) {
  maxConnections_ = false;
  const int wait = broadcastTimeout();
  auto open = [&] {
    std::unique_ptr<ZtConnection> c(new ZtConnection(ZtString(), port, kZtUdp, wait));
    c->setTimeout(wait);
    return c;
  };
  std::unique_ptr<ZtConnection> conn = open();
  if (!stamp(request)) {
    lastError_ = invalidMessage();
    return false;
  }

  ZtError roundError;
  for (int round = 0; round < kBroadcastRounds; ++round) {
    if (conn->send(request.buffer(), request.bufferLength()) <= 0) {
      ZtString line("ERROR: ");
      line += conn->error().message();
      line += ".";
      logLine(line);
      lastError_ = conn->error();
      return false;
    }
    int length = 0;
    ZtBytes data = conn->receive(length);
    if (!data) {
      roundError = conn->error();
      continue;
    }
    if (!readReply(reply, data.get(), length)) {
      roundError = invalidMessage();
      // The endpoint now sends to whoever sent that datagram; the next round
      // must broadcast again.
      conn = open();
      continue;
    }
    reply.setPeerAddress(conn->remoteAddress());
    data.reset();
    conn->close();

    if (reply.tag() == kTagBusy) {
      lastError_ = busyError(reply.peerAddress().toString());
      randomWait(20);
      return false;
    }
    if (reply.tag() == kTagMaxConnections) {
      logLine("ERROR: max connections reached.");
      lastError_ = errorNumbered(kTooManyConnections);
      maxConnections_ = true;
      randomWait(10);
      return false;
    }
    return true;
  }
  ZtString line("ERROR: ");
  line += roundError.message();
  line += ".";
  logLine(line);
  lastError_ = roundError;
  return false;
}

bool ZtClient::converseWorker(const ZtString& host, ZtMessage& request, ZtMessage& reply) {
  return converse(host, config_.workerPort(), request, reply);
}

bool ZtClient::converseSupervisor(ZtMessage& request, ZtMessage& reply) {
  return converseVia(config_.supervisorPort(), request, reply);
}

bool ZtClient::converseSubSupervisorOnce(ZtMessage& request, ZtMessage& reply) {
  return converseVia(config_.supervisorSubPort(), request, reply);
}

bool ZtClient::converseSupervisorAt(const ZtString& host, ZtMessage& request, ZtMessage& reply) {
  if (converse(host, config_.supervisorPort(), request, reply)) return true;
  return converseSupervisor(request, reply);
}

bool ZtClient::followRedirect(int port, ZtMessage& request, ZtMessage& reply) {
  const ZtPack* content = reply.content();
  const ZtHostname* target = dynamic_cast<const ZtHostname*>(content);
  if (!content || content->typeId() != reply.contentType() || !target) {
    lastError_ = invalidMessage();
    return false;
  }
  // The reply is read afresh by the next exchange.
  ZtString host = target->host();
  return converse(host, port, request, reply);
}

ZtString ZtClient::cachedSupervisor() const {
  ZtString path = supervisorCacheFile();
  if (path.empty()) return ZtString();
  int64_t cacheTime = 0;
  if (!ztModificationTime(path.c_str(), cacheTime)) return ZtString();
  int64_t confTime = 0;  // a zt.conf that cannot be examined counts as time 0
  ztModificationTime(defaultString(ZtDefaultKey::kClientConfFile).c_str(), confTime);
  const int64_t now = ztClockSeconds();
  if (confTime >= cacheTime) return ZtString();
  // A time ahead of the clock says nothing about the file's age.
  if (cacheTime > now || now - cacheTime >= kCacheLifetimeSeconds) return ZtString();
  std::string bytes;
  if (!ztReadPrivateFile(path.c_str(), bytes, kMaxCacheBytes)) return ZtString();
  ZtString text(bytes.data(), static_cast<int>(bytes.size()));
  if (!ZtAddress::isDottedQuad(text)) return ZtString();
  return text;
}

bool ZtClient::discover(int port, ZtMessage& request, ZtMessage& reply) {
  ZtDomain wanted(config_.domain(), config_.region());
  ZtMessage ask(kTagDiscover);
  ask.setVeltDomain(config_.domain());
  ask.setVeltRegion(config_.region());
  ask.lendContent(&wanted);
  ZtMessage answer;
  if (!broadcast(port, ask, answer)) return false;

  ZtString found = answer.peerAddress().toString();
  ZtHostnameList& hosts = config_.supervisorHosts();
  bool known = false;
  for (int i = 0, n = hosts.count(); i < n && !known; ++i) known = hosts.at(i)->host() == found;
  if (!known) {
    // Only a note for the next exchanges of this client: the exchange goes on without it.
    ZtHostname* note = new ZtHostname(found);
    if (!hosts.append(note)) delete note;
  }

  ZtString path = supervisorCacheFile();
  if (!path.empty()) ztWritePrivateFile(path.c_str(), found.c_str(), static_cast<size_t>(found.length()));

  bool ok = converse(found, port, request, reply);
  if (ok && reply.tag() == kTagRedirect) return followRedirect(port, request, reply);
  return ok;
}

bool ZtClient::converseVia(int port, ZtMessage& request, ZtMessage& reply) {
  if (!override_.empty()) return converse(override_, port, request, reply);

  const ZtHostnameList& hosts = config_.supervisorHosts();
  if (hosts.empty() && config_.domain().empty()) {
    ztLogWarning(
        "zt_supervisor/zt_domain undefined in zt.conf or ZT_SUPERVISOR/ZT_DOMAIN undefined in  environment.");
    lastError_ = errorNumbered(kHostUnspecified);
    return false;
  }

  const int n = hosts.count();
  if (n > 0) {
    // The remainder keeps the index inside the list whatever the draw.
    int index = static_cast<int>((int64_t(ztRand()) * n / 32768) % n);
    for (int k = 0; k < n; ++k, index = (index + 1) % n) {
      const ZtHostname* h = hosts.at(index);
      int hostPort = h->port() != 0 ? h->port() : port;
      bool ok = converse(h->host(), hostPort, request, reply);
      if (ok && reply.tag() == kTagRedirect) return followRedirect(port, request, reply);
      if (ok) return true;
    }
  }

  ZtString cached = cachedSupervisor();
  if (!cached.empty()) {
    bool ok = converse(cached, port, request, reply);
    if (ok && reply.tag() == kTagRedirect) return followRedirect(port, request, reply);
    if (ok) return true;
  }

  if (config_.domain().empty()) return false;
  return discover(port, request, reply);
}

bool ZtClient::converseSubSupervisor(ZtMessage& request, ZtMessage& reply, int retries) {
  const int64_t attempts = int64_t(retries) + 1;
  if (attempts < 1) {
    lastError_ = freeTextError("no attempt allowed");
    return false;
  }
  bool ok = false;
  for (int64_t i = 1; i <= attempts; ++i) {
    ztSeedRandomFromTime();
    const int r = ztRand();
    ok = converseSubSupervisorOnce(request, reply);
    if (ok && reply.tag() != kTagRefused) return true;
    std::string line = "WARNING: converseSubSupervisor() attempt[" + std::to_string(i) + "/" +
                       std::to_string(attempts) + "] failed" + (ok ? " (supervisor down?)." : ".");
    logStampedLine(line.c_str());
    // After a too-many-connections reply the exchange has waited already.
    if (i <= retries && !maxConnections_) {
      const int seconds = r % 6 + 5;
      logStampedLine(("WARNING:: retrying in [" + std::to_string(seconds) + "] seconds.").c_str());
      ztSleepMs(seconds * 1000);
    }
  }
  return ok;
}
