#include "records/zt_command.h"

ZT_RECORD_DEFINE(ZtJobId)
ZT_RECORD_DEFINE(ZtWorkId)
ZT_RECORD_DEFINE(ZtCallbackId)
ZT_RECORD_DEFINE(ZtCommand)
ZT_RECORD_DEFINE(ZtBumpCommand)
ZT_RECORD_DEFINE(ZtModifyCommand)
ZT_RECORD_DEFINE(ZtOperation)
ZT_CONTAINER_DEFINE(ZtList<ZtJobId>)
ZT_CONTAINER_DEFINE(ZtHash<ZtJobId>)
ZT_CONTAINER_DEFINE(ZtList<ZtWorkId>)
ZT_CONTAINER_DEFINE(ZtList<ZtCallbackId>)
ZtJobIdList::~ZtJobIdList() = default;
ZtJobIdHash::~ZtJobIdHash() = default;
ZtWorkIdList::~ZtWorkIdList() = default;
ZtCallbackIdList::~ZtCallbackIdList() = default;

namespace {

// The first index of c in text, or -1.
int indexOf(const ZtString& text, char c) {
  for (int i = 0; i < text.length(); ++i)
    if (text.at(i) == c) return i;
  return -1;
}

// The integer value of text[from, to): a leading decimal number, 0 when there
// is none, saturated at the int range.
int integerOf(const ZtString& text, int from, int to) {
  if (to <= from) return 0;
  return ZtString(text.c_str() + from, to - from).toInt();
}

}  // namespace

void ZtJobId::parse(const ZtString& text) {
  int dot = indexOf(text, '.');
  if (dot < 0) {
    id_ = integerOf(text, 0, text.length());
    subId_ = kWholeJob;
    return;
  }
  id_ = integerOf(text, 0, dot);
  int subLength = text.length() - dot - 1;
  if (subLength == 0) {
    subId_ = kWholeJob;
  } else if (subLength == 1 && text.at(dot + 1) == '*') {
    subId_ = kAllSubjobs;
  } else {
    subId_ = integerOf(text, dot + 1, text.length());
  }
}

ZtString ZtJobId::toString() const {
  ZtString out(id_);
  if (subId_ == kAllSubjobs) {
    out.append(".*");
  } else if (subId_ >= 0) {
    out.appendChar('.');
    out.appendInt(subId_);
  }
  return out;
}

void ZtWorkId::parse(const ZtString& text) {
  int colon = indexOf(text, ':');
  if (colon < 0) {
    id_ = integerOf(text, 0, text.length());
    name_.clear();
    return;
  }
  id_ = integerOf(text, 0, colon);
  name_.setBytes(text.c_str() + colon + 1, text.length() - colon - 1);
}

ZtString ZtWorkId::toString() const {
  ZtString out(id_);
  if (!name_.empty()) {
    out.appendChar(':');
    out += name_;
  }
  return out;
}

void ZtCommand::copyFrom(const ZtCommand& other) {
  if (&other == this) return;
  filterList_.copyFrom(other.filterList_);
  jobIdList_.copyFrom(other.jobIdList_);
  workIdList_.copyFrom(other.workIdList_);
  callbackIdList_.copyFrom(other.callbackIdList_);
  groupList_.copyFrom(other.groupList_);
  restrictions_ = other.restrictions_;
  background_ = other.background_;
  limit_ = other.limit_;
  action_ = other.action_;
}
