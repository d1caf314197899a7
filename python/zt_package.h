#pragma once

#include <memory>
#include <string>
#include <vector>

// The text form of a job package or a work result: nested nodes
// "(" name "=" value child* ")", with \ ( ) = escaped by a backslash in names
// and values. A node owns its texts and its children; a name or value may be
// absent, which is not the same as empty.
class PackageNode {
 public:
  // Deeper trees are refused, by the parser and by the conversions, so that
  // hostile or cyclic input ends cleanly instead of overflowing the stack.
  static constexpr int kMaxDepth = 200;

  PackageNode() = default;
  PackageNode(const PackageNode&) = delete;
  PackageNode& operator=(const PackageNode&) = delete;

  static std::unique_ptr<PackageNode> create() { return std::unique_ptr<PackageNode>(new PackageNode); }

  void setName(const std::string& text) {
    name_ = text;
    hasName_ = true;
  }
  void setValue(const std::string& text) {
    value_ = text;
    hasValue_ = true;
  }
  bool hasName() const { return hasName_; }
  bool hasValue() const { return hasValue_; }
  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  size_t valueLength() const { return hasValue_ ? value_.size() : 0; }
  int childCount() const { return static_cast<int>(children_.size()); }
  // Null outside 0..childCount()-1.
  PackageNode* child(int i) const {
    return i < 0 || i >= childCount() ? nullptr : children_[static_cast<size_t>(i)].get();
  }
  void addChild(std::unique_ptr<PackageNode> child) { children_.push_back(std::move(child)); }

 private:
  std::string name_;
  std::string value_;
  bool hasName_ = false;
  bool hasValue_ = false;
  std::vector<std::unique_ptr<PackageNode>> children_;
};

// The text form of a tree (nodes deeper than kMaxDepth are not written; the
// conversions never build such trees).
std::string packageToString(const PackageNode& node);

enum class PackageParse { Ok, Empty, TooDeep };
// Parses the text into out (null for an empty text). Text that does not start
// with "(" gives an empty root; a missing ")" at the end is tolerated; a
// trailing backslash ends the name or value being read.
PackageParse packageFromString(const std::string& text, std::unique_ptr<PackageNode>& out);
