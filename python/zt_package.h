#pragma once

// A job's package (and a work item's result package): a tree of named
// values stored as text, "(" name "=" value child* ")", where \ ( ) = in a
// name or a value carry a backslash before them.

#include <memory>
#include <vector>

#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// Deepest tree a text or a Python value may give; deeper input is refused.
constexpr int kZtMaxPackageDepth = kZtMaxNesting;

class ZtPackageNode {
 public:
  ZtPackageNode() = default;
  ZtPackageNode(const ZtPackageNode&) = delete;
  ZtPackageNode& operator=(const ZtPackageNode&) = delete;
  // Takes the tree apart without recursion.
  ~ZtPackageNode();

  // An empty name or value counts as none.
  const ZtString& name() const { return name_; }
  void setName(const ZtString& name) { name_ = name; }
  const ZtString& value() const { return value_; }
  void setValue(const ZtString& value) { value_ = value; }
  ZtString& valueRef() { return value_; }
  ZtString& nameRef() { return name_; }

  int childCount() const { return static_cast<int>(children_.size()); }
  const ZtPackageNode* child(int i) const {
    return i >= 0 && i < childCount() ? children_[static_cast<size_t>(i)].get() : nullptr;
  }
  // Appends a new child (or the one given) and lends it.
  ZtPackageNode* addChild();
  ZtPackageNode* addChild(std::unique_ptr<ZtPackageNode> child);

 private:
  ZtString name_;
  ZtString value_;
  std::vector<std::unique_ptr<ZtPackageNode>> children_;
};

// The text form of a tree.
ZtString packageToString(const ZtPackageNode& root);

enum ZtPackageParse {
  kZtPackageEmpty,    // empty text: no tree
  kZtPackageOk,       // a tree (a text not starting with "(" gives an empty root)
  kZtPackageTooDeep,  // nested deeper than kZtMaxPackageDepth
};

// Reads a text into a tree. A missing ")" at the end is taken as there; a
// child that does not start with "(" is dropped with the one character.
ZtPackageParse packageFromString(const ZtString& text, std::unique_ptr<ZtPackageNode>& out);
