/*
 * Describes the units of work a job hands out, with their place, progress, timing and outcome. A
 * ZtWork is mostly plain storage: setters store what they are given and derive nothing, so callers
 * keep status, times and percent consistent. fields() decides what is packed and in which order.
 * The list adds an overall status and a tally next to its items, and the hash gives lookup by key.
 */
#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "records/zt_status.h"

// One work item of a job's agenda: handed to a sub-job, run, and reported back.
class ZtWork final : public ZtPack {
  ZT_RECORD(ZtPack, 14, "work")
  // retrydelay (19) follows retry (10) and time_cumulative (20) comes last:
  // peers write and expect this order.
  template <class F>
  void fields(F& f) {
    // The number identifies a field and the line order sets its place in the packed form. The
    // order of the members below plays no part, so they can be moved freely, while these lines
    // cannot.
    f(1, "name", name_);
    f(2, "sub_id", subId_);
    f(3, "host", host_);
    f(4, "status", status_);
    f(5, "address", address_);
    f(6, "pid", pid_);
    f(7, "data", data_);
    f(8, "id", id_);
    f(9, "result", result_);
    f(10, "retry", retry_);
    f(19, "retrydelay", retryDelay_);
    f(11, "count", count_);
    f(12, "dependency", dependency_);
    f(13, "percent", percent_);
    f(14, "last_update", lastUpdate_);
    f(15, "seq", seq_);
    f(16, "time_start", timeStart_);
    f(17, "time_complete", timeComplete_);
    f(18, "mac_address", macAddress_);
    f(20, "time_cumulative", timeCumulative_);
  }

  ZtWork() = default;
  // Memberwise copies, unlike ZtVariable's: a new member is copied without further code, but it is
  // packed only once it has a line in fields().
  ZtWork(const ZtWork&) = default;
  ZtWork& operator=(const ZtWork&) = default;
  void copyFrom(const ZtWork& other) { *this = other; }

  // "pid:name", the key of the work sequence table.
  ZtString workId() const;
  // Each test matches a single status value, so an item in some other status answers false to
  // both; not complete does not mean pending.
  bool isComplete() const { return status_.value() == ZtStatus::kComplete; }
  bool isPending() const { return status_.value() == ZtStatus::kPending; }

  ZtString& name() { return name_; }
  const ZtString& name() const { return name_; }
  // workId() is built from pid and name on each call, so renaming an item changes its key from
  // then on; an entry filed under the earlier key does not follow.
  void setName(const ZtString& v) { name_ = v; }
  int subId() const { return subId_; }
  void setSubId(int v) { subId_ = v; }
  ZtString& host() { return host_; }
  const ZtString& host() const { return host_; }
  void setHost(const ZtString& v) { host_ = v; }
  // The non-const accessors return the member itself, so callers can edit it in place, and the
  // reference is valid only as long as the item lives.
  ZtStatus& status() { return status_; }
  const ZtStatus& status() const { return status_; }
  void setStatus(const ZtStatus& v) { status_ = v; }
  ZtAddress& address() { return address_; }
  const ZtAddress& address() const { return address_; }
  void setAddress(const ZtAddress& v) { address_ = v; }
  int pid() const { return pid_; }
  void setPid(int v) { pid_ = v; }
  ZtString& data() { return data_; }
  const ZtString& data() const { return data_; }
  void setData(const ZtString& v) { data_ = v; }
  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  ZtString& result() { return result_; }
  const ZtString& result() const { return result_; }
  void setResult(const ZtString& v) { result_ = v; }
  int retry() const { return retry_; }
  void setRetry(int v) { retry_ = v; }
  int retryDelay() const { return retryDelay_; }
  void setRetryDelay(int v) { retryDelay_ = v; }
  int count() const { return count_; }
  void setCount(int v) { count_ = v; }
  ZtString& dependency() { return dependency_; }
  const ZtString& dependency() const { return dependency_; }
  void setDependency(const ZtString& v) { dependency_ = v; }
  int percent() const { return percent_; }
  // Stored as given, with no clamp to 0 to 100.
  void setPercent(int v) { percent_ = v; }
  ZtTime& lastUpdate() { return lastUpdate_; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }
  int seq() const { return seq_; }
  void setSeq(int v) { seq_ = v; }
  ZtTime& timeStart() { return timeStart_; }
  const ZtTime& timeStart() const { return timeStart_; }
  void setTimeStart(const ZtTime& v) { timeStart_ = v; }
  ZtTime& timeComplete() { return timeComplete_; }
  const ZtTime& timeComplete() const { return timeComplete_; }
  // Sets the one time stamp: the status, percent and cumulative time do not follow and need their
  // own calls.
  void setTimeComplete(const ZtTime& v) { timeComplete_ = v; }
  ZtMacAddress& macAddress() { return macAddress_; }
  const ZtMacAddress& macAddress() const { return macAddress_; }
  void setMacAddress(const ZtMacAddress& v) { macAddress_ = v; }
  ZtTime& timeCumulative() { return timeCumulative_; }
  const ZtTime& timeCumulative() const { return timeCumulative_; }
  void setTimeCumulative(const ZtTime& v) { timeCumulative_ = v; }

 private:
  ZtString name_;
  ZtStatus status_;
  // The identifiers sub_id, pid and id start at -1, meaning not yet assigned, while counters such
  // as retry and percent start at 0. An item keyed before setPid would read "-1:name".
  int subId_ = -1;
  ZtString host_;
  ZtString data_;
  ZtString result_;
  ZtString dependency_;
  ZtAddress address_;
  ZtMacAddress macAddress_;
  int pid_ = -1;
  int id_ = -1;
  int retry_ = 0;
  int retryDelay_ = 0;
  int seq_ = 0;
  int count_ = 0;
  int percent_ = 0;
  ZtTime lastUpdate_;
  ZtTime timeStart_;
  ZtTime timeComplete_;
  ZtTime timeCumulative_;
};

// A job's agenda. The status and tally are kept beside the items for the
// caller; neither form carries them.
class ZtWorkList final : public ZtList<ZtWork> {
  ZT_RECORD_TYPE(15, "work_list")
  ~ZtWorkList() override;

  // Nothing in this class recomputes the status or tally when items are added or change, so the
  // caller must renew them before relying on them. A list that has been packed and unpacked does
  // not bring them along.
  ZtStatus& status() { return status_; }
  const ZtStatus& status() const { return status_; }
  ZtStatusTally& tally() { return tally_; }
  const ZtStatusTally& tally() const { return tally_; }

 private:
  ZtStatus status_;
  ZtStatusTally tally_;
};

// Work items by name, as the worker side holds what it was given.
class ZtWorkHash final : public ZtHash<ZtWork> {
  ZT_RECORD_TYPE(70, "work_hash")
  ~ZtWorkHash() override;
};

// Made in zt_work.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtWork)
ZT_CONTAINER_EXTERN(ZtList<ZtWork>)
ZT_CONTAINER_EXTERN(ZtHash<ZtWork>)
