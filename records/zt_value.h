#pragma once

#include <memory>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"

// A value source: computes a value text from a state hash of named signal
// texts handed in by its holder. Only the value text travels; the kinds share
// this record's type and add state of their own that is never packed.
class ZtValue : public ZtPack {
  ZT_RECORD(ZtPack, 200, "value")
  template <class F>
  void fields(F& f) {
    f(1, "value", value_);
  }

  ZtValue() = default;
  ZtValue(const ZtValue& other) : ZtPack(), value_(other.value_) {}
  ZtValue& operator=(const ZtValue& other) {
    value_ = other.value_;
    return *this;
  }
  void copyFrom(const ZtValue& other) { value_ = other.value_; }

  // Recomputes the value text; the plain value keeps its text.
  virtual void update(ZtStringHash& state);
  // The plain value takes the text as its value.
  virtual void setParameter(const ZtString& text);
  virtual ZtString parameter() const;
  virtual const char* kindName() const { return "value"; }

  const ZtString& value() const { return value_; }
  void setValue(const ZtString& value) { value_ = value; }

 protected:
  ZtString value_;
};

// "1" once the screen saver has been off for longer than the threshold; a
// "ScreenSaver" state of 0 gives "0" and restarts the timer.
class ZtScreenSaver : public ZtValue {
 public:
  void update(ZtStringHash& state) override;
  // Whole minutes; below 1 means one minute.
  void setParameter(const ZtString& text) override;
  ZtString parameter() const override;
  const char* kindName() const override { return "screensaver"; }

  int threshold() const { return threshold_; }
  const ZtTime& timer() const { return timer_; }

 private:
  int threshold_ = 120;
  ZtTime timer_;
};

// "1" while the last user activity is at most the threshold ago, else "0".
class ZtWatchDog : public ZtValue {
 public:
  void update(ZtStringHash& state) override;
  void setParameter(const ZtString& text) override;
  ZtString parameter() const override;
  const char* kindName() const override { return "watchdog"; }

  int threshold() const { return threshold_; }

 private:
  int threshold_ = 1800;
};

// The recent text for a period after a non-zero "loadmonitor" signal, the
// idle text otherwise.
class ZtLoadMonitor : public ZtValue {
 public:
  void update(ZtStringHash& state) override;
  // "recent|idle|period seconds"
  void setParameter(const ZtString& text) override;
  const char* kindName() const override { return "loadmonitor"; }

  const ZtString& recent() const { return recent_; }
  const ZtString& idle() const { return idle_; }
  int period() const { return period_; }
  const ZtTime& timer() const { return timer_; }

 private:
  ZtString recent_;
  ZtString idle_;
  int period_ = 120;
  ZtTime timer_;
};

// One text per hour of the week, picked by the local day and hour.
class ZtWeekCalendar : public ZtValue {
 public:
  static constexpr int kDays = 7;
  static constexpr int kHours = 24;

  void update(ZtStringHash& state) override;
  // Rows of an hour followed by up to seven cells, Sunday first.
  void setParameter(const ZtString& text) override;
  ZtString parameter() const override;
  const char* kindName() const override { return "weekcalendar"; }

  // The cell of a day (Sunday 0) and hour; the fallback empty text outside the week.
  const ZtString& cell(int day, int hour) const;

 private:
  ZtString cells_[kDays * kHours];
  ZtString fallback_;
};

// The value source a declaration text names ("screensaver 10",
// "loadmonitor busy|idle|30", ...), or null when the first word names no kind.
std::unique_ptr<ZtValue> createValue(const ZtString& text);

// A named text a worker host advertises, optionally computed by a value source.
class ZtProperty final : public ZtPack {
  ZT_RECORD(ZtPack, 90, "property")
  template <class F>
  void fields(F& f) {
    f(2, "value", value_);
    f(1, "name", name_);
    f(3, "cls", cls_);
  }

  static constexpr int kHost = 2;
  static constexpr int kGlobal = 3;

  ZtProperty() = default;
  // Copies leave the value source behind: each source has one owner.
  ZtProperty(const ZtProperty& other) : ZtPack() { copyFrom(other); }
  ZtProperty& operator=(const ZtProperty& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtProperty& other);

  int cls() const { return cls_; }
  // "host" 2, "global" 3, anything else 0.
  void setCls(const ZtString& text);
  const ZtString& name() const { return name_; }
  void setName(const ZtString& name) { name_ = name; }
  const ZtString& value() const { return value_; }
  void setValue(const ZtString& value) { value_ = value; }

  ZtValue* valueSource() const { return source_.get(); }
  // Takes the source (dropping any earlier one) and computes the value from an empty state.
  void setValueSource(std::unique_ptr<ZtValue> source);
  // True when the source gave a value different from the current one.
  bool refresh(ZtStringHash& state);

  // One declaration "class.name = definition"; without "=" nothing changes.
  void parse(const ZtString& text);

 private:
  int cls_ = 0;
  ZtString name_;
  ZtString value_;
  std::unique_ptr<ZtValue> source_;
};

class ZtPropertyList final : public ZtList<ZtProperty> {
  ZT_RECORD_TYPE(91, "property_list")
  ~ZtPropertyList() override;
};

class ZtPropertyHash final : public ZtHash<ZtProperty> {
  ZT_RECORD_TYPE(92, "property_hash")
  ~ZtPropertyHash() override;
};

// Empties the list, then appends one property per comma-separated declaration.
// False, after the line, when the list cannot grow.
bool parsePropertyList(ZtPropertyList& list, const ZtString& text);

// Made in zt_value.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtValue)
ZT_RECORD_EXTERN(ZtProperty)
ZT_CONTAINER_EXTERN(ZtList<ZtProperty>)
ZT_CONTAINER_EXTERN(ZtHash<ZtProperty>)
