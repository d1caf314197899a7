#pragma once

// The fixture of the operation tests: module-wide client state reset, a
// scratch zt.conf pointed at a loopback peer, and the sleep and clock replaced.

#include <gtest/gtest.h>

#include <string>

#include "client/zt_settings.h"
#include "foundation/zt_globals.h"
#include "transport/client_peers.h"
#include "transport/client_test_util.h"

namespace zttest {

class ClientOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztsetsupervisor("");
    ztsettimeout(0);
    ztsetassignment(nullptr);
    ztSetGlobalError(ZtError());
  }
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

// Runs f with both standard streams captured; the error stream's text.
template <class F>
std::string errorsOf(F f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  return err;
}

}  // namespace zttest
