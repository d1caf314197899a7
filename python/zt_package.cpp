#include "python/zt_package.h"

namespace {

void appendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')' || c == '=') out += '\\';
    out += c;
  }
}

void write(std::string& out, const PackageNode& node, int depth) {
  out += '(';
  appendEscaped(out, node.name());
  out += '=';
  appendEscaped(out, node.value());
  if (depth < PackageNode::kMaxDepth) {
    for (int i = 0; i < node.childCount(); ++i) write(out, *node.child(i), depth + 1);
  }
  out += ')';
}

class Parser {
 public:
  explicit Parser(const std::string& text) : p_(text.data()), n_(text.size()) {}

  // False when the character at the cursor does not open a node; tooDeep_
  // stops the whole parse.
  bool node(PackageNode& out, int depth) {
    if (depth > PackageNode::kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    if (i_ >= n_ || p_[i_] != '(') return false;
    ++i_;
    std::string name = take(false);
    if (!name.empty()) out.setName(name);
    if (i_ < n_) ++i_;  // the "="
    std::string value = take(true);
    if (!value.empty()) out.setValue(value);
    while (i_ < n_ && p_[i_] != ')' && !tooDeep_) {
      std::unique_ptr<PackageNode> child = PackageNode::create();
      if (node(*child, depth + 1)) {
        out.addChild(std::move(child));
      } else if (!tooDeep_) {
        ++i_;
      }
    }
    if (i_ < n_) ++i_;  // the ")"
    return true;
  }
  bool tooDeep() const { return tooDeep_; }

 private:
  // A name ends at an unescaped "="; a value at an unescaped "(" or ")".
  std::string take(bool value) {
    std::string out;
    while (i_ < n_) {
      char c = p_[i_];
      if (c == '\\') {
        if (++i_ >= n_) break;
        out += p_[i_++];
        continue;
      }
      if (value ? (c == '(' || c == ')') : c == '=') break;
      out += c;
      ++i_;
    }
    return out;
  }

  const char* p_;
  size_t n_;
  size_t i_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

std::string packageToString(const PackageNode& node) {
  std::string out;
  write(out, node, 0);
  return out;
}

PackageParse packageFromString(const std::string& text, std::unique_ptr<PackageNode>& out) {
  out.reset();
  if (text.empty()) return PackageParse::Empty;
  std::unique_ptr<PackageNode> root = PackageNode::create();
  Parser parser(text);
  parser.node(*root, 0);
  if (parser.tooDeep()) return PackageParse::TooDeep;
  out = std::move(root);
  return PackageParse::Ok;
}
