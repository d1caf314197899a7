#include "foundation/zt_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "foundation/zt_globals.h"

const uint32_t debugMask = 0xFFFFEFFF;

int ZtMutex::lock() {
  mutex_.lock();
  return 0;
}

int ZtMutex::tryLock() { return mutex_.try_lock() ? 0 : 1; }

int ZtMutex::unlock() {
  mutex_.unlock();
  return 0;
}

ZtDebug::~ZtDebug() { delete path_; }

ZtDebug& ZtDebug::instance() { return globalLog; }

void ZtDebug::lock() { logMutex.lock(); }

void ZtDebug::unlock() { logMutex.unlock(); }

ZtString ZtDebug::header(int year, int month, int day, int hour, int minute, int second,
                         const ZtString& host, unsigned long thread) {
  static const char* const months[12] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                         "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  ZtString h("[");
  h.append(month >= 1 && month <= 12 ? months[month - 1] : "??? ");
  h.appendInt(day);
  h.append(", ");
  h.appendPadded(year, 4);
  h.append(" ");
  h.appendInt(hour);
  h.append(":");
  h.appendPadded(minute, 2);
  h.append(":");
  h.appendPadded(second, 2);
  h.append("] ");
  h += host;
  h.append("[");
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%lu", thread);
  h.appendBytes(buf, n);
  h.append("]: ");
  return h;
}

ZtDebug& ZtDebug::stamp() {
  std::time_t now = std::time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) return *this;
  ZtString h = header(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec, ztLocalHostName(), ztThreadId());
  write(h.c_str(), h.length());
  return *this;
}

ZtDebug& ZtDebug::operator<<(const ZtString& s) {
  write(s.c_str(), s.length());
  return *this;
}

ZtDebug& ZtDebug::operator<<(const char* s) {
  if (s) write(s, static_cast<int>(std::char_traits<char>::length(s)));
  return *this;
}

ZtDebug& ZtDebug::operator<<(int v) {
  ZtString s(v);
  write(s.c_str(), s.length());
  return *this;
}

// Lines are written under the log mutex, so the path changes under it too.
void ZtDebug::setPath(const ZtString& path, int mode) {
  ZtString* fresh = path.empty() ? nullptr : new ZtString(path);
  logMutex.lock();
  delete path_;
  path_ = fresh;
  mode_ = mode;
  logMutex.unlock();
}

ZtString ZtDebug::path() const {
  logMutex.lock();
  ZtString p = path_ ? *path_ : ZtString();
  logMutex.unlock();
  return p;
}

ZtString ZtDebug::fileFor(int yearDay) const {
  ZtString f = path();
  if (mode_ == 1) {
    f.append(".");
    f.appendInt(yearDay / 7);
  }
  return f;
}

void ZtDebug::write(const char* bytes, int n) {
  if (n <= 0) return;
  if (path_ && !path_->empty() && (mode_ == 0 || mode_ == 1)) {
    int yearDay = 0;
    if (mode_ == 1) {
      std::time_t now = std::time(nullptr);
      struct tm local;
      if (localtime_r(&now, &local)) yearDay = local.tm_yday;
    }
    ZtString file = fileFor(yearDay);
    FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return;  // the piece is lost, as a full disk would lose it
    std::fwrite(bytes, 1, static_cast<size_t>(n), f);
    std::fclose(f);
    return;
  }
  std::fwrite(bytes, 1, static_cast<size_t>(n), stdout);
  std::fflush(stdout);
}

void ztLogStamped(const std::string& text) {
  ZtDebug& log = ZtDebug::instance();
  log.lock();
  log.stamp() << ZtString(text.data(), static_cast<int>(text.size())) << "\n";
  log.unlock();
}

namespace {
void userLine(const char* prefix, const std::string& text) {
  logMutex.lock();
  std::fputs(prefix, stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  logMutex.unlock();
}
}  // namespace

void ztLogError(const std::string& text) { userLine("ERROR: ", text); }
void ztLogWarning(const std::string& text) { userLine("WARNING: ", text); }
void ztLogInfo(const std::string& text) { userLine("INFO: ", text); }

ZtString ztLocalHostName() {
  char buf[1024];
  if (::gethostname(buf, sizeof buf) != 0) return ZtString();
  buf[sizeof buf - 1] = 0;
  return ZtString(buf);
}

unsigned long ztThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }
