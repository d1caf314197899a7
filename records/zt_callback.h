#pragma once

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"

// Code attached to a job, run by the queue on its triggers.
class ZtCallback final : public ZtPack {
  ZT_RECORD(ZtPack, 46, "callback")
  template <class F>
  void fields(F& f) {
    f(1, "id", id_);
    f(10, "pid", pid_);
    f(3, "code", code_);
    f(6, "triggers", triggers_);
    f(2, "language", language_);
    f(5, "max", max_);
    f(4, "count", count_);
    f(9, "user", user_);
    f(8, "ready", ready_);
    f(11, "lastupdate", lastUpdate_);
  }

  static constexpr int kLanguageUnknown = 5;

  ZtCallback() = default;
  ZtCallback(const ZtCallback&) = default;
  ZtCallback& operator=(const ZtCallback&) = default;
  void copyFrom(const ZtCallback& other) { *this = other; }

  // "unknown" for 5 and for every code without a name.
  ZtString languageName() const { return nameOfLanguage(language_); }
  // A text that is no language name gives 5.
  void setLanguageName(const ZtString& name) { language_ = languageOf(name); }
  static int languageOf(const ZtString& name);
  static const char* nameOfLanguage(int code);

  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  int pid() const { return pid_; }
  void setPid(int v) { pid_ = v; }
  const ZtString& code() const { return code_; }
  void setCode(const ZtString& v) { code_ = v; }
  const ZtString& triggers() const { return triggers_; }
  void setTriggers(const ZtString& v) { triggers_ = v; }
  int language() const { return language_; }
  void setLanguage(int v) { language_ = v; }
  int max() const { return max_; }
  void setMax(int v) { max_ = v; }
  int count() const { return count_; }
  void setCount(int v) { count_ = v; }
  const ZtString& user() const { return user_; }
  void setUser(const ZtString& v) { user_ = v; }
  const ZtString& ready() const { return ready_; }
  void setReady(const ZtString& v) { ready_ = v; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  ZtTime& lastUpdate() { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }

 private:
  int pid_ = -1;
  int id_ = -1;
  ZtString triggers_;
  ZtTime lastUpdate_;
  ZtString code_;
  // Creators set it from a name; a received record without the field would
  // otherwise go back out with whatever the memory held.
  int language_ = kLanguageUnknown;
  ZtString user_;
  int count_ = 0;
  int max_ = -1;
  ZtString ready_{"0"};
};

class ZtCallbackList final : public ZtList<ZtCallback> {
  ZT_RECORD_TYPE(47, "callback_list")
  ~ZtCallbackList() override;
};

// Made in zt_callback.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtCallback)
ZT_CONTAINER_EXTERN(ZtList<ZtCallback>)
