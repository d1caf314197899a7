#include "records/zt_event.h"

ZT_RECORD_DEFINE(ZtPost)
ZT_RECORD_DEFINE(ZtEvent)
ZT_RECORD_DEFINE(ZtSubscription)
ZT_CONTAINER_DEFINE(ZtList<ZtPost>)
ZT_CONTAINER_DEFINE(ZtList<ZtEvent>)
ZT_CONTAINER_DEFINE(ZtList<ZtSubscription>)
ZtPostList::~ZtPostList() = default;
ZtEventList::~ZtEventList() = default;
ZtSubscriptionList::~ZtSubscriptionList() = default;

void ZtPost::copyFrom(const ZtPost& other) {
  if (&other == this) return;
  pid_ = other.pid_;
  id_ = other.id_;
  port_ = other.port_;
  triggers_ = other.triggers_;
  address_ = other.address_;
}
