#pragma once

// Fake peers for the client tests and a hand-written reader and writer of the
// binary message form, so that what the client sends is checked against the
// format itself and not against the library's own packer.
//
// The peers listen on 127.0.0.1 only, use plain POSIX calls and zlib, and
// every wait of theirs is bounded: a peer serves a fixed number of
// connections or datagrams and stops within a few seconds in any case.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zt_address.h"
#include "support/zt_test_peer.h"
#include "transport/frame_test_util.h"
#include "transport/zt_client.h"
#include "transport/zt_connection.h"

namespace zttest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kLoopbackAddress = kLoopback;
// How long a peer keeps serving at most.
constexpr int kPeerLifetimeMs = 10000;

// ---- writing the binary form by hand ----

inline void putInt16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(v & 0xFF));
}

inline void putInt32(Bytes& b, int32_t v) { putBigEndian32(b, static_cast<uint32_t>(v)); }

// The fields of a record: header (tag, kind) then the value.
class Fields {
 public:
  Fields& integer(int tag, int32_t v) {
    putInt16(b_, tag);
    putInt16(b_, 1);
    putInt32(b_, v);
    return *this;
  }
  Fields& text(int tag, const std::string& s) {
    putInt16(b_, tag);
    putInt16(b_, 3);
    putInt32(b_, static_cast<int32_t>(s.size()));
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  Fields& object(int tag, int32_t type, const Bytes& body) {
    putInt16(b_, tag);
    putInt16(b_, 4);
    putInt32(b_, type);
    putInt32(b_, static_cast<int32_t>(body.size()));
    b_.insert(b_.end(), body.begin(), body.end());
    return *this;
  }
  const Bytes& bytes() const { return b_; }
  // A document: the format version 1, then the fields.
  Bytes document() const {
    // Sized once: growing it field by field trips a false array-bounds
    // warning of GCC 12 in optimised builds.
    Bytes d(4 + b_.size());
    d[3] = 1;
    std::copy(b_.begin(), b_.end(), d.begin() + 4);
    return d;
  }

 private:
  Bytes b_;
};

// A reply envelope: tag, then (when given) the content type and the content
// of type bodyType, then the version.
inline Bytes reply(int tag, int contentType = 0, int bodyType = 0, const Bytes& body = {}, int version = 530) {
  Fields f;
  f.integer(1, tag);
  if (contentType) f.integer(4, contentType).object(3, bodyType, body);
  f.integer(7, version);
  return f.document();
}
// A reply whose envelope and content agree on the type.
inline Bytes typedReply(int tag, int type, const Bytes& body, int version = 530) {
  return reply(tag, type, type, body, version);
}

// A reply message holding only a tag.
inline Bytes replyWithTag(int tag) { return reply(tag); }

// A host name record (type 63) body: the host, port 0, no limit.
inline Bytes hostnameBody(const std::string& host) {
  return Fields().text(1, host).integer(2, 0).integer(3, -1).bytes();
}

// A redirect: tag 7 and a host name record naming the host.
inline Bytes redirectTo(const std::string& host) { return typedReply(7, 63, hostnameBody(host)); }

// ---- reading it by hand ----

struct Field {
  int tag = 0;
  int kind = 0;
  int32_t number = 0;  // kind 1
  std::string text;    // kind 3
  int32_t type = 0;    // kind 4
  Bytes body;          // kind 4
};

inline int32_t getInt32(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

// The fields of a record body; false when the bytes do not split into
// fields of kinds 1, 3 and 4 exactly.
inline bool readFields(const uint8_t* p, size_t n, std::vector<Field>& out) {
  size_t i = 0;
  while (i < n) {
    if (n - i < 4) return false;
    Field f;
    f.tag = (p[i] << 8) | p[i + 1];
    f.kind = (p[i + 2] << 8) | p[i + 3];
    i += 4;
    if (f.kind == 1) {
      if (n - i < 4) return false;
      f.number = getInt32(p + i);
      i += 4;
    } else if (f.kind == 3) {
      if (n - i < 4) return false;
      int32_t len = getInt32(p + i);
      i += 4;
      if (len < 0 || size_t(len) > n - i) return false;
      f.text.assign(reinterpret_cast<const char*>(p + i), size_t(len));
      i += size_t(len);
    } else if (f.kind == 4) {
      if (n - i < 8) return false;
      f.type = getInt32(p + i);
      int32_t len = getInt32(p + i + 4);
      i += 8;
      if (len < 0 || size_t(len) > n - i) return false;
      f.body.assign(p + i, p + i + len);
      i += size_t(len);
    } else {
      return false;
    }
    out.push_back(f);
  }
  return true;
}

// A document's fields, after its version int 1.
inline bool readDocument(const Bytes& d, std::vector<Field>& out) {
  if (d.size() < 4 || getInt32(d.data()) != 1) return false;
  return readFields(d.data() + 4, d.size() - 4, out);
}

// ---- sockets ----

// A loopback TCP port that nothing listens on (bound, then closed).
inline int refusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = loopbackAddress(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  int port = boundPort(fd);
  ::close(fd);
  return port;
}

inline int msLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reads exactly n bytes before the deadline.
inline bool readExactly(int fd, uint8_t* into, size_t n, std::chrono::steady_clock::time_point deadline) {
  const PeerBytes got = peerRead(fd, n, msLeft(deadline));
  if (got.size() != n) return false;
  std::copy(got.begin(), got.end(), into);
  return true;
}

// The payload of one TCP frame read before the deadline; empty when none
// came whole or it does not decompress to its announced length.
inline Bytes readFrame(int fd, std::chrono::steady_clock::time_point deadline) {
  Bytes payload;
  uint8_t head[9];
  if (!readExactly(fd, head, 9, deadline) || head[0] != 0x02) return payload;
  int32_t zlen = getInt32(head + 1);
  int32_t len = getInt32(head + 5);
  if (zlen <= 0 || len <= 0 || zlen > (64 << 20) || len > (256 << 20)) return payload;
  Bytes z(static_cast<size_t>(zlen));
  if (!readExactly(fd, z.data(), z.size(), deadline)) return payload;
  payload.resize(static_cast<size_t>(len));
  uLongf out = static_cast<uLongf>(len);
  if (uncompress(payload.data(), &out, z.data(), z.size()) != Z_OK || out != uLongf(len)) payload.clear();
  return payload;
}

// A TCP frame around a payload: 0x02, compressed length, length, zlib data.
inline Bytes frame(const Bytes& payload) {
  Bytes z = zlibOf(payload);
  return joined({frameHeader(static_cast<int32_t>(z.size()), static_cast<int32_t>(payload.size())), z});
}

// A UDP datagram around a payload: 0x02, length, payload.
inline Bytes datagram(const Bytes& payload) {
  Bytes d{0x02};
  putInt32(d, static_cast<int32_t>(payload.size()));
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// Sends bytes to a loopback port from a socket of its own.
inline void sendDatagramFromElsewhere(int port, const Bytes& bytes) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = loopbackAddress(port);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
}

// What a peer sends back: a framed payload, raw bytes, or nothing.
struct Answer {
  enum Kind { kFrame, kRaw, kNone } kind = kNone;
  Bytes bytes;
  static Answer framed(const Bytes& payload) { return {kFrame, payload}; }
  static Answer raw(const Bytes& bytes) { return {kRaw, bytes}; }
  static Answer none() { return {kNone, {}}; }
};

// A TCP peer on 127.0.0.1: serves up to maxConnections connections, one
// after the other; each one's request frame is read and unpacked by hand,
// kept, and answered as the script says.
class TcpPeer {
 public:
  using Script = std::function<Answer(int index, const Bytes& request)>;

  explicit TcpPeer(Script script, int maxConnections = 8, int port = 0) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = loopbackAddress(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 16) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    port_ = boundPort(listener_);
    thread_ = std::thread([this, maxConnections] { run(maxConnections); });
  }
  // Always the same answer.
  explicit TcpPeer(const Answer& answer, int maxConnections = 8, int port = 0)
      : TcpPeer([answer](int, const Bytes&) { return answer; }, maxConnections, port) {}
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;
  ~TcpPeer() { stop(); }

  bool ok() const { return listener_ >= 0; }
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }
  std::vector<Bytes> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

 private:
  void run(int maxConnections) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerLifetimeMs);
    int served = 0;
    while (served < maxConnections && !stop_.load() && msLeft(end) > 0) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connections_.fetch_add(1);
      serve(fd, served++);
      ::close(fd);
    }
  }

  void serve(int fd, int index) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    Bytes request = readFrame(fd, deadline);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    Answer a = script_(index, request);
    if (a.kind == Answer::kFrame) peerSend(fd, frame(a.bytes));
    if (a.kind == Answer::kRaw) peerSend(fd, a.bytes);
  }

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<Bytes> requests_;
  std::thread thread_;
};

// A UDP responder on 127.0.0.1: answers up to maxDatagrams datagrams; each
// one's payload is kept and answered to its sender as the script says
// (Answer::raw bytes as they are, Answer::framed as a datagram).
class UdpResponder {
 public:
  using Script = std::function<Answer(int index, const Bytes& payload)>;
  // A script that also learns the sender's port.
  using SenderScript = std::function<Answer(int index, const Bytes& payload, int fromPort)>;

  explicit UdpResponder(Script script, int maxDatagrams = 8)
      : UdpResponder(SenderScript([script](int i, const Bytes& p, int) { return script(i, p); }), maxDatagrams) {}
  explicit UdpResponder(SenderScript script, int maxDatagrams = 8) : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopbackAddress(0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    port_ = boundPort(fd_);
    thread_ = std::thread([this, maxDatagrams] { run(maxDatagrams); });
  }
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;
  ~UdpResponder() { stop(); }

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  int datagrams() const { return count_.load(); }
  std::vector<Bytes> payloads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloads_;
  }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void run(int maxDatagrams) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerLifetimeMs);
    int served = 0;
    while (served < maxDatagrams && !stop_.load() && msLeft(end) > 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[65536];
      sockaddr_in from;
      socklen_t fromLen = sizeof from;
      ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n < 0) continue;
      Bytes payload;
      if (n >= 5 && buf[0] == 0x02) {
        int32_t len = getInt32(buf + 1);
        if (len >= 0 && len <= n - 5) payload.assign(buf + 5, buf + 5 + len);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        payloads_.push_back(payload);
      }
      count_.fetch_add(1);
      Answer a = script_(served++, payload, ntohs(from.sin_port));
      // Answers go only back to the loopback sender.
      if (ntohl(from.sin_addr.s_addr) >> 24 != 127) continue;
      Bytes out;
      if (a.kind == Answer::kFrame) out = datagram(a.bytes);
      if (a.kind == Answer::kRaw) out = a.bytes;
      if (a.kind != Answer::kNone)
        ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
  }

  SenderScript script_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  mutable std::mutex mutex_;
  std::vector<Bytes> payloads_;
  std::thread thread_;
};

// Points the broadcast of every UDP endpoint without a host at the loopback
// address for the life of the object, and shortens the broadcast's wait.
class LoopbackBroadcast {
 public:
  explicit LoopbackBroadcast(int waitMs = 200) : old_(ZtConnection::broadcastAddress()) {
    ZtConnection::setBroadcastAddress(ZtAddress(kLoopbackAddress));
    ZtClient::setBroadcastTimeout(waitMs);
  }
  ~LoopbackBroadcast() {
    ZtConnection::setBroadcastAddress(old_);
    ZtClient::setBroadcastTimeout(ZtClient::kDefaultBroadcastTimeoutMs);
  }
  LoopbackBroadcast(const LoopbackBroadcast&) = delete;
  LoopbackBroadcast& operator=(const LoopbackBroadcast&) = delete;

 private:
  ZtAddress old_;
};

}  // namespace zttest
