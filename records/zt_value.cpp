/*
 * Computes the texts that named properties advertise, either fixed or worked out from the clock
 * and a hash of signal texts. A declaration goes through ZtProperty::parse to createValue, whose
 * first word picks the kind of source and whose next token becomes its parameter. The property
 * then owns that source, and each refresh passes the caller's state to update() and copies the
 * result when it differs. Sources may write to that state: the screen saver and load monitor kinds
 * answer a signal by putting a new text under its key. Timers and periods are in seconds, while
 * the minute-based kinds take and return whole minutes.
 */
#include "records/zt_value.h"

#include <climits>
#include <cstdint>
#include <ctime>

#include "foundation/zt_log.h"
#include "foundation/zt_tokenizer.h"
#include "records/zt_names.h"

ZT_RECORD_DEFINE(ZtValue)
ZT_RECORD_DEFINE(ZtProperty)
ZT_CONTAINER_DEFINE(ZtList<ZtProperty>)
ZT_CONTAINER_DEFINE(ZtHash<ZtProperty>)
ZtPropertyList::~ZtPropertyList() = default;
ZtPropertyHash::~ZtPropertyHash() = default;

namespace {

// Codes start at 1 because createValue passes 0 to the name lookup as the answer for a word that
// names no kind.
enum ValueKind { kPlain = 1, kWeekCalendar, kLoadMonitor, kWatchDog, kScreenSaver };

const ZtNameCode kValueKinds[] = {
    {kPlain, "value"},       {kWeekCalendar, "weekcalendar"}, {kLoadMonitor, "loadmonitor"},
    {kWatchDog, "watchdog"}, {kScreenSaver, "screensaver"},
};

const ZtNameCode kPropertyClasses[] = {{ZtProperty::kHost, "host"}, {ZtProperty::kGlobal, "global"}};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Widened to 64 bits, so that subtracting a timer or adding the epoch offset is not done in int.
int64_t supervisorNow() {
  ZtTime now;
  now.setSupervisorNow();
  return now.value();
}

ZtTime timeAt(int64_t raw) { return ZtTime(static_cast<int>(raw)); }

// Whole minutes as seconds: below 1 is one minute, and a count too large for
// the seconds to fit saturates at the largest whole minute.
int minutesToSeconds(int minutes) {
  if (minutes < 1) return 60;
  // With a 32-bit int the last exact count is 35791394 minutes, 2147483640 seconds; one minute
  // more would overflow the product.
  if (minutes > INT_MAX / 60) return (INT_MAX / 60) * 60;
  return minutes * 60;
}

void setEntry(ZtStringHash& state, const char* key, const char* text) {
  state.insertKeyCopy(new ZtString(text), ZtString(key));
}

}  // namespace

// --- ZtValue

void ZtValue::update(ZtStringHash&) {}

void ZtValue::setParameter(const ZtString& text) { value_ = text; }

ZtString ZtValue::parameter() const { return value_; }

// --- ZtScreenSaver

void ZtScreenSaver::update(ZtStringHash& state) {
  int64_t now = supervisorNow();
  const ZtString* saver = state.find("ScreenSaver");
  if (saver && saver->isInteger() && saver->toInt() == 0) {
    value_ = "0";
    timer_ = timeAt(now);
    // Answers the signal in the caller's state, so that one 0 restarts the timer once and not at
    // every update.
    setEntry(state, "ScreenSaver", "1");
    return;
  }
  // Strictly greater: with parameter "10" the threshold is 600, so 600 seconds after the restart
  // the value still stands and at 601 it turns "1". Until then the earlier text is kept, not
  // reset.
  if (now - timer_.value() > threshold_) value_ = "1";
}

void ZtScreenSaver::setParameter(const ZtString& text) {
  if (text.isInteger()) threshold_ = minutesToSeconds(text.toInt());
}

// Gives back minutes, so the default 120 reads "2", and a parameter of "0", raised to one minute,
// reads "1".
ZtString ZtScreenSaver::parameter() const { return ZtString(threshold_ / 60); }

// --- ZtWatchDog

void ZtWatchDog::update(ZtStringHash& state) {
  const ZtString* activity = state.find("last_activity");
  if (!activity) {
    // With no activity entry the user counts as active; this is also what the empty state in
    // setValueSource yields.
    value_ = "1";
    return;
  }
  // The entry is compared as an elapsed number of seconds, not as a time stamp: at the default,
  // 1800 gives "1" and 1801 gives "0".
  value_ = activity->toInt() <= threshold_ ? "1" : "0";
}

void ZtWatchDog::setParameter(const ZtString& text) {
  if (text.isInteger()) threshold_ = minutesToSeconds(text.toInt());
}

ZtString ZtWatchDog::parameter() const { return ZtString(threshold_ / 60); }

// --- ZtLoadMonitor

void ZtLoadMonitor::update(ZtStringHash& state) {
  int64_t now = supervisorNow();
  const ZtString* signal = state.find("loadmonitor");
  if (signal && signal->isInteger() && signal->toInt() != 0) {
    timer_ = timeAt(now);
    setEntry(state, "loadmonitor", "0");
  }
  // The limit is inclusive: with a period of 30 the recent text holds through second 30 and the
  // idle text returns at 31.
  value_ = (now - timer_.value() <= period_) ? recent_ : idle_;
}

void ZtLoadMonitor::setParameter(const ZtString& text) {
  const char* p = text.c_str();
  const int n = text.length();
  ZtString parts[3];
  int i = 0;
  // Cuts at the first two bars and ends the third part at a further one: "busy|idle|30|x" gives
  // "busy", "idle" and "30". Missing parts come out empty, so "busy" alone also empties the idle
  // text.
  for (int part = 0; part < 3; ++part) {
    int start = i;
    while (i < n && p[i] != '|') ++i;
    parts[part].setBytes(p + start, i - start);
    if (i < n) ++i;  // the "|"
  }
  recent_ = parts[0];
  idle_ = parts[1];
  if (parts[2].isInteger()) period_ = parts[2].toInt();
}

// --- ZtWeekCalendar

const ZtString& ZtWeekCalendar::cell(int day, int hour) const {
  if (day < 0 || day >= kDays || hour < 0 || hour >= kHours) return fallback_;
  // Cells lie day by day: Tuesday (2) at 5 o'clock is 2 * 24 + 5 = 53. setParameter and
  // parameter() use the same formula and must change with it.
  return cells_[day * kHours + hour];
}

void ZtWeekCalendar::update(ZtStringHash&) {
  // The supervisor clock counts from its own epoch; the offset turns it into the Unix time
  // localtime_r expects. Its tm_wday has Sunday as 0, matching the cell order.
  std::time_t when = static_cast<std::time_t>(supervisorNow() + kZtTimeEpochOffset);
  struct tm local;
  if (!localtime_r(&when, &local)) {
    value_ = fallback_;
    return;
  }
  value_ = cell(local.tm_wday, local.tm_hour);
}

void ZtWeekCalendar::setParameter(const ZtString& text) {
  ZtStringList tokens;
  tokenizeExpression(text, tokens);
  const int n = tokens.count();
  int i = 0;
  while (i < n) {
    const ZtString& token = *tokens.at(i++);
    // Texts before a row's hour are skipped. Once an hour is read, the next seven tokens are cells
    // even if they look like numbers, so only the last row can be short. Cells no row reaches keep
    // their text.
    if (!token.isInteger()) continue;
    int hour = token.toInt();
    // A row whose hour is outside the day has no cells: its texts are passed over.
    bool kept = hour >= 0 && hour < kHours;
    for (int day = 0; day < kDays && i < n; ++day, ++i)
      if (kept) cells_[day * kHours + hour] = *tokens.at(i);
  }
}

ZtString ZtWeekCalendar::parameter() const {
  ZtString out;
  for (int hour = 0; hour < kHours; ++hour) {
    out.appendInt(hour);
    out.appendChar(' ');
    for (int day = 0; day < kDays; ++day) {
      out.appendChar('\'');
      out += cells_[day * kHours + hour];
      out.append("' ");
    }
    out.appendChar('\n');
  }
  return out;
}

// --- the value factory

std::unique_ptr<ZtValue> createValue(const ZtString& text) {
  const char* p = text.c_str();
  const int n = text.length();
  int i = 0;
  while (i < n && isBlank(p[i])) ++i;
  int start = i;
  while (i < n && !isBlank(p[i])) ++i;
  ZtString kind(p + start, i - start);
  // For "screensaver 10" the kind is "screensaver" and the rest " 10", which ends as a threshold
  // of 600 seconds.
  ZtString rest(p + i, n - i);

  std::unique_ptr<ZtValue> value;
  switch (ztCodeOfName(kValueKinds, kind, 0)) {
    case kPlain:
      value.reset(new ZtValue());
      break;
    case kWeekCalendar:
      value.reset(new ZtWeekCalendar());
      break;
    case kLoadMonitor:
      value.reset(new ZtLoadMonitor());
      break;
    case kWatchDog:
      value.reset(new ZtWatchDog());
      break;
    case kScreenSaver:
      value.reset(new ZtScreenSaver());
      break;
    default:
      return nullptr;
  }
  ZtStringList tokens;
  tokenizeQuoted(rest, tokens);
  // Only the first token is passed on; with none, the kind keeps its defaults.
  if (tokens.count() > 0) value->setParameter(*tokens.at(0));
  return value;
}

// --- ZtProperty

void ZtProperty::copyFrom(const ZtProperty& other) {
  if (&other == this) return;
  // source_ is left alone, so a target that has its own source keeps it, and its next refresh may
  // replace the copied value.
  name_ = other.name_;
  value_ = other.value_;
  cls_ = other.cls_;
}

void ZtProperty::setCls(const ZtString& text) { cls_ = ztCodeOfName(kPropertyClasses, text, 0); }

void ZtProperty::setValueSource(std::unique_ptr<ZtValue> source) {
  source_ = std::move(source);
  // A throwaway state: whatever update() writes into it is dropped on return.
  ZtStringHash empty;
  refresh(empty);
}

bool ZtProperty::refresh(ZtStringHash& state) {
  // Without a source, a value given by setValue or parse stands.
  if (!source_) return false;
  source_->update(state);
  if (source_->value() == value_) return false;
  value_ = source_->value();
  return true;
}

void ZtProperty::parse(const ZtString& text) {
  ZtString key, definition;
  if (!splitKeyValue(text, key, definition)) return;
  ZtString clsText, name;
  splitAtDot(key, clsText, name);
  setCls(clsText);
  name_ = name;
  // A known kind wins for any class: "host.busy = watchdog 5" gets a source with a threshold of
  // 300 and the value "1" at once. "host.color = blue" names no kind and falls through to the
  // plain text below.
  if (std::unique_ptr<ZtValue> source = createValue(definition)) {
    setValueSource(std::move(source));
    return;
  }
  ZtStringList tokens;
  tokenizeQuoted(definition, tokens);
  if (tokens.count() > 0 && (cls_ == kHost || cls_ == kGlobal)) value_ = *tokens.at(0);
}

bool parsePropertyList(ZtPropertyList& list, const ZtString& text) {
  list.clear();
  ZtStringList items;
  splitQuotedList(text, items);
  bool whole = true;
  items.forEach([&](const ZtString& item) {
    // The walk is not stopped from here, so after a failed append the remaining items pass through
    // without effect. Properties appended earlier stay in the list.
    if (!whole) return;
    ZtProperty* p = new ZtProperty();
    p->parse(item);
    if (list.append(p)) return;
    // A refused property is still owned here and would leak.
    delete p;
    whole = false;
  });
  if (!whole) ztLogError("the property list cannot grow.");
  return whole;
}
