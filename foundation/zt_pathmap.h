#pragma once

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"

// An ordered table of text replacements between the names different machines
// give the same storage.
class ZtPathMap final : public ZtPack {
  ZT_RECORD(ZtPack, 154, "pathmap")
  template <class F>
  void fields(F& f) {
    f(1, "direct_map", directMap_);
    f(2, "direct_list", directList_);
  }

  ZtPathMap() = default;
  ZtPathMap(const ZtPathMap& other) : ZtPack() { copyFrom(other); }
  ZtPathMap& operator=(const ZtPathMap& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtPathMap& other);

  bool isEmpty() const { return directMap_.count() == 0; }
  const ZtStringList& list() const { return directList_; }
  const ZtStringHash& directMap() const { return directMap_; }
  // Appends one replacement: from is applied after every earlier one.
  // std::bad_alloc when the map cannot grow.
  void add(const ZtString& from, const ZtString& to);
  // Adds the entries of a configuration text's "direct" section.
  void parse(const ZtString& text);

 private:
  ZtStringHash directMap_;
  ZtStringList directList_;
};

// Made in zt_pathmap.cpp.
ZT_RECORD_EXTERN(ZtPathMap)
