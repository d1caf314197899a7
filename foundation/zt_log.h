#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// The library's lock. Recursive, like the critical section it stands for.
class ZtMutex final : public ZtPack {
  ZT_RECORD_TYPE(124, "mutex")
  void packBinary(ZtBinWriter&) const override {}
  void unpackBinary(ZtBinReader&) override {}
  void packXml(ZtXmlWriter&) const override {}
  void unpackXml(ZtXmlReader&) override {}

  ZtMutex() = default;
  ZtMutex(const ZtMutex&) = delete;
  ZtMutex& operator=(const ZtMutex&) = delete;

  virtual int lock();
  // 0 when entered, 1 when another thread holds the lock.
  virtual int tryLock();
  virtual int unlock();

 private:
  std::recursive_mutex mutex_;
};

// Log categories, tested against debugMask.
constexpr uint32_t kZtLogPortWait = 0x100000;
constexpr uint32_t kZtLogDaemonError = 0x2000;
constexpr uint32_t kZtLogDaemonNotice = 0x4000;
extern const uint32_t debugMask;

// The process-wide log sink. Whole lines are written under logMutex:
// lock(), stamp(), the pieces, "\n", unlock().
class ZtDebug {
 public:
  ZtDebug() = default;
  ZtDebug(const ZtDebug&) = delete;
  ZtDebug& operator=(const ZtDebug&) = delete;
  virtual ~ZtDebug();

  static ZtDebug& instance();

  void lock();
  void unlock();
  ZtDebug& stamp();
  ZtDebug& operator<<(const ZtString& s);
  ZtDebug& operator<<(const char* s);
  ZtDebug& operator<<(int v);

  // No path (or an empty one) writes to standard output. Mode 1 adds "." and
  // the week of the year to the path.
  void setPath(const ZtString& path, int mode);
  ZtString path() const;
  int mode() const { return mode_; }

  // The header "[Mon d, yyyy h:mm:ss] host[thread]: " for a given local time.
  static ZtString header(int year, int month, int day, int hour, int minute, int second,
                         const ZtString& host, unsigned long thread);
  // The file a piece goes to for a day of the year (0..365).
  ZtString fileFor(int yearDay) const;

 private:
  void write(const char* bytes, int n);

  ZtString* path_ = nullptr;
  int mode_ = 0;
};

// One whole line to the log sink, after the line header.
void ztLogStamped(const std::string& text);

// Messages for the user on the standard error stream, one whole line each.
void ztLogError(const std::string& text);
void ztLogWarning(const std::string& text);
void ztLogInfo(const std::string& text);

// Host name as the socket layer gives it (up to 1023 bytes).
ZtString ztLocalHostName();
// The calling thread's numeric id.
unsigned long ztThreadId();
