/*
 * Runs a scripted server on a loopback port inside the fuzz process and keeps the client code
 * under test from reaching any other host. The definitions of connect, sendto, sendmsg and
 * getaddrinfo here take the place of the C library's and pass on just what stays local. The first
 * serveReplies call builds the peer, its scratch directory, the environment and the library hooks;
 * each call then loads a new list of replies and resets client settings. The peer's thread hands
 * out one reply per connection, sharing the list and its position with the caller under a mutex.
 */
#include "fuzz/loopback_peer.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/zt_settings.h"
#include "foundation/zt_exit.h"
#include "foundation/zt_globals.h"
#include "fuzz/fuzz_util.h"
#include "platform/zt_clock.h"
#include "platform/zt_sleep.h"
#include "transport/zt_client.h"
#include "transport/zt_connection.h"

namespace {

bool loopbackAddress(const sockaddr* a, socklen_t len) {
  if (!a) return true;
  if (a->sa_family == AF_UNIX || a->sa_family == AF_UNSPEC) return true;
  if (a->sa_family == AF_INET && len >= sizeof(sockaddr_in))
    return (ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr) >> 24) == 127;
  if (a->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6))
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
  return false;
}

template <class F>
F real(const char* name) {
  // RTLD_NEXT searches the objects after this one, so it yields the C library's function; a plain
  // lookup could return the wrapper itself and recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Whatever a reply names, the target talks to nobody but itself.
extern "C" int connect(int fd, const sockaddr* address, socklen_t len) {
  static const auto next = real<int (*)(int, const sockaddr*, socklen_t)>("connect");
  if (!loopbackAddress(address, len)) {
    errno = ENETUNREACH;
    return -1;
  }
  return next(fd, address, len);
}

extern "C" ssize_t sendto(int fd, const void* data, size_t n, int flags, const sockaddr* address, socklen_t len) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  if (!loopbackAddress(address, len)) {
    errno = ENETUNREACH;
    return -1;
  }
  return next(fd, data, n, flags, address, len);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
  static const auto next = real<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
  if (message && !loopbackAddress(static_cast<const sockaddr*>(message->msg_name), message->msg_namelen)) {
    errno = ENETUNREACH;
    return -1;
  }
  return next(fd, message, flags);
}

// Only loopback numbers and "localhost" are looked up, so no name goes to a resolver.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found) {
  static const auto next = real<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
  if (node) {
    in_addr a;
    if (std::strcmp(node, "localhost") == 0) {
      node = "127.0.0.1";
    } else if (inet_pton(AF_INET, node, &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
      return EAI_NONAME;
    }
    addrinfo numeric;
    std::memset(&numeric, 0, sizeof numeric);
    if (hints) numeric = *hints;
    // With this flag the real function parses the number and never queries a resolver, which is
    // why "localhost" was replaced by its number above.
    numeric.ai_flags |= AI_NUMERICHOST;
    return next(node, service, &numeric, found);
  }
  // Without a node there is just a service to resolve, so no host name can leak out.
  return next(node, service, hints, found);
}

namespace ztfuzz {
namespace {

constexpr int kMostReplies = 16;
constexpr int kWaitMs = 2000;

// Tag 1 with no content, version 530.
const Bytes kClosingReply = {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 7, 0, 1, 0, 0, 0x02, 0x12};

// Builds a frame: the byte 0x02, the compressed then the uncompressed length, each as four bytes
// with the highest first, then the zlib data. A compressed length of 300 (0x12C) goes out as 0, 0,
// 1, 0x2C.
Bytes framed(const Bytes& payload) {
  uLongf size = compressBound(payload.size());
  Bytes z(size);
  compress2(z.data(), &size, payload.data(), payload.size(), 1);
  z.resize(size);
  Bytes out{0x02};
  for (uint32_t v : {static_cast<uint32_t>(z.size()), static_cast<uint32_t>(payload.size())})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

// True also when the other side has hung up; the recv that follows then returns 0 or an error,
// which ends the callers' loops.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// Reads up to n bytes (fewer when the client closes or goes quiet).
size_t readSome(int fd, uint8_t* into, size_t n) {
  size_t got = 0;
  while (got < n && readable(fd, kWaitMs)) {
    ssize_t r = ::recv(fd, into + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

class Peer {
 public:
  Peer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(0x7F000001);
    // The port was left zero by the memset, so the kernel picks a free one and getsockname reads
    // it back; parallel fuzz processes therefore don't collide.
    socklen_t len = sizeof sa;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      std::perror("loopback peer");
      std::abort();
    }
    port_ = ntohs(sa.sin_port);
    // Started last, once the listener is ready. The detached thread keeps using this object, so a
    // Peer must never be destroyed.
    std::thread([this] { run(); }).detach();
  }

  int port() const { return port_; }

  void script(std::vector<Bytes> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_ = std::move(replies);
    next_ = 0;
  }

 private:
  void run() {
    for (;;) {
      if (!readable(listener_, 1000)) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  }

  void serve(int fd) {
    // The request frame is read first: closing on unread bytes would reset
    // the connection under the reply.
    uint8_t head[9];
    if (readSome(fd, head, sizeof head) == sizeof head && head[0] == 0x02) {
      uint32_t n = (uint32_t(head[1]) << 24) | (uint32_t(head[2]) << 16) | (uint32_t(head[3]) << 8) | head[4];
      // The length comes from the client's header, so the buffer is capped at 64 MiB.
      std::vector<uint8_t> rest(std::min<uint32_t>(n, 64u << 20));
      readSome(fd, rest.data(), rest.size());
    }
    Bytes reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Connections beyond the script get the closing reply, so a client that keeps asking still
      // receives a well-formed frame. The reply is copied so that the lock isn't held while
      // sending.
      reply = next_ < replies_.size() ? replies_[next_] : framed(kClosingReply);
      ++next_;
    }
    size_t done = 0;
    while (done < reply.size()) {
      // send may take just part of the reply, hence the loop; MSG_NOSIGNAL turns a client that has
      // gone into an error instead of a SIGPIPE that would kill the process.
      ssize_t r = ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    // The client sees the end at once instead of waiting out its time-out.
    ::shutdown(fd, SHUT_WR);
    uint8_t sink[4096];
    while (readable(fd, kWaitMs) && ::recv(fd, sink, sizeof sink, 0) > 0) {
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Bytes> replies_;
  size_t next_ = 0;
};

std::string scratch;

void removeScratch() {
  std::error_code ec;
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
}

void noSleep(int) {}
// Returns, so code that asks to exit carries on and the fuzz process survives.
void noExit(int) {}
// A clock that stands still: the retry loops seed the generator from it.
int64_t fixedClock() { return 1700000000; }

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

Peer& peer() {
  // Never destroyed: its thread serves until the process ends.
  static Peer* p = [] {
    quietStdout();
    Peer* made = new Peer();
    char tmpl[] = "/tmp/zt_fuzz_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    scratch = tmpl;
    // Registered after the scratch string was constructed, so the handler runs before that
    // string's destructor.
    std::atexit(removeScratch);
    ::mkdir((scratch + "/run").c_str(), 0700);
    ::mkdir((scratch + "/types").c_str(), 0700);
    // One listener stands in for supervisor and worker alike, so replies are used up in order of
    // connection, whichever role the client contacts.
    const std::string port = std::to_string(made->port());
    writeFile(scratch + "/zt.conf", "supervisor_host = 127.0.0.1\nsupervisor_port = " + port +
                                        "\nsupervisor_sub_port = " + port + "\nworker_port = " + port +
                                        "\nworker_address = 127.0.0.1\nclient_timeout = 3000\n");
    ::setenv("ZT_TEST_CONFIG_DIR", scratch.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    ::setenv("HOME", scratch.c_str(), 1);
    ::setenv("ZTPATH", (scratch + "/types").c_str(), 1);
    ::setenv("ZTJOBID", "12", 1);
    ::setenv("ZTSUBID", "3", 1);
    // Values inherited from the caller's shell would otherwise make runs differ between machines.
    for (const char* name : {"ZT_SUPERVISOR", "ZT_DOMAIN", "ZT_DIR", "ZTPGRPID"}) ::unsetenv(name);
    ztSetSleep(noSleep);
    ztSetClock(fixedClock);
    ztSetExit(noExit);
    ZtConnection::setBroadcastAddress(ZtAddress(0x7F000001u));
    ZtClient::setBroadcastTimeout(20);
    return made;
  }();
  return *p;
}

}  // namespace

uint8_t serveReplies(const uint8_t* data, size_t size) {
  Peer& p = peer();
  begin();
  Input in(data, size);
  const uint8_t choices = in.byte();
  // splitAt returns at least one piece, so an empty input still scripts one empty reply, framed
  // because the missing choice byte reads as 0.
  std::vector<Bytes> replies = splitAt(in.rest(), in.left(), kReplySeparator);
  if (replies.size() > kMostReplies) replies.resize(kMostReplies);
  if (!(choices & kRawReplies))
    for (Bytes& r : replies) r = framed(r);
  p.script(std::move(replies));

  // These settings outlive a call, so they are put back each time; otherwise one input's outcome
  // could depend on the inputs before it.
  ztsetsupervisor("127.0.0.1");
  ztsettimeout(3000);
  ztsetlogpath("");
  ztsetassignment(nullptr);
  ztsetdevelopmentmode(false);
  ztsetdevelopmentcursor(0);
  ztSetGlobalError(ZtError());
  // The framing bit is consumed here; the remaining bits are left for the calling target's own
  // choices.
  return static_cast<uint8_t>(choices & ~kRawReplies);
}

}  // namespace ztfuzz
