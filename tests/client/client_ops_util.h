#pragma once

// Scaffolding of the operation tests: reply envelopes written by hand, the
// request envelopes read back by hand, a farm of loopback peers (supervisor,
// its second port, a worker) named in a scratch zt.conf, and the log and
// error streams caught.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/zt_settings.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_random.h"
#include "transport/client_peers.h"
#include "transport/client_test_util.h"

namespace zttest {

// A reply envelope: tag, then (when given) the content type and the content.
inline Bytes reply(int tag, int contentType = 0, int bodyType = 0, const Bytes& body = {}, int version = 530) {
  Fields f;
  f.integer(1, tag);
  if (contentType) f.integer(4, contentType).object(3, bodyType, body);
  f.integer(7, version);
  return f.document();
}

// A reply whose content type is the content's own.
inline Bytes replyWith(int tag, int type, const Bytes& body, int version = 530) {
  return reply(tag, type, type, body, version);
}

// A string list body.
inline Bytes stringListBody(const std::vector<std::string>& texts) {
  Fields f;
  f.integer(1, static_cast<int32_t>(texts.size()));
  for (const std::string& t : texts) f.text(10, t);
  return f.bytes();
}

// A request envelope read by hand.
struct Request {
  bool ok = false;
  int tag = -1;
  int contentType = 0;
  // The content field (tag 3): type and body; type 0 when there is none.
  int bodyType = 0;
  Bytes body;
  std::vector<Field> fields;
};

inline Request readRequest(const Bytes& document) {
  Request r;
  if (!readDocument(document, r.fields)) return r;
  r.ok = true;
  for (const Field& f : r.fields) {
    if (f.tag == 1 && f.kind == 1) r.tag = f.number;
    if (f.tag == 4 && f.kind == 1) r.contentType = f.number;
    if (f.tag == 3 && f.kind == 4) {
      r.bodyType = f.type;
      r.body = f.body;
    }
  }
  return r;
}

// The fields of a body; a failed check when they do not split.
inline std::vector<Field> bodyFields(const Bytes& body) {
  std::vector<Field> out;
  EXPECT_TRUE(readFields(body.data(), body.size(), out));
  return out;
}

// The first field of that tag and kind, or null.
inline const Field* fieldOf(const std::vector<Field>& fields, int tag, int kind) {
  for (const Field& f : fields)
    if (f.tag == tag && f.kind == kind) return &f;
  return nullptr;
}

// What an operation wrote while it ran.
struct Caught {
  std::string out;
  std::string err;
  std::vector<std::string> log() const { return stampedTexts(out); }
};

template <class F>
auto quietly(F f, Caught& caught) -> decltype(f()) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto result = f();
  caught.err = testing::internal::GetCapturedStderr();
  caught.out = testing::internal::GetCapturedStdout();
  return result;
}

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
    ztsetsupervisor("");
    ztsettimeout(0);
    ztSetGlobalError(ZtError());
    ztsetassignment(nullptr);
    ztReplaceAssignment(nullptr);
    ztsetdevelopmentmode(false);
    ztsetdevelopmentcursor(0);
    writeConf();
  }
  void TearDown() override {
    ztReplaceAssignment(nullptr);
    ztsetdevelopmentmode(false);
  }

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
