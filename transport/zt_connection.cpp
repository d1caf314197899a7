#include "transport/zt_connection.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/zt_pack.h"
#include "platform/zt_netif.h"
#include "platform/zt_socket.h"

namespace {

constexpr uint8_t kMarker = 0x02;
// deflate cannot expand a byte into more than 1032 bytes; the margin covers
// the stream's header and trailer on tiny frames.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateMargin = 64;
// The first piece of a frame's data is taken at most this big; the buffer
// then doubles as bytes really arrive, so an announced length costs nothing.
constexpr int64_t kFirstDataPiece = 64 * 1024;

std::atomic<int> nextId{1};
std::atomic<bool> started{false};
std::atomic<uint32_t> broadcastTo{0xFFFFFFFFu};
std::atomic<int64_t> receiveCap{ZtConnection::kDefaultReceiveLimit};

uint8_t* allocate(int64_t n) {
  if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(n)];
}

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

void ZtConnection::setReceiveLimit(int64_t bytes) { receiveCap.store(bytes < 0 ? 0 : bytes); }

int64_t ZtConnection::receiveLimit() { return receiveCap.load(); }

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

ZtConnection::ReadOutcome ZtConnection::readSome(uint8_t* into, int64_t n, int64_t* got, int* sysErr) {
  *got = 0;
  for (;;) {
    if (ztWaitSocket(socket_, false, timeout_) != kZtWaitReady) return kReadTimedOut;
    int err = 0;
    long r = ztReceiveSome(socket_, into, static_cast<size_t>(n), &err);
    if (r > 0) {
      *got = r;
      return kReadDone;
    }
    if (r == 0) return kReadClosed;
    if (err != EAGAIN) {
      if (sysErr) *sysErr = err;
      return kReadFailed;
    }
  }
}

ZtConnection::ReadOutcome ZtConnection::readExactly(uint8_t* into, int64_t n, int* sysErr) {
  int64_t done = 0;
  while (done < n) {
    int64_t got = 0;
    ReadOutcome r = readSome(into + done, n - done, &got, sysErr);
    if (r != kReadDone) return r;
    done += got;
  }
  return kReadDone;
}

// ---- TCP frames ----

int ZtConnection::sendTcp(const void* data, int length) {
  if (!active_) {
    setError(3);
    return -1;
  }
  int size = 0;
  ZtBytes packed = compressBuffer(data, length, size);
  if (!packed) {
    setError(4);
    return -1;
  }
  uint8_t header[9];
  header[0] = kMarker;
  writeNetworkInt32(header + 1, size);
  writeNetworkInt32(header + 5, length);
  // Each piece of the header fails with its own number.
  const struct {
    int offset;
    int count;
    int failure;
  } pieces[] = {{0, 1, 6}, {1, 4, 7}, {5, 4, 8}};
  for (const auto& piece : pieces) {
    SendOutcome r = sendAll(header + piece.offset, piece.count, nullptr);
    if (r != kSentAll) {
      setError(r == kWaitFailed ? 5 : piece.failure);
      return -1;
    }
  }
  int64_t sent = 0;
  SendOutcome r = sendAll(packed.get(), size, &sent);
  bytes_ += sent;
  // A frame cut short is useless to the peer: it is a failure, whatever went.
  if (r != kSentAll) {
    setError(5);
    return -1;
  }
  return size;
}

bool ZtConnection::readLength(int32_t& value) {
  uint8_t b[4];
  int err = 0;
  ReadOutcome r = readExactly(b, 4, &err);
  if (r == kReadTimedOut) {
    setError(15);
    return false;
  }
  if (r == kReadClosed) {
    setError(19, "ERROR", "connection closed");
    return false;
  }
  if (r == kReadFailed) {
    setError(19, "ERROR", ztSystemErrorText(err).c_str());
    return false;
  }
  value = readNetworkInt32(b);
  if (value <= 0) {
    setError(20);
    return false;
  }
  return true;
}

ZtBytes ZtConnection::receiveTcp(int& length) {
  length = 0;
  if (!active_) {
    setError(3);
    return nullptr;
  }
  uint8_t marker = 0;
  int err = 0;
  ReadOutcome r = readExactly(&marker, 1, &err);
  if (r == kReadTimedOut) {
    setError(15);
    return nullptr;
  }
  if (r == kReadClosed) {
    setError(16);
    return nullptr;
  }
  if (r == kReadFailed) {
    setError(17, "ERROR", ztSystemErrorText(err).c_str());
    return nullptr;
  }
  if (marker != kMarker) {
    setError(18, "VERSION", ZtString(static_cast<int>(marker)));
    return nullptr;
  }
  int32_t compressed = 0;
  if (!readLength(compressed)) return nullptr;
  // The lengths come from the peer: refuse what no sane frame announces
  // before anything is allocated for it.
  if (compressed > receiveLimit()) {
    setError(14);
    return nullptr;
  }
  int32_t uncompressed = 0;
  if (!readLength(uncompressed)) return nullptr;
  if (uncompressed > kMaxInflateRatio * compressed + kInflateMargin) {
    setError(21);
    return nullptr;
  }

  int64_t capacity = std::min<int64_t>(compressed, kFirstDataPiece);
  ZtBytes data(allocate(capacity));
  if (!data) {
    setError(14);
    return nullptr;
  }
  int64_t have = 0;
  while (have < compressed) {
    if (have == capacity) {
      int64_t grown = std::min<int64_t>(compressed, capacity * 2);
      ZtBytes bigger(allocate(grown));
      if (!bigger) {
        setError(14);
        return nullptr;
      }
      std::memcpy(bigger.get(), data.get(), static_cast<size_t>(have));
      data = std::move(bigger);
      capacity = grown;
    }
    int64_t got = 0;
    r = readSome(data.get() + have, capacity - have, &got, &err);
    if (r == kReadTimedOut) {
      setError(15);
      return nullptr;
    }
    if (r != kReadDone) {
      setError(41);
      return nullptr;
    }
    have += got;
  }
  ZtBytes out = decompressBuffer(data.get(), compressed, uncompressed);
  if (!out) {
    setError(21);
    return nullptr;
  }
  length = uncompressed;
  bytes_ += uncompressed;
  return out;
}

// ---- UDP datagrams ----

int ZtConnection::sendUdp(const void* data, int length) {
  if (length < 0 || (length > 0 && !data)) {
    setError(14);
    return 0;
  }
  int64_t total = int64_t(length) + 5;
  ZtBytes datagram(allocate(total));
  if (!datagram) {
    setError(14);
    return 0;
  }
  datagram[0] = kMarker;
  writeNetworkInt32(datagram.get() + 1, length);
  if (length > 0) std::memcpy(datagram.get() + 5, data, static_cast<size_t>(length));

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
  if (n < 6) {
    setError(30);
    return nullptr;
  }
  if (buffer[0] != kMarker) {
    setError(31, "VERSION", ZtString(static_cast<int>(buffer[0])));
    return nullptr;
  }
  int32_t announced = readNetworkInt32(buffer.get() + 1);
  // Counted in 64 bits: an announced 2^31 - 1 must not wrap round.
  if (int64_t(announced) + 5 >= kUdpBufferSize) {
    setError(29);
    length = -1;
    return nullptr;
  }
  // The payload must be there: a datagram shorter than it announces is as
  // empty as one that announces nothing.
  if (announced <= 0 || announced > n - 5) {
    setError(30);
    return nullptr;
  }
  ZtBytes payload(allocate(announced));
  if (!payload) {
    setError(14);
    return nullptr;
  }
  std::memcpy(payload.get(), buffer.get() + 5, static_cast<size_t>(announced));
  bytes_ += announced;
  remote_ = ZtAddress(from);
  port_ = fromPort;
  length = announced;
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
      ZtBytes bigger(allocate(grown));
      if (!bigger) {
        setError(14);
        return nullptr;
      }
      std::memcpy(bigger.get(), buffer.get(), static_cast<size_t>(have));
      buffer = std::move(bigger);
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

// ---- compression ----

ZtBytes compressBuffer(const void* data, int length, int& size) {
  size = 0;
  if (length < 0 || (length > 0 && !data)) return nullptr;
  uint64_t room = std::max<uint64_t>(compressBound(static_cast<uLong>(length)), uint64_t(length) * 2 + 12);
  if (room > static_cast<uint64_t>(INT_MAX)) return nullptr;
  ZtBytes out(allocate(static_cast<int64_t>(room)));
  if (!out) return nullptr;
  uLongf produced = static_cast<uLongf>(room);
  static const uint8_t nothing = 0;
  const Bytef* from = length > 0 ? static_cast<const Bytef*>(data) : &nothing;
  if (compress(out.get(), &produced, from, static_cast<uLong>(length)) != Z_OK) return nullptr;
  size = static_cast<int>(produced);
  return out;
}

ZtBytes decompressBuffer(const void* data, int compressedLength, int announcedLength) {
  if (!data || compressedLength <= 0 || announcedLength <= 0) return nullptr;
  ZtBytes out(allocate(announcedLength));
  if (!out) return nullptr;
  uLongf produced = static_cast<uLongf>(announcedLength);
  int r = uncompress(out.get(), &produced, static_cast<const Bytef*>(data), static_cast<uLong>(compressedLength));
  if (r != Z_OK || produced != static_cast<uLongf>(announcedLength)) return nullptr;
  return out;
}
