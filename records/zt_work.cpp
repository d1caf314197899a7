/*
 * Defines the work record and container code out of line and builds keys such as "12:render".
 */
#include "records/zt_work.h"

ZT_RECORD_DEFINE(ZtWork)
ZT_CONTAINER_DEFINE(ZtList<ZtWork>)
ZT_CONTAINER_DEFINE(ZtHash<ZtWork>)
ZtWorkList::~ZtWorkList() = default;
ZtWorkHash::~ZtWorkHash() = default;

ZtString ZtWork::workId() const {
  ZtString id;
  id.appendInt(pid_);
  id.appendChar(':');
  id += name_;
  return id;
}
