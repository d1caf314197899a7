#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zt_random.h"
#include "platform/zt_user.h"
#include "transport/client_peers.h"
#include "transport/client_test_util.h"
#include "transport/zt_client.h"
#include "transport/zt_message.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::ClientFolders;
using zttest::FakeTime;
using zttest::Field;
using zttest::Fields;
using zttest::ScopedEnv;
using zttest::TcpPeer;
using zttest::UdpResponder;
using zttest::countOf;
using zttest::stampedTexts;

// The seed after which the generator's next value is r (0..32767).
unsigned seedForDraw(int r) {
  const uint32_t a = 214013u;
  uint32_t inverse = a;
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  return ((static_cast<uint32_t>(r) << 16) - 2531011u) * inverse;
}

// Seeds so that the next start index into n hosts is start.
void seedStartIndex(int n, int start) {
  int r = (2 * start + 1) * 32768 / (2 * n);
  ztSeedRandom(seedForDraw(r));
}

class Discovery : public ::testing::Test {
 protected:
  // Runs f with the log and the error stream caught.
  template <class F>
  bool quietly(F f, std::string* out = nullptr, std::string* err = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = f();
    std::string e = testing::internal::GetCapturedStderr();
    std::string o = testing::internal::GetCapturedStdout();
    if (out) *out = o;
    if (err) *err = e;
    return ok;
  }

  ClientFolders folders_;
  FakeTime time_;
  zttest::LoopbackBroadcast broadcast_{50};
};

TEST_F(Discovery, TheOverrideIsTheOnlyHostTried) {
  TcpPeer configured(Answer::framed(zttest::replyWithTag(42)));
  TcpPeer overridePeer(Answer::framed(zttest::redirectTo("127.0.0.1")));
  folders_.writeConf("supervisor_host = " + configured.host() + "\nzt_domain = farm\nsupervisor_port = " +
                     std::to_string(zttest::refusedPort()) + "\n");
  {
    ZtClient client;
    client.setSupervisor("127.0.0.1");
    ZtMessage request(100), reply;
    EXPECT_FALSE(quietly([&] { return client.converseSupervisor(request, reply); }));
    EXPECT_EQ(client.lastError().number(), 35);
  }
  EXPECT_EQ(configured.connections(), 0);

  // Answering, the override's redirect comes back as it is.
  folders_.writeConf("supervisor_host = " + configured.host() + "\nsupervisor_port = " +
                     std::to_string(overridePeer.port()) + "\n");
  ZtClient client;
  client.setSupervisor("127.0.0.1");
  ZtMessage request(100), reply;
  EXPECT_TRUE(client.converseSupervisor(request, reply));
  EXPECT_EQ(reply.tag(), 7);
  overridePeer.stop();
  EXPECT_EQ(overridePeer.connections(), 1);
  EXPECT_EQ(configured.connections(), 0);
  // An empty text clears the override.
  client.setSupervisor("");
  EXPECT_TRUE(client.converseSupervisor(request, reply));
  EXPECT_EQ(reply.tag(), 42);
}

TEST_F(Discovery, NothingConfiguredIsAWarning) {
  ZtClient client;
  ZtMessage request(100), reply;
  std::string out, err;
  EXPECT_FALSE(quietly([&] { return client.converseSupervisor(request, reply); }, &out, &err));
  EXPECT_EQ(err,
            "WARNING: zt_supervisor/zt_domain undefined in zt.conf or ZT_SUPERVISOR/ZT_DOMAIN undefined in  "
            "environment.\n");
  EXPECT_EQ(out, "");
}

TEST_F(Discovery, ConfiguredHostsAreTriedOnceEachFromTheStartIndex) {
  TcpPeer third(Answer::framed(zttest::replyWithTag(42)), 16);
  const std::string hosts = "127.0.0.1:" + std::to_string(zttest::refusedPort()) + " 127.0.0.1:" +
                            std::to_string(zttest::refusedPort()) + "," + third.host();
  ScopedEnv env("ZT_SUPERVISOR", hosts.c_str());
  const struct {
    int start;
    int exchanges;
  } table[] = {{0, 3}, {1, 2}, {2, 1}};
  int answered = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.start);
    ZtClient client;
    ASSERT_EQ(client.config().supervisorHosts().count(), 3);
    ZtMessage request(100), reply;
    seedStartIndex(3, row.start);
    std::string out;
    EXPECT_TRUE(quietly([&] { return client.converseSupervisor(request, reply); }, &out));
    EXPECT_EQ(reply.tag(), 42);
    EXPECT_EQ(countOf(out, "ERROR: unable to establish tcp connection with 127.0.0.1 - "), row.exchanges - 1);
    ++answered;
    EXPECT_EQ(third.connections(), answered);
  }
}

TEST_F(Discovery, EveryStartIndexStaysInsideTheList) {
  // One host per draw bucket edge: the first and last values of the generator.
  TcpPeer only(Answer::framed(zttest::replyWithTag(42)), 4);
  ScopedEnv env("ZT_SUPERVISOR", only.host().c_str());
  for (int r : {0, 32767}) {
    ZtClient client;
    ZtMessage request(100), reply;
    ztSeedRandom(seedForDraw(r));
    EXPECT_TRUE(client.converseSupervisor(request, reply)) << r;
  }
  EXPECT_EQ(only.connections(), 2);
}

TEST_F(Discovery, AllConfiguredHostsFailingWithoutADomainIsFalse) {
  TcpPeer neverAsked(Answer::framed(zttest::replyWithTag(42)));
  const std::string hosts =
      "127.0.0.1:" + std::to_string(zttest::refusedPort()) + ",127.0.0.1:" + std::to_string(zttest::refusedPort());
  ScopedEnv env("ZT_SUPERVISOR", hosts.c_str());
  ZtClient client;
  ZtMessage request(100), reply;
  std::string out;
  EXPECT_FALSE(quietly([&] { return client.converseSupervisor(request, reply); }, &out));
  EXPECT_EQ(countOf(out, "ERROR: unable to establish"), 2);
  EXPECT_EQ(client.lastError().number(), 35);
}

TEST_F(Discovery, AHostWithoutAPortIsContactedOnTheVariantsPort) {
  TcpPeer main(Answer::framed(zttest::replyWithTag(1)));
  TcpPeer sub(Answer::framed(zttest::replyWithTag(2)));
  folders_.writeConf("supervisor_host = 127.0.0.1\nsupervisor_port = " + std::to_string(main.port()) +
                     "\nsupervisor_sub_port = " + std::to_string(sub.port()) + "\n");
  ZtClient client;
  ZtMessage request(100), reply;
  ASSERT_TRUE(client.converseSupervisor(request, reply));
  EXPECT_EQ(reply.tag(), 1);
  ASSERT_TRUE(client.converseSubSupervisorOnce(request, reply));
  EXPECT_EQ(reply.tag(), 2);
  main.stop();
  sub.stop();
  EXPECT_EQ(main.connections(), 1);
  EXPECT_EQ(sub.connections(), 1);
}

TEST_F(Discovery, ARedirectIsFollowedOnceOnTheVariantsPort) {
  const struct {
    const char* what;
    Bytes targetAnswer;
    int tag;
  } table[] = {
      {"the target answers", zttest::replyWithTag(42), 42},
      {"the target redirects again", zttest::redirectTo("127.0.0.1"), 7},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    TcpPeer first(Answer::framed(zttest::redirectTo("127.0.0.1")));
    TcpPeer target(Answer::framed(row.targetAnswer));
    folders_.writeConf("supervisor_host = " + first.host() + "\nsupervisor_port = " + std::to_string(target.port()) +
                       "\n");
    ZtClient client;
    ZtMessage request(100), reply;
    EXPECT_TRUE(client.converseSupervisor(request, reply));
    EXPECT_EQ(reply.tag(), row.tag);
    first.stop();
    target.stop();
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(target.connections(), 1);
  }
}

TEST_F(Discovery, ARedirectWithoutAUsableHostEndsTheSearch) {
  Bytes domain = Fields().text(1, "farm").integer(2, -1).text(3, "").bytes();
  Bytes name = Fields().text(1, "127.0.0.1").bytes();
  const struct {
    const char* what;
    Bytes answer;
  } table[] = {
      {"no content", Fields().integer(1, 7).document()},
      {"content type differs", Fields().integer(1, 7).integer(4, 62).object(3, 63, name).document()},
      {"not a host name", Fields().integer(1, 7).integer(4, 62).object(3, 62, domain).document()},
      {"an unknown content", Fields().integer(1, 7).integer(4, 2).object(3, 2, name).document()},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    TcpPeer first(Answer::framed(row.answer));
    TcpPeer second(Answer::framed(zttest::replyWithTag(42)));
    folders_.writeConf("supervisor_host = \"" + first.host() + " " + second.host() +
                       "\"\nsupervisor_port = " + std::to_string(second.port()) + "\n");
    ZtClient client;
    ZtMessage request(100), reply;
    seedStartIndex(2, 0);
    EXPECT_FALSE(quietly([&] { return client.converseSupervisor(request, reply); }));
    first.stop();
    second.stop();
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(second.connections(), 0);
  }
}

// Every way an exchange can fail leaves a number in the client's error that
// says why, never the 0 of a client that has not failed yet.
TEST_F(Discovery, EveryFailedExchangeSaysWhy) {
  ZtClient::setBroadcastTimeout(5000);
  const Bytes busy = zttest::replyWithTag(0);
  const Bytes full = zttest::replyWithTag(5);
  // Each runs one exchange that must fail and gives the client's error.
  using Run = std::function<ZtError()>;
  auto exchange = [this](const std::function<bool(ZtClient&, ZtMessage&, ZtMessage&)>& f) {
    ZtClient client;
    ZtMessage request(100), reply;
    EXPECT_FALSE(quietly([&] { return f(client, request, reply); }));
    return client.lastError();
  };
  auto withPeer = [&](const Bytes& answer) {
    return [&, answer] {
      TcpPeer peer(Answer::framed(answer));
      return exchange(
          [&](ZtClient& c, ZtMessage& q, ZtMessage& r) { return c.converse("127.0.0.1", peer.port(), q, r); });
    };
  };
  auto supervisorConfiguredAs = [&](const std::string& conf) {
    return [&, conf] {
      folders_.writeConf(conf);
      return exchange([](ZtClient& c, ZtMessage& q, ZtMessage& r) { return c.converseSupervisor(q, r); });
    };
  };
  auto discoveryAnswered = [&](const Bytes& answer) {
    return [&, answer] {
      UdpResponder responder([answer](int, const Bytes&) { return Answer::framed(answer); });
      return supervisorConfiguredAs("zt_domain = farm\nsupervisor_port = " + std::to_string(responder.port()) +
                                    "\n")();
    };
  };
  const struct {
    const char* what;
    Run run;
    int number;
    const char* message;
  } table[] = {
      {"an empty host",
       [&] { return exchange([](ZtClient& c, ZtMessage& q, ZtMessage& r) { return c.converse("", 1, q, r); }); },
       32, "host name unspecified"},
      {"an empty worker host",
       [&] { return exchange([](ZtClient& c, ZtMessage& q, ZtMessage& r) { return c.converseWorker("", q, r); }); },
       32, "host name unspecified"},
      {"no supervisor configured", supervisorConfiguredAs(""), 32, "host name unspecified"},
      {"a redirect to an empty host",
       [&] {
         TcpPeer peer(Answer::framed(zttest::redirectTo("")));
         return supervisorConfiguredAs("supervisor_host = " + peer.host() + "\n")();
       },
       32, "host name unspecified"},
      {"a busy peer", withPeer(busy), 100000, "127.0.0.1 is busy"},
      {"a peer with too many connections", withPeer(full), 1051, "connection rejected - too many connections"},
      {"a busy supervisor found by broadcast", discoveryAnswered(busy), 100000, "127.0.0.1 is busy"},
      {"a full supervisor found by broadcast", discoveryAnswered(full), 1051,
       "connection rejected - too many connections"},
      {"no attempt allowed",
       [&] {
         return exchange([](ZtClient& c, ZtMessage& q, ZtMessage& r) { return c.converseSubSupervisor(q, r, -1); });
       },
       100000, "no attempt allowed"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    time_.clearSleeps();
    ZtError e = row.run();
    EXPECT_EQ(e.number(), row.number);
    EXPECT_EQ(e.message(), row.message);
  }
}

class SupervisorCache : public Discovery {
 protected:
  std::string cachePath() const { return ZtClient::supervisorCacheFile().c_str(); }
};

TEST_F(SupervisorCache, TheFileLivesInThePrivateFolder) {
  std::string path = cachePath();
  EXPECT_EQ(path, folders_.runDir() + "/supervisor_" + ztLogonUserName() + ".tmp");
}

TEST_F(SupervisorCache, OnlyAFreshValidFileIsUsed) {
  TcpPeer cached(Answer::framed(zttest::replyWithTag(42)), 32);
  const int64_t now = time_.now();
  enum Plant { kFile, kLink, kOpenFile };
  const struct {
    const char* what;
    std::string content;
    int64_t age;      // of the cache file, seconds before now
    int64_t confAge;  // of zt.conf
    Plant plant;
    bool used;
  } table[] = {
      {"fresh", "127.0.0.1", 100, 1000, kFile, true},
      {"just inside ten minutes", "127.0.0.1", 599, 1000, kFile, true},
      {"ten minutes old", "127.0.0.1", 600, 1000, kFile, false},
      {"old", "127.0.0.1", 700, 1000, kFile, false},
      {"older than zt.conf", "127.0.0.1", 100, 50, kFile, false},
      {"as old as zt.conf", "127.0.0.1", 100, 100, kFile, false},
      {"from the future", "127.0.0.1", -100, 1000, kFile, false},
      {"planted by a link", "127.0.0.1", 100, 1000, kLink, false},
      {"writable by others", "127.0.0.1", 100, 1000, kOpenFile, false},
      {"garbage", "not an address", 100, 1000, kFile, false},
      {"five parts", "127.0.0.1.1", 100, 1000, kFile, false},
      {"a part past 255", "127.0.0.256", 100, 1000, kFile, false},
      {"a trailing line break", "127.0.0.1\n", 100, 1000, kFile, false},
      {"empty", "", 100, 1000, kFile, false},
      {"too long", std::string(5000, '1'), 100, 1000, kFile, false},
  };
  int expected = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // The configured host refuses and there is no domain: only the cache can answer.
    folders_.writeConf("supervisor_host = 127.0.0.1:" + std::to_string(zttest::refusedPort()) +
                       "\nsupervisor_port = " + std::to_string(cached.port()) + "\n");
    ASSERT_TRUE(zttest::setModificationTime(folders_.confPath(), now - row.confAge));
    const std::string path = cachePath();
    ::unlink(path.c_str());
    const std::string target = folders_.path("elsewhere.tmp");
    if (row.plant == kLink) {
      zttest::writeBytes(target, row.content);
      ::chmod(target.c_str(), 0600);
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      ASSERT_TRUE(zttest::setModificationTime(target, now - row.age));
    } else {
      zttest::writeBytes(path, row.content);
      ::chmod(path.c_str(), row.plant == kOpenFile ? 0666 : 0600);
      ASSERT_TRUE(zttest::setModificationTime(path, now - row.age));
    }
    ZtClient client;
    ZtMessage request(100), reply;
    EXPECT_EQ(quietly([&] { return client.converseSupervisor(request, reply); }), row.used);
    if (row.used) ++expected;
    EXPECT_EQ(cached.connections(), expected);
    ::unlink(path.c_str());
    ::unlink(target.c_str());
  }
}

class Broadcasting : public Discovery {
 protected:
  // The cache file gets the system's time when it is written. A round waits
  // long enough for a responder on a loaded machine, or it would broadcast
  // again and the counts below would be off.
  void SetUp() override {
    time_.setNow(static_cast<int64_t>(::time(nullptr)));
    ZtClient::setBroadcastTimeout(5000);
  }
  // A UDP responder and a TCP peer on the same loopback port.
  bool start(UdpResponder::Script answerDiscovery, const Answer& answerRequest) {
    for (int i = 0; i < 20 && !tcp_; ++i) {
      udp_.reset(new UdpResponder(answerDiscovery));
      if (!udp_->ok()) continue;
      tcp_.reset(new TcpPeer(answerRequest, 8, udp_->port()));
      if (!tcp_->ok()) tcp_.reset();
    }
    return tcp_ != nullptr;
  }
  std::unique_ptr<UdpResponder> udp_;
  std::unique_ptr<TcpPeer> tcp_;
};

TEST_F(Broadcasting, TheAnsweringSupervisorIsUsedCachedAndRemembered) {
  ASSERT_TRUE(start([](int, const Bytes&) { return Answer::framed(zttest::replyWithTag(402)); },
                    Answer::framed(zttest::replyWithTag(42))));
  folders_.writeConf("zt_domain = farm\nzt_region = west\nsupervisor_port = " + std::to_string(udp_->port()) + "\n");
  ASSERT_TRUE(zttest::setModificationTime(folders_.confPath(), time_.now() - 1000));

  ZtClient first;
  ZtMessage request(100), reply;
  ASSERT_TRUE(first.converseSupervisor(request, reply));
  EXPECT_EQ(reply.tag(), 42);
  EXPECT_EQ(reply.peerAddress().toString(), "127.0.0.1");
  EXPECT_EQ(udp_->datagrams(), 1);
  EXPECT_EQ(tcp_->connections(), 1);

  // The discovery request, read by hand.
  std::vector<Field> f;
  ASSERT_TRUE(zttest::readDocument(udp_->payloads().at(0), f));
  ASSERT_EQ(f.size(), 9u);
  EXPECT_EQ(f[0].number, 401);
  EXPECT_EQ(f[4].tag, 4);
  EXPECT_EQ(f[4].number, 62);
  EXPECT_EQ(f[5].tag, 3);
  EXPECT_EQ(f[5].type, 62);
  EXPECT_EQ(f[5].body, Fields().text(1, "farm").integer(2, -1).text(3, "west").bytes());
  EXPECT_EQ(f[6].number, 530);
  EXPECT_EQ(f[7].text, "farm");
  EXPECT_EQ(f[8].text, "west");

  // The answer is cached in a private file and remembered as a host.
  const std::string path = ZtClient::supervisorCacheFile().c_str();
  EXPECT_EQ(zttest::readBytes(path), "127.0.0.1");
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(first.config().supervisorHosts().count(), 1);
  EXPECT_EQ(first.config().supervisorHosts().at(0)->host(), "127.0.0.1");
  EXPECT_EQ(first.config().supervisorHosts().at(0)->port(), 0);

  // The same client goes to the remembered host; a second client to the cached one.
  ASSERT_TRUE(first.converseSupervisor(request, reply));
  ZtClient second;
  ASSERT_TRUE(second.converseSupervisor(request, reply));
  EXPECT_EQ(reply.tag(), 42);
  EXPECT_EQ(udp_->datagrams(), 1);
  EXPECT_EQ(tcp_->connections(), 3);
}

TEST_F(Broadcasting, TheSecondPortIsUsedInEveryStep) {
  ASSERT_TRUE(start([](int, const Bytes&) { return Answer::framed(zttest::replyWithTag(402)); },
                    Answer::framed(zttest::replyWithTag(42))));
  folders_.writeConf("zt_domain = farm\nsupervisor_port = " + std::to_string(zttest::refusedPort()) +
                     "\nsupervisor_sub_port = " + std::to_string(udp_->port()) + "\n");
  ZtClient client;
  ZtMessage request(600), reply;
  ASSERT_TRUE(client.converseSubSupervisorOnce(request, reply));
  EXPECT_EQ(reply.tag(), 42);
  EXPECT_EQ(udp_->datagrams(), 1);
  EXPECT_EQ(tcp_->connections(), 1);
}

TEST_F(Broadcasting, NoAnswerMeansNoSupervisorAndNoCache) {
  ASSERT_TRUE(start([](int, const Bytes&) { return Answer::none(); }, Answer::framed(zttest::replyWithTag(42))));
  ZtClient::setBroadcastTimeout(50);
  folders_.writeConf("zt_domain = farm\nsupervisor_port = " + std::to_string(udp_->port()) + "\n");
  ZtClient client;
  ZtMessage request(100), reply;
  std::string out;
  EXPECT_FALSE(quietly([&] { return client.converseSupervisor(request, reply); }, &out));
  EXPECT_EQ(out, "ERROR: udp receive socket timed out.\n");
  EXPECT_EQ(client.lastError().number(), 28);
  EXPECT_EQ(udp_->datagrams(), 6);
  EXPECT_EQ(tcp_->connections(), 0);
  EXPECT_NE(::access(ZtClient::supervisorCacheFile().c_str(), F_OK), 0);
  EXPECT_TRUE(client.config().supervisorHosts().empty());
}

TEST_F(Discovery, ConverseSupervisorAtTriesTheHostFirst) {
  TcpPeer named(Answer::framed(zttest::redirectTo("127.0.0.1")));
  TcpPeer configured(Answer::framed(zttest::replyWithTag(42)));
  folders_.writeConf("supervisor_host = " + configured.host() + "\nsupervisor_port = " +
                     std::to_string(named.port()) + "\n");
  ZtClient client;
  ZtMessage request(107), reply;
  // Its redirect is not followed.
  ASSERT_TRUE(client.converseSupervisorAt("127.0.0.1", request, reply));
  EXPECT_EQ(reply.tag(), 7);
  named.stop();
  EXPECT_EQ(named.connections(), 1);
  EXPECT_EQ(configured.connections(), 0);
  // Refused, the search follows.
  folders_.writeConf("supervisor_host = " + configured.host() + "\nsupervisor_port = " +
                     std::to_string(zttest::refusedPort()) + "\n");
  ZtClient other;
  EXPECT_TRUE(quietly([&] { return other.converseSupervisorAt("127.0.0.1", request, reply); }));
  EXPECT_EQ(reply.tag(), 42);
  EXPECT_EQ(configured.connections(), 1);
}

class Retries : public Discovery {
 protected:
  // The wait a retry draws when the generator is seeded with the clock.
  int retryWaitMs() const {
    ztSeedRandom(static_cast<unsigned>(time_.now()));
    return (ztRand() % 6 + 5) * 1000;
  }
  void configure(int port) {
    folders_.writeConf("supervisor_host = 127.0.0.1\nsupervisor_sub_port = " + std::to_string(port) + "\n");
  }
};

TEST_F(Retries, AttemptsAreRetriesPlusOne) {
  const struct {
    int retries;
    int attempts;
  } table[] = {{-1, 0}, {-5, 0}, {0, 1}, {1, 2}, {3, 4}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.retries);
    TcpPeer peer(Answer::framed(zttest::replyWithTag(4)), 8);
    configure(peer.port());
    ZtClient client;
    ZtMessage request(600), reply;
    time_.clearSleeps();
    const int wait = retryWaitMs();
    std::string out;
    bool ok = quietly([&] { return client.converseSubSupervisor(request, reply, row.retries); }, &out);
    // Refused on every attempt: true, with the last refusal in the reply.
    EXPECT_EQ(ok, row.attempts > 0);
    if (row.attempts > 0) {
      EXPECT_EQ(reply.tag(), 4);
    }
    peer.stop();
    EXPECT_EQ(peer.connections(), row.attempts);
    EXPECT_EQ(time_.sleeps(), std::vector<int>(std::max(0, row.attempts - 1), wait));
    std::vector<std::string> texts = stampedTexts(out);
    std::vector<std::string> want;
    for (int i = 1; i <= row.attempts; ++i) {
      want.push_back("WARNING: converseSubSupervisor() attempt[" + std::to_string(i) + "/" +
                     std::to_string(row.attempts) + "] failed (supervisor down?).");
      if (i < row.attempts) want.push_back("WARNING:: retrying in [" + std::to_string(wait / 1000) + "] seconds.");
    }
    EXPECT_EQ(texts, want);
  }
}

TEST_F(Retries, AnAnswerEndsTheRetriesAtOnce) {
  TcpPeer peer([](int i, const Bytes&) { return Answer::framed(zttest::replyWithTag(i < 2 ? 4 : 601)); }, 8);
  configure(peer.port());
  ZtClient client;
  ZtMessage request(600), reply;
  const int wait = retryWaitMs();
  EXPECT_TRUE(quietly([&] { return client.converseSubSupervisor(request, reply, 1440); }));
  EXPECT_EQ(reply.tag(), 601);
  peer.stop();
  EXPECT_EQ(peer.connections(), 3);
  EXPECT_EQ(time_.sleeps(), std::vector<int>(2, wait));
}

TEST_F(Retries, ATooManyConnectionsReplyHasWaitedAlready) {
  TcpPeer peer(Answer::framed(zttest::replyWithTag(5)), 8);
  configure(peer.port());
  ZtClient client;
  ZtMessage request(600), reply;
  // Each attempt seeds with the clock, draws the retry wait, the start index,
  // then the exchange's own wait.
  ztSeedRandom(static_cast<unsigned>(time_.now()));
  ztRand();
  ztRand();
  const int exchangeWait = (1 + ztRand() * 10 / 32768) * 1000;
  std::string out;
  EXPECT_FALSE(quietly([&] { return client.converseSubSupervisor(request, reply, 2); }, &out));
  EXPECT_TRUE(client.maxConnectionsReached());
  peer.stop();
  EXPECT_EQ(peer.connections(), 3);
  EXPECT_EQ(time_.sleeps(), std::vector<int>(3, exchangeWait));
  EXPECT_EQ(countOf(out, "retrying"), 0);
  EXPECT_EQ(countOf(out, "ERROR: max connections reached for 127.0.0.1 - connection rejected.\n"), 3);
  EXPECT_EQ(countOf(out, "] failed."), 3);
}

TEST_F(Retries, AThousandAttemptsRunWithoutWaiting) {
  // Nobody listens: 1441 attempts, 1440 waits, each 5 to 10 seconds had it slept.
  configure(zttest::refusedPort());
  ZtClient client;
  ZtMessage request(600), reply;
  std::string out;
  EXPECT_FALSE(quietly([&] { return client.converseSubSupervisor(request, reply, 1440); }, &out));
  std::vector<int> sleeps = time_.sleeps();
  ASSERT_EQ(sleeps.size(), 1440u);
  for (int ms : sleeps) {
    EXPECT_GE(ms, 5000);
    EXPECT_LE(ms, 10000);
  }
  EXPECT_EQ(countOf(out, "] failed.\n"), 1441);
  EXPECT_EQ(countOf(out, "attempt[1441/1441] failed."), 1);
  EXPECT_EQ(client.lastError().number(), 35);
}

}  // namespace
