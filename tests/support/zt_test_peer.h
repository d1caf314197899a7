#pragma once

// Scripted fake peers for the transport tests. They listen on 127.0.0.1 port
// 0 only, speak through plain POSIX calls (not the library's own layer), and
// every wait of theirs is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using PeerBytes = std::vector<uint8_t>;

constexpr uint32_t kLoopback = 0x7F000001;

inline sockaddr_in loopbackAddress(int port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(kLoopback);
  return sa;
}

inline int boundPort(int fd) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  return ntohs(sa.sin_port);
}

// Sends every byte (or gives up when the peer has gone).
inline bool peerSend(int fd, const PeerBytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// Sends the bytes one at a time, each in a segment of its own.
inline void peerSendByteByByte(int fd, const PeerBytes& bytes, int pauseMs) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (uint8_t b : bytes) {
    if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

// Reads until n bytes are there, the peer closes, or timeoutMs pass.
inline PeerBytes peerRead(int fd, size_t n, int timeoutMs = 3000) {
  PeerBytes out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    uint8_t buf[65536];
    size_t want = std::min(sizeof buf, n - out.size());
    ssize_t r = ::recv(fd, buf, want, 0);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

// Waits until the other side closes (or timeoutMs pass), throwing away what arrives.
inline void peerDrainUntilClosed(int fd, int timeoutMs = 3000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
    uint8_t buf[4096];
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
  }
}

// Closes with a reset instead of an orderly close; fd becomes -1.
inline void peerResetClose(int& fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
  fd = -1;
}

// An orderly close; fd becomes -1.
inline void peerClose(int& fd) {
  ::close(fd);
  fd = -1;
}

// A TCP peer on 127.0.0.1: its thread accepts up to `connections`
// connections, one after the other, and runs the script on each. The socket
// is closed after the script unless the script closed it (fd -1).
class TcpTestPeer {
 public:
  using Script = std::function<void(int& fd, int index)>;

  explicit TcpTestPeer(Script script, int connections = 1, int receiveBuffer = 0) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (receiveBuffer > 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in sa = loopbackAddress(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener_, 16);
    port_ = boundPort(listener_);
    thread_ = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        script_(fd, i);
        if (fd >= 0) ::close(fd);
      }
    });
  }
  TcpTestPeer(const TcpTestPeer&) = delete;
  TcpTestPeer& operator=(const TcpTestPeer&) = delete;
  ~TcpTestPeer() {
    join();
    ::close(listener_);
  }

  int port() const { return port_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
 private:
  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A UDP socket of the test bound to 127.0.0.1 port 0.
class UdpTestPeer {
 public:
  UdpTestPeer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopbackAddress(0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    port_ = boundPort(fd_);
  }
  UdpTestPeer(const UdpTestPeer&) = delete;
  UdpTestPeer& operator=(const UdpTestPeer&) = delete;
  ~UdpTestPeer() { ::close(fd_); }

  int port() const { return port_; }
  int fd() const { return fd_; }

  // One datagram, or none after timeoutMs; the sender's port comes back.
  bool receive(PeerBytes& out, int* fromPort = nullptr, uint32_t* fromAddress = nullptr, int timeoutMs = 3000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    uint8_t buf[65536];
    sockaddr_in from;
    socklen_t len = sizeof from;
    ssize_t r = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0) return false;
    out.assign(buf, buf + r);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    if (fromAddress) *fromAddress = ntohl(from.sin_addr.s_addr);
    return true;
  }

  // Sends to a port on 127.0.0.1.
  bool sendTo(int port, const PeerBytes& bytes) {
    sockaddr_in sa = loopbackAddress(port);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};
