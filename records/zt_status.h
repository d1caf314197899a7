#pragma once

#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

class ZtDebug;

// A job, sub-job or work item status code with its name.
class ZtStatus final : public ZtPack {
  ZT_RECORD(ZtPack, 2, "status")
  template <class F>
  void fields(F& f) {
    f(1, "value", value_);
  }

  static constexpr int kNone = 0;
  static constexpr int kSaved = 5;
  static constexpr int kComplete = 16;
  static constexpr int kWarning = 21;
  static constexpr int kFailed = 32;
  static constexpr int kKilled = 48;
  static constexpr int kDying = 261;
  static constexpr int kBlocked = 272;
  static constexpr int kPaused = 293;
  static constexpr int kSuspended = 304;
  static constexpr int kPending = 320;
  static constexpr int kWaiting = 323;
  static constexpr int kBadLogin = 325;
  static constexpr int kRunning = 336;

  ZtStatus() = default;
  explicit ZtStatus(int code) : value_(code) {}
  explicit ZtStatus(const ZtString& name) { setName(name); }
  ZtStatus(const ZtStatus&) = default;
  ZtStatus& operator=(const ZtStatus&) = default;
  void copyFrom(const ZtStatus& other) { *this = other; }

  int value() const { return value_; }
  void setValue(int code) { value_ = code; }
  // A text that is no status name gives 0 ("none").
  void setName(const ZtString& name);
  // "none" for 0 and for every code without a name.
  ZtString name() const;
  bool isPending() const { return value_ == kPending; }
  bool isComplete() const { return value_ == kComplete; }

  static int codeOf(const ZtString& name);
  static const char* nameOf(int code);

 private:
  int value_ = 0;
};

ZtDebug& operator<<(ZtDebug& log, const ZtStatus& status);

// Counters of sub-jobs or work items by status, filled by the supervisor.
class ZtStatusTally final : public ZtPack {
  ZT_RECORD(ZtPack, 32, "status_tally")
  template <class F>
  void fields(F& f) {
    f(0, "running", running_);
    f(1, "blocked", blocked_);
    f(2, "complete", complete_);
    f(3, "pending", pending_);
    f(4, "suspended", suspended_);
    f(5, "failed", failed_);
    f(6, "killed", killed_);
    f(7, "waiting", waiting_);
    f(8, "unknown", unknown_);
    f(9, "warning", warning_);
    f(10, "badlogin", badlogin_);
  }

  ZtStatusTally() = default;
  ZtStatusTally(const ZtStatusTally&) = default;
  ZtStatusTally& operator=(const ZtStatusTally&) = default;
  void copyFrom(const ZtStatusTally& other) { *this = other; }

#define ZT_TALLY_COUNTER(name, member) \
  int name() const { return member; }  \
  void set_##name(int v) { member = v; }
  ZT_TALLY_COUNTER(complete, complete_)
  ZT_TALLY_COUNTER(failed, failed_)
  ZT_TALLY_COUNTER(killed, killed_)
  ZT_TALLY_COUNTER(blocked, blocked_)
  ZT_TALLY_COUNTER(waiting, waiting_)
  ZT_TALLY_COUNTER(suspended, suspended_)
  ZT_TALLY_COUNTER(pending, pending_)
  ZT_TALLY_COUNTER(running, running_)
  ZT_TALLY_COUNTER(unknown, unknown_)
  ZT_TALLY_COUNTER(warning, warning_)
  ZT_TALLY_COUNTER(badlogin, badlogin_)
#undef ZT_TALLY_COUNTER

 private:
  int complete_ = 0;
  int failed_ = 0;
  int killed_ = 0;
  int blocked_ = 0;
  int waiting_ = 0;
  int suspended_ = 0;
  int pending_ = 0;
  int running_ = 0;
  int unknown_ = 0;
  int warning_ = 0;
  int badlogin_ = 0;
};

// Made in zt_status.cpp.
ZT_RECORD_EXTERN(ZtStatus)
ZT_RECORD_EXTERN(ZtStatusTally)
