#include "records/zt_history.h"

ZT_RECORD_DEFINE(ZtHistory)
ZT_CONTAINER_DEFINE(ZtList<ZtHistory>)
ZtHistoryList::~ZtHistoryList() = default;

void ZtHistory::copyFrom(const ZtHistory& other) {
  if (&other == this) return;
  jobId_ = other.jobId_;
  subId_ = other.subId_;
  stamp_ = other.stamp_;
  comment_ = other.comment_;
  workId_ = other.workId_;
}
