#include "foundation/zt_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <string>

#include "platform/zt_clock.h"
#include "platform/zt_user.h"
#include "support/zt_test_files.h"

namespace {

using zttest::ScopedEnv;
using zttest::TempDir;

std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// Pins the local time zone for one test; the zone of the environment comes
// back after it.
struct TzsetOnExit {
  ~TzsetOnExit() { ::tzset(); }
};
class PinnedZone {
 public:
  explicit PinnedZone(const char* tz) : env_("TZ", tz) { ::tzset(); }

 private:
  TzsetOnExit after_;  // destroyed after env_ has put TZ back
  ScopedEnv env_;
};

TEST(Time, UnixConversionWrapsAt32Bits) {
  struct Case {
    int unix;
    int value;
  } cases[] = {
      {946702800, 0},
      {946702799, -1},  // before the epoch: negative
      {0, -946702800},
      {1362474423, 415771623},
      {INT_MAX, INT_MAX - 946702800},
      {INT_MIN, 1200780848},  // INT_MIN - 946702800 + 2^32
  };
  for (const Case& c : cases) {
    ZtTime t(c.unix, true);
    EXPECT_EQ(t.value(), c.value) << c.unix;
    EXPECT_EQ(t.unix(), c.unix) << c.unix;
    ZtTime u;
    u.setUnix(c.unix);
    EXPECT_EQ(u.value(), c.value) << c.unix;
  }
  // unix() of a value past the 32-bit range of Unix seconds wraps too.
  EXPECT_EQ(ZtTime(INT_MAX).unix(), INT_MIN + 946702800 - 1);
  EXPECT_EQ(ZtTime(5).value(), 5);
  EXPECT_EQ(ZtTime(5, false).value(), 5);
  ZtTime a(7), b;
  b = a;
  EXPECT_EQ(b.value(), 7);
}

TEST(Time, PrintsLocalTimeUnpaddedHours) {
  PinnedZone utc("UTC0");
  struct Case {
    int64_t unix;
    const char* text;
    const char* day;
    int hour;
  } cases[] = {
      {1362474423, "Mar 5, 2013 9:07:03", "Tues", 9},
      {1362614460, "Mar 7, 2013 0:01:00", "Thurs", 0},
      {1362916800, "Mar 10, 2013 12:00:00", "Sun", 12},
      {946702801, "Jan 1, 2000 5:00:01", "Sat", 5},
      {946684799, "Dec 31, 1999 23:59:59", "Fri", 23},
      {0, "Jan 1, 1970 0:00:00", "Thurs", 0},
      // Past 2038 the date is still the moment's own.
      {int64_t(INT_MAX) + 946702800, "Jan 19, 2068 8:14:07", "Thurs", 8},
  };
  for (const Case& c : cases) {
    ZtTime t(static_cast<int>(c.unix - 946702800));
    EXPECT_EQ(str(t.toString()), c.text) << c.unix;
    EXPECT_EQ(str(t.dayName()), c.day) << c.unix;
    EXPECT_EQ(t.hour(), c.hour) << c.unix;
  }
}

TEST(Time, DayNamesOfAWeek) {
  PinnedZone utc("UTC0");
  // Monday 4 March 2013 (day 15768 since 1970) at noon, then the six days after.
  const char* names[] = {"Mon", "Tues", "Wed", "Thurs", "Fri", "Sat", "Sun"};
  for (int k = 0; k < 7; ++k) {
    int64_t unix = (int64_t(15768) + k) * 86400 + 43200;
    EXPECT_EQ(str(ZtTime(static_cast<int>(unix - 946702800)).dayName()), names[k]) << k;
  }
}

TEST(Time, PrintsInThePinnedZone) {
  PinnedZone est("EST5");
  EXPECT_EQ(str(ZtTime(415771623).toString()), "Mar 5, 2013 4:07:03");
  // The epoch is local midnight there.
  EXPECT_EQ(str(ZtTime(1).toString()), "Jan 1, 2000 0:00:01");
  EXPECT_EQ(ZtTime(1).hour(), 0);
}

TEST(Time, NoTimePrintsNone) {
  EXPECT_EQ(str(ZtTime().toString()), "None");
  EXPECT_EQ(str(ZtTime(946702800, true).toString()), "None");
}

int64_t fixedClock() { return 1362474423; }
int64_t farClock() { return (int64_t(1) << 32) + 946702800 + 7; }

TEST(Time, NowComesFromTheClock) {
  ztSetClock(fixedClock);
  ZtTime t;
  t.setNow();
  EXPECT_EQ(t.value(), 415771623);
  ztSetClock(farClock);  // truncated to 32 bits first
  t.setNow();
  EXPECT_EQ(t.value(), 7);
  ztSetClock(nullptr);
  t.setNow();
  int64_t real = static_cast<int64_t>(std::time(nullptr)) - 946702800;
  EXPECT_LE(std::abs(t.value() - real), 2);
}

TEST(Time, RecordForms) {
  ZtTime t(37);
  t.pack();
  const uint8_t expected[] = {0, 0, 0, 1, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x25};
  ASSERT_EQ(t.bufferLength(), 12);
  EXPECT_TRUE(std::equal(expected, expected + 12, t.buffer()));
  const uint8_t negative[] = {0, 0, 0, 1, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xF4};
  ZtTime back;
  ASSERT_EQ(back.unpack(negative, sizeof negative), kZtUnpackOk);
  EXPECT_EQ(back.value(), -12);
  EXPECT_EQ(t.typeId(), 33);
  EXPECT_STREQ(t.typeName(), "time");

  ASSERT_TRUE(t.toXml());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.buffer()), static_cast<size_t>(t.bufferLength())),
            "<version>1</version>\n<object type = 'time'>\n\t<value>37</value>\n</object>");
  ZtTime kept(5);
  ASSERT_EQ(kept.fromXml(ZtString("<version>1</version>\n<object type = 'time'>\n</object>")), kZtXmlOk);
  EXPECT_EQ(kept.value(), 5) << "an absent element leaves the value";
}

TEST(ClockOffset, ParsingAcceptsOnlyASaneInteger) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"37", true, 37},          {"-12", true, -12},         {"+5", true, 5},
      {"0", true, 0},            {" 30\r\n", true, 30},      {"315576000", true, 315576000},
      {"-315576000", true, -315576000},
      {"", false, 0},            {"abc", false, 0},          {"12x", false, 0},
      {"1 2", false, 0},         {"-", false, 0},            {"0x10", false, 0},
      {"315576001", false, 0},   {"-315576001", false, 0},   {"99999999999999999999", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : cases) {
    int v = 4242;
    EXPECT_EQ(ZtTime::parseClockOffset(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 4242) << c.text;
  }
  int v = 0;
  EXPECT_FALSE(ZtTime::parseClockOffset(ZtString("3\0" "1", 3), v)) << "a zero byte is garbage";
}

// Each case runs in a child process, which starts with the offset as at load.
class ClockOffsetFile : public testing::Test {
 protected:
  void SetUp() override {
    runtime_ = dir_ / "run";
    zttest::makeDir(runtime_, 0700);
    file_ = runtime_ + "/time_" + ztLogonUserName() + ".tmp";
  }
  TempDir dir_;
  std::string runtime_;
  std::string file_;
};

int64_t clockAt1000() { return 946702800 + 1000; }

// The corrected now minus the plain now, with the clock held still.
int observedOffset() {
  ztSetClock(clockAt1000);
  ZtTime plain, corrected;
  plain.setNow();
  corrected.setSupervisorNow();
  return corrected.value() - plain.value();
}

TEST_F(ClockOffsetFile, ReadOnceFromTheFile) {
  zttest::expectInChild([&] {
    zttest::Problems p;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_.c_str());
    p.eq(str(ZtTime::clockOffsetFile()), file_, "the file's place");
    zttest::writeBytes(file_, "30");
    ::chmod(file_.c_str(), 0600);
    p.check(!ZtTime::clockOffsetLoaded(), "not loaded at load");
    p.eq(observedOffset(), 30, "the offset of the file");
    p.check(ZtTime::clockOffsetLoaded(), "loaded by the first corrected read");
    zttest::writeBytes(file_, "99");
    p.eq(observedOffset(), 30, "the file is read once");
    p.finish();
  });
  zttest::expectInChild([&] {
    zttest::Problems p;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_.c_str());
    ::unlink(file_.c_str());
    p.eq(observedOffset(), 0, "no file: the local clock");
    p.check(ZtTime::clockOffsetLoaded(), "loaded all the same");
    p.finish();
  });
}

TEST_F(ClockOffsetFile, RefusedWhenDamagedOrNotPrivate) {
  struct Case {
    const char* what;
    const char* content;
    int mode;
    bool link;
    bool foreignOwner;
  } cases[] = {
      {"garbage", "junk", 0600, false, false},
      {"out of range", "999999999", 0600, false, false},
      {"empty", "", 0600, false, false},
      {"too large", nullptr, 0600, false, false},
      {"writable by others", "30", 0666, false, false},
      {"a planted link", "30", 0600, true, false},
      {"another user's file", "30", 0600, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.foreignOwner && ::geteuid() != 0) continue;  // only root can give a file away
    ::unlink(file_.c_str());
    // Blanks around a number are taken, so only the size refuses this one.
    std::string content = c.content ? c.content : "30" + std::string(5000, ' ');
    std::string target = c.link ? dir_ / "elsewhere" : file_;
    zttest::writeBytes(target, content);
    ::chmod(target.c_str(), static_cast<mode_t>(c.mode));
    if (c.link) {
      ASSERT_EQ(::symlink(target.c_str(), file_.c_str()), 0);
    }
    if (c.foreignOwner) {
      ASSERT_EQ(::chown(file_.c_str(), 12345, 12345), 0);
    }
    zttest::expectInChild([&] {
      zttest::Problems p;
      ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_.c_str());
      p.eq(observedOffset(), 0, c.what);
      p.finish();
    });
  }
}

TEST_F(ClockOffsetFile, WrittenPrivatelyAndSetOffsetsWin) {
  zttest::expectInChild([&] {
    zttest::Problems p;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_.c_str());
    p.check(ZtTime::writeClockOffsetFile(1001), "write");
    p.eq(zttest::readBytes(file_), std::string("1001"), "decimal text without a line end");
    struct stat st;
    p.check(::stat(file_.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600, "owner only");
    p.check(ZtTime::writeClockOffsetFile(-12), "write a negative offset");
    p.eq(zttest::readBytes(file_), std::string("-12"), "replaced");
    p.check(!ZtTime::writeClockOffsetFile(kZtMaxClockOffset + 1), "an offset no reader would take");
    p.eq(zttest::readBytes(file_), std::string("-12"), "left as it was");
    // A synchronisation stores its offset itself; the file is not read after.
    ZtTime::setClockOffset(5);
    p.eq(ZtTime::clockOffset(), 5, "set");
    p.eq(observedOffset(), 5, "the set offset, not the file's");
    p.finish();
  });
}

TEST_F(ClockOffsetFile, WritingReplacesAPlantedLinkWithoutFollowingIt) {
  std::string victim = dir_ / "victim";
  zttest::writeBytes(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), file_.c_str()), 0);
  zttest::expectInChild([&] {
    zttest::Problems p;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_.c_str());
    p.check(ZtTime::writeClockOffsetFile(7), "write");
    p.eq(zttest::readBytes(victim), std::string("precious"), "the link's target");
    struct stat st;
    p.check(::lstat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode), "a plain file in the link's place");
    p.eq(zttest::readBytes(file_), std::string("7"), "the offset");
    p.finish();
  });
}

TEST_F(ClockOffsetFile, NoPrivateFolderMeansNoFile) {
  ::chmod(runtime_.c_str(), 0777);
  zttest::writeBytes(file_, "30");
  zttest::expectInChild([&] {
    zttest::Problems p;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_.c_str());
    p.eq(str(ZtTime::clockOffsetFile()), std::string(), "no file name");
    p.check(!ZtTime::writeClockOffsetFile(3), "nothing written");
    p.eq(observedOffset(), 0, "nothing read");
    p.eq(zttest::readBytes(file_), std::string("30"), "the file is untouched");
    p.finish();
  });
}

}  // namespace
