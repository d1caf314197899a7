/*
 * Builds a tree of XML nodes from the leaves up and looks names up in it. open() starts a level,
 * addText(), addValue() and addChild() collect in the top one, and close() freezes it into a node
 * that addChild() can then hang on the level above. Nodes, copied names and copied texts come from
 * blocks that allocate() hands out piece by piece, while levels are scratch space reused for later
 * elements. Blocks and buffers are charged to budget_ before they are taken, and a refusal comes
 * back as false or null.
 */
#include "foundation/zt_xmldoc.h"

#include <cstring>
#include <new>

#include "foundation/zt_alloc.h"

namespace {

constexpr size_t kFirstBlock = size_t(64) << 10;
constexpr size_t kLargestBlock = size_t(4) << 20;

// FNV-1a, with another seed for children so that a child and a value of the same name start apart.
// Building and lookup must share this function, since the slots follow from it.
uint32_t nameHash(bool child, const char* s, int n) {
  uint32_t h = child ? 0x811C9DC5u ^ 0x5Bu : 0x811C9DC5u;
  for (int i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  return h;
}

// The growth of a vector that is full, counted; false when it does not fit.
template <class V>
bool growCharged(ZtReadBudget& budget, V& v) {
  if (v.size() < v.capacity()) return true;
  // The whole new capacity is charged, not the difference: a full vector of 8 pays for 16. After
  // true, the next push_back does not reallocate.
  size_t grown = v.capacity() < 8 ? 8 : v.capacity() * 2;
  if (!budget.charge(static_cast<int64_t>(grown * sizeof(typename V::value_type)))) return false;
  v.reserve(grown);
  return true;
}

}  // namespace

void ZtXmlDoc::BlockFree::operator()(char* p) const noexcept {
  // Memory from the aligned new must go back through the aligned delete, so each block remembers
  // how it was taken.
  if (aligned)
    ::operator delete(p, std::align_val_t(kZtHugePage));
  else
    ::operator delete(p);
}

ZtXmlDoc::ZtXmlDoc(ZtReadBudget& budget) : budget_(budget) {
  budget_.charge(static_cast<int64_t>(sizeof(Level)));
  levels_.emplace_back();
  levels_[0].generation = 1;
}

void* ZtXmlDoc::allocate(size_t bytes) {
  bytes = (bytes + 7) & ~size_t(7);
  if (bytes > left_) {
    // Block sizes double from 64 KiB to 4 MiB at the seventh; a larger request gets a block of its
    // own size. What was left of the previous block is given up.
    size_t size = blocks_.empty() ? kFirstBlock : kFirstBlock << (blocks_.size() < 6 ? blocks_.size() : 6);
    if (size > kLargestBlock) size = kLargestBlock;
    if (size < bytes) size = bytes;
    if (!budget_.charge(static_cast<int64_t>(size))) return nullptr;
    // Room in blocks_ is made before the block is taken, so that emplace_back cannot throw and
    // lose it.
    if (!growCharged(budget_, blocks_)) return nullptr;
    // A big document fills its blocks at once, which costs more in page
    // faults than in the filling unless they are huge pages.
    const bool aligned = size >= kZtHugePage && ztHugePages();
    char* block = aligned ? static_cast<char*>(::operator new(size, std::align_val_t(kZtHugePage)))
                          : static_cast<char*>(::operator new(size));
    blocks_.emplace_back(block, BlockFree{aligned});
    if (aligned) ztAskForHugePages(block, size);
    free_ = block;
    left_ = size;
  }
  void* p = free_;
  free_ += bytes;
  left_ -= bytes;
  return p;
}

bool ZtXmlDoc::reserve(std::string& s, size_t more) {
  size_t needed = s.size() + more;
  if (needed <= s.capacity()) return true;
  size_t grown = s.capacity() * 2 > needed ? s.capacity() * 2 : needed;
  if (!budget_.charge(static_cast<int64_t>(grown) + 1)) return false;
  s.reserve(grown);
  return true;
}

bool ZtXmlDoc::open() {
  if (budget_.exceeded()) return false;
  size_t next = static_cast<size_t>(depth_) + 1;
  if (levels_.size() <= next) {
    if (!growCharged(budget_, levels_)) return false;
    levels_.emplace_back();
  }
  // Taken only now, since growing levels_ moves the levels.
  Level& level = levels_[next];
  level.entries.clear();
  level.text.clear();
  level.view = nullptr;
  level.viewLength = 0;
  level.key = nullptr;
  level.keyLength = 0;
  level.keyCopied = false;
  level.heldObject = false;
  // Frees all the slots at once: a slot counts as taken only while its generation matches the
  // level's. New slots carry 0, so a level in use needs another number.
  ++level.generation;
  depth_ = static_cast<int>(next);
  return true;
}

const ZtXmlNode* ZtXmlDoc::close() {
  if (depth_ < 0 || budget_.exceeded()) return nullptr;
  Level& level = top();
  size_t count = level.entries.size();
  // Node and entries share one allocation, the entries right behind the node. Hashes and suffixes
  // stay in the level.
  ZtXmlNode* node = static_cast<ZtXmlNode*>(allocate(sizeof(ZtXmlNode) + count * sizeof(ZtXmlEntry)));
  if (!node) return nullptr;
  ZtXmlEntry* entries = reinterpret_cast<ZtXmlEntry*>(node + 1);
  for (size_t i = 0; i < count; ++i) entries[i] = level.entries[i].entry;
  node->entries = entries;
  node->count = static_cast<int32_t>(count);
  node->index = nullptr;
  node->indexMask = 0;
  // Done last: the parent is on top once the node exists, and a failed close() leaves the level
  // open.
  --depth_;
  return node;
}

int ZtXmlDoc::findBuilt(const Level& level, bool child, const char* name, int n, uint32_t hash) const {
  if (level.slots.empty()) return -1;
  uint32_t mask = static_cast<uint32_t>(level.slots.size() - 1);
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const Level::Slot& slot = level.slots[i];
    if (slot.generation != level.generation) return -1;
    const Level::Built& b = level.entries[slot.entry];
    if (b.hash == hash && sameName(b.entry, child, name, n)) return static_cast<int>(slot.entry);
  }
}

bool ZtXmlDoc::place(Level& level, const char* name, int n, bool stable, uint32_t hash, const void* target,
                     int textLength) {
  // Half full at most, so that every probe ends at a free slot.
  if ((level.entries.size() + 1) * 2 > level.slots.size()) {
    // 16 slots hold 8 entries; the ninth doubles them to 32. Entries are put in again by their
    // stored hashes.
    size_t size = level.slots.empty() ? 16 : level.slots.size() * 2;
    if (!budget_.charge(static_cast<int64_t>(size * sizeof(Level::Slot)))) return false;
    std::vector<Level::Slot> grown(size, Level::Slot{0, 0});
    uint32_t mask = static_cast<uint32_t>(size - 1);
    for (size_t e = 0; e < level.entries.size(); ++e) {
      uint32_t i = level.entries[e].hash & mask;
      while (grown[i].generation == level.generation) i = (i + 1) & mask;
      grown[i] = Level::Slot{level.generation, static_cast<uint32_t>(e)};
    }
    level.slots.swap(grown);
  }
  if (!growCharged(budget_, level.entries)) return false;
  const char* stored = name;
  // A stable name is kept by pointer, so its bytes must outlive the nodes; others are copied.
  if (!stable && n > 0) {
    char* copy = static_cast<char*>(allocate(static_cast<size_t>(n)));
    if (!copy) return false;
    std::memcpy(copy, name, static_cast<size_t>(n));
    stored = copy;
  }
  uint32_t mask = static_cast<uint32_t>(level.slots.size() - 1);
  uint32_t i = hash & mask;
  while (level.slots[i].generation == level.generation) i = (i + 1) & mask;
  // Nothing can be refused from here on by the budget, so no slot is left pointing at an entry
  // that was not added.
  level.slots[i] = Level::Slot{level.generation, static_cast<uint32_t>(level.entries.size())};
  level.entries.push_back(Level::Built{ZtXmlEntry{stored, target, n, textLength}, hash, 0});
  return true;
}

bool ZtXmlDoc::add(bool child, const char* name, int n, bool stable, const void* target, int textLength) {
  if (budget_.exceeded()) return false;
  Level& level = top();
  uint32_t hash = nameHash(child, name, n);
  int taken = findBuilt(level, child, name, n, hash);
  if (taken < 0) return place(level, name, n, stable, hash, target, textLength);
  // A repeated name: the first free of name1, name2, ...; the base name
  // remembers where to start the next time.
  int suffix = level.entries[static_cast<size_t>(taken)].nextSuffix;
  if (suffix < 1) suffix = 1;
  numbered_.clear();
  // Room for the name and the digits of an int, so that the loop does not grow the string
  // uncharged.
  if (!reserve(numbered_, static_cast<size_t>(n) + 11)) return false;
  numbered_.assign(name, static_cast<size_t>(n));
  // Three times "item" gives item, item1 and item2. Had an item1 been there already, the second
  // "item" would become item2.
  for (;;) {
    numbered_.resize(static_cast<size_t>(n));
    numbered_ += std::to_string(suffix);
    uint32_t h = nameHash(child, numbered_.data(), static_cast<int>(numbered_.size()));
    if (findBuilt(level, child, numbered_.data(), static_cast<int>(numbered_.size()), h) < 0) {
      if (!place(level, numbered_.data(), static_cast<int>(numbered_.size()), false, h, target, textLength))
        return false;
      break;
    }
    ++suffix;
  }
  // place() may have moved the entries, hence the index rather than a kept reference.
  level.entries[static_cast<size_t>(taken)].nextSuffix = suffix + 1;
  return true;
}

bool ZtXmlDoc::addText(const char* s, int n, bool stable) {
  Level& level = top();
  if (n <= 0) return true;
  // Stable text is held as a view, without copying, as long as each piece begins where the last
  // ended. Otherwise the view moves to level.text, so only one of the two holds text at a time.
  if (stable && level.text.empty()) {
    if (!level.view) {
      level.view = s;
      level.viewLength = static_cast<size_t>(n);
      return true;
    }
    if (s == level.view + level.viewLength) {
      level.viewLength += static_cast<size_t>(n);
      return true;
    }
  }
  if (level.view) {
    if (!reserve(level.text, level.viewLength)) return false;
    level.text.assign(level.view, level.viewLength);
    level.view = nullptr;
    level.viewLength = 0;
  }
  if (!reserve(level.text, static_cast<size_t>(n))) return false;
  level.text.append(s, static_cast<size_t>(n));
  return true;
}

void ZtXmlDoc::clearText() {
  Level& level = top();
  level.text.clear();
  level.view = nullptr;
  level.viewLength = 0;
}

bool ZtXmlDoc::addValue(const char* name, int n, bool stable) {
  Level& level = top();
  if (level.view) return add(false, name, n, stable, level.view, static_cast<int>(level.viewLength));
  static const char kEmpty[] = "";
  const char* text = kEmpty;
  size_t length = level.text.size();
  if (length > 0) {
    // level.text is reused by later elements, so the value needs its own copy.
    char* copy = static_cast<char*>(allocate(length + 1));
    if (!copy) return false;
    std::memcpy(copy, level.text.data(), length);
    copy[length] = 0;
    text = copy;
  }
  return add(false, name, n, stable, text, static_cast<int>(length));
}

bool ZtXmlDoc::addChild(const char* name, int n, const ZtXmlNode* child) {
  return add(true, name, n, false, child, -1);
}

void ZtXmlDoc::buildIndex(const ZtXmlNode* node) {
  // At least twice the count, so that probes meet a free slot: 9 entries get 32.
  uint32_t size = 16;
  while (size < static_cast<uint32_t>(node->count) * 2) size *= 2;
  // Reading may not spend the budget on an index: without one, lookups scan.
  if (!budget_.affords(static_cast<int64_t>(size) * 4 + static_cast<int64_t>(kLargestBlock))) return;
  uint32_t* index = static_cast<uint32_t*>(allocate(size_t(size) * 4));
  if (!index) return;
  std::memset(index, 0, size_t(size) * 4);
  uint32_t mask = size - 1;
  for (int e = 0; e < node->count; ++e) {
    const ZtXmlEntry& entry = node->entries[e];
    uint32_t i = nameHash(entry.isChild(), entry.name, entry.nameLength) & mask;
    while (index[i]) i = (i + 1) & mask;
    // Stored plus one, because 0 means a free slot.
    index[i] = static_cast<uint32_t>(e) + 1;
  }
  // Nodes lie in writable blocks, so the cast is valid. It also means that a lookup can change the
  // document, so lookups from several threads need a lock.
  ZtXmlNode* writable = const_cast<ZtXmlNode*>(node);
  writable->index = index;
  writable->indexMask = mask;
}

const ZtXmlEntry* ZtXmlDoc::findAnywhere(const ZtXmlNode* node, bool child, const char* name, int n, int& next) {
  const ZtXmlEntry* entries = node->entries;
  const int count = node->count;
  int found = -1;
  // Small nodes are scanned; a larger one gets its index at its first lookup here. If the budget
  // does not allow one, the scan below still finds the name.
  if (count > 8 && !node->index) buildIndex(node);
  if (node->index) {
    uint32_t mask = node->indexMask;
    for (uint32_t i = nameHash(child, name, n) & mask; node->index[i]; i = (i + 1) & mask) {
      int e = static_cast<int>(node->index[i]) - 1;
      if (sameName(entries[e], child, name, n)) {
        found = e;
        break;
      }
    }
  } else {
    for (int e = 0; e < count; ++e) {
      if (sameName(entries[e], child, name, n)) {
        found = e;
        break;
      }
    }
  }
  if (found < 0) return nullptr;
  // Set just behind the hit; on a miss next keeps its value.
  next = found + 1;
  return &entries[found];
}
