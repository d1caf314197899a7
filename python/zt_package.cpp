#include "python/zt_package.h"

#include <utility>

ZtPackageNode::~ZtPackageNode() {
  std::vector<std::unique_ptr<ZtPackageNode>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<ZtPackageNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& c : node->children_) pending.push_back(std::move(c));
    node->children_.clear();
  }
}

ZtPackageNode* ZtPackageNode::addChild() { return addChild(std::make_unique<ZtPackageNode>()); }

ZtPackageNode* ZtPackageNode::addChild(std::unique_ptr<ZtPackageNode> child) {
  children_.push_back(std::move(child));
  return children_.back().get();
}

namespace {

void appendEscaped(ZtString& out, const ZtString& text) {
  const char* p = text.c_str();
  for (int i = 0, n = text.length(); i < n; ++i) {
    char c = p[i];
    if (c == '\\' || c == '(' || c == ')' || c == '=') out.appendChar('\\');
    out.appendChar(c);
  }
}

void writeNode(ZtString& out, const ZtPackageNode& node) {
  out.appendChar('(');
  appendEscaped(out, node.name());
  out.appendChar('=');
  appendEscaped(out, node.value());
  for (int i = 0, n = node.childCount(); i < n; ++i) writeNode(out, *node.child(i));
  out.appendChar(')');
}

class Parser {
 public:
  explicit Parser(const ZtString& text) : p_(text.c_str()), n_(text.length()) {}

  // False when the node does not start with "(".
  bool node(ZtPackageNode& into, int depth) {
    if (depth > kZtMaxPackageDepth) {
      tooDeep_ = true;
      return true;
    }
    if (pos_ >= n_ || p_[pos_] != '(') return false;
    ++pos_;
    scan(into.nameRef(), "=");
    ++pos_;  // the "="
    scan(into.valueRef(), "()");
    while (pos_ < n_ && p_[pos_] != ')' && !tooDeep_) {
      auto child = std::make_unique<ZtPackageNode>();
      if (node(*child, depth + 1)) {
        into.addChild(std::move(child));
      } else {
        ++pos_;
      }
    }
    ++pos_;  // the ")"
    return true;
  }

  bool tooDeep() const { return tooDeep_; }

 private:
  // Up to the first unescaped stop character; a backslash makes the next
  // character plain and is dropped, a trailing one ends the text.
  void scan(ZtString& out, const char* stops) {
    out.clear();
    while (pos_ < n_) {
      int start = pos_;
      while (pos_ < n_ && p_[pos_] != '\\' && !isStop(p_[pos_], stops)) ++pos_;
      if (pos_ > start) out.appendBytes(p_ + start, pos_ - start);
      if (pos_ >= n_ || p_[pos_] != '\\') return;
      if (++pos_ >= n_) return;
      out.appendChar(p_[pos_++]);
    }
  }

  static bool isStop(char c, const char* stops) {
    for (; *stops; ++stops)
      if (*stops == c) return true;
    return false;
  }

  const char* p_;
  int n_;
  int pos_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

ZtString packageToString(const ZtPackageNode& root) {
  ZtString out;
  writeNode(out, root);
  return out;
}

ZtPackageParse packageFromString(const ZtString& text, std::unique_ptr<ZtPackageNode>& out) {
  out.reset();
  if (text.empty()) return kZtPackageEmpty;
  auto root = std::make_unique<ZtPackageNode>();
  Parser parser(text);
  parser.node(*root, 1);
  if (parser.tooDeep()) return kZtPackageTooDeep;
  out = std::move(root);
  return kZtPackageOk;
}
