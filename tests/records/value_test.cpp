/*
 * Drives value sources, and the properties that hold them, through a clock the tests set by hand.
 * A source gets a parameter; its update then reads a state hash and the clock and leaves a text in
 * value, and the screen saver and load monitor also write a signal they have used back into the
 * hash. A property's parse turns a declaration into a source and takes its first value at once,
 * while refresh repeats the update later. The clock is shared by the whole program, so a moment
 * has to be set before the update, parse or refresh that should see it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "foundation/zt_time.h"
#include "platform/zt_clock.h"
#include "records/record_test_util.h"
#include "records/zt_value.h"

namespace {

// Holds Unix seconds, while the tests count in library seconds; setNow adds the epoch offset
// between the two. fakeClock is a plain function with no fixture to reach, so the moment lives at
// namespace scope.
int64_t fakeUnixNow = 0;
int64_t fakeClock() { return fakeUnixNow; }

// Value sources read the supervisor-corrected clock: the tests set it.
class ValueTest : public testing::Test {
 protected:
  void SetUp() override {
    ztSetClock(fakeClock);
    // The offset is also shared state. Setting it to 0 lets the expected times below be worked out
    // by plain subtraction from the fake clock.
    ZtTime::setClockOffset(0);
    // A timer that still stands at 0 is 1000 seconds old at this moment, which is past the 600 and
    // 30 second limits used below, so such a source starts out as expired.
    setNow(1000);
  }
  void TearDown() override { ztSetClock(nullptr); }

  // A moment as the library's own seconds.
  static void setNow(int64_t raw) { fakeUnixNow = raw + kZtTimeEpochOffset; }
};

// Built from the stored length instead of the terminator, so a wrong length or an embedded null
// byte also fails a comparison.
std::string text(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

const ZtString* entry(const ZtStringHash& state, const char* key) { return state.find(key); }

void setEntry(ZtStringHash& state, const char* key, const char* value) {
  // The value is handed over as a heap object and not deleted here, while the key is a temporary
  // that the hash has to copy. A second call with the same key replaces the value, which the
  // signal loops below depend on.
  state.insertKeyCopy(new ZtString(value), ZtString(key));
}

// The local day (Sunday 0) and hour of a library time.
void localDayHour(int64_t raw, int& day, int& hour) {
  std::time_t when = static_cast<std::time_t>(raw + kZtTimeEpochOffset);
  struct tm local;
  // A failed ASSERT returns from this helper alone, not from the calling test, and needs a void
  // function; that is why day and hour come back through references. Callers set both to 0 first.
  ASSERT_NE(localtime_r(&when, &local), nullptr);
  day = local.tm_wday;
  hour = local.tm_hour;
}

std::string cellName(int day, int hour) { return "d" + std::to_string(day) + "h" + std::to_string(hour); }

// Every cell of the week filled with its own name.
std::string fullWeek() {
  // Each line is the hour followed by seven cells, Sunday first: the first one reads "0 d0h0 d1h0
  // d2h0 d3h0 d4h0 d5h0 d6h0". A cell that lands in the wrong place therefore shows where it came
  // from.
  std::string p;
  for (int hour = 0; hour < 24; ++hour) {
    p += std::to_string(hour);
    for (int day = 0; day < 7; ++day) p += " " + cellName(day, hour);
    p += "\n";
  }
  return p;
}

}  // namespace

TEST_F(ValueTest, FactoryPicksTheKindByItsExactWord) {
  // Minutes are held between 1 and 35791394, because 35791394 * 60 = 2147483640 still fits an int
  // and one minute more does not. Text that is no whole number, such as "abc" or "1.5", gives the
  // default of 2 or 30 instead. "-" counts as 0 and so is raised to 1.
  const struct {
    const char* text;
    const char* kind;  // null: no value source
    const char* parameter;
  } table[] = {
      {"value abc", "value", "abc"},
      {"\t value \n'two words' more", "value", "two words"},
      {"value", "value", ""},
      {"screensaver 10", "screensaver", "10"},
      {"screensaver\t10", "screensaver", "10"},
      {"screensaver", "screensaver", "2"},
      {"screensaver 0", "screensaver", "1"},
      {"screensaver -3", "screensaver", "1"},
      {"screensaver abc", "screensaver", "2"},
      {"screensaver 1.5", "screensaver", "2"},
      {"screensaver 35791394", "screensaver", "35791394"},
      {"screensaver 35791395", "screensaver", "35791394"},
      {"screensaver 99999999999", "screensaver", "35791394"},
      {"watchdog", "watchdog", "30"},
      {"watchdog 5", "watchdog", "5"},
      {"watchdog -", "watchdog", "1"},
      {"loadmonitor busy|idle|30", "loadmonitor", ""},
      {"weekcalendar", "weekcalendar", nullptr},
      {"Screensaver 10", nullptr, nullptr},
      {"screensavers 10", nullptr, nullptr},
      {"4", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"   ", nullptr, nullptr},
  };
  for (const auto& row : table) {
    std::unique_ptr<ZtValue> v = createValue(row.text);
    // A rejected text yields a null pointer, so the row ends here before anything is dereferenced.
    if (!row.kind) {
      EXPECT_EQ(v, nullptr) << row.text;
      continue;
    }
    ASSERT_NE(v, nullptr) << row.text;
    EXPECT_STREQ(v->kindName(), row.kind) << row.text;
    EXPECT_EQ(v->typeId(), 200);
    EXPECT_STREQ(v->typeName(), "value");
    // The null parameter of the weekcalendar row means "not compared here"; its long text has a
    // test of its own.
    if (row.parameter) {
      EXPECT_EQ(text(v->parameter()), row.parameter) << row.text;
    }
  }
}

TEST_F(ValueTest, ThresholdsInSeconds) {
  const struct {
    const char* parameter;
    int seconds;
  } table[] = {{"10", 600}, {"1", 60}, {"0", 60}, {"-3", 60}, {"abc", 120}, {"", 120}, {"35791395", 2147483640}};
  for (const auto& row : table) {
    ZtScreenSaver s;
    s.setParameter(row.parameter);
    EXPECT_EQ(s.threshold(), row.seconds) << row.parameter;
    ZtWatchDog w;
    w.setParameter(row.parameter);
    // The table lists screen saver seconds. 120 appears just where the default of 2 minutes
    // applies, and there the watchdog has its own default, 30 * 60 = 1800. A row with the
    // parameter "2" would break this mapping.
    EXPECT_EQ(w.threshold(), row.seconds == 120 ? 1800 : row.seconds) << row.parameter;
  }
}

TEST_F(ValueTest, ScreenSaverFollowsTheStateAndTheClock) {
  ZtScreenSaver s;
  s.setParameter("10");
  ZtStringHash state;
  // With no entry in the state the timer stays at 0, and 1000 - 0 is more than 10 * 60 = 600.
  s.update(state);
  EXPECT_EQ(text(s.value()), "1");  // the timer starts at 0: long ago

  // A "0" restarts the timer at the current moment. The update then rewrites the entry to "1", so
  // the same signal does not restart the timer again on the next call.
  setEntry(state, "ScreenSaver", "0");
  s.update(state);
  EXPECT_EQ(text(s.value()), "0");
  EXPECT_EQ(s.timer().value(), 1000);
  ASSERT_NE(entry(state, "ScreenSaver"), nullptr);
  EXPECT_EQ(text(*entry(state, "ScreenSaver")), "1");

  const struct {
    int64_t now;
    const char* value;
  } steps[] = {{1500, "0"}, {1600, "0"}, {900, "0"}, {1601, "1"}, {1200, "1"}};
  // The timer stands at 1000. 1600 is exactly 600 seconds later and still "0", 1601 is one too
  // many, and 900 gives a negative age that counts as recent. Once on, the value stays "1" even
  // when the clock goes back to 1200, so the order of the steps matters.
  for (const auto& step : steps) {
    setNow(step.now);
    s.update(state);
    EXPECT_EQ(text(s.value()), step.value) << step.now;
  }

  // Only a whole number 0 restarts it.
  for (const char* signal : {"abc", "", "1", "0.0"}) {
    setEntry(state, "ScreenSaver", signal);
    s.update(state);
    EXPECT_EQ(text(s.value()), "1") << signal;
    // A signal that does not restart the timer is left in the hash as it was written.
    EXPECT_EQ(text(*entry(state, "ScreenSaver")), signal);
  }
}

TEST_F(ValueTest, ScreenSaverTimeDifferenceDoesNotOverflow) {
  ZtScreenSaver s;
  ZtStringHash state;
  // The two moments lie 4294967275 seconds apart. In 32 bits that would wrap to -21 and look
  // recent, so the age has to be computed in a wider type.
  setNow(INT_MIN + 10);
  setEntry(state, "ScreenSaver", "0");
  s.update(state);
  EXPECT_EQ(text(s.value()), "0");
  setNow(INT_MAX - 10);
  s.update(state);
  EXPECT_EQ(text(s.value()), "1");
}

TEST_F(ValueTest, WatchDogComparesTheLastActivity) {
  const struct {
    const char* parameter;
    const char* activity;  // null: no entry
    const char* value;
  } table[] = {
      {"", "1800", "1"}, {"", "1801", "0"},        {"", nullptr, "1"}, {"", "0", "1"},   {"", "-5", "1"},
      {"", "abc", "1"},  {"", "99999999999", "0"}, {"1", "60", "1"},   {"1", "61", "0"}, {"0", "61", "0"},
  };
  // The entry is an age in seconds, not a moment: at time 1000 an activity of "1801" is already
  // too old for the 1800 second default. The limit itself still passes, and so does an absent or
  // unreadable entry. Parameter "0" is raised to one minute, so 61 fails.
  for (const auto& row : table) {
    ZtWatchDog w;
    // Starting from a text that update does not produce shows that both results are really
    // written, "1" as well as "0".
    w.setValue("unset");
    w.setParameter(row.parameter);
    ZtStringHash state;
    if (row.activity) setEntry(state, "last_activity", row.activity);
    w.update(state);
    EXPECT_EQ(text(w.value()), row.value) << row.parameter << " / " << (row.activity ? row.activity : "none");
  }
}

TEST_F(ValueTest, LoadMonitorParameterParts) {
  const struct {
    const char* parameter;
    const char* recent;
    const char* idle;
    int period;
  } table[] = {
      {"busy|idle|30", "busy", "idle", 30},
      {"a|b|c", "a", "b", 120},
      {"a", "a", "", 120},
      {"a||5", "a", "", 5},
      {"|b|7|x", "", "b", 7},
      {"", "", "", 120},
      {"a|b|-4", "a", "b", -4},
      {"a|b|99999999999", "a", "b", INT_MAX},
  };
  // The text is split at each bar and empty parts keep their place, so "a||5" has an empty idle
  // text and a period of 5. A fourth part is ignored. Unlike the minutes of the other sources, the
  // period has no lower limit: -4 stays -4, and a number too large becomes INT_MAX.
  for (const auto& row : table) {
    ZtLoadMonitor m;
    m.setParameter(row.parameter);
    EXPECT_EQ(text(m.recent()), row.recent) << row.parameter;
    EXPECT_EQ(text(m.idle()), row.idle) << row.parameter;
    EXPECT_EQ(m.period(), row.period) << row.parameter;
  }
}

TEST_F(ValueTest, LoadMonitorIsBusyForAPeriodAfterASignal) {
  std::unique_ptr<ZtValue> v = createValue("loadmonitor busy|idle|30");
  ASSERT_NE(v, nullptr);
  ZtStringHash state;
  v->update(state);
  EXPECT_EQ(text(v->value()), "idle");
  // The parameter of a load monitor reads back as its value.
  EXPECT_EQ(text(v->parameter()), "idle");

  // A whole number other than 0 is the signal here, the reverse of the screen saver. The update
  // stores the current time and puts the entry back to "0", so one signal starts one period.
  setEntry(state, "loadmonitor", "1");
  v->update(state);
  EXPECT_EQ(text(v->value()), "busy");
  EXPECT_EQ(text(*entry(state, "loadmonitor")), "0");

  const struct {
    int64_t now;
    const char* signal;  // null: leave the entry as it is
    const char* value;
  } steps[] = {{1030, nullptr, "busy"}, {1031, nullptr, "idle"}, {1031, "abc", "idle"},
               {1031, "-7", "busy"},    {1061, "0", "busy"},     {1062, nullptr, "idle"}};
  // The first signal came at 1000, so 1030 is the last busy second and 1031 is idle. "abc" starts
  // nothing, but "-7" is a number other than 0 and starts a new period at 1031, which lasts
  // through 1061. The steps build on each other and cannot be reordered.
  for (const auto& step : steps) {
    setNow(step.now);
    if (step.signal) setEntry(state, "loadmonitor", step.signal);
    v->update(state);
    EXPECT_EQ(text(v->value()), step.value) << step.now;
  }
}

TEST_F(ValueTest, WeekCalendarPicksTheLocalDayAndHour) {
  ZtWeekCalendar c;
  c.setParameter(fullWeek().c_str());
  for (int day = 0; day < 7; ++day)
    for (int hour = 0; hour < 24; ++hour) ASSERT_EQ(text(c.cell(day, hour)), cellName(day, hour));

  ZtStringHash state;
  // A spread of moments over more than a week.
  for (int64_t raw : {int64_t{0}, int64_t{1000}, int64_t{90000}, int64_t{300000}, int64_t{450000}, int64_t{700000},
                      int64_t{400000000}}) {
    // The expected cell is worked out from the same moment through localtime_r, so the result does
    // not depend on the time zone of the machine running the test.
    setNow(raw);
    int day = 0, hour = 0;
    localDayHour(raw, day, hour);
    c.update(state);
    EXPECT_EQ(text(c.value()), cellName(day, hour)) << raw;
  }
  // Reading outside 0..6 for the day or 0..23 for the hour yields an empty text instead of
  // touching memory beyond the table.
  EXPECT_EQ(text(c.cell(7, 0)), "");
  EXPECT_EQ(text(c.cell(0, 24)), "");
  EXPECT_EQ(text(c.cell(-1, 3)), "");
}

TEST_F(ValueTest, WeekCalendarRowsAndTheirText) {
  // The braces keep the row together as one parameter; the calendar then splits their content into
  // the hour 9 and its seven cells.
  std::unique_ptr<ZtValue> v = createValue("weekcalendar {9 a b c d e f g}");
  ASSERT_NE(v, nullptr);
  std::string expected;
  for (int hour = 0; hour < 24; ++hour)
    expected += std::to_string(hour) + (hour == 9 ? " 'a' 'b' 'c' 'd' 'e' 'f' 'g' \n" : " '' '' '' '' '' '' '' \n");
  // The text read back is rebuilt from the table: 24 rows in hour order, with quoted cells and a
  // space before each line end, whatever spacing or row order was given.
  EXPECT_EQ(text(v->parameter()), expected);

  const struct {
    const char* parameter;
    const char* hour3;  // the cells of hour 3, Sunday first, joined by "/"
    const char* hour9;
  } table[] = {
      {"3 a b", "a/b/////", "//////"},
      // A row out of the day is passed over with its cells, not written past the table.
      {"24 x x x x x x x 9 a b c d e f g", "//////", "a/b/c/d/e/f/g"},
      {"25 1 2 3 4 5 6 7 3 s m", "s/m/////", "//////"},
      {"'-1' x x x x x x x 3 y", "y//////", "//////"},
      {"99999999999 x x x x x x x 9 z", "//////", "z//////"},
      {"'-9999999999' x", "//////", "//////"},
      // "-" is a token of its own, and a lone minus is the whole number 0.
      {"-3 x", "//////", "//////"},
      // A token that starts no row is skipped; a row takes its cells whatever they hold.
      {"skip 3 9 q", "9/q/////", "//////"},
      {"3 a b c d e f g h 9 z", "a/b/c/d/e/f/g", "z"},
  };
  // A row start consumes up to seven cells even when its hour is out of range. In "25 1 2 3 4 5 6
  // 7 3 s m" the first 3 is therefore a cell of row 25, and only the second one starts hour 3.
  // Cells that run out early stay empty, and the eighth word after a row, like "h", is skipped.
  for (const auto& row : table) {
    ZtWeekCalendar c;
    c.setParameter(row.parameter);
    for (int hour : {3, 9}) {
      std::string cells;
      for (int day = 0; day < 7; ++day) cells += (day ? "/" : "") + text(c.cell(day, hour));
      std::string want = hour == 3 ? row.hour3 : row.hour9;
      // Normalise the table's short forms to seven cells.
      int slashes = 0;
      // Seven cells need six separators. The short form "z" has none and gets six appended, giving
      // "z//////", while the full forms are left alone.
      for (char ch : want) slashes += ch == '/';
      while (slashes++ < 6) want += "/";
      EXPECT_EQ(cells, want) << row.parameter << " hour " << hour;
    }
    // Nothing but hours 3 and 9 (and 0 for a lone minus) was touched.
    for (int hour = 0; hour < 24; ++hour) {
      if (hour == 3 || hour == 9) continue;
      // "-3 x" is read as "-", "3" and "x": the minus opens hour 0, and the other two become its
      // Sunday and Monday cells.
      if (hour == 0 && std::string(row.parameter) == "-3 x") {
        EXPECT_EQ(text(c.cell(0, 0)), "3");
        EXPECT_EQ(text(c.cell(1, 0)), "x");
        continue;
      }
      for (int day = 0; day < 7; ++day) EXPECT_EQ(text(c.cell(day, hour)), "") << row.parameter;
    }
  }
}

TEST_F(ValueTest, ValueAndKindsPackOnlyTheValueText) {
  ZtValue v;
  // For the plain kind the parameter is also the value, so the bytes below already hold "ab"
  // before any update; the later update keeps it.
  v.setParameter("ab");
  EXPECT_EQ(packed(v), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'a', 'b'}));
  ZtStringHash state;
  v.update(state);
  EXPECT_EQ(text(v.value()), "ab");

  ZtScreenSaver s;
  s.setParameter("10");
  // At time 1000 the 10 minutes are over, so the packed text is the result "1". The parameter "10"
  // is absent from the bytes and would have to be set again on the receiving side.
  s.update(state);
  EXPECT_EQ(packed(s), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, '1'}));

  ZtValue back;
  // The length is 4 leading bytes, 8 of field header and 2 of text. The temporary returned by
  // packed lives until the whole call has finished, so the pointer stays valid during unpack.
  ASSERT_EQ(back.unpack(packed(v).data(), 14), 0);
  EXPECT_EQ(text(back.value()), "ab");
  ZtValue xml;
  // toXml writes into the record's own buffer, so buffer and bufferLength have to be read after it
  // and before the next pack.
  ASSERT_TRUE(v.toXml());
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(v.buffer()), v.bufferLength()), 0);
  EXPECT_EQ(text(xml.value()), "ab");
}

TEST(Property, GoldenBytesValueNameThenClass) {
  ZtProperty p;
  p.setValue("v");
  p.setName("n");
  p.setCls("global");
  // The order on the wire is fixed as tag 2, tag 1, tag 3 and does not follow the tag numbers. The
  // class travels as the number 3, not as the word "global".
  Bytes expected = {0x00, 0x00, 0x00, 0x01,                               //
                    0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'v',  //
                    0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'n',  //
                    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03};
  EXPECT_EQ(packed(p), expected);
  EXPECT_EQ(p.typeId(), 90);
  EXPECT_STREQ(p.typeName(), "property");

  ZtProperty bin;
  ASSERT_EQ(bin.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  ZtProperty xml;
  ASSERT_TRUE(p.toXml());
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(p.buffer()), p.bufferLength()), 0);
  for (const ZtProperty* q : {&bin, &xml}) {
    EXPECT_EQ(text(q->value()), "v");
    EXPECT_EQ(text(q->name()), "n");
    EXPECT_EQ(q->cls(), 3);
  }
}

TEST(Property, ListAndHashCarryPropertyRecords) {
  ZtPropertyList list;
  EXPECT_EQ(list.typeId(), 91);
  EXPECT_STREQ(list.typeName(), "property_list");
  ZtProperty* p = new ZtProperty();
  p->setName("n");
  p->setCls("host");
  // The list gets the pointer itself; nothing here deletes the item afterwards. The property's
  // value was not set, yet its field is still written with length 0, which accounts for the first
  // 8 of the 25 bytes.
  list.append(p);
  // One property: 8 + 9 + 8 = 25 bytes, type 90.
  Bytes expected = {0x00, 0x00, 0x00, 0x01,                                                  //
                    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          //
                    0x00, 0x0a, 0x00, 0x04, 0x00, 0x00, 0x00, 0x5a, 0x00, 0x00, 0x00, 0x19,  //
                    0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                          //
                    0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'n',                     //
                    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
  EXPECT_EQ(packed(list), expected);
  ZtPropertyList back;
  ASSERT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), 0);
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(text(back.at(0)->name()), "n");
  EXPECT_EQ(back.at(0)->cls(), 2);

  ZtPropertyHash hash;
  EXPECT_EQ(hash.typeId(), 92);
  EXPECT_STREQ(hash.typeName(), "property_hash");
  ZtProperty* q = new ZtProperty();
  q->parse("global.os=linux");
  // Both the item and the key are handed over as heap objects here, unlike insertKeyCopy, which
  // takes a key to copy.
  hash.insertOrRegrow(q, new ZtString("os"));
  // The binary form has to be read back before toXml below, because both forms are fetched from
  // the same buffer of the hash.
  hash.pack();
  ZtPropertyHash hashBin;
  ASSERT_EQ(hashBin.unpack(hash.buffer(), hash.bufferLength()), 0);
  ZtPropertyHash hashXml;
  ASSERT_TRUE(hash.toXml());
  ASSERT_EQ(hashXml.fromXml(reinterpret_cast<const char*>(hash.buffer()), hash.bufferLength()), 0);
  for (const ZtPropertyHash* h : {&hashBin, &hashXml}) {
    ASSERT_NE(h->find("os"), nullptr);
    EXPECT_EQ(text(h->find("os")->value()), "linux");
    EXPECT_EQ(text(h->find("os")->name()), "os");
    EXPECT_EQ(h->find("os")->cls(), 3);
  }
}

TEST(Property, ClassNames) {
  const struct {
    const char* text;
    int cls;
  } table[] = {{"host", 2}, {"global", 3}, {"Host", 0}, {"", 0}, {"scoped", 0}, {"hostx", 0}};
  for (const auto& row : table) {
    ZtProperty p;
    // Starting from 3 shows that an unknown word sets the class to 0 instead of keeping the
    // earlier one. The match is exact, in case and in length.
    p.setCls("global");
    p.setCls(row.text);
    EXPECT_EQ(p.cls(), row.cls) << row.text;
  }
}

TEST_F(ValueTest, PropertyDeclarations) {
  // Every property starts named "old" with the value "old".
  const struct {
    const char* text;
    int cls;
    const char* name;
    const char* value;
    const char* kind;  // null: no value source
  } table[] = {
      {"host.idle=screensaver 10", 2, "idle", "1", "screensaver"},
      {"global.os=linux extra", 3, "os", "linux", nullptr},
      {"global.os='two words'", 3, "os", "two words", nullptr},
      {"host.os={a b} c", 2, "os", "a b", nullptr},
      {"bogus.os=linux", 0, "os", "old", nullptr},
      {"host.os=", 2, "os", "old", nullptr},
      {"host.os", 0, "old", "old", nullptr},
      {"host.v=value fixed", 2, "v", "fixed", "value"},
      {"bogus.v=value fixed", 0, "v", "fixed", "value"},
      {"host.lm=loadmonitor busy|idle|30", 2, "lm", "idle", "loadmonitor"},
      {"host.wd=watchdog", 2, "wd", "1", "watchdog"},
      {" global . x = 5", 3, "x", "5", nullptr},
  };
  // Without "=" nothing changes, not even the class. With it, class and name are taken first: an
  // unknown class gives 0 and a plain value is then dropped, yet a value source is still attached
  // and evaluated. A plain value is one word, quoted text or brace group, so " extra" and " c" are
  // left out.
  for (const auto& row : table) {
    ZtProperty p;
    p.setName("old");
    p.setValue("old");
    // Sources are evaluated during parse. The expected "1", "idle" and "1" are what they give at
    // time 1000 with no signals in the state.
    p.parse(row.text);
    EXPECT_EQ(p.cls(), row.cls) << row.text;
    EXPECT_EQ(text(p.name()), row.name) << row.text;
    EXPECT_EQ(text(p.value()), row.value) << row.text;
    if (row.kind) {
      ASSERT_NE(p.valueSource(), nullptr) << row.text;
      EXPECT_STREQ(p.valueSource()->kindName(), row.kind) << row.text;
    } else {
      EXPECT_EQ(p.valueSource(), nullptr) << row.text;
    }
  }

  ZtProperty p;
  p.parse("host.idle=screensaver 10");
  auto* saver = dynamic_cast<ZtScreenSaver*>(p.valueSource());
  ASSERT_NE(saver, nullptr);
  EXPECT_EQ(saver->threshold(), 600);

  // The week calendar's value is the cell of the current local hour.
  setNow(200000);
  int day = 0, hour = 0;
  localDayHour(200000, day, hour);
  ZtProperty cal;
  cal.parse(("host.cal=weekcalendar {" + fullWeek() + "}").c_str());
  EXPECT_EQ(text(cal.value()), cellName(day, hour));
}

TEST_F(ValueTest, PropertyRefreshAndSourceOwnership) {
  ZtProperty p;
  ZtStringHash state;
  // refresh reports whether the value text changed; a property with no source has nothing to
  // evaluate and answers false.
  EXPECT_FALSE(p.refresh(state));

  p.parse("host.load=loadmonitor busy|idle|30");
  EXPECT_EQ(text(p.value()), "idle");
  EXPECT_FALSE(p.refresh(state));
  setEntry(state, "loadmonitor", "1");
  // The signal turns "idle" into "busy" and is used up. The next refresh is false although the
  // source ran again, because the text is still "busy".
  EXPECT_TRUE(p.refresh(state));
  EXPECT_EQ(text(p.value()), "busy");
  EXPECT_EQ(text(*entry(state, "loadmonitor")), "0");
  EXPECT_FALSE(p.refresh(state));

  // A new source replaces the old one and is evaluated at once.
  p.setValueSource(createValue("value fixed"));
  EXPECT_EQ(text(p.value()), "fixed");
  // Parsing again also swaps the source. With no activity known to it, the watchdog gives "1", the
  // value the copies below carry.
  p.parse("host.load=watchdog 1");
  EXPECT_STREQ(p.valueSource()->kindName(), "watchdog");
  EXPECT_EQ(text(p.value()), "1");

  // Copies take name, value and class, never the source.
  ZtProperty copy(p);
  EXPECT_EQ(copy.valueSource(), nullptr);
  EXPECT_EQ(text(copy.name()), "load");
  EXPECT_EQ(text(copy.value()), "1");
  EXPECT_EQ(copy.cls(), 2);
  ZtProperty assigned;
  assigned.parse("global.g=value own");
  // Assignment replaces name, value and class but leaves the target's own source in place, so the
  // kind is still "value" and not "watchdog".
  assigned = p;
  EXPECT_EQ(text(assigned.name()), "load");
  EXPECT_STREQ(assigned.valueSource()->kindName(), "value");
  ZtProperty& self = p;
  // Assigning a property to itself must keep both its name and its source.
  p = self;
  EXPECT_EQ(text(p.name()), "load");
  ASSERT_NE(p.valueSource(), nullptr);

  ZtPropertyHash hash;
  hash.insertOrRegrow(new ZtProperty(p), new ZtString("load"));
  // The stored copy arrived without a source, so it is given one here; otherwise the null check on
  // the copied hash would prove nothing.
  hash.find("load")->parse("host.load=screensaver 2");
  ZtPropertyHash hashCopy(hash);
  ZtProperty* copied = hashCopy.find("load");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->valueSource(), nullptr);
  // Changing the copy must not reach the first hash, which shows that copying a hash makes new
  // properties instead of sharing pointers.
  copied->setValue("changed");
  EXPECT_EQ(text(hash.find("load")->value()), "1");
}

TEST_F(ValueTest, PropertyListParsingReplacesTheList) {
  ZtPropertyList list;
  list.append(new ZtProperty());
  // The item appended before is dropped. Commas separate declarations, and the brace group stays
  // whole inside its own. "junk" has no "=" but still takes the fourth place, with nothing set in
  // it.
  parsePropertyList(list, "host.idle=screensaver 10, global.os=linux, host.cal=weekcalendar {9 a b c d e f g}, junk");
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(text(list.at(0)->name()), "idle");
  EXPECT_EQ(text(list.at(0)->value()), "1");
  EXPECT_EQ(text(list.at(1)->value()), "linux");
  ASSERT_NE(list.at(2)->valueSource(), nullptr);
  EXPECT_STREQ(list.at(2)->valueSource()->kindName(), "weekcalendar");
  EXPECT_EQ(text(list.at(3)->name()), "");
  parsePropertyList(list, "");
  EXPECT_EQ(list.count(), 0);
}
