#pragma once

#include <memory>
#include <vector>

#include "foundation/zt_address.h"
#include "foundation/zt_base.h"
#include "foundation/zt_error.h"
#include "transport/zt_connection.h"
#include "transport/zt_message.h"

// Up to 128 listening sockets, TCP or UDP. A ready TCP socket gives a newly
// accepted connection; a ready UDP socket gives a connection that wraps the
// server's own socket (and leaves it open).
class ZtServer : public ZtBase {
 public:
  static constexpr int kMaxSockets = 128;

  ZtServer() = default;
  ZtServer(const ZtServer&) = delete;
  ZtServer& operator=(const ZtServer&) = delete;
  ~ZtServer() override;

  int typeId() const override { return 85; }

  // Listens on a port (0: the system chooses one) of an address (any
  // address unless given). The socket's index, or -1 with the error set.
  int listen(int kind, int port, const ZtAddress& address = ZtAddress(0u));
  int count() const { return count_; }
  // The port a socket listens on, as the system chose it; -1 for no socket.
  int port(int index) const;
  int kind(int index) const;

  // Waits up to ms for a socket to become ready and hands out its
  // connection, with the server's time-out. Null when nothing came in time
  // or the wait failed (error 1039) or the accept failed (error 1040); then
  // *failed, when given, is set.
  std::unique_ptr<ZtConnection> accept(int ms, bool* failed = nullptr);
  void close();

  // The time-out of the connections handed out (30000 ms unless set).
  int timeout() const { return timeout_; }
  void setTimeout(int ms) { timeout_ = ms; }
  const ZtError& error() const { return error_; }

 protected:
  void setError(int number);
  void setError(int number, const char* name, int sysErr);
  int socketAt(int index) const { return index >= 0 && index < count_ ? listeners_[index].socket : -1; }
  // The connection of a listening socket that is ready, with the server's
  // time-out; null when the peer went away meanwhile or (with *failed set)
  // the accept failed.
  std::unique_ptr<ZtConnection> acceptFrom(int index, bool* failed);

 private:
  struct Listener {
    int socket = -1;
    int kind = 0;
    int port = 0;
  };
  Listener listeners_[kMaxSockets];
  int count_ = 0;
  // Where the next wait starts looking, so that a busy socket cannot starve the others.
  int next_ = 0;
  int timeout_ = ZtConnection::kDefaultTimeoutMs;
  ZtError error_;
};

// A server that answers one message per connection: it receives the framed
// message (or datagram), unpacks it, hands it with its tag to dispatch and
// sends dispatch's reply back over the same connection.
//
// Visitors are read and answered piece by piece as their bytes move, several
// at once, so that a slow or silent one holds neither a serving round past
// its length nor the visitors behind it. Each has the server's time-out for
// its whole message, and again for the reply; one that is not done by then
// is dropped.
class ZtDaemon : public ZtServer {
 public:
  // The version of a peer whose message names none.
  static constexpr int kPresetVersion = 350;
  // Visitors in progress at most; while there are this many, no more are
  // accepted (they wait in the listening queue).
  static constexpr int kMaxVisitors = 64;

  ZtDaemon();
  ~ZtDaemon() override;

  // One serving round of at most ms: takes in visitors and what they send,
  // until one of them has been answered or dropped, or the time is up.
  // 1 when a reply went back, 0 when none did, -1 when the wait failed.
  int serve(int ms);
  // Visitors whose message or reply is still under way.
  int visitorCount() const { return static_cast<int>(visitors_.size()); }

 protected:
  // Fills the reply (its tag is the reply code) to a request.
  virtual void dispatch(int tag, ZtMessage& request, ZtMessage& reply) = 0;

 private:
  struct Visitor;
  // Unpacks a message that came in whole and packs dispatch's reply to it;
  // false, logged, when it is no message.
  bool answer(ZtConnection& c, ZtBytes data, int length, ZtMessage& reply);
  // Moves a visitor's bytes: 1 answered, 0 under way, -1 dropped.
  int step(Visitor& v);
  int serveDatagram(int index, bool* failed);

  std::vector<std::unique_ptr<Visitor>> visitors_;
  // Where the next round starts looking among the listeners.
  int nextListener_ = 0;
};
