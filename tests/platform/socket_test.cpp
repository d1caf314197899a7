#include "platform/zt_socket.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/zt_sleep.h"

namespace {

void ignoreSignal(int) {}

// Delivers SIGUSR1 to a thread a few times while it waits; the handler does
// nothing and does not ask for restarted calls, so waits see EINTR.
class Interrupter {
 public:
  explicit Interrupter(pthread_t target) {
    struct sigaction sa;
    sa.sa_handler = ignoreSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGUSR1, &sa, &old_);
    thread_ = std::thread([this, target] {
      for (int i = 0; i < 3 && !stop_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        pthread_kill(target, SIGUSR1);
      }
    });
  }
  ~Interrupter() {
    stop_ = true;
    thread_.join();
    sigaction(SIGUSR1, &old_, nullptr);
  }

 private:
  struct sigaction old_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

long msSince(std::chrono::steady_clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

std::atomic<int> sleptMs{0};
std::atomic<int> sleeps{0};
void countingSleep(int ms) {
  sleptMs += ms;
  ++sleeps;
}

}  // namespace

TEST(Socket, WaitSurvivesSignalsAndKeepsItsDeadline) {
  int fd = ztOpenUdpSocket();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ztBindSocket(fd, 0x7F000001, 0));
  auto start = std::chrono::steady_clock::now();
  ZtWaitResult r;
  {
    Interrupter signals(pthread_self());
    r = ztWaitSocket(fd, false, 300);
  }
  long took = msSince(start);
  EXPECT_EQ(r, kZtWaitTimedOut);
  EXPECT_GE(took, 290);
  EXPECT_LT(took, 2000);
  ztCloseSocket(fd);
}

TEST(Socket, PortsAddressesAndTexts) {
  int fd = ztOpenTcpSocket();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ztBindSocket(fd, 0x7F000001, 0));
  ASSERT_TRUE(ztListenSocket(fd, 4));
  EXPECT_GT(ztSocketPort(fd), 0);
  // Nothing to accept: the listening socket does not block.
  int err = 0;
  EXPECT_EQ(ztAcceptSocket(fd, nullptr, nullptr, &err), kZtNoSocket);
  EXPECT_EQ(err, EAGAIN);
  ztCloseSocket(fd);

  uint32_t address = 0;
  EXPECT_TRUE(ztLookUpHost("127.0.0.2", &address));
  EXPECT_EQ(address, 0x7F000002u);
  EXPECT_FALSE(ztLookUpHost("", &address));
  EXPECT_EQ(ztSystemErrorText(ECONNREFUSED), "Connection refused");
}

TEST(Sleep, ReplaceableAndRestored) {
  ztSetSleep(countingSleep);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1440; ++i) ztSleepMs(5000);
  EXPECT_LT(msSince(start), 1000);
  EXPECT_EQ(sleeps.load(), 1440);
  EXPECT_EQ(sleptMs.load(), 1440 * 5000);
  ztSetSleep(nullptr);

  start = std::chrono::steady_clock::now();
  {
    // A signal does not cut the system sleep short.
    Interrupter signals(pthread_self());
    ztSleepMs(150);
  }
  EXPECT_GE(msSince(start), 145);
  EXPECT_EQ(sleeps.load(), 1440);
}
