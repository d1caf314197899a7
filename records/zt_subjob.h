#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "records/zt_status.h"

// One instance of a job on a worker host.
class ZtSubjob final : public ZtPack {
  ZT_RECORD(ZtPack, 4, "subjob")
  template <class F>
  void fields(F& f) {
    f(1, "id", id_);
    f(2, "pid", pid_);
    f(3, "host", host_);
    f(4, "status", status_);
    f(5, "address", address_);
    f(7, "data", data_);
    f(8, "result", result_);
    f(9, "mac_address", macAddress_);
    f(10, "retry", retry_);
    f(11, "count", count_);
    f(6, "last_update", lastUpdate_);
    f(12, "seq", seq_);
    f(13, "time_start", timeStart_);
    f(14, "time_complete", timeComplete_);
    f(15, "allocations", allocations_);
    f(16, "time_cumulative", timeCumulative_);
  }

  // The owning job's id until a sender sets it or a reader takes it from the data.
  static constexpr int kNoJob = -1;

  ZtSubjob() = default;
  ZtSubjob(const ZtSubjob& other) : ZtPack() { copyFrom(other); }
  ZtSubjob& operator=(const ZtSubjob& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtSubjob& other);

  int id() const { return id_; }
  void setId(int id) { id_ = id; }
  int pid() const { return pid_; }
  void setPid(int pid) { pid_ = pid; }
  int retry() const { return retry_; }
  void setRetry(int retry) { retry_ = retry; }
  int count() const { return count_; }
  void setCount(int count) { count_ = count; }
  int seq() const { return seq_; }
  void setSeq(int seq) { seq_ = seq; }

  ZtString& host() { return host_; }
  const ZtString& host() const { return host_; }
  void setHost(const ZtString& host) { host_ = host; }
  ZtString& data() { return data_; }
  const ZtString& data() const { return data_; }
  void setData(const ZtString& data) { data_ = data; }
  ZtString& result() { return result_; }
  const ZtString& result() const { return result_; }
  void setResult(const ZtString& result) { result_ = result; }
  ZtString& allocations() { return allocations_; }
  const ZtString& allocations() const { return allocations_; }
  void setAllocations(const ZtString& allocations) { allocations_ = allocations; }

  ZtStatus& status() { return status_; }
  const ZtStatus& status() const { return status_; }
  void setStatus(const ZtStatus& status) { status_ = status; }
  ZtAddress& address() { return address_; }
  const ZtAddress& address() const { return address_; }
  void setAddress(const ZtAddress& address) { address_ = address; }
  ZtMacAddress& macAddress() { return macAddress_; }
  const ZtMacAddress& macAddress() const { return macAddress_; }
  void setMacAddress(const ZtMacAddress& mac) { macAddress_ = mac; }

  ZtTime& lastUpdate() { return lastUpdate_; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& t) { lastUpdate_ = t; }
  ZtTime& timeStart() { return timeStart_; }
  const ZtTime& timeStart() const { return timeStart_; }
  void setTimeStart(const ZtTime& t) { timeStart_ = t; }
  ZtTime& timeComplete() { return timeComplete_; }
  const ZtTime& timeComplete() const { return timeComplete_; }
  void setTimeComplete(const ZtTime& t) { timeComplete_ = t; }
  ZtTime& timeCumulative() { return timeCumulative_; }
  const ZtTime& timeCumulative() const { return timeCumulative_; }
  void setTimeCumulative(const ZtTime& t) { timeCumulative_ = t; }

  // The processor slots the allocations give ("host.processors"); 0 without one.
  int slots() const;

 private:
  int id_ = 0;
  int pid_ = kNoJob;
  ZtAddress address_;
  ZtMacAddress macAddress_;
  ZtTime lastUpdate_;
  ZtString host_;
  ZtStatus status_;
  ZtString data_;
  ZtString result_;
  int retry_ = 0;
  int count_ = 0;
  int seq_ = 0;
  ZtTime timeStart_;
  ZtTime timeComplete_;
  ZtTime timeCumulative_;
  ZtString allocations_;
};

// A job's sub-jobs, with a status and a tally that stay local (never packed).
class ZtSubjobList final : public ZtList<ZtSubjob> {
  ZT_RECORD_TYPE(6, "subjob_list")
  ~ZtSubjobList() override;

  ZtStatus& status() { return status_; }
  const ZtStatus& status() const { return status_; }
  ZtStatusTally& tally() { return tally_; }
  const ZtStatusTally& tally() const { return tally_; }

 private:
  ZtStatus status_;
  ZtStatusTally tally_;
};

// Made in zt_subjob.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtSubjob)
ZT_CONTAINER_EXTERN(ZtList<ZtSubjob>)
