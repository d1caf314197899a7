/*
 * Converts moments between the clock, Unix seconds and local text, and keeps one clock offset for
 * the whole process. Sums are made in 64 bits and brought back by wrap32, while the hour, day name
 * and printed text go through localTime. offsetMutex guards the offset and its loaded flag
 * together; the file is read at the first setSupervisorNow() unless setClockOffset() came earlier.
 */
#include "foundation/zt_time.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "foundation/zt_defaults.h"
#include "platform/zt_clock.h"
#include "platform/zt_fs.h"

ZT_RECORD_DEFINE(ZtTime)

namespace {

// Keeps the low 32 bits: 2147483648 becomes -2147483648. The unsigned steps make the cut a plain
// modulo.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Built at load as zeroes (constant-initialised, no constructor runs).
std::mutex offsetMutex;
int offsetSeconds = 0;
bool offsetLoaded = false;

// With offsetMutex held.
void loadOffsetLocked() {
  offsetSeconds = 0;
  // Marked loaded before anything can fail, so a missing or damaged file means offset 0 and is not
  // tried again. The mutex is not recursive, so nothing called from here may take it,
  // clockOffset() included.
  offsetLoaded = true;
  ZtString path = ZtTime::clockOffsetFile();
  if (path.empty()) return;
  std::string bytes;
  if (!ztReadPrivateFile(path.c_str(), bytes)) return;
  int seconds = 0;
  if (ZtTime::parseClockOffset(ZtString(bytes.data(), static_cast<int>(bytes.size())), seconds))
    offsetSeconds = seconds;
}

bool localTime(const ZtTime& t, struct tm& out) {
  // The date of the 64-bit moment, so that times past 2038 still print as themselves.
  std::time_t when = static_cast<std::time_t>(static_cast<int64_t>(t.value()) + kZtTimeEpochOffset);
  return localtime_r(&when, &out) != nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void ZtTime::setUnix(int t) { value_ = wrap32(static_cast<int64_t>(t) - kZtTimeEpochOffset); }

int ZtTime::unix() const { return wrap32(static_cast<int64_t>(value_) + kZtTimeEpochOffset); }

void ZtTime::setNow() { value_ = wrap32(static_cast<int64_t>(wrap32(ztClockSeconds())) - kZtTimeEpochOffset); }

void ZtTime::setSupervisorNow() {
  int offset;
  {
    // The lock covers only the load and the copy; the clock is read after it is released.
    std::lock_guard<std::mutex> lock(offsetMutex);
    if (!offsetLoaded) loadOffsetLocked();
    offset = offsetSeconds;
  }
  value_ = wrap32(static_cast<int64_t>(offset) + ztClockSeconds() - kZtTimeEpochOffset);
}

int ZtTime::hour() const {
  struct tm local;
  return localTime(*this, local) ? local.tm_hour : 0;
}

ZtString ZtTime::dayName() const {
  static const char* const days[7] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat"};
  struct tm local;
  if (!localTime(*this, local) || local.tm_wday < 0 || local.tm_wday > 6) return ZtString();
  return days[local.tm_wday];
}

ZtString ZtTime::toString() const {
  // Tested first, since raw 0 would otherwise print as the epoch itself.
  if (value_ == 0) return "None";
  static const char* const months[12] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                         "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  struct tm local;
  if (!localTime(*this, local) || local.tm_mon < 0 || local.tm_mon > 11) return ZtString();
  ZtString s(months[local.tm_mon]);
  s.appendInt(local.tm_mday);
  s.append(", ");
  s.appendPadded(local.tm_year + 1900, 4);
  s.append(" ");
  s.appendInt(local.tm_hour);
  s.append(":");
  s.appendPadded(local.tm_min, 2);
  s.append(":");
  s.appendPadded(local.tm_sec, 2);
  return s;
}

// Does not load the file: the result is 0 until a load or setClockOffset() has run.
int ZtTime::clockOffset() {
  std::lock_guard<std::mutex> lock(offsetMutex);
  return offsetSeconds;
}

bool ZtTime::clockOffsetLoaded() {
  std::lock_guard<std::mutex> lock(offsetMutex);
  return offsetLoaded;
}

void ZtTime::setClockOffset(int seconds) {
  std::lock_guard<std::mutex> lock(offsetMutex);
  offsetSeconds = seconds;
  offsetLoaded = true;
}

ZtString ZtTime::clockOffsetFile() { return ztUserCacheFile(ZtDefaultKey::kClientTempFolder, "time_"); }

bool ZtTime::parseClockOffset(const ZtString& text, int& seconds) {
  int i = 0, n = text.length();
  while (i < n && isBlank(text.at(i))) ++i;
  bool negative = false;
  if (i < n && (text.at(i) == '-' || text.at(i) == '+')) negative = text.at(i++) == '-';
  int64_t v = 0;
  int digits = 0;
  for (; i < n && text.at(i) >= '0' && text.at(i) <= '9'; ++i) {
    v = v * 10 + (text.at(i) - '0');
    // Checking after each digit keeps v far from overflow however long the text is: 315576000
    // passes, 315576001 fails.
    if (v > kZtMaxClockOffset) return false;
    ++digits;
  }
  while (i < n && isBlank(text.at(i))) ++i;
  // Also refuses a lone sign and a blank between sign and digits; seconds is untouched on failure.
  if (digits == 0 || i != n) return false;
  seconds = static_cast<int>(negative ? -v : v);
  return true;
}

bool ZtTime::writeClockOffsetFile(int seconds) {
  // parseClockOffset() would refuse such a value when reading it back. The offset in memory is not
  // changed here.
  if (!clockOffsetInRange(seconds)) return false;
  ZtString path = clockOffsetFile();
  if (path.empty()) return false;
  ZtString text(seconds);
  return ztWritePrivateFile(path.c_str(), text.c_str(), static_cast<size_t>(text.length()));
}
