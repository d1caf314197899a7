#include "records/zt_work.h"

ZtString ZtWork::workId() const {
  ZtString id;
  id.appendInt(pid_);
  id.appendChar(':');
  id += name_;
  return id;
}
