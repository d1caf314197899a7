#pragma once

// Scaffolding of the operation tests: reply envelopes and error records
// written by hand, the hand reader of what a request carried, both standard
// streams of a call, a fixture with scratch settings, and a farm of loopback
// peers (supervisor, its second port, a worker) named in a scratch zt.conf.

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

namespace zttest {

// A reply envelope: tag, then (when given) the content type and the content.
inline Bytes reply(int tag, int contentType = 0, int bodyType = 0, const Bytes& body = {}, int version = 530) {
  Fields f;
  f.integer(1, tag);
  if (contentType) f.integer(4, contentType).object(3, bodyType, body);
  f.integer(7, version);
  return f.document();
}
// A reply whose envelope and content agree on the type.
inline Bytes typedReply(int tag, int type, const Bytes& body, int version = 530) {
  return reply(tag, type, type, body, version);
}

// An old peer's error record: one text.
inline Bytes oldErrorBody(const std::string& text) { return Fields().text(1, text).bytes(); }
// A peer's error record: the number and a macro (98) holding its string hash
// (56) with "ERROR" = text.
inline Bytes errorBody(int number, const std::string& text) {
  const Bytes hash = Fields().integer(1, 1).text(10, "ERROR").text(30, text).bytes();
  return Fields().integer(1, number).object(2, 98, Fields().object(1, 56, hash).bytes()).bytes();
}
// The two refusals every operation meets: tag 4 with an old peer's text, and
// tag 4 with a peer's error record.
inline Bytes refusedOld(const std::string& text = "job is locked") {
  return typedReply(4, 52, oldErrorBody(text), 520);
}
inline Bytes refusedNew(int number = 3001, const std::string& text = "no such job") {
  return typedReply(4, 175, errorBody(number, text));
}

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

// What a request carried, read by hand.
struct Request {
  bool ok = false;
  int tag = -1;
  int contentType = 0;
  bool hasContent = false;
  int bodyType = 0;
  Bytes body;
  std::vector<Field> fields;
};

inline Request readRequest(const Bytes& doc) {
  Request r;
  if (!readDocument(doc, r.fields)) return r;
  r.ok = true;
  for (const Field& f : r.fields) {
    if (f.tag == 1 && f.kind == 1) r.tag = f.number;
    if (f.tag == 4 && f.kind == 1) r.contentType = f.number;
    if (f.tag == 3 && f.kind == 4) {
      r.hasContent = true;
      r.bodyType = f.type;
      r.body = f.body;
    }
  }
  return r;
}

// What a call wrote on both standard streams.
struct Streams {
  std::string out;
  std::string err;
};

template <class F>
Streams captured(F&& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Streams s;
  s.err = testing::internal::GetCapturedStderr();
  s.out = testing::internal::GetCapturedStdout();
  return s;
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

class ClientOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztsetsupervisor("");
    ztsettimeout(0);
    ztsetlogpath("");
    seedGlobalError();
  }
  void TearDown() override {
    ztsettimeout(0);
    ztsetlogpath("");
    ztsetsupervisor("");
  }
  void pointAt(const TcpPeer& peer, const std::string& more = "") {
    folders.writeConf("supervisor_host = " + peer.host() + "\n" + more);
  }
  // A supervisor that refuses every connection.
  void pointAtNothing() {
    folders.writeConf("supervisor_host = 127.0.0.1:" + std::to_string(refusedPort()) + "\n");
  }

  ClientFolders folders;
  FakeTime time;
};

// A string list body.
inline Bytes stringListBody(const std::vector<std::string>& texts) {
  Fields f;
  f.integer(1, static_cast<int32_t>(texts.size()));
  for (const std::string& t : texts) f.text(10, t);
  return f.bytes();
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
