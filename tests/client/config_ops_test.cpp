#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_config_ops.h"
#include "client/zt_settings.h"
#include "foundation/zt_globals.h"
#include "platform/zt_clock.h"
#include "records/zt_assignment.h"
#include "records/zt_event.h"
#include "support/zt_peer_process.h"
#include "transport/zt_mediator.h"

namespace {

using zttest::Answer;
using zttest::captured;
using zttest::Bytes;
using zttest::Fields;
using zttest::reply;
using zttest::typedReply;
using zttest::Request;
using zttest::readRequest;
using zttest::TcpPeer;

constexpr uint32_t kOtherLoopback = 0x7F000002;

class ConfigOpsTest : public zttest::ClientOpsCleanTest {};

TEST_F(ConfigOpsTest, SupervisorConfiguration) {
  TcpPeer peer(Answer::framed(
      typedReply(1, 50, zttest::configBody({{"supervisor_p_agenda_max", "4"}, {"zeta", "z"}, {"alpha", "a b"}},
                                        0x0A000001))));
  pointAt(peer);
  ZtConfig config;
  config.set("old", "kept?");
  ASSERT_TRUE(ztsupervisorconfig(config));
  EXPECT_EQ(config.get("supervisor_p_agenda_max"), "4");
  EXPECT_EQ(config.get("alpha"), "a b");
  EXPECT_FALSE(config.has("old"));  // assigned, not merged
  ZtStringList keys;
  config.keys(keys);
  ASSERT_EQ(keys.count(), 3);
  EXPECT_EQ(*keys.at(1), "zeta");
  EXPECT_EQ(config.address().value(), 0x0A000001u);

  ASSERT_EQ(peer.requests().size(), 1u);
  Request sent = readRequest(peer.requests()[0]);
  EXPECT_EQ(sent.tag, 111);
  EXPECT_FALSE(sent.hasContent);
}

TEST_F(ConfigOpsTest, ConfigurationRepliesThatFail) {
  struct Row {
    const char* what;
    Bytes reply;
    const char* line;
    int globalError;
  };
  const std::vector<Row> rows = {
      {"blank", reply(1), "ERROR: data returned blank\n", 0},
      {"a string list", typedReply(1, 55, zttest::stringListBody({"x"})), "ERROR: config object returned invalid. - 55\n",
       0},
      {"envelope says config, content is a list", reply(1, 50, 55, zttest::stringListBody({"x"})),
       "ERROR: config object returned invalid. - 50\n", 0},
      {"refused", zttest::refusedNew(), "", 3001},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ztSetGlobalError(ZtError());
    TcpPeer peer(Answer::framed(row.reply));
    pointAt(peer, "worker_port = " + std::to_string(peer.port()) + "\n");
    ZtConfig config;
    bool ok = true;
    EXPECT_EQ(captured([&] { ok = ztsupervisorconfig(config); }).err, row.line);
    EXPECT_FALSE(ok);
    EXPECT_EQ(zterror().number(), row.globalError);
    // The worker's configuration takes the same checks.
    ztSetGlobalError(ZtError());
    EXPECT_EQ(captured([&] { ok = ztworkerconfig("127.0.0.1", config); }).err, row.line);
    EXPECT_FALSE(ok);
    EXPECT_EQ(zterror().number(), row.globalError);
    EXPECT_EQ(config.count(), 0);
  }

  pointNowhere();
  ZtConfig config;
  std::string err = captured([&] { EXPECT_FALSE(ztsupervisorconfig(config)); }).err;
  EXPECT_NE(err.find("ERROR: unable to contact supervisor.\n"), std::string::npos);
  err = captured([&] { EXPECT_FALSE(ztworkerconfig("127.0.0.1", config)); }).err;
  EXPECT_NE(err.find("ERROR: unable to contact worker.\n"), std::string::npos);
}

TEST_F(ConfigOpsTest, WorkerConfigurationGoesToTheWorkerPort) {
  TcpPeer worker(Answer::framed(typedReply(1, 50, zttest::configBody({{"worker_path_map", "/farm = /mnt/farm\n"}}))));
  // The supervisor entry points nowhere: only the worker port may be used.
  folders.writeConf("supervisor_host = 127.0.0.1:" + std::to_string(zttest::refusedPort()) +
                    "\nworker_port = " + std::to_string(worker.port()) + "\n");
  ZtConfig config;
  ASSERT_TRUE(ztworkerconfig("127.0.0.1", config));
  EXPECT_EQ(config.get("worker_path_map"), "/farm = /mnt/farm\n");
  EXPECT_EQ(readRequest(worker.requests()[0]).tag, 111);

  // The worker path map: the local worker's configured map without an assignment...
  ZtPathMap map;
  map.add("/stale", "/x");
  ztworkerpathmap(map);
  ASSERT_EQ(map.list().count(), 1);
  EXPECT_EQ(*map.list().at(0), "/farm");
  // ...and the assignment's own map with one, without asking anybody.
  ZtAssignment a;
  a.pathMap().add("/job", "/w/job");
  ztsetassignment(&a);
  int before = worker.connections();
  ztworkerpathmap(map);
  ztsetassignment(nullptr);
  ASSERT_EQ(map.list().count(), 1);
  EXPECT_EQ(*map.list().at(0), "/job");
  EXPECT_EQ(worker.connections(), before);
}

TEST_F(ConfigOpsTest, AdminCommandText) {
  struct Row {
    int tag;
    bool ok;
    int globalError;
  };
  for (const Row& row : {Row{1, true, 0}, Row{7001, true, 0}, Row{3, false, 2054}, Row{4, false, 2051}}) {
    SCOPED_TRACE(row.tag);
    ztSetGlobalError(ZtError());
    TcpPeer peer(Answer::framed(reply(row.tag)));
    pointAt(peer);
    EXPECT_EQ(ztadmincommandstr("reload config"), row.ok);
    EXPECT_EQ(zterror().number(), row.globalError);
    Request sent = readRequest(peer.requests()[0]);
    EXPECT_EQ(sent.tag, 1025);
    EXPECT_EQ(sent.contentType, 55);
    EXPECT_EQ(sent.body, Fields().integer(1, 1).text(10, "reload config").bytes());
  }
  pointNowhere();
  std::string err = captured([] { EXPECT_FALSE(ztadmincommandstr("x")); }).err;
  EXPECT_NE(err.find("ERROR: unable to contact supervisor.\n"), std::string::npos);
}

TEST_F(ConfigOpsTest, Trigger) {
  {
    TcpPeer peer(Answer::framed(reply(1)));
    pointAt(peer);
    EXPECT_EQ(captured([] { EXPECT_TRUE(zttrigger("render_done")); }).err, "");
    Request sent = readRequest(peer.requests()[0]);
    EXPECT_EQ(sent.tag, 803);
    EXPECT_EQ(sent.contentType, 55);
    EXPECT_EQ(sent.body, Fields().integer(1, 1).text(10, "render_done").bytes());
  }
  for (int tag : {3, 4, 2}) {
    SCOPED_TRACE(tag);
    TcpPeer peer(Answer::framed(reply(tag)));
    pointAt(peer);
    EXPECT_EQ(captured([] { EXPECT_FALSE(zttrigger("render_done")); }).err, "ERROR: couldn't execute event(s).\n");
  }
  pointNowhere();
  std::string err = captured([] { EXPECT_FALSE(zttrigger("x")); }).err;
  EXPECT_EQ(err.find("couldn't execute"), std::string::npos);
}

TEST_F(ConfigOpsTest, ArchiveAndRecoverJobs) {
  ZtJob job;
  job.setId(12);
  job.setName("shot 12");
  job.agenda().append(new ZtWork);
  job.agenda().at(0)->name() = "frame1";

  const std::string bin = folders.path("job.bin");
  const std::string xml = folders.path("job.xml");
  int binBytes = ztarchivejob(bin.c_str(), job, 1);
  int xmlBytes = ztarchivejob(xml.c_str(), job, 2);
  ASSERT_GT(binBytes, 0);
  ASSERT_GT(xmlBytes, 0);
  EXPECT_EQ(zttest::readBytes(xml).compare(0, 1, "<"), 0);
  EXPECT_EQ(static_cast<int>(zttest::readBytes(bin).size()), binBytes);

  // Mode 0 reads either format without being told.
  for (const std::string& path : {bin, xml}) {
    SCOPED_TRACE(path);
    ZtJob back;
    EXPECT_GT(ztrecoverjob(path.c_str(), back, 0), 0);
    EXPECT_EQ(back.id(), 12);
    EXPECT_EQ(back.name(), "shot 12");
    ASSERT_EQ(back.agenda().count(), 1);
    EXPECT_EQ(back.agenda().at(0)->name(), "frame1");
  }
  // Mode 1 reads binary only, mode 2 XML only.
  ZtJob back;
  EXPECT_EQ(ztrecoverjob(xml.c_str(), back, 1), 0);
  EXPECT_EQ(ztrecoverjob(bin.c_str(), back, 7), binBytes);
  EXPECT_GT(ztrecoverjob(xml.c_str(), back, 2), 0);
  EXPECT_EQ(ztrecoverjob(bin.c_str(), back, 2), 0);

  // An XML job list: its first job.
  ZtJobList list;
  list.append(new ZtJob);
  list.at(0)->setId(31);
  list.append(new ZtJob);
  list.at(1)->setId(32);
  const std::string listXml = folders.path("list.xml");
  ASSERT_GT(list.saveXml(listXml.c_str()), 0);
  ZtJob first;
  EXPECT_GT(ztrecoverjob(listXml.c_str(), first, 0), 0);
  EXPECT_EQ(first.id(), 31);

  ZtJob none;
  EXPECT_EQ(ztrecoverjob(folders.path("absent").c_str(), none, 0), 0);
  std::string err = captured([&] { EXPECT_EQ(ztarchivejob(folders.path("no/such/dir/job").c_str(), job, 2), 0); }).err;
  EXPECT_NE(err.find("cannot save"), std::string::npos);
}

// ---- the event wait ----

// A clock that moves one second on at every reading, so that a time-out
// passes after a few serving rounds instead of real seconds.
std::atomic<int64_t> steppingNow{1700000000};
int64_t steppingClock() { return steppingNow.fetch_add(1); }

// The port of the one post of a registration's post list.
int registeredPort(const Request& sent) {
  std::vector<zttest::Field> list;
  if (!zttest::readFields(sent.body.data(), sent.body.size(), list) || list.size() != 2) return -1;
  std::vector<zttest::Field> post;
  if (!zttest::readFields(list[1].body.data(), list[1].body.size(), post)) return -1;
  for (const zttest::Field& f : post)
    if (f.tag == 4) return f.number;
  return -1;
}

class EventWaitTest : public ConfigOpsTest {
 protected:
  void SetUp() override {
    ConfigOpsTest::SetUp();
    ZtMediator::setListenAddress(ZtAddress(zttest::kLoopbackAddress));
  }
  void TearDown() override {
    ztSetClock(nullptr);
    ZtMediator::setListenAddress(ZtAddress(0u));
    ConfigOpsTest::TearDown();
  }

  // A supervisor that takes the registration with tag 1; when callbackTag is
  // set it first calls the post's port back from source with that message.
  // Every later request gets tag 1.
  TcpPeer::Script supervisor(int callbackTag, uint32_t source) {
    return [this, callbackTag, source](int index, const Bytes& request) {
      if (index == 0 && callbackTag) {
        int port = registeredPort(readRequest(request));
        Bytes post = Fields()
                         .integer(1, callbackTag)
                         .integer(4, 133)
                         .object(3, 133, zttest::postBody(42, 77, port, "render_done"))
                         .integer(7, 530)
                         .document();
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = std::async(std::launch::async, [=] { return zttest::exchangeFrame(port, post, source); });
      }
      return Answer::framed(reply(1));
    };
  }
  // The tag of the mediator's answer to the call-back.
  int callbackReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    return callback_.valid() ? zttest::tagOf(callback_.get()) : -2;
  }

  std::mutex mutex_;
  std::future<Bytes> callback_;
};

TEST_F(EventWaitTest, TheCallBackEndsTheWaitAndTheRegistrationIsRemoved) {
  TcpPeer peer(supervisor(1101, zttest::kLoopbackAddress));
  pointAt(peer);
  ZtAssignment a;
  a.job().setId(42);
  ztsetassignment(&a);
  bool ok = ztwaitfor("render_done", 0);
  ztsetassignment(nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(callbackReply(), 1);

  std::vector<Bytes> requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  Request reg = readRequest(requests[0]);
  EXPECT_EQ(reg.tag, 1100);
  EXPECT_EQ(reg.contentType, 134);
  int port = registeredPort(reg);
  ASSERT_GT(port, 0);
  // One post: the current job, the mediator's port, the event; id and address unset.
  EXPECT_EQ(reg.body, Fields().integer(1, 1).object(10, 133, zttest::postBody(42, -1, port, "render_done")).bytes());

  // The unregistration names the post that was registered, not the one the
  // call-back brought.
  Request unreg = readRequest(requests[1]);
  EXPECT_EQ(unreg.tag, 1102);
  EXPECT_EQ(unreg.contentType, 133);
  EXPECT_EQ(unreg.body, zttest::postBody(42, -1, port, "render_done"));
}

TEST_F(EventWaitTest, ATimeOutEndsTheWaitAndUnregistersThePostThatWasRegistered) {
  ztSetClock(&steppingClock);
  TcpPeer peer(supervisor(0, 0));
  pointAt(peer);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(ztwaitfor("never", 2));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_LT(ms.count(), 3000);

  std::vector<Bytes> requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  int port = registeredPort(readRequest(requests[0]));
  Request unreg = readRequest(requests[1]);
  EXPECT_EQ(unreg.tag, 1102);
  EXPECT_EQ(unreg.contentType, 133);
  EXPECT_EQ(unreg.body, zttest::postBody(-1, -1, port, "never"));
}

TEST_F(EventWaitTest, ACallBackFromAnotherAddressIsIgnored) {
  ztSetClock(&steppingClock);
  TcpPeer peer(supervisor(1101, kOtherLoopback));
  pointAt(peer);
  EXPECT_TRUE(ztwaitfor("render_done", 2));
  EXPECT_EQ(callbackReply(), 4);
  std::vector<Bytes> requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  int port = registeredPort(readRequest(requests[0]));
  // Nothing was taken from the stranger: the registered post goes back.
  EXPECT_EQ(readRequest(requests[1]).body, zttest::postBody(-1, -1, port, "render_done"));
}

// A post read from a peer's log.
template <class R>
bool readXml(const std::string& xml, R& record) {
  return record.fromXml(xml.data(), static_cast<int>(xml.size())) == kZtXmlOk;
}

// Call-backs count from the address the registration reached, whatever a
// later look-up of the supervisor's name gives. Here the host text is a
// dotted quad to the exchange (127.0.0.10, where the peer listens) but reads
// as octal to a name look-up (127.0.0.8), as a name with several addresses
// may give another one each time.
TEST_F(EventWaitTest, CallBacksCountFromTheAddressTheRegistrationReached) {
  ztSetClock(&steppingClock);
  zttest::PeerProcess peer;
  ZtPost other;
  other.setPid(5);
  other.setId(77);
  other.setPort(1);
  other.setTriggers("something_else");
  peer.writeFile("other.xml", xmlOf(other));
  ASSERT_TRUE(peer.start("reply 1100 tag=1\n"
                         "reply 1102 tag=1\n"
                         "callback 1100 from=127.0.0.10 content=other.xml\n",
                         {"--address", "127.0.0.10"}))
      << peer.error();
  folders.writeConf("supervisor_host = 127.0.0.010:" + std::to_string(peer.port()) + "\n");
  EXPECT_TRUE(ztwaitfor("render_done", 3));

  std::vector<zttest::PeerLogEntry> callbacks = peer.waitFor("callback", 1);
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0].number("reply_tag"), 1);
  std::vector<zttest::PeerLogEntry> requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  ZtPostList registered;
  ASSERT_TRUE(readXml(requests[0].xml, registered));
  ASSERT_EQ(registered.count(), 1);
  // The unregistration after the event names the registered post.
  EXPECT_EQ(requests[1].tag(), 1102);
  ZtPost removed;
  ASSERT_TRUE(readXml(requests[1].xml, removed));
  EXPECT_EQ(removed.id(), -1);
  EXPECT_EQ(removed.pid(), -1);
  EXPECT_EQ(removed.port(), registered.at(0)->port());
  EXPECT_EQ(removed.triggers(), "render_done");
  EXPECT_EQ(peer.stop(), 0);
}

TEST_F(EventWaitTest, ARefusedRegistrationFailsAtOnce) {
  // Were the refusal waited out, the stepping clock would end the wait after
  // 30 rounds with true.
  ztSetClock(&steppingClock);
  TcpPeer peer(Answer::framed(zttest::refusedNew()));
  pointAt(peer);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ztwaitfor("render_done", 30));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_LT(ms.count(), 1000);
  EXPECT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(zterror().number(), 3001);

  pointNowhere();
  captured([] { EXPECT_FALSE(ztwaitfor("render_done", 0)); });
}

}  // namespace
