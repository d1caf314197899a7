#pragma once

#include <memory>

#include "foundation/zt_hash.h"
#include "foundation/zt_pack.h"

// One node of a parsed XML document: the object elements it holds by the
// name that enclosed them, and the text of its simple elements by name.
class ZtPackObj final : public ZtPack {
  ZT_RECORD_TYPE(156, "pack_obj")
  void packBinary(ZtBinWriter&) const override {}
  void unpackBinary(ZtBinReader&) override {}
  void packXml(ZtXmlWriter&) const override {}
  void unpackXml(ZtXmlReader&) override {}

  ZtPackObjHash children;
  ZtBaseHash<ZtString> values;
  ZtString text;
  ZtString currentKey;
  // The element being read enclosed an object: its own text is only layout.
  bool heldObject = false;

  // Stores under name, or under name followed by 1, 2, ... when taken. With a
  // budget, what this allocates is counted against it; false (nothing
  // stored, the caller keeps the item) once it does not fit.
  bool addChild(const ZtString& name, ZtPackObj* child, ZtReadBudget* budget = nullptr);
  bool addValue(const ZtString& name, ZtString* value, ZtReadBudget* budget = nullptr);

 private:
  template <class T>
  static bool addNumbered(ZtBaseHash<T>& into, std::unique_ptr<ZtSimpleHash<int>>& next, const ZtString& name,
                          T* item, ZtReadBudget* budget);

  // For each repeated base name, the suffix from which the next free name is
  // searched; made only once a name repeats (most nodes never need one).
  std::unique_ptr<ZtSimpleHash<int>> nextChild_;
  std::unique_ptr<ZtSimpleHash<int>> nextValue_;
};
