#include "transport/zt_server.h"

#include <cerrno>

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
    const Listener& l = listeners_[i];
    std::unique_ptr<ZtConnection> c;
    if (l.kind == kZtUdp) {
      c.reset(new ZtConnection(l.socket, kZtUdp));
    } else {
      uint32_t from = 0;
      int fromPort = 0;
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
  return nullptr;
}

namespace {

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

int ZtDaemon::serve(int ms) {
  bool failed = false;
  std::unique_ptr<ZtConnection> c = accept(ms, &failed);
  if (!c) return failed ? -1 : 0;
  int length = 0;
  ZtBytes data = c->receive(length);
  if (!data) {
    daemonError("couldn't receive message", c.get());
    return 0;
  }
  ZtMessage request;
  request.setVersion(kPresetVersion);
  if (request.unpack(data.get(), length) != kZtUnpackOk) {
    daemonError("received an unreadable message", nullptr);
    return 0;
  }
  data.reset();
  c->setPeerVersion(request.version());
  request.setPeerAddress(c->remoteAddress());
  ZtMessage reply;
  dispatch(request.tag(), request, reply);
  if (!reply.pack()) {
    daemonError("couldn't pack reply", nullptr);
    return 0;
  }
  if (c->send(reply.buffer(), reply.bufferLength()) <= 0) {
    daemonError("couldn't send reply", c.get());
    return 0;
  }
  return 1;
}
