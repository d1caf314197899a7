#pragma once

// Scaffolding of the operation tests: commands and their bodies written by
// hand, both standard streams of a call, a fixture with scratch settings, and
// a farm of loopback peers (supervisor, its second port, a worker) named in a
// scratch zt.conf. The messages themselves are in transport/reply_bytes.h.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/zt_settings.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_random.h"
#include "records/zt_command.h"
#include "support/zt_test_bytes.h"
#include "transport/client_peers.h"
#include "transport/client_test_util.h"
#include "transport/reply_bytes.h"

namespace zttest {

// A command naming jobs, and for each its work without a name, restrictions
// off, as the command and log methods build it.
inline ZtCommand jobsCommand(std::initializer_list<int> jobs, int code = 0) {
  ZtCommand c;
  c.setRestrictions(false);
  c.setAction(code);
  for (int j : jobs) {
    c.jobIdList().append(new ZtJobId(j));
    c.workIdList().append(new ZtWorkId(j));
  }
  return c;
}

// A filter name = value, written by hand.
inline Bytes filterBody(const std::string& name, const std::string& value) {
  Bytes v = cat({stringField(1, value), charField(2, 0)});
  return cat({stringField(1, name), boolField(3, false), objectField(4, 23, cat({intField(1, 1), objectField(10, 22, v)})),
              charField(5, '=')});
}

// jobsCommand({12}, code) with the given filters, written by hand.
inline Bytes job12Body(int code, const std::vector<std::pair<std::string, std::string>>& filters = {}) {
  Bytes fl = intField(1, static_cast<int>(filters.size()));
  for (const auto& f : filters) fl = cat({fl, objectField(10, 20, filterBody(f.first, f.second))});
  return cat({objectField(1, 21, fl),
              objectField(2, 18, cat({intField(1, 1), objectField(10, 19, cat({intField(1, 12), intField(2, -1)}))})),
              objectField(3, 60, cat({intField(1, 1), objectField(10, 59, cat({intField(1, 12), stringField(2, ""),
                                                                                intField(3, -1)}))})),
              objectField(4, 55, intField(1, 0)), boolField(5, false), intField(6, 0), boolField(7, true),
              intField(8, code), objectField(9, 198, intField(1, 0))});
}

// What a call wrote on both standard streams.
struct Caught {
  std::string out;
  std::string err;
  std::vector<std::string> log() const { return stampedTexts(out); }
};

// Runs f with both standard streams captured into caught; f's result.
template <class F>
auto quietly(F f, Caught& caught) -> decltype(f()) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Taken back on the way out, so that a value f returns passes through.
  struct Release {
    Caught& into;
    ~Release() {
      into.err = testing::internal::GetCapturedStderr();
      into.out = testing::internal::GetCapturedStdout();
    }
  } release{caught};
  return f();
}

// What f wrote on both standard streams.
template <class F>
Caught captured(F&& f) {
  Caught c;
  quietly([&] { f(); }, c);
  return c;
}

// A job list (type 5) body of jobs with the given ids.
inline Bytes jobListBody(const std::vector<int>& ids) {
  Fields f;
  f.integer(1, static_cast<int32_t>(ids.size()));
  for (int id : ids) f.object(10, 1, Fields().integer(1, id).bytes());
  return f.bytes();
}
// The same of n jobs 100, 101, ...
inline Bytes jobListBody(int n) {
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) ids.push_back(100 + i);
  return jobListBody(ids);
}

// A hostname list (type 64) body of host name records.
inline Bytes hostnameListBody(const std::vector<std::string>& hosts) {
  Fields f;
  f.integer(1, static_cast<int32_t>(hosts.size()));
  for (const std::string& h : hosts) f.object(10, 63, hostnameBody(h));
  return f.bytes();
}

// The number the global error holds before each case: an operation that
// must not touch the error leaves it.
constexpr int kUntouched = 777;

inline void seedGlobalError() {
  ZtError e;
  e.setNumber(kUntouched);
  ztSetGlobalError(e);
}

inline std::string globalErrorText() {
  ZtError e = zterror();
  const ZtString* v = e.value("ERROR");
  return v ? std::string(v->c_str()) : std::string();
}

// The module-wide client settings back at their start: no supervisor,
// time-out override, log path or assignment, development mode off.
inline void resetClientState() {
  ztsetsupervisor("");
  ztsettimeout(0);
  ztsetlogpath("");
  ztsetassignment(nullptr);
  ztsetdevelopmentmode(false);
  ztsetdevelopmentcursor(0);
}

// Client state reset, a scratch zt.conf pointed at a loopback peer, the sleep
// and clock replaced, and the global error at kUntouched.
class ClientOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetClientState();
    seedGlobalError();
  }
  void TearDown() override { resetClientState(); }
  // zt.conf names the peer as the supervisor, with more settings after it.
  void pointAt(const TcpPeer& peer, const std::string& more = "") {
    folders.writeConf("supervisor_host = " + peer.host() + "\n" + more);
  }
  // The supervisor and the worker port lead nowhere.
  void pointNowhere() {
    folders.writeConf("supervisor_host = 127.0.0.1:" + std::to_string(refusedPort()) +
                      "\nworker_port = " + std::to_string(refusedPort()) + "\n");
  }

  ClientFolders folders;
  FakeTime time;
};

// The same with no global error to begin with, for cases that compare it
// with none.
class ClientOpsCleanTest : public ClientOpsTest {
 protected:
  void SetUp() override {
    ClientOpsTest::SetUp();
    ztSetGlobalError(ZtError());
  }
};

// The wait a worker-side retry draws when the generator is seeded with the clock.
inline int retryWaitSeconds(const FakeTime& time) {
  ztSeedRandom(static_cast<unsigned>(time.now()));
  return ztRand() % 6 + 5;
}

inline std::vector<int> repeated(int n, int ms) { return std::vector<int>(static_cast<size_t>(n), ms); }

// Peers answer by a script of (connection index, request).
using Script = TcpPeer::Script;

// A supervisor on its first port, its second port and a local worker, each a
// loopback peer started on demand; zt.conf names them (a peer not started
// is a port nobody listens on). Sleeps and the clock are fakes.
class Farm : public ::testing::Test {
 protected:
  void SetUp() override {
    resetClientState();
    ztSetGlobalError(ZtError());
    writeConf();
  }
  void TearDown() override { resetClientState(); }

  void supervisor(Script s, int connections = 8) { start(supervisor_, std::move(s), connections); }
  void subSupervisor(Script s, int connections = 8) { start(sub_, std::move(s), connections); }
  void worker(Script s, int connections = 8) { start(worker_, std::move(s), connections); }
  static Script always(const Bytes& answer) {
    return [answer](int, const Bytes&) { return Answer::framed(answer); };
  }

  // The requests a peer read so far (after it stopped, all of them).
  static std::vector<Request> requestsOf(const std::unique_ptr<TcpPeer>& peer) {
    std::vector<Request> out;
    if (peer)
      for (const Bytes& b : peer->requests()) out.push_back(readRequest(b));
    return out;
  }
  std::vector<Request> supervisorRequests() { return stopped(supervisor_); }
  std::vector<Request> subRequests() { return stopped(sub_); }
  std::vector<Request> workerRequests() { return stopped(worker_); }

  ClientFolders folders;
  FakeTime time;
  std::string extraConf;

 private:
  void start(std::unique_ptr<TcpPeer>& peer, Script s, int connections) {
    peer.reset(new TcpPeer(std::move(s), connections));
    ASSERT_TRUE(peer->ok());
    writeConf();
  }
  static std::vector<Request> stopped(std::unique_ptr<TcpPeer>& peer) {
    if (peer) peer->stop();
    return requestsOf(peer);
  }
  int portOf(const std::unique_ptr<TcpPeer>& peer) {
    if (peer) return peer->port();
    if (!refused_) refused_ = refusedPort();
    return refused_;
  }
  void writeConf() {
    folders.writeConf("supervisor_host = 127.0.0.1\nsupervisor_port = " + std::to_string(portOf(supervisor_)) +
                      "\nsupervisor_sub_port = " + std::to_string(portOf(sub_)) +
                      "\nworker_port = " + std::to_string(portOf(worker_)) + "\nworker_address = 127.0.0.1\n" +
                      extraConf);
  }

  std::unique_ptr<TcpPeer> supervisor_;
  std::unique_ptr<TcpPeer> sub_;
  std::unique_ptr<TcpPeer> worker_;
  int refused_ = 0;
};

}  // namespace zttest
