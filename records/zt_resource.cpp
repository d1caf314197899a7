#include "records/zt_resource.h"

#include "foundation/zt_log.h"
#include "foundation/zt_tokenizer.h"
#include "records/zt_names.h"

ZT_RECORD_DEFINE(ZtResource)
ZT_RECORD_DEFINE(ZtReservation)
ZT_CONTAINER_DEFINE(ZtList<ZtResource>)
ZT_CONTAINER_DEFINE(ZtHash<ZtResource>)
ZT_CONTAINER_DEFINE(ZtList<ZtReservation>)
ZT_CONTAINER_DEFINE(ZtHash<ZtReservation>)
ZtResourceList::~ZtResourceList() = default;
ZtResourceHash::~ZtResourceHash() = default;
ZtReservationList::~ZtReservationList() = default;
ZtReservationHash::~ZtReservationHash() = default;

namespace {

const ZtNameCode kResourceClasses[] = {
    {kZtResourceUnlimited, "unlimited"},    {kZtResourceHost, "host"},
    {kZtResourceGlobal, "global"},          {kZtResourceScoped, "scoped"},
    {kZtResourceLicense, "license"},        {kZtResourceScopedLicense, "scopedlicense"},
    {kZtResourceGlobalHost, "global_host"}, {kZtResourceLicenseHost, "license_host"},
};

// The sign behind a host count.
const ZtNameCode kGreedySigns[] = {
    {ZtReservation::kAtLeast, "+"},
    {ZtReservation::kAll, "*"},
    {ZtReservation::kAtMost, "-"},
};

// Classes whose declarations and reservations carry counts.
bool isCounted(int cls) { return cls >= kZtResourceHost && cls <= kZtResourceLicenseHost; }

// The class code and the name of "class.name".
void splitFullName(const ZtString& text, int& cls, ZtString& name) {
  ZtString clsText, rest;
  splitAtDot(text, clsText, rest);
  cls = ztResourceClassCode(clsText);
  name = rest;
}

ZtString joinFullName(int cls, const ZtString& name) {
  ZtString out(ztResourceClassName(cls));
  out.appendChar('.');
  out += name;
  return out;
}

}  // namespace

int ztResourceClassCode(const ZtString& name) { return ztCodeOfName(kResourceClasses, name, 0); }

const char* ztResourceClassName(int code) { return ztNameOfCode(kResourceClasses, code, "unknown"); }

// --- ZtResource

void ZtResource::copyFrom(const ZtResource& other) {
  if (&other == this) return;
  name_ = other.name_;
  total_ = other.total_;
  used_ = other.used_;
  cls_ = other.cls_;
}

ZtString ZtResource::fullName() const { return joinFullName(cls_, name_); }

void ZtResource::setFullName(const ZtString& text) { splitFullName(text, cls_, name_); }

void ZtResource::parse(const ZtString& text) {
  ZtString key, definition;
  if (!splitKeyValue(text, key, definition)) return;
  setFullName(key);
  if (std::unique_ptr<ZtValue> source = createValue(definition)) {
    setValueSource(std::move(source));
    return;
  }
  ZtStringList tokens;
  tokenizeExpression(definition, tokens);
  if (!isCounted(cls_)) return;
  if (tokens.count() == 1) {
    used_ = 0;
    total_ = tokens.at(0)->toInt();
  } else if (tokens.count() >= 3) {
    used_ = tokens.at(0)->toInt();
    total_ = tokens.at(2)->toInt();
  }
}

bool parseResourceList(ZtResourceList& list, const ZtString& text) {
  list.clear();
  ZtStringList items;
  splitQuotedList(text, items);
  bool whole = true;
  items.forEach([&](const ZtString& item) {
    if (!whole) return;
    ZtResource* r = new ZtResource();
    r->parse(item);
    if (list.append(r)) return;
    delete r;
    whole = false;
  });
  if (!whole) ztLogError("the resource list cannot grow.");
  return whole;
}

// --- ZtReservation

ZtString ZtReservation::toString() const { return joinFullName(cls_, name_); }

void ZtReservation::parse(const ZtString& text) {
  ZtStringList tokens;
  tokenizeExpression(text, tokens);
  const int n = tokens.count();
  if (n < 1) return;
  splitFullName(*tokens.at(0), cls_, name_);
  // The second token is the "=".
  if (cls_ == kZtResourceHost) {
    if (n < 3) return;
    maximum_ = 0;
    greediness_ = kExact;
    const ZtString& amount = *tokens.at(2);
    if (ztIsName(amount, "all")) {
      count_ = 1;
      greediness_ = kAll;
      return;
    }
    count_ = amount.toInt();
    if (n >= 4) greediness_ = ztCodeOfName(kGreedySigns, *tokens.at(3), kExact);
    if (n >= 5) {
      int upper = tokens.at(4)->toInt();
      if (upper > 0) maximum_ = upper;
    }
  } else if (isCounted(cls_)) {
    if (n >= 3) count_ = tokens.at(2)->toInt();
  }
}

// --- ZtReservationHash

void ZtReservationHash::parse(const ZtString& text) {
  clear();
  ZtStringList items;
  splitQuotedList(text, items);
  items.forEach([this](const ZtString& item) {
    ZtReservation* r = new ZtReservation();
    r->parse(item);
    insertOrRegrow(r, new ZtString(r->toString()));
  });
}
