#include "records/zt_history.h"

void ZtHistory::copyFrom(const ZtHistory& other) {
  if (&other == this) return;
  jobId_ = other.jobId_;
  subId_ = other.subId_;
  stamp_ = other.stamp_;
  comment_ = other.comment_;
  workId_ = other.workId_;
}
