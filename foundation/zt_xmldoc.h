#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zt_pack.h"

struct ZtXmlNode;

// One element of a parsed node: a simple element's text or a nested object,
// under its (numbered) element name.
struct ZtXmlEntry {
  const char* name;
  // A value's text (followed by a zero byte or by the '<' of the document
  // that ends it, so that a number read from it ends there), or a child's ZtXmlNode.
  const void* target;
  int32_t nameLength;
  int32_t textLength;  // -1 for a child
  bool isChild() const { return textLength < 0; }
  const char* text() const { return static_cast<const char*>(target); }
  const ZtXmlNode* child() const { return static_cast<const ZtXmlNode*>(target); }
};

struct ZtXmlNode {
  const ZtXmlEntry* entries;
  int32_t count;
  // Made on the first lookup that the order of the entries does not answer.
  uint32_t* index;
  uint32_t indexMask;
};

// A parsed XML document, held in a few large blocks: a node per object
// element, its entries in document order. Records read their fields in the
// order they were written, so a lookup mostly finds its entry right after
// the one found before.
//
// Built one level at a time: a level is the node being read at that depth,
// with the text and the key the parse gathers for it. Everything built is
// counted against the document's budget; a false or null result means it
// was spent (nothing is built after that).
class ZtXmlDoc {
 public:
  struct Level {
    // The name of the simple element being read: an object inside it is
    // filed under it. In the document, or else in keyCopy (which moves with
    // the level).
    const char* key = nullptr;
    int keyLength = 0;
    bool keyCopied = false;
    std::string keyCopy;
    const char* keyText() const { return keyCopied ? keyCopy.data() : key; }
    // The element being read enclosed an object: its own text is only layout.
    bool heldObject = false;

   private:
    friend class ZtXmlDoc;
    // The text gathered: in the document itself while it is one piece of it, else copied.
    std::string text;
    const char* view = nullptr;
    size_t viewLength = 0;
    struct Built {
      ZtXmlEntry entry;
      uint32_t hash;
      int32_t nextSuffix;  // where the free numbered names of this one begin
    };
    struct Slot {
      uint32_t generation;
      uint32_t entry;
    };
    std::vector<Built> entries;
    std::vector<Slot> slots;  // by name, for the node being built (generation-stamped)
    uint32_t generation = 0;
  };

  explicit ZtXmlDoc(ZtReadBudget& budget);
  ZtXmlDoc(const ZtXmlDoc&) = delete;
  ZtXmlDoc& operator=(const ZtXmlDoc&) = delete;

  ZtReadBudget& budget() { return budget_; }

  // The root is open at depth 0.
  int depth() const { return depth_; }
  Level& top() { return levels_[static_cast<size_t>(depth_)]; }
  bool open();
  // Finishes the deepest open node; the root too, which ends the building.
  const ZtXmlNode* close();
  // The text of the deepest open node. Stable bytes stay where they are
  // (the document outlives the tree) until a piece that does not follow them comes.
  bool addText(const char* s, int n, bool stable);
  void clearText();
  // Stores under name, or under name followed by 1, 2, ... (the first free)
  // when the node holds that name already; values and children are named
  // apart. A value is the text gathered; a child is a closed node. A stable
  // name is not copied.
  bool addValue(const char* name, int n, bool stable);
  bool addChild(const char* name, int n, const ZtXmlNode* child);

  // The entry of that kind and name, or null; next is the reader's place in
  // the node (where the following lookup starts).
  const ZtXmlEntry* find(const ZtXmlNode* node, bool child, const char* name, int n, int& next) {
    const ZtXmlEntry* entries = node->entries;
    // The entry after the last one found, then that one again (a list asks
    // for an item's name more than once).
    if (next < node->count && sameName(entries[next], child, name, n)) return &entries[next++];
    if (next > 0 && next <= node->count && sameName(entries[next - 1], child, name, n)) return &entries[next - 1];
    return findAnywhere(node, child, name, n, next);
  }

  static bool sameName(const ZtXmlEntry& e, bool child, const char* name, int n) {
    if (e.isChild() != child || e.nameLength != n) return false;
    for (int i = 0; i < n; ++i)
      if (e.name[i] != name[i]) return false;
    return true;
  }

  // Grows s to hold n more bytes, counting what that allocates.
  bool reserve(std::string& s, size_t more);

 private:
  bool add(bool child, const char* name, int n, bool stable, const void* target, int textLength);
  int findBuilt(const Level& level, bool child, const char* name, int n, uint32_t hash) const;
  bool place(Level& level, const char* name, int n, bool stable, uint32_t hash, const void* target,
             int textLength);
  void* allocate(size_t bytes);
  void buildIndex(const ZtXmlNode* node);
  const ZtXmlEntry* findAnywhere(const ZtXmlNode* node, bool child, const char* name, int n, int& next);

  ZtReadBudget& budget_;
  std::vector<Level> levels_;
  int depth_ = 0;
  // The node tree's storage; the big blocks lie on huge-page bounds.
  struct BlockFree {
    bool aligned;
    void operator()(char* p) const noexcept;
  };
  std::vector<std::unique_ptr<char, BlockFree>> blocks_;
  char* free_ = nullptr;
  size_t left_ = 0;
  std::string numbered_;
};
