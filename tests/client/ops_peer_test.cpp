#include <gtest/gtest.h>

#include <string>

#include "client/client_ops_util.h"
#include "client/zt_commands.h"
#include "client/zt_ping.h"
#include "client/zt_query_ops.h"
#include "records/zt_other.h"
#include "support/zt_peer_process.h"

namespace {

using namespace zttest;

// A ping, a job query and a kill against the scripted peer as a process of
// its own: the whole road from the operation to the wire and back.
TEST(OpsAgainstScriptedPeer, PingJobInfoAndKill) {
  ClientFolders folders;
  FakeTime time;
  ztsetsupervisor("");
  ztsettimeout(0);
  PeerProcess peer;

  ZtIntro intro{ZtString("supervisor 6.5")};
  peer.writeFile("intro.xml", xmlOf(intro));
  ZtJobList jobs;
  for (int id : {12, 13, 14}) {
    ZtJob* j = new ZtJob;
    j->setId(id);
    j->setName(ZtString(("shot" + std::to_string(id)).c_str()));
    jobs.append(j);
  }
  peer.writeFile("jobs.xml", xmlOf(jobs));
  ZtResult killed;
  killed.jobIdList().append(new ZtJobId(12));
  peer.writeFile("killed.xml", xmlOf(killed));
  ASSERT_TRUE(peer.start(
      "reply 400 tag=1 content=intro.xml mac=02:00:5e:10:00:01\n"
      "reply 100 tag=1 content=jobs.xml\n"
      "reply 207 tag=1 content=killed.xml\n"))
      << peer.error();
  folders.writeConf("supervisor_host = " + peer.hostPort() + "\n");

  ZtString text;
  ASSERT_TRUE(ztping(text));
  EXPECT_EQ(text, "127.0.0.1 02:00:5E:10:00:01 supervisor 6.5");

  ZtQuery query;
  query.filterList().append(new ZtFilter("user", "artist"));
  ZtJobList found;
  ASSERT_TRUE(ztjobinfo(query, found));
  ASSERT_EQ(found.count(), 3);
  EXPECT_EQ(found.at(0)->id(), 12);
  EXPECT_EQ(found.at(2)->name(), "shot14");

  ZtCommand kill = jobsCommand({12}, 207);
  ZtResult result;
  ASSERT_TRUE(ztcommand(kill, result));
  ASSERT_EQ(result.jobIdList().count(), 1);
  EXPECT_EQ(result.jobIdList().at(0)->id(), 12);

  std::vector<PeerLogEntry> got = peer.requests();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].tag(), 400);
  EXPECT_EQ(got[0].number("content_type"), 0);
  EXPECT_EQ(got[1].tag(), 100);
  EXPECT_EQ(got[1].number("content_type"), 24);
  EXPECT_NE(got[1].xml.find("artist"), std::string::npos);
  EXPECT_EQ(got[2].tag(), 207);
  EXPECT_EQ(got[2].number("content_type"), 30);
  EXPECT_NE(got[2].xml.find("<action>207</action>"), std::string::npos) << got[2].xml;
  for (const PeerLogEntry& e : got) EXPECT_EQ(e.number("version"), 530);
  EXPECT_EQ(peer.stop(), 0);
}

}  // namespace
