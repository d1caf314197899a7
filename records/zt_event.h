#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// A listener waiting for supervisor events: the supervisor sends a post back
// to the address and port when one of the triggers fires.
class ZtPost final : public ZtPack {
  ZT_RECORD(ZtPack, 133, "post")
  template <class F>
  void fields(F& f) {
    f(2, "pid", pid_);
    f(1, "id", id_);
    f(4, "port", port_);
    f(5, "triggers", triggers_);
    f(3, "address", address_);
  }

  ZtPost() = default;
  ZtPost(const ZtPost& other) : ZtPack() { copyFrom(other); }
  ZtPost& operator=(const ZtPost& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtPost& other);

  int pid() const { return pid_; }
  void setPid(int v) { pid_ = v; }
  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  int port() const { return port_; }
  void setPort(int v) { port_ = v; }
  const ZtString& triggers() const { return triggers_; }
  void setTriggers(const ZtString& v) { triggers_ = v; }
  const ZtAddress& address() const { return address_; }
  void setAddress(const ZtAddress& v) { address_ = v; }

 private:
  int pid_ = -1;
  int id_ = -1;
  int port_ = -1;
  ZtString triggers_;
  ZtAddress address_;
};

class ZtPostList final : public ZtList<ZtPost> {
  ZT_RECORD_TYPE(134, "post_list")
  ~ZtPostList() override;
};

// One entry of the supervisor's event table.
class ZtEvent final : public ZtPack {
  ZT_RECORD(ZtPack, 16, "event")
  template <class F>
  void fields(F& f) {
    f(1, "category", category_);
    f(11, "label", label_);
    f(2, "job_id", jobId_);
    f(3, "sub_id", subId_);
    f(4, "text_id", textId_);
    f(8, "name", name_);
    f(7, "extra", extra_);
    f(5, "start", start_);
    f(6, "interval", interval_);
    f(9, "flag", flag_);
    f(10, "callback", callback_);
    f(12, "pid", pid_);
    f(13, "id", id_);
  }

  ZtEvent() = default;
  ZtEvent(const ZtEvent& other) = default;
  ZtEvent& operator=(const ZtEvent& other) = default;
  void copyFrom(const ZtEvent& other) { *this = other; }

  int category() const { return category_; }
  void setCategory(int v) { category_ = v; }
  const ZtString& label() const { return label_; }
  void setLabel(const ZtString& v) { label_ = v; }
  int jobId() const { return jobId_; }
  void setJobId(int v) { jobId_ = v; }
  int subId() const { return subId_; }
  void setSubId(int v) { subId_ = v; }
  const ZtString& textId() const { return textId_; }
  void setTextId(const ZtString& v) { textId_ = v; }
  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  const ZtString& extra() const { return extra_; }
  void setExtra(const ZtString& v) { extra_ = v; }
  int start() const { return start_; }
  void setStart(int v) { start_ = v; }
  int interval() const { return interval_; }
  void setInterval(int v) { interval_ = v; }
  int flag() const { return flag_; }
  void setFlag(int v) { flag_ = v; }
  int callback() const { return callback_; }
  void setCallback(int v) { callback_ = v; }
  int pid() const { return pid_; }
  void setPid(int v) { pid_ = v; }
  int id() const { return id_; }
  void setId(int v) { id_ = v; }

 private:
  int category_ = 4;
  ZtString label_;
  int jobId_ = -1;
  int subId_ = -1;
  ZtString textId_;
  ZtString name_;
  ZtString extra_;
  int start_ = 0;
  int interval_ = -1;
  int flag_ = 0;
  int callback_ = -1;
  int pid_ = -1;
  int id_ = 0;
};

class ZtEventList final : public ZtList<ZtEvent> {
  ZT_RECORD_TYPE(17, "event_list")
  ~ZtEventList() override;
};

// An endpoint that subscribes to supervisor traffic.
class ZtSubscription final : public ZtPack {
  ZT_RECORD(ZtPack, 152, "subscription")
  template <class F>
  void fields(F& f) {
    f(2, "address", address_);
    f(1, "port", port_);
  }

  ZtSubscription() = default;
  ZtSubscription(const ZtSubscription& other) = default;
  ZtSubscription& operator=(const ZtSubscription& other) = default;
  void copyFrom(const ZtSubscription& other) { *this = other; }

  const ZtAddress& address() const { return address_; }
  void setAddress(const ZtAddress& v) { address_ = v; }
  int port() const { return port_; }
  void setPort(int v) { port_ = v; }

 private:
  ZtAddress address_;
  // Subscriptions are only filled from received data; -1 marks "no port given".
  int port_ = -1;
};

class ZtSubscriptionList final : public ZtList<ZtSubscription> {
  ZT_RECORD_TYPE(153, "subscription_list")
  ~ZtSubscriptionList() override;
};

// Made in zt_event.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtPost)
ZT_RECORD_EXTERN(ZtEvent)
ZT_RECORD_EXTERN(ZtSubscription)
ZT_CONTAINER_EXTERN(ZtList<ZtPost>)
ZT_CONTAINER_EXTERN(ZtList<ZtEvent>)
ZT_CONTAINER_EXTERN(ZtList<ZtSubscription>)
