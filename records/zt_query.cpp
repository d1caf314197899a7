#include "records/zt_query.h"

ZT_RECORD_DEFINE(ZtField)
ZT_RECORD_DEFINE(ZtFilter)
ZT_RECORD_DEFINE(ZtQuery)
ZT_RECORD_DEFINE(ZtOrder)
ZT_CONTAINER_DEFINE(ZtList<ZtField>)
ZT_CONTAINER_DEFINE(ZtList<ZtFilter>)
ZtFieldList::~ZtFieldList() = default;
ZtFilterList::~ZtFilterList() = default;

bool ZtField::isSign(char c) {
  return c == '~' || c == '=' || c == '>' || c == '<' || c == '%' || c == '*';
}

void ZtField::set(const ZtString& text) {
  if (text.length() > 0 && isSign(text.at(0))) {
    sign_ = text.at(0);
    name_.setBytes(text.c_str() + 1, text.length() - 1);
    return;
  }
  name_ = text;
}

ZtFilter::ZtFilter(const ZtString& name, const ZtString& valueText) : name_(name) {
  // A filter without its value would select something else.
  ztAppendOrThrow(values_, new ZtField(valueText));
}

void ZtFilter::copyFrom(const ZtFilter& other) {
  if (&other == this) return;
  name_ = other.name_;
  neg_ = other.neg_;
  sign_ = other.sign_;
  values_.copyFrom(other.values_);
}
