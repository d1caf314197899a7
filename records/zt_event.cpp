#include "records/zt_event.h"

void ZtPost::copyFrom(const ZtPost& other) {
  if (&other == this) return;
  pid_ = other.pid_;
  id_ = other.id_;
  port_ = other.port_;
  triggers_ = other.triggers_;
  address_ = other.address_;
}
