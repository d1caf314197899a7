#include "platform/zt_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

void setErr(int* err, int value) {
  if (err) *err = value;
}

// strerror_r comes in two shapes; take whichever the C library has.
[[maybe_unused]] const char* errorText(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* errorText(const char* result, const char*) { return result; }

sockaddr_in makeAddress(uint32_t address, int port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

using Clock = std::chrono::steady_clock;

// The milliseconds left until a deadline, never below 0.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left < 0) return 0;
  if (left > 0x7FFFFFFF) return 0x7FFFFFFF;
  return static_cast<int>(left);
}

// poll over the descriptors, restarted on EINTR with the time that is left.
int pollFor(pollfd* fds, nfds_t n, int timeoutMs, int* err) {
  if (timeoutMs < 0) timeoutMs = 0;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int wait = timeoutMs;
  for (;;) {
    int r = ::poll(fds, n, wait);
    if (r >= 0) return r;
    if (errno != EINTR) {
      setErr(err, errno);
      return -1;
    }
    wait = msLeft(deadline);
  }
}

int openSocket(int type, int protocol, int* err) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) setErr(err, errno);
  return fd < 0 ? kZtNoSocket : fd;
}

bool setBlocking(int fd, bool blocking, int* err) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) {
    setErr(err, errno);
    return false;
  }
  int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) {
    setErr(err, errno);
    return false;
  }
  return true;
}

}  // namespace

std::string ztSystemErrorText(int err) {
  char buffer[256];
  buffer[0] = 0;
  const char* text = errorText(strerror_r(err, buffer, sizeof buffer), buffer);
  if (!text || !*text) return "error " + std::to_string(err);
  return text;
}

int ztOpenTcpSocket(int* err) {
  int fd = openSocket(SOCK_STREAM, IPPROTO_TCP, err);
  if (fd >= 0) ztSetNoDelay(fd);
  return fd;
}

int ztOpenUdpSocket(int* err) { return openSocket(SOCK_DGRAM, IPPROTO_UDP, err); }

bool ztCloseSocket(int fd, int* err) {
  if (fd < 0) return true;
  // A close cut short by a signal has still released the descriptor on Linux:
  // closing it again could close someone else's.
  if (::close(fd) != 0 && errno != EINTR) {
    setErr(err, errno);
    return false;
  }
  return true;
}

ZtWaitResult ztWaitSocket(int fd, bool forWrite, int timeoutMs, int* err) {
  pollfd p;
  p.fd = fd;
  p.events = forWrite ? POLLOUT : POLLIN;
  p.revents = 0;
  int r = pollFor(&p, 1, timeoutMs, err);
  if (r < 0) return kZtWaitFailed;
  if (r == 0) return kZtWaitTimedOut;
  if (p.revents & POLLNVAL) {
    setErr(err, EBADF);
    return kZtWaitFailed;
  }
  return kZtWaitReady;
}

int ztWaitReadable(const int* fds, int n, bool* ready, int timeoutMs, int* err) {
  return ztWaitSockets(fds, nullptr, n, ready, timeoutMs, err);
}

int ztWaitSockets(const int* fds, const bool* forWrite, int n, bool* ready, int timeoutMs, int* err) {
  if (n <= 0) return 0;
  std::vector<pollfd> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    p[i].fd = fds[i];
    p[i].events = forWrite && forWrite[i] ? POLLOUT : POLLIN;
    p[i].revents = 0;
    ready[i] = false;
  }
  int r = pollFor(p.data(), static_cast<nfds_t>(n), timeoutMs, err);
  if (r <= 0) return r;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i].revents & POLLNVAL) {
      setErr(err, EBADF);
      return -1;
    }
    if (p[i].revents) {
      ready[i] = true;
      ++count;
    }
  }
  return count;
}

bool ztConnectSocket(int fd, uint32_t address, int port, int timeoutMs, int* err) {
  if (!setBlocking(fd, false, err)) return false;
  sockaddr_in sa = makeAddress(address, port);
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  int failure = r == 0 ? 0 : errno;
  // An interrupted connect goes on in the background, like one in progress.
  if (failure == EINPROGRESS || failure == EINTR) {
    ZtWaitResult w = ztWaitSocket(fd, true, timeoutMs, &failure);
    if (w == kZtWaitTimedOut) {
      failure = ETIMEDOUT;
    } else if (w == kZtWaitReady) {
      int soError = 0;
      socklen_t len = sizeof soError;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
      failure = soError;
    }
  }
  if (failure != 0) {
    setErr(err, failure);
    return false;
  }
  return setBlocking(fd, true, err);
}

long ztSendSome(int fd, const void* data, size_t n, int* err) {
  for (;;) {
    ssize_t r = ::send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) {
      setErr(err, errno == EWOULDBLOCK ? EAGAIN : errno);
      return -1;
    }
  }
}

long ztReceiveSome(int fd, void* buffer, size_t n, int* err) {
  for (;;) {
    ssize_t r = ::recv(fd, buffer, n, MSG_DONTWAIT);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) {
      setErr(err, errno == EWOULDBLOCK ? EAGAIN : errno);
      return -1;
    }
  }
}

long ztSendTo(int fd, const void* data, size_t n, uint32_t address, int port, int* err) {
  sockaddr_in sa = makeAddress(address, port);
  for (;;) {
    ssize_t r = ::sendto(fd, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) {
      setErr(err, errno);
      return -1;
    }
  }
}

long ztReceiveFrom(int fd, void* buffer, size_t n, uint32_t* address, int* port, int* err) {
  for (;;) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    ssize_t r = ::recvfrom(fd, buffer, n, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
    if (r >= 0) {
      if (address) *address = ntohl(sa.sin_addr.s_addr);
      if (port) *port = ntohs(sa.sin_port);
      return static_cast<long>(r);
    }
    if (errno != EINTR) {
      setErr(err, errno == EWOULDBLOCK ? EAGAIN : errno);
      return -1;
    }
  }
}

bool ztBindSocket(int fd, uint32_t address, int port, int* err) {
  sockaddr_in sa = makeAddress(address, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    setErr(err, errno);
    return false;
  }
  return true;
}

bool ztListenSocket(int fd, int backlog, int* err) {
  if (::listen(fd, backlog) != 0) {
    setErr(err, errno);
    return false;
  }
  return setBlocking(fd, false, err);
}

int ztAcceptSocket(int fd, uint32_t* address, int* port, int* err) {
  for (;;) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    int r = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (r >= 0) {
      if (address) *address = ntohl(sa.sin_addr.s_addr);
      if (port) *port = ntohs(sa.sin_port);
      // Inherited from the listener on Linux, but nothing promises it.
      ztSetNoDelay(r);
      return r;
    }
    if (errno != EINTR) {
      setErr(err, errno == EWOULDBLOCK ? EAGAIN : errno);
      return kZtNoSocket;
    }
  }
}

bool ztSetBroadcast(int fd, int* err) {
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    setErr(err, errno);
    return false;
  }
  return true;
}

bool ztSetReuseAddress(int fd, int* err) {
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    setErr(err, errno);
    return false;
  }
  return true;
}

bool ztSetNoDelay(int fd, int* err) {
  int on = 1;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    setErr(err, errno);
    return false;
  }
  return true;
}

bool ztNoDelay(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

int ztSocketPort(int fd, int* err) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    setErr(err, errno);
    return -1;
  }
  return ntohs(sa.sin_port);
}

bool ztLookUpHost(const char* host, uint32_t* address) {
  if (!host || !*host) return false;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      *address = ntohl(sa->sin_addr.s_addr);
      ok = true;
      break;
    }
  }
  ::freeaddrinfo(found);
  return ok;
}
