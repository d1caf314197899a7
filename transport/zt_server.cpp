#include "transport/zt_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "foundation/zt_log.h"
#include "platform/zt_socket.h"

namespace {
constexpr int kListenBacklog = 128;
}  // namespace

ZtServer::~ZtServer() { close(); }

void ZtServer::setError(int number) {
  error_ = ZtError();
  error_.setNumber(number);
}

void ZtServer::setError(int number, const char* name, int sysErr) {
  setError(number);
  error_.setValue(name, ztSystemErrorText(sysErr).c_str());
}

int ZtServer::listen(int kind, int port, const ZtAddress& address) {
  bool udp = kind == kZtUdp;
  if (count_ >= kMaxSockets) {
    setError(1047);
    return -1;
  }
  int err = 0;
  int fd = udp ? ztOpenUdpSocket(&err) : ztOpenTcpSocket(&err);
  if (fd < 0) {
    setError(udp ? 1041 : 1043);
    return -1;
  }
  if (!udp) ztSetReuseAddress(fd);
  if (port < 0 || port > 65535 || !ztBindSocket(fd, address.value(), port, &err)) {
    if (port < 0 || port > 65535) err = EINVAL;
    setError(udp ? 1048 : 1050, "ERROR", err);
    ztCloseSocket(fd);
    return -1;
  }
  if (!udp && !ztListenSocket(fd, kListenBacklog, &err)) {
    setError(1047);
    ztCloseSocket(fd);
    return -1;
  }
  int bound = ztSocketPort(fd, &err);
  if (bound < 0) {
    setError(1046, "ERROR", err);
    ztCloseSocket(fd);
    return -1;
  }
  Listener& l = listeners_[count_];
  l.socket = fd;
  l.kind = udp ? kZtUdp : kZtTcp;
  l.port = bound;
  return count_++;
}

int ZtServer::port(int index) const { return index >= 0 && index < count_ ? listeners_[index].port : -1; }

int ZtServer::kind(int index) const { return index >= 0 && index < count_ ? listeners_[index].kind : 0; }

void ZtServer::close() {
  for (int i = 0; i < count_; ++i) {
    int err = 0;
    if (!ztCloseSocket(listeners_[i].socket, &err) && (debugMask & kZtLogPortWait)) {
      ZtDebug& log = ZtDebug::instance();
      log.lock();
      log.stamp() << "ERROR: couldn't close socket - " << ztSystemErrorText(err).c_str() << "\n";
      log.unlock();
    }
    listeners_[i] = Listener();
  }
  count_ = 0;
  next_ = 0;
}

std::unique_ptr<ZtConnection> ZtServer::acceptFrom(int index, bool* failed) {
  if (failed) *failed = false;
  if (index < 0 || index >= count_) return nullptr;
  const Listener& l = listeners_[index];
  std::unique_ptr<ZtConnection> c;
  if (l.kind == kZtUdp) {
    c.reset(new ZtConnection(l.socket, kZtUdp));
  } else {
    uint32_t from = 0;
    int fromPort = 0;
    int err = 0;
    int fd = ztAcceptSocket(l.socket, &from, &fromPort, &err);
    if (fd < 0) {
      // The peer gave up between the wait and the accept: nothing to serve.
      if (err != EAGAIN && err != ECONNABORTED) {
        setError(1040);
        if (failed) *failed = true;
      }
      return nullptr;
    }
    c.reset(new ZtConnection(fd, kZtTcp));
    c->setRemoteAddress(ZtAddress(from));
  }
  c->setTimeout(timeout_);
  return c;
}

std::unique_ptr<ZtConnection> ZtServer::accept(int ms, bool* failed) {
  if (failed) *failed = false;
  if (count_ == 0) return nullptr;
  int fds[kMaxSockets];
  bool ready[kMaxSockets];
  for (int i = 0; i < count_; ++i) fds[i] = listeners_[i].socket;
  int err = 0;
  int n = ztWaitReadable(fds, count_, ready, ms, &err);
  if (n < 0) {
    setError(1039, "ERROR", err);
    if (failed) *failed = true;
    return nullptr;
  }
  if (n == 0) return nullptr;
  for (int step = 0; step < count_; ++step) {
    int i = (next_ + step) % count_;
    if (!ready[i]) continue;
    next_ = (i + 1) % count_;
    return acceptFrom(i, failed);
  }
  return nullptr;
}

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms); }

int msUntil(Clock::time_point t) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

void daemonError(const char* what, const ZtConnection* c) {
  if (!(debugMask & kZtLogDaemonError)) return;
  ZtDebug& log = ZtDebug::instance();
  log.lock();
  log.stamp() << "ERROR: daemon " << what;
  if (c) log << " - " << c->error().message();
  log << "\n";
  log.unlock();
}

}  // namespace

struct ZtDaemon::Visitor {
  std::unique_ptr<ZtConnection> conn;
  // When its message (or, once answered, its reply) must be through.
  Clock::time_point deadline;
};

ZtDaemon::ZtDaemon() = default;

ZtDaemon::~ZtDaemon() = default;

bool ZtDaemon::answer(ZtConnection& c, ZtBytes data, int length, ZtMessage& reply) {
  ZtMessage request;
  request.setVersion(kPresetVersion);
  if (!request.unpackReceived(data.get(), length)) {
    daemonError("received an unreadable message", nullptr);
    return false;
  }
  data.reset();
  c.setPeerVersion(request.version());
  request.setPeerAddress(c.remoteAddress());
  dispatch(request.tag(), request, reply);
  if (!reply.pack()) {
    daemonError("couldn't pack reply", nullptr);
    return false;
  }
  return true;
}

int ZtDaemon::step(Visitor& v) {
  ZtConnection& c = *v.conn;
  if (!c.sending()) {
    int r = c.receiveTcpSome();
    if (r < 0) {
      daemonError("couldn't receive message", &c);
      return -1;
    }
    if (r == 0) return 0;
    int length = 0;
    ZtBytes data = c.takeFrame(length);
    ZtMessage reply;
    if (!answer(c, std::move(data), length, reply)) return -1;
    if (!c.queueTcp(reply.buffer(), reply.bufferLength())) {
      daemonError("couldn't send reply", &c);
      return -1;
    }
    v.deadline = after(timeout());
  }
  int r = c.sendTcpSome();
  if (r < 0) daemonError("couldn't send reply", &c);
  return r;
}

int ZtDaemon::serveDatagram(int index, bool* failed) {
  std::unique_ptr<ZtConnection> c = acceptFrom(index, failed);
  if (!c) return 0;
  // The datagram is there: only look for it.
  c->setTimeout(0);
  int length = 0;
  ZtBytes data = c->receive(length);
  if (!data) {
    daemonError("couldn't receive message", c.get());
    return 0;
  }
  ZtMessage reply;
  if (!answer(*c, std::move(data), length, reply)) return 0;
  if (c->send(reply.buffer(), reply.bufferLength()) <= 0) {
    daemonError("couldn't send reply", c.get());
    return 0;
  }
  return 1;
}

int ZtDaemon::serve(int ms) {
  const Clock::time_point end = after(ms);
  int fds[kMaxSockets + kMaxVisitors];
  bool forWrite[kMaxSockets + kMaxVisitors];
  bool ready[kMaxSockets + kMaxVisitors];
  int listenerAt[kMaxSockets];
  bool looked = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < visitors_.size(); ++i) {
      if (visitors_[i]->deadline > now) continue;
      ZtConnection& c = *visitors_[i]->conn;
      const bool replying = c.sending();
      c.error() = ZtError();
      c.error().setNumber(replying ? 5 : 15);
      daemonError(replying ? "couldn't send reply" : "couldn't receive message", &c);
      visitors_.erase(visitors_.begin() + static_cast<long>(i));
      return 0;
    }
    if (looked && now >= end) return 0;

    int wait = msUntil(end);
    const int nv = static_cast<int>(visitors_.size());
    int n = 0;
    for (int i = 0; i < nv; ++i) {
      fds[n] = visitors_[i]->conn->socket();
      forWrite[n] = visitors_[i]->conn->sending();
      wait = std::min(wait, msUntil(visitors_[i]->deadline));
      ++n;
    }
    int nl = 0;
    for (int k = 0; k < count(); ++k) {
      int i = (nextListener_ + k) % count();
      // A full house takes no one new; datagrams need no room.
      if (kind(i) != kZtUdp && nv >= kMaxVisitors) continue;
      listenerAt[nl++] = i;
      fds[n] = socketAt(i);
      forWrite[n] = false;
      ++n;
    }
    if (n == 0) return 0;
    int err = 0;
    int k = ztWaitSockets(fds, forWrite, n, ready, wait, &err);
    looked = true;
    if (k < 0) {
      setError(1039, "ERROR", err);
      return -1;
    }
    if (k == 0) continue;

    // Visitors first: they are under way.
    for (int i = 0; i < nv; ++i) {
      if (!ready[i]) continue;
      int r = step(*visitors_[i]);
      if (r != 0) {
        visitors_.erase(visitors_.begin() + i);
        return r > 0 ? 1 : 0;
      }
    }
    for (int j = 0; j < nl; ++j) {
      if (!ready[nv + j]) continue;
      const int index = listenerAt[j];
      nextListener_ = (index + 1) % count();
      bool failed = false;
      if (kind(index) == kZtUdp) {
        int r = serveDatagram(index, &failed);
        return failed ? -1 : r;
      }
      std::unique_ptr<ZtConnection> c = acceptFrom(index, &failed);
      if (failed) return -1;
      if (!c) continue;
      std::unique_ptr<Visitor> v(new Visitor);
      v->conn = std::move(c);
      v->deadline = after(timeout());
      visitors_.push_back(std::move(v));
      // Its bytes may be there already.
      int r = step(*visitors_.back());
      if (r != 0) {
        visitors_.pop_back();
        return r > 0 ? 1 : 0;
      }
      if (static_cast<int>(visitors_.size()) >= kMaxVisitors) break;
    }
  }
}
