#include "foundation/zt_pathmap.h"

#include "foundation/zt_configfile.h"

ZT_RECORD_DEFINE(ZtPathMap)

void ZtPathMap::copyFrom(const ZtPathMap& other) {
  if (&other == this) return;
  directMap_.copyFrom(other.directMap_);
  directList_.copyFrom(other.directList_);
}

void ZtPathMap::add(const ZtString& from, const ZtString& to) {
  // A map without one of its entries would convert paths wrongly.
  ztAppendOrThrow(directList_, new ZtString(from));
  directMap_.insertKeyCopy(new ZtString(to), from);
}

void ZtPathMap::parse(const ZtString& text) {
  // Settings before any header belong to "direct", as does a [direct] section.
  ZtConfigFile file;
  file.setDefaultSection("direct");
  file.parse(text);
  const ZtConfig* direct = file.getSection("direct");
  if (!direct) return;
  // Entry by entry, exactly as a map filled one replacement at a time.
  direct->optionList().forEach([&](const ZtString& from) { add(from, direct->get(from)); });
}
