#pragma once

#include <cstdint>
#include <memory>

#include "foundation/zt_address.h"
#include "foundation/zt_base.h"
#include "foundation/zt_error.h"
#include "foundation/zt_string.h"
#include "transport/zt_connection_frame.h"

// Kinds of connection; typeId() of a connection is its kind.
enum ZtConnectionKind {
  kZtTcp = 1,
  kZtUdp = 2,
  kZtRawTcp = 4,
  kZtSslTcp = 5,
  kZtSslRawTcp = 7,
};

// One socket endpoint: a TCP connection carrying zlib-compressed frames
//   0x02, compressed length (int32), uncompressed length (int32), zlib data
// a UDP endpoint carrying one uncompressed datagram per message
//   0x02, payload length (int32), payload
// (broadcast when no host is given), or a raw TCP connection carrying bytes
// as they are. Integers are in network byte order. Failures leave a number in
// error() and return -1, 0 or null; nothing is thrown, not even when memory
// runs out.
//
// The time-out bounds each wait, not a whole frame: a peer that trickles a
// frame keeps a blocking receive going. A server that must not be held that
// way reads and sends frames piece by piece (receiveTcpSome, sendTcpSome)
// and keeps its own deadline.
class ZtConnection : public ZtBase {
 public:
  static constexpr int kDefaultTimeoutMs = 30000;
  static constexpr int kUdpBufferSize = 65535;
  static constexpr int kRawChunk = 256;
  static constexpr int64_t kDefaultReceiveLimit = int64_t(1) << 30;
  static constexpr int64_t kDefaultInflateLimit = int64_t(1) << 30;
  // Lengths are counted in int32: no limit goes past this.
  static constexpr int64_t kMaxLimit = 0x7FFFFFFF;

  // The TCP kinds connect at once, within the time-out (30000 ms unless
  // given); a UDP endpoint opens its socket on first use.
  ZtConnection(const ZtString& host, int port, int kind, int timeoutMs = kDefaultTimeoutMs);
  // Wraps an accepted socket: owned for the TCP kinds; a UDP connection
  // wraps the server's own socket and leaves it open.
  ZtConnection(int socket, int kind);
  ZtConnection(const ZtConnection&) = delete;
  ZtConnection& operator=(const ZtConnection&) = delete;
  ~ZtConnection() override;

  int typeId() const override { return kind_; }
  const char* typeName() const { return kindName(kind_); }
  static const char* kindName(int kind);

  // Process-wide and idempotent; the socket layer needs no start-up of its
  // own, so this only records that it ran.
  static bool startup();

  // The connect time-out is the connection's time-out.
  bool connect();
  void close();

  int send(const void* data, int length);
  ZtBytes receive(int& length);

  int sendTcp(const void* data, int length);
  ZtBytes receiveTcp(int& length);
  int sendUdp(const void* data, int length);
  ZtBytes receiveUdp(int& length);
  int sendRawTcp(const void* data, int length);
  // capacity, when given, receives the size of the buffer handed back.
  ZtBytes receiveRawTcp(int& length, int* capacity = nullptr);

  // One TCP frame piece by piece, without waiting. receiveTcpSome reads what
  // has come of the frame: 1 once it is complete (takeFrame hands it out), 0
  // while more is to come, -1 on failure (error set, the frame dropped).
  int receiveTcpSome();
  ZtBytes takeFrame(int& length);
  // queueTcp makes the frame of the data ready to go (false with the error
  // set); sendTcpSome sends what the socket takes now: 1 once all of it went,
  // 0 while more is to go, -1 on failure (error set, the rest dropped).
  bool queueTcp(const void* data, int length);
  int sendTcpSome();
  bool sending() const { return outSize_ > 0; }

  int id() const { return id_; }
  int kind() const { return kind_; }
  bool isActive() const { return active_; }
  const ZtString& host() const { return host_; }
  int port() const { return port_; }
  int64_t byteCount() const { return bytes_; }
  ZtAddress remoteAddress() const { return remote_; }
  void setRemoteAddress(const ZtAddress& address) { remote_ = address; }
  int peerVersion() const { return peerVersion_; }
  void setPeerVersion(int version) { peerVersion_ = version; }
  int timeout() const { return timeout_; }
  void setTimeout(int ms) { timeout_ = ms; }
  const ZtError& error() const { return error_; }
  ZtError& error() { return error_; }
  int socket() const { return socket_; }

  // Where a UDP endpoint without a host sends: 255.255.255.255 unless set
  // (tests point it at the loopback address).
  static void setBroadcastAddress(const ZtAddress& address);
  static ZtAddress broadcastAddress();
  // The most bytes one frame may announce as compressed, and the most one raw
  // receive gathers (1 GiB unless set; at most kMaxLimit).
  static void setReceiveLimit(int64_t bytes);
  static int64_t receiveLimit();
  // The most bytes one frame may announce as uncompressed (1 GiB unless set;
  // at most kMaxLimit). The data is inflated into a buffer that grows as
  // output comes, never past this.
  static void setInflateLimit(int64_t bytes);
  static int64_t inflateLimit();

 private:
  enum SendOutcome { kSentAll, kWaitFailed, kSendFailed };
  // Sends all n bytes, waiting before each send; *sent tells how many went.
  SendOutcome sendAll(const uint8_t* data, int64_t n, int64_t* sent);
  ZtBytes receiveByKind(int& length);
  // The error of a frame read that met a close or a failure, by how far the
  // frame had come.
  void readFailure(bool closed, int sysErr);
  void dropFrames();
  void setError(int number);
  void setError(int number, const char* name, const ZtString& value);
  void closeSocket();

  int id_;
  bool active_ = false;
  int kind_;
  ZtString host_;
  int port_;
  int timeout_ = kDefaultTimeoutMs;
  ZtAddress remote_;
  int peerVersion_ = 0;
  ZtError error_;
  int socket_ = -1;
  bool ownsSocket_ = false;
  int64_t bytes_ = 0;
  std::unique_ptr<ZtFrameDecoder> decoder_;
  ZtBytes out_;
  int64_t outSize_ = 0;
  int64_t outDone_ = 0;
};
