#include "records/zt_result.h"

ZT_RECORD_DEFINE(ZtFault)
ZT_RECORD_DEFINE(ZtResult)
ZT_RECORD_DEFINE(ZtAdminResult)
ZT_CONTAINER_DEFINE(ZtList<ZtFault>)
ZtFaultList::~ZtFaultList() = default;

namespace {

// The target's elements go; the source's move over in order, allocating nothing.
template <class L>
void moveElements(L& target, L& source) {
  target.clear();
  target.swapElements(source);
}

}  // namespace

void ZtResult::takeFrom(ZtResult& other) {
  if (&other == this) return;
  moveElements(hostnameList_, other.hostnameList_);
  moveElements(faultList_, other.faultList_);
  moveElements(jobIdList_, other.jobIdList_);
  moveElements(workIdList_, other.workIdList_);
  moveElements(callbackIdList_, other.callbackIdList_);
  error_ = other.error_;
}
