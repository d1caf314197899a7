#pragma once

// Runs the scripted peer (zt_scripted_peer, see the comment at the top of
// tests/support/zt_scripted_peer.cpp for its script and log formats) as a
// child process for one test, in a scratch folder of its own.
//
//   zttest::PeerProcess peer;
//   peer.writeFile("jobs.xml", jobList.xmlText);         // content files, by name
//   ASSERT_TRUE(peer.start("reply 100 tag=1 content=jobs.xml\n", {"--ports", "2"}));
//   client.converse("127.0.0.1", peer.port(0), request, reply);
//   std::vector<zttest::PeerLogEntry> got = peer.requests();
//   EXPECT_EQ(peer.stop(), 0);
//
// start() adds --log (the folder's log file) and --exit-on-eof (the peer
// ends when this process does) to the options given, and waits up to 10 s
// for the ports. stop() sends SIGTERM and waits up to 10 s; the destructor
// stops a peer still running. Nothing here throws.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/zt_test_files.h"

extern char** environ;

namespace zttest {

// One block of the peer's log.
struct PeerLogEntry {
  std::string kind;                           // "request" or "callback"
  std::map<std::string, std::string> fields;  // every field of the header line, unescaped
  std::string xml;                            // the content's XML document; empty without content

  bool has(const std::string& name) const { return fields.count(name) != 0; }
  std::string field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  }
  int number(const std::string& name, int otherwise = -1) const {
    auto it = fields.find(name);
    return it == fields.end() || it->second.empty() ? otherwise : std::atoi(it->second.c_str());
  }
  int tag() const { return number("tag"); }
  int port() const { return number("port"); }
};

inline std::string peerUnescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The blocks of a log text; a block cut short at the end (still being
// written) is left out.
inline std::vector<PeerLogEntry> parsePeerLog(const std::string& text) {
  std::vector<PeerLogEntry> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) break;
    std::istringstream words(text.substr(at, eol - at));
    PeerLogEntry e;
    words >> e.kind;
    for (std::string w; words >> w;) {
      size_t eq = w.find('=');
      if (eq != std::string::npos) e.fields[w.substr(0, eq)] = peerUnescape(w.substr(eq + 1));
    }
    size_t xmlBytes = static_cast<size_t>(e.number("xml_bytes", 0));
    size_t end = eol + 1 + xmlBytes;
    if (end + 4 > text.size() || text.compare(end, 4, "end\n") != 0) break;
    e.xml = text.substr(eol + 1, xmlBytes);
    out.push_back(std::move(e));
    at = end + 4;
  }
  return out;
}

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Writes a file into the peer's folder (where the script's content names
  // are looked up); its full path comes back.
  std::string writeFile(const std::string& name, const std::string& text) const {
    writeBytes(dir_ / name, text);
    return dir_ / name;
  }

  // Starts the peer with this script text and these further options. False,
  // with the reason in error(), when it did not print its ports.
  bool start(const std::string& script, const std::vector<std::string>& options = {}) {
    stop();
    writeFile("script", script);
    std::vector<std::string> args = {ZT_SCRIPTED_PEER_PATH, "--log", logPath(), "--exit-on-eof"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir_ / "script");
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return failed("pipe");
    if (::pipe2(out, O_CLOEXEC) != 0) {
      closeBoth(in);
      return failed("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int r = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    if (r != 0) {
      pid_ = -1;
      ::close(out[0]);
      return failed("cannot start " + args[0]);
    }
    std::string line = readLine(out[0], 10000);
    ::close(out[0]);
    ports_.clear();
    std::istringstream words(line);
    for (int p; words >> p;) ports_.push_back(p);
    if (ports_.empty()) return failed("the peer printed no ports: [" + line + "]");
    return true;
  }

  int port(size_t index = 0) const { return index < ports_.size() ? ports_[index] : -1; }
  const std::vector<int>& ports() const { return ports_; }
  // "127.0.0.1:port", as zt.conf or a host argument names it.
  std::string hostPort(size_t index = 0, const std::string& address = "127.0.0.1") const {
    return address + ":" + std::to_string(port(index));
  }
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  const std::string& folder() const { return dir_.path(); }
  std::string logPath() const { return dir_ / "log"; }

  // Waits up to ms for the peer to end by itself: its exit status, 128 +
  // the signal that ended it, or -1 when it still runs (or never ran).
  int wait(int ms) {
    if (pid_ <= 0) return status_;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        closeInput();
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
      }
      if (r < 0 || std::chrono::steady_clock::now() >= until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // SIGTERM, then the exit status as wait() gives it; a peer that does not
  // end within 10 s is killed.
  int stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    int st = wait(10000);
    if (st < 0) {
      ::kill(pid_, SIGKILL);
      st = wait(10000);
    }
    return st;
  }

  // Closes the peer's standard input (it ends when started with --exit-on-eof).
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  std::vector<PeerLogEntry> log() const { return parsePeerLog(readBytes(logPath())); }
  std::vector<PeerLogEntry> requests() const { return entries("request"); }
  std::vector<PeerLogEntry> callbacks() const { return entries("callback"); }

  // Waits up to ms until the log holds at least n blocks of a kind.
  std::vector<PeerLogEntry> waitFor(const std::string& kind, size_t n, int ms = 5000) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::vector<PeerLogEntry> got = entries(kind);
      if (got.size() >= n || std::chrono::steady_clock::now() >= until) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  std::vector<PeerLogEntry> entries(const std::string& kind) const {
    std::vector<PeerLogEntry> out;
    for (PeerLogEntry& e : log())
      if (e.kind == kind) out.push_back(std::move(e));
    return out;
  }

  bool failed(const std::string& why) {
    error_ = why;
    stop();
    return false;
  }

  static void closeBoth(int fds[2]) {
    ::close(fds[0]);
    ::close(fds[1]);
  }

  static std::string readLine(int fd, int ms) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return line;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return line;
      char c = 0;
      if (::read(fd, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = -1;
  std::vector<int> ports_;
  std::string error_;
};

}  // namespace zttest
