#pragma once

#include <cstdint>

#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// The Unix time of the library's epoch.
constexpr int kZtTimeEpochOffset = 946702800;

// The largest clock offset to the supervisor, in either direction: ten years.
// An offset file or a supervisor's time beyond it counts as damaged.
constexpr int kZtMaxClockOffset = 315576000;

// A moment as signed 32-bit seconds since kZtTimeEpochOffset; 0 is no time.
// Arithmetic is done in 64 bits and wrapped to 32, as a 32-bit count would.
class ZtTime final : public ZtPack {
  ZT_RECORD(ZtPack, 33, "time")
  template <class F>
  void fields(F& f) {
    f(1, "value", value_);
  }

  ZtTime() = default;
  explicit ZtTime(int raw) : value_(raw) {}
  ZtTime(int t, bool isUnix) : value_(t) {
    if (isUnix) setUnix(t);
  }
  ZtTime(const ZtTime& other) : ZtPack(), value_(other.value_) {}
  ZtTime& operator=(const ZtTime& other) {
    value_ = other.value_;
    return *this;
  }
  void copyFrom(const ZtTime& other) { value_ = other.value_; }

  int value() const { return value_; }
  void setValue(int raw) { value_ = raw; }

  void setUnix(int t);
  int unix() const;
  void setNow();
  // The local clock corrected by the supervisor clock offset; the offset is
  // loaded from its file first when nothing has set it yet.
  void setSupervisorNow();

  // Local time of day and weekday ("Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat").
  int hour() const;
  ZtString dayName() const;
  // "None" for no time; else e.g. "Mar 5, 2013 9:07:03" in local time.
  ZtString toString() const;

  // The process-wide clock offset: supervisor clock minus local clock.
  static int clockOffset();
  static bool clockOffsetLoaded();
  // Stores an offset and marks it loaded, so the file is not read afterwards.
  static void setClockOffset(int seconds);
  // Whether an offset is within kZtMaxClockOffset either way.
  static bool clockOffsetInRange(int64_t seconds) {
    return seconds >= -kZtMaxClockOffset && seconds <= kZtMaxClockOffset;
  }

  // The offset file in the private temporary folder; empty when there is no
  // private folder.
  static ZtString clockOffsetFile();
  // Reads an offset text: optional blanks, an optional sign, decimal digits,
  // optional blanks, within kZtMaxClockOffset. False for anything else.
  static bool parseClockOffset(const ZtString& text, int& seconds);
  // Writes the offset as decimal text to the offset file (temporary name,
  // then renamed). False when there is no private folder, the offset is out
  // of range or the write fails.
  static bool writeClockOffsetFile(int seconds);

  // Asks the supervisor (host, or the one found as usual when host is empty)
  // for its now and keeps the offset, in the process and in the offset file.
  // A failed exchange or an unusable reply (one whose offset is out of range
  // among them) leaves the offset at 0 and the file as it was.
  static void syncWithSupervisor(const ZtString& host);
  // The offset from the supervisor's now s, read between the local moments
  // t0 and t1: s minus the middle of the round trip.
  static int64_t offsetFrom(int64_t s, int64_t t0, int64_t t1);

 private:
  int value_ = 0;
};

// Made in zt_time.cpp.
ZT_RECORD_EXTERN(ZtTime)
