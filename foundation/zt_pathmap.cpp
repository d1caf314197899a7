#include "foundation/zt_pathmap.h"

void ZtPathMap::copyFrom(const ZtPathMap& other) {
  if (&other == this) return;
  directMap_.copyFrom(other.directMap_);
  directList_.copyFrom(other.directList_);
}

void ZtPathMap::add(const ZtString& from, const ZtString& to) {
  directList_.append(new ZtString(from));
  directMap_.insertKeyCopy(new ZtString(to), from);
}
