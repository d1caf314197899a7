#pragma once

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"

// One line of a job's history: when something happened to a job, sub-job or
// work item, and what.
class ZtHistory final : public ZtPack {
  ZT_RECORD(ZtPack, 34, "history")
  template <class F>
  void fields(F& f) {
    f(1, "job_id", jobId_);
    f(2, "sub_id", subId_);
    f(4, "stamp", stamp_);
    f(3, "comment", comment_);
    f(5, "work_id", workId_);
  }

  ZtHistory() = default;
  ZtHistory(const ZtHistory& other) : ZtPack() { copyFrom(other); }
  ZtHistory& operator=(const ZtHistory& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtHistory& other);

  int jobId() const { return jobId_; }
  void setJobId(int v) { jobId_ = v; }
  int subId() const { return subId_; }
  void setSubId(int v) { subId_ = v; }
  const ZtTime& stamp() const { return stamp_; }
  void setStamp(const ZtTime& v) { stamp_ = v; }
  const ZtString& comment() const { return comment_; }
  void setComment(const ZtString& v) { comment_ = v; }
  // The work item concerned, as text.
  const ZtString& workId() const { return workId_; }
  void setWorkId(const ZtString& v) { workId_ = v; }

 private:
  int jobId_ = -1;
  int subId_ = -1;
  ZtTime stamp_;
  ZtString comment_;
  ZtString workId_;
};

class ZtHistoryList final : public ZtList<ZtHistory> {
  ZT_RECORD_TYPE(35, "history_list")
  ~ZtHistoryList() override;
};

// Made in zt_history.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtHistory)
ZT_CONTAINER_EXTERN(ZtList<ZtHistory>)
