#include "transport/zt_connection.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/zt_localaddr.h"
#include "platform/zt_socket.h"

namespace {

// One read of a frame takes at most this much; a frame piece by piece reads
// at most kReadsPerStep of them before it hands back to its caller.
constexpr size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerStep = 16;

std::atomic<int> nextId{1};
std::atomic<bool> started{false};
std::atomic<uint32_t> broadcastTo{0xFFFFFFFFu};
std::atomic<int64_t> receiveCap{ZtConnection::kDefaultReceiveLimit};
std::atomic<int64_t> inflateCap{ZtConnection::kDefaultInflateLimit};

uint8_t* allocate(int64_t n) {
  if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
}

int64_t clampLimit(int64_t bytes) { return std::min(std::max<int64_t>(bytes, 0), ZtConnection::kMaxLimit); }

// What perror would print, without touching errno's thread-unsafe text.
void perrorLine(const char* what, int err) {
  std::string line = std::string(what) + ": " + ztSystemErrorText(err) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// ---- construction ----

ZtConnection::ZtConnection(const ZtString& host, int port, int kind, int timeoutMs)
    : id_(0), kind_(kind), host_(host), port_(port) {
  startup();
  id_ = nextId.fetch_add(1);
  timeout_ = timeoutMs;
  if (kind_ == kZtTcp || kind_ == kZtRawTcp || kind_ == kZtSslTcp || kind_ == kZtSslRawTcp) connect();
}

ZtConnection::ZtConnection(int socket, int kind) : id_(0), kind_(kind), port_(0) {
  startup();
  id_ = nextId.fetch_add(1);
  socket_ = socket;
  active_ = true;
  ownsSocket_ = kind_ != kZtUdp;
  if (kind_ != kZtUdp && socket_ >= 0) ztSetNoDelay(socket_);
}

ZtConnection::~ZtConnection() { closeSocket(); }

const char* ZtConnection::kindName(int kind) {
  switch (kind) {
    case kZtTcp:
      return "tcp";
    case kZtUdp:
      return "udp";
    case kZtRawTcp:
      return "raw_tcp";
    case kZtSslTcp:
      return "ssl_tcp";
    case kZtSslRawTcp:
      return "ssl_raw_tcp";
    default:
      return "unknown";
  }
}

bool ZtConnection::startup() {
  started.store(true);
  return true;
}

void ZtConnection::setBroadcastAddress(const ZtAddress& address) { broadcastTo.store(address.value()); }

ZtAddress ZtConnection::broadcastAddress() { return ZtAddress(broadcastTo.load()); }

void ZtConnection::setReceiveLimit(int64_t bytes) { receiveCap.store(clampLimit(bytes)); }

int64_t ZtConnection::receiveLimit() { return receiveCap.load(); }

void ZtConnection::setInflateLimit(int64_t bytes) { inflateCap.store(clampLimit(bytes)); }

int64_t ZtConnection::inflateLimit() { return inflateCap.load(); }

void ZtConnection::setError(int number) {
  error_ = ZtError();
  error_.setNumber(number);
}

void ZtConnection::setError(int number, const char* name, const ZtString& value) {
  setError(number);
  error_.setValue(name, value);
}

void ZtConnection::closeSocket() {
  if (socket_ >= 0 && ownsSocket_) ztCloseSocket(socket_);
  socket_ = -1;
  active_ = false;
  dropFrames();
}

void ZtConnection::dropFrames() {
  decoder_.reset();
  out_.reset();
  outSize_ = outDone_ = 0;
}

void ZtConnection::close() { closeSocket(); }

bool ZtConnection::connect() {
  // A second connect must not leave the first socket open.
  closeSocket();
  active_ = false;
  ownsSocket_ = true;
  if (host_.empty()) {
    setError(32);
    return false;
  }
  int fd = ztOpenTcpSocket();
  if (fd < 0) {
    setError(38);
    return false;
  }
  socket_ = fd;
  uint32_t address = 0;
  if (ZtAddress::isDottedQuad(host_)) {
    address = ZtAddress(host_).value();
  } else if (!ztLookUpHost(host_.c_str(), &address)) {
    setError(12);
    closeSocket();
    return false;
  }
  remote_ = ZtAddress(address);
  int err = 0;
  bool ok = port_ >= 1 && port_ <= 65535;
  if (!ok) err = EINVAL;
  if (ok) ok = ztConnectSocket(fd, address, port_, timeout_, &err);
  if (!ok) {
    setError(35);
    perrorLine("connect()", err);
    closeSocket();
    return false;
  }
  active_ = true;
  return true;
}

// ---- dispatch by kind ----

int ZtConnection::send(const void* data, int length) {
  switch (kind_) {
    case kZtTcp:
      return sendTcp(data, length);
    case kZtUdp:
      return sendUdp(data, length);
    case kZtRawTcp:
      return sendRawTcp(data, length);
    default:
      if (!active_) setError(3);
      return 0;
  }
}

ZtBytes ZtConnection::receive(int& length) {
  // What a peer announces is checked before it is allocated, but memory can
  // still run out: that refuses the message, it does not end the process.
  try {
    return receiveByKind(length);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  dropFrames();
  length = 0;
  setError(14);
  return nullptr;
}

ZtBytes ZtConnection::receiveByKind(int& length) {
  switch (kind_) {
    case kZtTcp:
      return receiveTcp(length);
    case kZtUdp:
      return receiveUdp(length);
    case kZtRawTcp:
      return receiveRawTcp(length);
    default:
      length = 0;
      if (!active_) setError(3);
      return nullptr;
  }
}

// ---- moving bytes ----

ZtConnection::SendOutcome ZtConnection::sendAll(const uint8_t* data, int64_t n, int64_t* sent) {
  int64_t done = 0;
  SendOutcome outcome = kSentAll;
  while (done < n) {
    if (ztWaitSocket(socket_, true, timeout_) != kZtWaitReady) {
      outcome = kWaitFailed;
      break;
    }
    int err = 0;
    long r = ztSendSome(socket_, data + done, static_cast<size_t>(n - done), &err);
    if (r < 0 && err == EAGAIN) continue;  // the buffer filled up again: wait once more
    if (r <= 0) {
      outcome = kSendFailed;
      break;
    }
    done += r;
  }
  if (sent) *sent = done;
  return outcome;
}

// ---- TCP frames ----

bool ZtConnection::queueTcp(const void* data, int length) {
  if (!active_) {
    setError(3);
    return false;
  }
  out_ = ztEncodeFrame(data, length, outSize_);
  outDone_ = 0;
  if (!out_) {
    outSize_ = 0;
    setError(4);
    return false;
  }
  return true;
}

int ZtConnection::sendTcpSome() {
  if (!active_) {
    setError(3);
    return -1;
  }
  if (!out_) return 1;
  for (;;) {
    int err = 0;
    long r = ztSendSome(socket_, out_.get() + outDone_, static_cast<size_t>(outSize_ - outDone_), &err);
    if (r < 0 && err == EAGAIN) return 0;
    if (r <= 0) {
      setError(ztFrameSendFailure(outDone_));
      out_.reset();
      outSize_ = outDone_ = 0;
      return -1;
    }
    // Compressed data bytes are counted, the header is not.
    int64_t before = std::max<int64_t>(outDone_ - kZtFrameHeaderSize, 0);
    outDone_ += r;
    bytes_ += std::max<int64_t>(outDone_ - kZtFrameHeaderSize, 0) - before;
    if (outDone_ == outSize_) {
      out_.reset();
      outSize_ = outDone_ = 0;
      return 1;
    }
  }
}

int ZtConnection::sendTcp(const void* data, int length) {
  // Header and data go in one send: in pieces, each small one would wait for
  // the peer's delayed acknowledgement of the one before.
  if (!queueTcp(data, length)) return -1;
  const int size = static_cast<int>(outSize_ - kZtFrameHeaderSize);
  for (;;) {
    int r = sendTcpSome();
    if (r > 0) return size;
    if (r < 0) return -1;
    // A frame cut short is useless to the peer: it is a failure, whatever went.
    if (ztWaitSocket(socket_, true, timeout_) != kZtWaitReady) {
      setError(5);
      out_.reset();
      outSize_ = outDone_ = 0;
      return -1;
    }
  }
}

void ZtConnection::readFailure(bool closed, int sysErr) {
  const int at = decoder_ ? decoder_->headerBytes() : 0;
  ZtString text = closed ? ZtString("connection closed") : ZtString(ztSystemErrorText(sysErr).c_str());
  if (at == 0) {
    if (closed) {
      setError(16);
    } else {
      setError(17, "ERROR", text);
    }
  } else if (at < kZtFrameHeaderSize) {
    setError(19, "ERROR", text);
  } else {
    setError(41);
  }
  decoder_.reset();
}

int ZtConnection::receiveTcpSome() {
  if (!active_) {
    setError(3);
    return -1;
  }
  if (!decoder_) decoder_.reset(new ZtFrameDecoder(receiveLimit(), inflateLimit()));
  if (decoder_->status() == ZtFrameDecoder::kDone) return 1;
  uint8_t chunk[kReadChunk];
  for (int step = 0; step < kReadsPerStep; ++step) {
    // Never more than the frame still needs: the next frame's bytes stay in
    // the socket for the next receive.
    size_t want = static_cast<size_t>(std::min<int64_t>(decoder_->wanted(), static_cast<int64_t>(kReadChunk)));
    int err = 0;
    long r = ztReceiveSome(socket_, chunk, want, &err);
    if (r < 0 && err == EAGAIN) return 0;
    if (r <= 0) {
      readFailure(r == 0, err);
      return -1;
    }
    ZtFrameDecoder::Status s = decoder_->feed(chunk, static_cast<size_t>(r));
    if (s == ZtFrameDecoder::kDone) return 1;
    if (s == ZtFrameDecoder::kFailed) {
      error_ = decoder_->error();
      decoder_.reset();
      return -1;
    }
  }
  return 0;
}

ZtBytes ZtConnection::takeFrame(int& length) {
  length = 0;
  if (!decoder_ || decoder_->status() != ZtFrameDecoder::kDone) return nullptr;
  ZtBytes out = decoder_->take(length);
  decoder_.reset();
  bytes_ += length;
  return out;
}

ZtBytes ZtConnection::receiveTcp(int& length) {
  length = 0;
  if (!active_) {
    setError(3);
    return nullptr;
  }
  // A frame starts afresh, under the limits of now.
  decoder_.reset();
  for (;;) {
    if (ztWaitSocket(socket_, false, timeout_) != kZtWaitReady) {
      setError(15);
      decoder_.reset();
      return nullptr;
    }
    int r = receiveTcpSome();
    if (r < 0) return nullptr;
    if (r > 0) return takeFrame(length);
  }
}

// ---- UDP datagrams ----

int ZtConnection::sendUdp(const void* data, int length) {
  int64_t total = 0;
  ZtBytes datagram = ztEncodeDatagram(data, length, total);
  if (!datagram) {
    setError(14);
    return 0;
  }

  if (socket_ < 0) {
    int fd = ztOpenUdpSocket();
    if (fd < 0) {
      setError(10);
      return 0;
    }
    socket_ = fd;
    ownsSocket_ = true;
    active_ = true;
    uint32_t local = 0;
    if (host_.empty()) {
      ztSetBroadcast(fd);
      ZtAddress mine = localIpAddress();
      // A broadcast pointed at the loopback network must leave from it too,
      // or the answer would go to another of this host's addresses.
      if (!mine.isUnset() && (broadcastAddress().value() >> 24) != 127) local = mine.value();
    }
    int err = 0;
    if (!ztBindSocket(fd, local, 0, &err)) setError(11, "ERROR", ztSystemErrorText(err).c_str());
  }

  if (remote_.isUnset()) {
    uint32_t to = 0;
    if (host_.empty()) {
      to = broadcastAddress().value();
    } else if (ZtAddress::isDottedQuad(host_)) {
      to = ZtAddress(host_).value();
    } else if (!ztLookUpHost(host_.c_str(), &to)) {
      setError(12);
      closeSocket();
      return 0;
    }
    // Later sends skip the look-up.
    remote_ = ZtAddress(to);
  }
  int err = 0;
  long sent = ztSendTo(socket_, datagram.get(), static_cast<size_t>(total), remote_.value(), port_, &err);
  if (sent < 0) {
    setError(13, "ERROR", ztSystemErrorText(err).c_str());
    return 0;
  }
  bytes_ += length;
  return length;
}

ZtBytes ZtConnection::receiveUdp(int& length) {
  length = 0;
  ZtBytes buffer(allocate(kUdpBufferSize));
  if (!buffer) {
    setError(27);
    return nullptr;
  }
  if (socket_ < 0) {
    int fd = ztOpenUdpSocket();
    if (fd < 0) {
      setError(10);
      return nullptr;
    }
    socket_ = fd;
    ownsSocket_ = true;
    active_ = true;
  }
  long n = 0;
  uint32_t from = 0;
  int fromPort = 0;
  for (;;) {
    if (ztWaitSocket(socket_, false, timeout_) != kZtWaitReady) {
      setError(28);
      return nullptr;
    }
    int err = 0;
    n = ztReceiveFrom(socket_, buffer.get(), kUdpBufferSize, &from, &fromPort, &err);
    if (n >= 0) break;
    if (err != EAGAIN) {
      setError(29);
      return nullptr;
    }
  }
  ZtError refusal;
  ZtBytes payload = ztDecodeDatagram(buffer.get(), static_cast<size_t>(n), length, refusal);
  if (!payload) {
    error_ = refusal;
    return nullptr;
  }
  bytes_ += length;
  remote_ = ZtAddress(from);
  port_ = fromPort;
  return payload;
}

// ---- raw TCP ----

int ZtConnection::sendRawTcp(const void* data, int length) {
  if (!active_) {
    setError(3);
    return -1;
  }
  if (length <= 0 || !data) return 0;
  int64_t sent = 0;
  SendOutcome r = sendAll(static_cast<const uint8_t*>(data), length, &sent);
  bytes_ += sent;
  if (r == kWaitFailed) {
    setError(9);
    return -1;
  }
  // What went is the result; the error tells why the rest did not.
  if (r == kSendFailed) setError(9);
  return static_cast<int>(sent);
}

ZtBytes ZtConnection::receiveRawTcp(int& length, int* capacity) {
  length = 0;
  if (capacity) *capacity = 0;
  if (!active_) {
    setError(3);
    return nullptr;
  }
  int64_t cap = kRawChunk;
  ZtBytes buffer(allocate(cap));
  if (!buffer) {
    setError(14);
    return nullptr;
  }
  int64_t have = 0;
  // At most kMaxLimit, so that the length and the capacity fit an int.
  const int64_t limit = receiveLimit();
  uint8_t chunk[kRawChunk];
  bool first = true;
  for (;;) {
    int err = 0;
    ZtWaitResult w = ztWaitSocket(socket_, false, first ? timeout_ : 0, &err);
    first = false;
    if (w == kZtWaitTimedOut) break;
    if (w == kZtWaitFailed) {
      perrorLine("ZtConnection::receiveRawTcp(): select()", err);
      break;
    }
    long r = ztReceiveSome(socket_, chunk, sizeof chunk, &err);
    if (r < 0 && err == EAGAIN) continue;
    if (r <= 0) break;
    // A peer that never stops sending must not grow the buffer without end.
    if (have + r > limit) {
      setError(14);
      return nullptr;
    }
    if (have + r > cap) {
      int64_t grown = cap;
      while (grown < have + r) grown *= 2;
      grown = std::min(grown, limit);
      void* bigger = std::realloc(buffer.get(), static_cast<size_t>(grown));
      if (!bigger) {
        setError(14);
        return nullptr;
      }
      buffer.release();
      buffer.reset(static_cast<uint8_t*>(bigger));
      cap = grown;
    }
    std::memcpy(buffer.get() + have, chunk, static_cast<size_t>(r));
    have += r;
  }
  bytes_ += have;
  length = static_cast<int>(have);
  if (capacity) *capacity = static_cast<int>(cap);
  return buffer;
}
