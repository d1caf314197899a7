#include "records/zt_subjob.h"

#include "records/zt_resource.h"

ZT_RECORD_DEFINE(ZtSubjob)
ZT_CONTAINER_DEFINE(ZtList<ZtSubjob>)
ZtSubjobList::~ZtSubjobList() = default;

void ZtSubjob::copyFrom(const ZtSubjob& other) {
  if (&other == this) return;
  id_ = other.id_;
  pid_ = other.pid_;
  address_ = other.address_;
  macAddress_ = other.macAddress_;
  lastUpdate_ = other.lastUpdate_;
  host_ = other.host_;
  status_ = other.status_;
  data_ = other.data_;
  result_ = other.result_;
  retry_ = other.retry_;
  count_ = other.count_;
  seq_ = other.seq_;
  timeStart_ = other.timeStart_;
  timeComplete_ = other.timeComplete_;
  timeCumulative_ = other.timeCumulative_;
  allocations_ = other.allocations_;
}

int ZtSubjob::slots() const {
  ZtReservationHash held;
  held.parse(allocations_);
  const ZtReservation* processors = held.find("host.processors");
  return processors ? processors->count() : 0;
}
