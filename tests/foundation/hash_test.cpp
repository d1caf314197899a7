/*
 * Pins down the behaviour of the string-keyed hash tables: where a key lands, when a table
 * rebuilds, who owns keys and values, and what the packed and XML forms contain. Slot tests work
 * from a hash value taken modulo the table size and probed in a fixed run, so their literal slot
 * numbers hold only for the hash formula and the starting size of 17. Ownership tests store a
 * value type that counts its live objects and expect that count back at zero once the table is
 * gone. Tests that depend on a rebuild's size seed the shared random generator first, so the order
 * of draws matters there. The later tests load tables with keys of one hash value, or keys
 * containing zero bytes, and compare count, lookups and packed output with a plain model.
 */
#include <gtest/gtest.h>

#include "support/zt_test_alloc.h"
#include "support/zt_test_bytes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_random.h"
#include "foundation/zt_string.h"

namespace {


// An owned value that shows leaks and double deletes. live is shared by all tests in the program,
// so a test that leaves an object behind also upsets the counts of the tests after it. copyFrom
// moves only the id and leaves live alone, because no object is made by it.
struct Counted {
  static int live;
  int id;
  explicit Counted(int i = 0) : id(i) { ++live; }
  ~Counted() { --live; }
  void copyFrom(const Counted& other) { id = other.id; }
};
int Counted::live = 0;

// A value that holds a hash of its own kind.
struct Tree {
  // The table is held by value, so copying a node copies its whole subtree: children.copyFrom ends
  // up in this copyFrom again for the nodes below, until it reaches a node without children.
  int value = 0;
  ZtBaseHash<Tree> children;
  void copyFrom(const Tree& other) {
    value = other.value;
    children.copyFrom(other.children);
  }
};

// A minimal record used as a hash value. Its type number 254 shows up as 0xFE in the packed bytes
// that the record test expects, and field number 1 becomes the tag of x, so changing either one
// breaks those bytes.
class Pt : public ZtPack {
  ZT_RECORD(ZtPack, 254, "pt")
  template <class F>
  void fields(F& f) {
    f(1, "x", x);
  }
  int x = 0;
};

class PtHash : public ZtHash<Pt> {
  ZT_RECORD_TYPE(253, "pt_hash")
};

// Passes the length along, so zero bytes inside the text stay part of the key. Building the key
// from c_str() would cut "a\0x" down to "a".
ZtString key(const std::string& s) { return ZtString(s.data(), static_cast<int>(s.size())); }

// The keys of a table, sorted.
template <class H>
std::vector<std::string> sortedKeys(const H& h) {
  // Filled through copyKeys, so the list owns its strings and can free them when it goes out of
  // scope. With keys() it would hold the table's own strings and would have to be released first.
  ZtStringList l;
  h.copyKeys(l);
  std::vector<std::string> out;
  // The explicit length keeps zero bytes here too, as in key().
  for (int i = 0; i < l.count(); ++i) out.emplace_back(l.at(i)->c_str(), static_cast<size_t>(l.at(i)->length()));
  // The table hands out keys in slot order, which changes with the table size. Sorting gives the
  // tests an order they can write down.
  std::sort(out.begin(), out.end());
  return out;
}

// Keys that all hash alike: "ab" and "ha" hash alike, and so does every text
// made of blocks of the two, block for block.
std::vector<std::string> sameHashKeys(int blocks) {
  // Gives 2^blocks distinct keys of 2 * blocks bytes each. The shift is done in int, so blocks has
  // to stay below 31; the tests use 6, 10 and 16.
  std::vector<std::string> out;
  for (int bits = 0; bits < (1 << blocks); ++bits) {
    std::string s;
    // Bit b picks block b: with blocks = 2, bits = 2 gives "abha". The block at position b adds
    // 783 * 7^(2b) to the hash whichever of the two it is, so the choice never changes the sum.
    for (int b = 0; b < blocks; ++b) s += (bits >> b) & 1 ? "ha" : "ab";
    out.push_back(s);
  }
  return out;
}

}  // namespace

ZT_RECORD_DEFINE(Pt)

// ---- the key hash and the probe run ----

TEST(ZtHash, HashKey) {
  // The hash is the sum of byte i times 7^i. For "abc" that is 97 + 98 * 7 + 99 * 49 = 5634, and
  // "ha" gives 104 + 97 * 7 = 783, the same as "ab". The byte 0xE9 counts as -23, which wraps to
  // 4294967273.
  struct Case {
    std::string key;
    uint32_t hash;
  } cases[] = {
      {"", 0u},
      {"a", 97u},
      {"ab", 783u},
      {"abc", 5634u},
      {"ha", 783u},
      {"\xE9", 4294967273u},  // bytes are signed
      {"a\xE9", 97u - 23u * 7u},
  };
  for (const Case& c : cases) EXPECT_EQ(ZtBaseHash<ZtString>::hashKey(key(c.key)), c.hash) << c.key;
  // Long keys wrap in 32 bits: 40 bytes of 'z' is 122 * (7^40 - 1) / 6 modulo 2^32.
  uint32_t expected = 0, power = 1;
  // Sums the series term by term in uint32_t, where overflow is defined to wrap, so no division
  // modulo 2^32 is needed to get the closed form's value.
  for (int i = 0; i < 40; ++i) {
    expected += 122u * power;
    power *= 7u;
  }
  EXPECT_EQ(ZtBaseHash<ZtString>::hashKey(ZtString(std::string(40, 'z').c_str())), expected);
}

TEST(ZtHash, NewHashHasSeventeenFreeSlots) {
  ZtStringHash h;
  EXPECT_EQ(h.size(), 17);
  EXPECT_EQ(h.count(), 0);
  // keyAt takes a slot number rather than an entry number, and a free slot gives null.
  for (int s = 0; s < 17; ++s) EXPECT_EQ(h.keyAt(s), nullptr);
  EXPECT_EQ(h.find("anything"), nullptr);
  EXPECT_EQ(h.find(ZtString()), nullptr);
  EXPECT_EQ(h.typeId(), 56);
  EXPECT_STREQ(h.typeName(), "string_hash");
  ZtIntHash i;
  EXPECT_EQ(i.size(), 17);
  // An int hash has no null to give for a missing key, so it answers 0. A stored 0 looks the same,
  // which is why other tests also check count() or the key list.
  EXPECT_EQ(i.find("anything"), 0);
  EXPECT_EQ(i.typeId(), 176);
  EXPECT_STREQ(i.typeName(), "int_hash");
}

TEST(ZtHash, KeysLandInTheirSlots) {
  // Slots are the hash modulo 17: 97 gives 12, 783 gives 1 and 5634 gives 7. For 0xE9 the unsigned
  // value 4294967273 is reduced, which gives 12; the signed remainder of -23 would be -6.
  struct Case {
    std::string key;
    int slot;
  } cases[] = {{"a", 12}, {"ab", 1}, {"abc", 7}, {"\xE9", 12}};
  for (const Case& c : cases) {
    // A new table for each case, so "a" and "\xE9", which both start at slot 12, cannot push each
    // other along the run.
    ZtStringHash h;
    ASSERT_TRUE(h.insertKeyCopy(new ZtString("v"), key(c.key)));
    ASSERT_NE(h.keyAt(c.slot), nullptr) << c.key;
    EXPECT_TRUE(h.keyAt(c.slot)->sameBytes(key(c.key))) << c.key;
  }

  // Keys of one hash value take the run's slots in turn: offsets 0, 4, 8, 16 from 783.
  ZtStringHash run;
  const char* alike[] = {"ab", "ha", "Zc", "o`"};
  // (783 + 0) % 17 = 1, (783 + 4) % 17 = 5, (783 + 8) % 17 = 9 and (783 + 16) % 17 = 0. The result
  // depends on insertion order, since each key takes the first free slot of the run.
  const int slots[] = {1, 5, 9, 0};
  for (const char* k : alike) {
    ASSERT_EQ(ZtBaseHash<ZtString>::hashKey(ZtString(k)), 783u) << k;
    run.insertKeyCopy(new ZtString(k), ZtString(k));
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(run.keyAt(slots[i]), nullptr) << alike[i];
    EXPECT_STREQ(run.keyAt(slots[i])->c_str(), alike[i]);
    EXPECT_STREQ(run.find(alike[i])->c_str(), alike[i]);
  }
  EXPECT_EQ(run.size(), 17);
}

TEST(ZtHash, InsertingAnEqualKeyReplacesKeyAndValue) {
  {
    // The inner block ends the table's life before the live count is read below it, so the final
    // zero also covers what the destructor frees.
    ZtBaseHash<Counted> h;
    EXPECT_TRUE(h.insertKeyCopy(new Counted(1), ZtString("k")));
    EXPECT_TRUE(h.insertKeyCopy(new Counted(2), ZtString("other")));
    // Keeps the pointer so the test can tell which key object survives. insertOrRegrow takes over
    // the key it is given, and the old equal key is dropped together with the old value.
    ZtString* newKey = new ZtString("k");
    EXPECT_TRUE(h.insertOrRegrow(new Counted(3), newKey));
    EXPECT_EQ(h.count(), 2);
    // Three values were made and two are alive: replacing "k" destroyed the value with id 1.
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(h.find("k")->id, 3);
    EXPECT_EQ(h.keyAt(h.findSlot(ZtString("k"))), newKey);
  }
  EXPECT_EQ(Counted::live, 0);

  ZtIntHash i;
  i.insertKeyCopy(1, ZtString("k"));
  i.insertKeyCopy(2, ZtString("k"));
  EXPECT_EQ(i.count(), 1);
  EXPECT_EQ(i.find("k"), 2);
}

// A refused insert takes nothing. The same value can therefore be offered twice, and the caller
// still has to delete it.
TEST(ZtHash, NullKeysAreRefused) {
  ZtBaseHash<Counted> h;
  Counted* v = new Counted(1);
  EXPECT_FALSE(h.insert(v, nullptr));
  EXPECT_FALSE(h.insertOrRegrow(v, nullptr));
  EXPECT_EQ(h.count(), 0);
  delete v;  // still the caller's
  EXPECT_EQ(Counted::live, 0);
}

TEST(ZtHash, FindOnEmptyAndAbsentKeys) {
  ZtStringHash h;
  EXPECT_EQ(h.find("a"), nullptr);
  h.insertKeyCopy(new ZtString("1"), ZtString("a"));
  EXPECT_EQ(h.find("b"), nullptr);
  EXPECT_EQ(h.find("ab"), nullptr);
  EXPECT_EQ(h.find("A"), nullptr);
  EXPECT_EQ(h.find(""), nullptr);
  EXPECT_STREQ(h.find("a")->c_str(), "1");
  EXPECT_STREQ(h.find(ZtString("a"))->c_str(), "1");
  // A zero byte inside a key is part of it: the length must match.
  h.insertKeyCopy(new ZtString("2"), ZtString("x\0y", 3));
  ASSERT_NE(h.find(ZtString("x\0y", 3)), nullptr);
  EXPECT_STREQ(h.find(ZtString("x\0y", 3))->c_str(), "2");
  EXPECT_EQ(h.find(ZtString("x")), nullptr);
}

TEST(ZtHash, AFullRunRebuildsTheTable) {
  // The run of "a" in 17 slots is 12, 16, 3, 11, 10, 8, 4, 13: take each with
  // a one-letter key that starts there.
  const char* blockers[] = {"P", "T", "G", "O", "N", "L", "H", "Q"};
  const int starts[] = {12, 16, 3, 11, 10, 8, 4, 13};
  ZtIntHash h;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(h.insert(i + 1, new ZtString(blockers[i])));
    ASSERT_NE(h.keyAt(starts[i]), nullptr);
    EXPECT_STREQ(h.keyAt(starts[i])->c_str(), blockers[i]);
  }
  ASSERT_EQ(h.size(), 17);

  // One probe run only: nothing changes and the key stays with the caller.
  ZtString* a = new ZtString("a");
  // insert probes and gives up, while insertOrRegrow goes on to rebuild. Since the failed call
  // leaves the key with the caller, the same pointer can be passed to the second call.
  EXPECT_FALSE(h.insert(100, a));
  EXPECT_EQ(h.count(), 8);
  EXPECT_EQ(h.size(), 17);

  EXPECT_TRUE(h.insertOrRegrow(100, a));
  // The new size is 4 * 17 plus a random number from 1 to 100, so it lies between 69 and 168. No
  // seed is set here, hence a range instead of one value.
  EXPECT_GE(h.size(), 69);
  EXPECT_LE(h.size(), 168);
  EXPECT_EQ(h.count(), 9);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h.find(blockers[i]), i + 1) << blockers[i];
  EXPECT_EQ(h.find("a"), 100);
}

TEST(ZtHash, RebuildKeepsOwnedValues) {
  {
    ZtBaseHash<Counted> h;
    // Sixty keys cannot fit in 17 slots, so at least one rebuild must happen on the way. A rebuild
    // has to move the value pointers: a lost value would leave live too high, and a destroyed one
    // too low.
    for (int i = 0; i < 60; ++i) h.insertKeyCopy(new Counted(i), ZtString(("key" + std::to_string(i)).c_str()));
    EXPECT_GT(h.size(), 17);
    EXPECT_EQ(h.count(), 60);
    EXPECT_EQ(Counted::live, 60);
    for (int i = 0; i < 60; ++i) {
      Counted* c = h.find(("key" + std::to_string(i)).c_str());
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->id, i);
    }
  }
  EXPECT_EQ(Counted::live, 0);
}

// Keys that agree up to a zero byte are equal but hash apart, so a table can
// hold two of them; when a rebuild brings them onto one run, the later one
// replaces the earlier as an insert does, and nothing of it is left behind.
TEST(ZtHash, RebuildOfKeysThatAgreeUpToAZeroByteKeepsBoth) {
  // The first rebuild from 17 slots grows to 69 + (r mod 100); pick a seed
  // whose size puts "\0" x and "\0" (x + size) in one slot there and apart in 17.
  unsigned seed = 1;
  int size = 0;
  for (;; ++seed) {
    ztSeedRandom(seed);
    size = 4 * 17 + ztRand() % 100 + 1;
    // The upper limit of 126 keeps 1 + size within a positive signed char. With x = 1 the two keys
    // hash to 7 and 7 + 7 * size: equal modulo size, and different modulo 17 as long as 17 does
    // not divide size.
    if (size <= 126 && size % 17 != 0) break;
  }
  // The braces select the initializer list, so this is a text of two bytes, zero and 1, and not a
  // repeat count with a fill character.
  const ZtString first = key(std::string{'\0', 1});
  const ZtString second = key(std::string{'\0', static_cast<char>(1 + size)});
  ASSERT_NE(ZtBaseHash<Counted>::hashKey(first) % 17, ZtBaseHash<Counted>::hashKey(second) % 17);
  ASSERT_EQ(ZtBaseHash<Counted>::hashKey(first) % size, ZtBaseHash<Counted>::hashKey(second) % size);
  {
    // Seeds again so that the table's first rebuild draws the number found above. Any other draw
    // between here and that rebuild would give a different size and fail the size assertion after
    // the loop.
    ztSeedRandom(seed);
    ZtBaseHash<Counted> h;
    ASSERT_TRUE(h.insertKeyCopy(new Counted(1), first));
    ASSERT_TRUE(h.insertKeyCopy(new Counted(2), second));
    ASSERT_EQ(h.count(), 2);
    int fillers = 0;
    // Adds ordinary keys until a full probe run forces the rebuild. How many that takes is left
    // open, so the checks below count from fillers.
    while (h.size() == 17) {
      ASSERT_TRUE(h.insertKeyCopy(new Counted(100 + fillers), key("k" + std::to_string(fillers))));
      ++fillers;
    }
    ASSERT_EQ(h.size(), size);
    int occupied = 0;
    // Counts the occupied slots by hand, so that count() is compared with what the table really
    // holds and not only with the number of inserts.
    for (int s = 0; s < h.size(); ++s) occupied += h.keyAt(s) != nullptr;
    EXPECT_EQ(h.count(), occupied);
    // The two special keys are still separate entries after the rebuild, although they now start
    // at the same slot.
    EXPECT_EQ(h.count(), fillers + 2);
    EXPECT_EQ(Counted::live, fillers + 2);
    ASSERT_NE(h.find(first), nullptr);
    ASSERT_NE(h.find(second), nullptr);
    EXPECT_EQ(h.find(first)->id, 1);
    EXPECT_EQ(h.find(second)->id, 2);
  }
  EXPECT_EQ(Counted::live, 0);
}

// ---- leaving the table ----

TEST(ZtHash, ClearDestroysEntriesAndKeepsTheSize) {
  ZtBaseHash<Counted> h;
  for (int i = 0; i < 20; ++i) h.insertKeyCopy(new Counted(i), ZtString(i));
  // Twenty entries do not fit in 17 slots, so this is already a grown size. clear() keeps it and
  // does not go back to 17.
  int size = h.size();
  h.clear();
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(h.count(), 0);
  EXPECT_EQ(h.size(), size);
  EXPECT_EQ(h.find(ZtString(3)), nullptr);
  h.insertKeyCopy(new Counted(7), ZtString("again"));
  EXPECT_EQ(h.find("again")->id, 7);
}

TEST(ZtHash, ReleaseAllHandsTheValuesOver) {
  ZtBaseHash<Counted> h;
  // A second set of pointers to the values, needed because after releaseAll the table no longer
  // knows them and the test must delete them itself.
  std::vector<Counted*> values;
  for (int i = 0; i < 5; ++i) {
    values.push_back(new Counted(i));
    h.insertKeyCopy(values.back(), ZtString(i));
  }
  h.releaseAll();
  EXPECT_EQ(h.count(), 0);
  EXPECT_EQ(h.find(ZtString(0)), nullptr);
  EXPECT_EQ(Counted::live, 5);
  for (Counted* c : values) delete c;
  EXPECT_EQ(Counted::live, 0);
}

// A key list that cannot grow is memory run out, never a shorter set of keys
// (a copied key that found no room is freed, ASan's leak check sees to it).
TEST(ZtHash, KeysIntoAListThatCannotGrowThrow) {
  ZtStringHash h;
  for (const char* k : {"a", "ab", "abc"}) h.insertKeyCopy(new ZtString(k), ZtString(k));
  // Room 0 fails on the first key and room 1 on the second, so the throw is tested both with an
  // empty list and with a partly filled one.
  for (int room : {0, 1}) {
    SCOPED_TRACE(room);
    ZtStringList copies;
    {
      // The limit lives only inside the inner block, so the checks and the next list after it run
      // with normal growth.
      zt_test::ListGrowthLimit<ZtString> limit(room);
      EXPECT_THROW(h.copyKeys(copies), std::bad_alloc);
    }
    EXPECT_EQ(copies.count(), room);
    ZtStringList own;
    {
      zt_test::ListGrowthLimit<ZtString> limit(room);
      EXPECT_THROW(h.keys(own), std::bad_alloc);
    }
    EXPECT_EQ(own.count(), room);
    // These strings still belong to the table. Without the release the list would free them too,
    // and the table would be left with dangling keys.
    own.releaseAll();
  }
  EXPECT_EQ(h.count(), 3);
}

TEST(ZtHash, KeysHandsOutTheHashsOwnStrings) {
  ZtStringHash h;
  for (const char* k : {"a", "ab", "abc"}) h.insertKeyCopy(new ZtString(k), ZtString(k));
  ZtStringList l;
  // An entry that must be gone afterwards: keys() replaces what the list held instead of adding to
  // it, so the count below is 3 and not 4.
  l.append(new ZtString("was here"));
  h.keys(l);
  ASSERT_EQ(l.count(), 3);
  // In slot order: ab (1), abc (7), a (12), and the very same objects.
  EXPECT_EQ(l.at(0), h.keyAt(1));
  EXPECT_EQ(l.at(1), h.keyAt(7));
  EXPECT_EQ(l.at(2), h.keyAt(12));
  // The list must let go of the table's strings before either of them is destroyed. The lookups
  // that follow show that the table is still whole.
  l.releaseAll();
  for (const char* k : {"a", "ab", "abc"}) {
    ASSERT_NE(h.find(k), nullptr) << k;
    EXPECT_STREQ(h.find(k)->c_str(), k);
  }

  // copyKeys gives copies the list owns.
  ZtStringList copies;
  h.copyKeys(copies);
  ASSERT_EQ(copies.count(), 3);
  EXPECT_NE(copies.at(0), h.keyAt(1));
  EXPECT_STREQ(copies.at(0)->c_str(), "ab");
  EXPECT_STREQ(copies.at(2)->c_str(), "a");
}

// ---- copies ----

TEST(ZtHash, CopyPutsEqualEntriesInTheSameSlots) {
  ZtStringHash src;
  for (int i = 0; i < 40; ++i) src.insertKeyCopy(new ZtString(("v" + std::to_string(i)).c_str()), ZtString(i));
  // A flag on the value itself, set to show that a copy carries over more than the text of a
  // string value.
  src.find(ZtString(5))->setWipe(true);
  ZtStringHash dst;
  dst.insertKeyCopy(new ZtString("old"), ZtString("gone"));
  dst.copyFrom(src);
  ASSERT_EQ(dst.size(), src.size());
  EXPECT_EQ(dst.count(), src.count());
  for (int s = 0; s < src.size(); ++s) {
    // Free slots have to match as well as used ones. A copy that inserted the keys afresh could
    // place colliding keys in another order along their run.
    if (!src.keyAt(s)) {
      EXPECT_EQ(dst.keyAt(s), nullptr) << s;
      continue;
    }
    ASSERT_NE(dst.keyAt(s), nullptr) << s;
    // Different objects with equal bytes: each table owns its own key strings.
    EXPECT_NE(dst.keyAt(s), src.keyAt(s));
    EXPECT_TRUE(dst.keyAt(s)->sameBytes(*src.keyAt(s)));
  }
  EXPECT_EQ(dst.find("gone"), nullptr);
  EXPECT_TRUE(dst.find(ZtString(5))->wipe());

  // Deep: the source changes alone.
  *src.find(ZtString(1)) = "changed";
  // Destroys the source's strings. A copy that shared any of them would now read freed memory in
  // the next lookup.
  src.clear();
  EXPECT_STREQ(dst.find(ZtString(1))->c_str(), "v1");

  // Copy construction and assignment take the same path; the packed bytes stay behind.
  dst.pack();
  ZtStringHash constructed(dst);
  EXPECT_EQ(constructed.bufferLength(), 0);
  EXPECT_EQ(constructed.size(), dst.size());
  EXPECT_STREQ(constructed.find(ZtString(39))->c_str(), "v39");
  ZtStringHash assigned;
  assigned = dst;
  EXPECT_EQ(assigned.count(), 40);
  EXPECT_STREQ(assigned.find(ZtString(0))->c_str(), "v0");
}

TEST(ZtHash, IntHashCopies) {
  ZtIntHash src;
  for (int i = 0; i < 30; ++i) src.insertKeyCopy(i * 10, ZtString(i));
  ZtIntHash constructed(src);
  ZtIntHash assigned;
  assigned.insertKeyCopy(1, ZtString("gone"));
  assigned = src;
  // Copies into the plain int table from the record type built on it, so the shared copy path must
  // work without the packing side.
  ZtSimpleHash<int> plain;
  plain.copyFrom(src);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(constructed.find(ZtString(i)), i * 10);
    EXPECT_EQ(assigned.find(ZtString(i)), i * 10);
    EXPECT_EQ(plain.find(ZtString(i)), i * 10);
  }
  EXPECT_EQ(assigned.find("gone"), 0);
  EXPECT_EQ(assigned.count(), 30);
  EXPECT_EQ(plain.size(), src.size());
}

TEST(ZtHash, SelfCopyChangesNothing) {
  ZtStringHash h;
  h.insertKeyCopy(new ZtString("1"), ZtString("one"));
  // Remembers the value's address. Finding the same pointer after both self-copies shows that the
  // entry was left in place, not freed and made again.
  ZtString* value = h.find("one");
  h.copyFrom(h);
  ZtStringHash& alias = h;
  h = alias;
  EXPECT_EQ(h.count(), 1);
  EXPECT_EQ(h.find("one"), value);

  ZtIntHash i;
  i.insertKeyCopy(4, ZtString("four"));
  ZtIntHash& ialias = i;
  i = ialias;
  EXPECT_EQ(i.find("four"), 4);
}

// Builds branch, leaf and deeper as three levels, then makes the top table a copy of the branch's
// children. The top must end up with the single key "leaf" and the level below it intact. The raw
// pointers used for building are not touched after the copy, since the old nodes are gone by then.
TEST(ZtHash, CopyFromAHashInsideOneOfItsOwnValues) {
  ZtBaseHash<Tree> top;
  Tree* branch = new Tree();
  branch->value = 1;
  Tree* leaf = new Tree();
  leaf->value = 2;
  Tree* deeper = new Tree();
  deeper->value = 3;
  leaf->children.insertKeyCopy(deeper, ZtString("deeper"));
  branch->children.insertKeyCopy(leaf, ZtString("leaf"));
  top.insertKeyCopy(branch, ZtString("branch"));
  top.insertKeyCopy(new Tree(), ZtString("other"));

  // The source goes with the old entries: the copy must be complete first.
  top.copyFrom(top.find("branch")->children);
  EXPECT_EQ(top.count(), 1);
  EXPECT_EQ(top.find("branch"), nullptr);
  ASSERT_NE(top.find("leaf"), nullptr);
  EXPECT_EQ(top.find("leaf")->value, 2);
  ASSERT_NE(top.find("leaf")->children.find("deeper"), nullptr);
  EXPECT_EQ(top.find("leaf")->children.find("deeper")->value, 3);
}

// ---- binary form ----

TEST(ZtHash, EmptyHashPacksToTheCountAlone) {
  // The layout the byte tests share: a 4-byte version, then fields of a 2-byte tag, a 2-byte kind
  // and a 4-byte value or length, high byte first. In these tests kind 1 is an int, 3 a string
  // followed by its bytes, and 4 a record followed by its type number, its length and its own
  // fields.
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                          // version 1
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // tag 1 int: 0
  };
  ZtIntHash i;
  // All three table kinds give the same bytes when empty, as the type of the values only shows
  // once there is an entry.
  EXPECT_EQ(packed(i), expected);
  ZtStringHash s;
  EXPECT_EQ(packed(s), expected);
  PtHash p;
  EXPECT_EQ(packed(p), expected);

  ZtIntHash back;
  EXPECT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), kZtUnpackOk);
  EXPECT_EQ(back.count(), 0);
}

TEST(ZtHash, IntHashPacksKeyAndIntValue) {
  ZtIntHash h;
  h.insertKeyCopy(5, ZtString("x"));
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                               // version 1
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,       // tag 1 int: 1
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'x',  // tag 10 string "x"
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,       // tag 30 int: 5
  };
  EXPECT_EQ(packed(h), expected);
  ZtIntHash back;
  EXPECT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), kZtUnpackOk);
  EXPECT_EQ(back.count(), 1);
  EXPECT_EQ(back.find("x"), 5);
}

TEST(ZtHash, StringAndRecordHashesPackTheirValues) {
  ZtStringHash s;
  s.insertKeyCopy(new ZtString("v"), ZtString("k"));
  const Bytes strings = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'k',
      0x00, 0x1E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'v',  // tag 30 string "v"
  };
  EXPECT_EQ(packed(s), strings);

  PtHash p;
  Pt* pt = new Pt();
  pt->x = 3;
  p.insertKeyCopy(pt, ZtString("k"));
  const Bytes records = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'k',
      0x00, 0x1E, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x08,  // type 254, 8 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,
  };
  EXPECT_EQ(packed(p), records);
  PtHash back;
  EXPECT_EQ(back.unpack(records.data(), static_cast<int>(records.size())), kZtUnpackOk);
  ASSERT_NE(back.find("k"), nullptr);
  EXPECT_EQ(back.find("k")->x, 3);
}

TEST(ZtHash, EveryTwoFieldsAfterThePositiveCountAreOneEntry) {
  // Count 1, then key, value, key: two entries, the second with the default value.
  const Bytes trailing = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'b',
  };
  ZtIntHash i;
  EXPECT_EQ(i.unpack(trailing.data(), static_cast<int>(trailing.size())), kZtUnpackOk);
  EXPECT_EQ(i.count(), 2);
  EXPECT_EQ(i.find("a"), 7);
  // find("b") would give 0 for a stored default and for a missing key alike, so the key list is
  // what proves that "b" was entered.
  EXPECT_EQ(sortedKeys(i), (std::vector<std::string>{"a", "b"}));

  const Bytes trailingStrings = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x1E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'v',
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'b',
  };
  ZtStringHash s;
  EXPECT_EQ(s.unpack(trailingStrings.data(), static_cast<int>(trailingStrings.size())), kZtUnpackOk);
  EXPECT_EQ(s.count(), 2);
  EXPECT_STREQ(s.find("a")->c_str(), "v");
  // For string values the default is an empty string object and not null, so callers can tell it
  // from an absent key.
  ASSERT_NE(s.find("b"), nullptr);
  EXPECT_EQ(s.find("b")->length(), 0);

  // Only a string field can be a key and only a field of the value's kind its
  // value; a value under another tag than 30 leaves the value at 0.
  const Bytes oddTags = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x63, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,  // tag 99 int
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'c',
      0x00, 0x1F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,  // tag 31 int: not the value
  };
  ZtIntHash odd;
  EXPECT_EQ(odd.unpack(oddTags.data(), static_cast<int>(oddTags.size())), kZtUnpackOk);
  // The fields are taken in pairs by position. The first pair, tags 99 and 30, is used up without
  // making an entry, and its 4 does not slip over to "c".
  EXPECT_EQ(odd.count(), 1);
  EXPECT_EQ(odd.find("c"), 0);
  EXPECT_EQ(sortedKeys(odd), (std::vector<std::string>{"c"}));

  // A later pair with an equal key replaces the earlier one.
  const Bytes twice = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
  };
  ZtIntHash t;
  EXPECT_EQ(t.unpack(twice.data(), static_cast<int>(twice.size())), kZtUnpackOk);
  EXPECT_EQ(t.count(), 1);
  EXPECT_EQ(t.find("a"), 2);
}

// With a count of 0 the well-formed pair behind it is left unread. The number is a switch for
// reading entries, not a limit on them, as the test before this one shows.
TEST(ZtHash, CountBelowOneReadsNoEntries) {
  const Bytes zero = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,
  };
  ZtIntHash h;
  EXPECT_EQ(h.unpack(zero.data(), static_cast<int>(zero.size())), kZtUnpackOk);
  EXPECT_EQ(h.count(), 0);
}

TEST(ZtHash, DamagedBodyKeepsTheEntriesReadSoFar) {
  // The second key claims 200 bytes.
  const Bytes damaged = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x1E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'v',
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0xC8, 'b',
  };
  ZtStringHash h;
  // The result is still kZtUnpackOk, so a caller cannot learn from the return value that the body
  // was cut short. The second key announces 0xC8 = 200 bytes with one byte left.
  EXPECT_EQ(h.unpack(damaged.data(), static_cast<int>(damaged.size())), kZtUnpackOk);
  ASSERT_NE(h.find("a"), nullptr);
  EXPECT_STREQ(h.find("a")->c_str(), "v");
}

// ---- XML form ----

TEST(ZtHash, XmlForm) {
  ZtIntHash h;
  h.insertKeyCopy(5, ZtString("x"));
  EXPECT_EQ(xmlOf(h),
            "<version>1</version>\n"
            "<object type = 'int_hash'>\n"
            "\t<key>x</key>\n"
            "\t<element>5</element>\n"
            "</object>");

  ZtStringHash s;
  for (int i = 0; i < 5; ++i) s.insertKeyCopy(new ZtString(("v" + std::to_string(i)).c_str()), ZtString(i));
  ZtStringHash back;
  EXPECT_EQ(back.fromXml(ZtString(xmlOf(s).c_str())), kZtXmlOk);
  EXPECT_EQ(back.count(), 5);
  // Looks each key up instead of comparing texts, because the order of the elements follows the
  // slots and not the order of insertion.
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(back.find(ZtString(i))->c_str(), ("v" + std::to_string(i)).c_str());

  PtHash p;
  Pt* pt = new Pt();
  // A negative number, so that the sign has to survive the way through text and back.
  pt->x = -8;
  p.insertKeyCopy(pt, ZtString("q"));
  PtHash pback;
  EXPECT_EQ(pback.fromXml(ZtString(xmlOf(p).c_str())), kZtXmlOk);
  ASSERT_NE(pback.find("q"), nullptr);
  EXPECT_EQ(pback.find("q")->x, -8);
}

TEST(ZtHash, XmlKeyWithoutElementGivesADefaultValue) {
  const char* doc =
      "<version>1</version>\n<object type = 'int_hash'>\n"
      "<key>a</key><element>3</element><key>b</key>\n</object>";
  ZtIntHash i;
  EXPECT_EQ(i.fromXml(ZtString(doc)), kZtXmlOk);
  EXPECT_EQ(i.count(), 2);
  EXPECT_EQ(i.find("a"), 3);
  EXPECT_EQ(sortedKeys(i), (std::vector<std::string>{"a", "b"}));

  const char* sdoc =
      "<version>1</version>\n<object type = 'string_hash'>\n"
      "<key>a</key><element>v</element><key>b</key>\n</object>";
  ZtStringHash s;
  EXPECT_EQ(s.fromXml(ZtString(sdoc)), kZtXmlOk);
  EXPECT_EQ(s.count(), 2);
  ASSERT_NE(s.find("b"), nullptr);
  EXPECT_EQ(s.find("b")->length(), 0);

  // Reading stops at the first missing key name.
  const char* gap =
      "<version>1</version>\n<object type = 'int_hash'>\n"
      "<key>a</key><element>1</element><key2>c</key2><element2>3</element2>\n</object>";
  ZtIntHash g;
  EXPECT_EQ(g.fromXml(ZtString(gap)), kZtXmlOk);
  // Entries repeat the plain name key, so key2 does not count as the next one and neither it nor
  // element2 is read.
  EXPECT_EQ(sortedKeys(g), (std::vector<std::string>{"a"}));
}

// ---- any keys terminate ----

TEST(ZtHash, ManyRandomKeysAreAllFound) {
  ztSeedRandom(12345);
  std::map<std::string, int> expected;
  ZtIntHash h;
  for (int i = 0; i < 10000; ++i) {
    std::string k;
    int n = 1 + ztRand() % 10;
    for (int j = 0; j < n; ++j) k += static_cast<char>(1 + ztRand() % 255);  // no zero bytes
    // The model keeps the last i for a repeated key, just as the table replaces the value. Short
    // random keys do repeat, so the count is compared with the model's size and not with 10000.
    expected[k] = i;
    ASSERT_TRUE(h.insertKeyCopy(i, key(k)));
  }
  EXPECT_EQ(h.count(), static_cast<int>(expected.size()));
  // A bound on growth: rebuilding must not answer collisions by making the table ever larger. It
  // allows fewer than 16 slots for each entry.
  EXPECT_LT(h.size(), 16 * h.count());
  for (const auto& e : expected) ASSERT_EQ(h.find(key(e.first)), e.second) << e.first;
  EXPECT_EQ(h.find("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"), 0);  // longer than any key
}

TEST(ZtHash, ManyKeysOfOneHashValueTerminateAndStayBounded) {
  const std::vector<std::string> keys = sameHashKeys(10);
  ASSERT_EQ(keys.size(), 1024u);
  const uint32_t h0 = ZtBaseHash<ZtString>::hashKey(key(keys[0]));
  for (const std::string& k : keys) ASSERT_EQ(ZtBaseHash<ZtString>::hashKey(key(k)), h0) << k;
  // Only 1000 of the 1024 keys go in. The last 24 have the same hash value and serve as misses
  // that cannot be told apart by hash.
  const int n = 1000;

  auto started = std::chrono::steady_clock::now();
  ZtIntHash ints;
  ZtStringHash strings;
  for (int i = 0; i < n; ++i) {
    // Stores i + 1 so that no stored value is 0, which is what a missing key would give.
    ASSERT_TRUE(ints.insertKeyCopy(i + 1, key(keys[i])));
    ASSERT_TRUE(strings.insertKeyCopy(new ZtString(keys[i].c_str()), key(keys[i])));
  }
  EXPECT_EQ(ints.count(), n);
  EXPECT_EQ(strings.count(), n);
  EXPECT_LT(ints.size(), 16 * n);
  EXPECT_LT(strings.size(), 16 * n);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(ints.find(key(keys[i])), i + 1) << keys[i];
    ASSERT_NE(strings.find(key(keys[i])), nullptr) << keys[i];
    ASSERT_STREQ(strings.find(key(keys[i]))->c_str(), keys[i].c_str());
  }
  // Keys of the same hash value that were never inserted.
  for (int i = n; i < 1024; ++i) {
    EXPECT_EQ(ints.find(key(keys[i])), 0);
    EXPECT_EQ(strings.find(key(keys[i])), nullptr);
  }

  // Replacing every entry keeps the count.
  for (int i = 0; i < n; ++i) ints.insertKeyCopy(-i, key(keys[i]));
  EXPECT_EQ(ints.count(), n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(ints.find(key(keys[i])), -i);

  // A copy (same slots) and a packed round trip find them all too.
  ZtIntHash copy(ints);
  ZtIntHash back;
  ints.pack();
  // Unpacks straight from the buffer that pack() filled inside ints, so ints must stay alive and
  // unchanged during the call.
  ASSERT_EQ(back.unpack(ints.buffer(), ints.bufferLength()), kZtUnpackOk);
  EXPECT_EQ(back.count(), n);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(copy.find(key(keys[i])), -i);
    ASSERT_EQ(back.find(key(keys[i])), -i);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A very wide limit. It is there to catch runaway growth or endless probing, not to measure
  // speed.
  EXPECT_LT(seconds, 20.0);
}

TEST(ZtHash, OneHashValueInASmallTable) {
  // More keys of one hash value than any probe run can reach.
  const std::vector<std::string> keys = sameHashKeys(6);  // 64 keys
  ZtSimpleHash<int> h;
  // A run in 17 slots has eight places, as the test of a full run shows, so 64 keys of one hash
  // value need some way beyond the run. Lookups and the key list below must still reach every one.
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(h.insertKeyCopy(static_cast<int>(i) + 1, key(keys[i])));
  EXPECT_EQ(h.count(), 64);
  EXPECT_LT(h.size(), 16 * 64);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(h.find(key(keys[i])), static_cast<int>(i) + 1);
  ZtStringList l;
  h.copyKeys(l);
  EXPECT_EQ(l.count(), 64);
}

TEST(ZtHash, CollidingKeysCostNoMoreThanOrdinaryOnes) {
  // 65,536 keys of one hash value: a scan per operation would make this
  // quadratic (billions of key comparisons), the side index keeps it near linear.
  const std::vector<std::string> keys = sameHashKeys(16);
  auto started = std::chrono::steady_clock::now();
  ZtIntHash h;
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(h.insertKeyCopy(static_cast<int>(i), key(keys[i])));
  EXPECT_EQ(h.count(), static_cast<int>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(h.find(key(keys[i])), static_cast<int>(i));
  // Made of the same blocks but only 4 bytes long, so it is not among the keys and has to miss.
  EXPECT_EQ(h.find("abab"), 0);
  ZtIntHash copy(h);
  // Samples the copy at every 97th key, enough to show that colliding entries came along without
  // repeating the whole pass.
  for (size_t i = 0; i < keys.size(); i += 97) ASSERT_EQ(copy.find(key(keys[i])), static_cast<int>(i));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 15.0);
}

// ---- keys with zero bytes ----

namespace {

// The entries a packed hash body announces and the pairs it holds (every
// value is an int, as in a ZtIntHash).
struct PackedPairs {
  // Stays at -1 when no field with tag 1 is met, so a missing count cannot pass for a count of
  // zero.
  int announced = -1;
  int written = 0;
};
// Walks the fields without the library's own reader, so an error shared by its packing and
// unpacking would still show. It suits int tables only: a record value has fields of its own, such
// as another tag 1, and a longer header.
PackedPairs readPairs(const Bytes& doc) {
  auto word = [&doc](size_t at) {
    // Each byte is widened to uint32_t before shifting, so a high byte of 0x80 or more does not
    // shift into the sign of an int.
    return int32_t(uint32_t(doc[at]) << 24 | uint32_t(doc[at + 1]) << 16 | uint32_t(doc[at + 2]) << 8 |
                   uint32_t(doc[at + 3]));
  };
  PackedPairs out;
  size_t at = 4;  // past the version
  // Goes on only while a full 8-byte field header is left, which keeps the reads of tag, kind and
  // value inside the document.
  while (at + 8 <= doc.size()) {
    int tag = doc[at] << 8 | doc[at + 1];
    int kind = doc[at + 2] << 8 | doc[at + 3];
    int32_t v = word(at + 4);
    if (tag == 1) out.announced = v;
    if (tag == 10) ++out.written;
    // Steps over the header and, for a string, its bytes: a key of length 3 moves at by 11, an int
    // by 8.
    at += 8 + (kind == 3 ? size_t(v) : 0);
  }
  return out;
}

}  // namespace

TEST(ZtHash, KeysThatDifferAfterAZeroByteAreDistinct) {
  // Each pair compares equal as zero-terminated texts; the hash keeps every
  // byte apart, as it hashes every byte.
  struct Case {
    std::string a, b;
  } cases[] = {
      {std::string("\0\x01", 2), std::string("\0\x12", 2)},  // both start at slot 7 of 17
      {std::string("a\0x", 3), std::string("a\0y", 3)},      // slots 10 and 8
      {std::string("\0\xF7\xF7", 3), std::string("\0\0\0", 3)},
  };
  for (const Case& c : cases) {
    // Checks the premise: the string's own == stops at the zero byte and calls the two equal, so a
    // table relying on it would mix them up.
    ASSERT_TRUE(key(c.a) == key(c.b));
    ZtIntHash h;
    h.insertKeyCopy(1, key(c.a));
    h.insertKeyCopy(2, key(c.b));
    EXPECT_EQ(h.count(), 2);
    EXPECT_EQ(h.find(key(c.a)), 1);
    EXPECT_EQ(h.find(key(c.b)), 2);
    EXPECT_EQ(sortedKeys(h), (std::vector<std::string>{std::min(c.a, c.b), std::max(c.a, c.b)}));
    // Replacing one key of the pair must leave the other's value alone, even where both lie on the
    // same run.
    h.insertKeyCopy(3, key(c.a));
    EXPECT_EQ(h.count(), 2);
    EXPECT_EQ(h.find(key(c.a)), 3);
    EXPECT_EQ(h.find(key(c.b)), 2);

    ZtBaseHash<Counted> owned;
    owned.insertKeyCopy(new Counted(1), key(c.a));
    owned.insertKeyCopy(new Counted(2), key(c.b));
    EXPECT_EQ(Counted::live, 2);
    ASSERT_NE(owned.find(key(c.b)), nullptr);
    EXPECT_EQ(owned.find(key(c.b))->id, 2);
  }
  EXPECT_EQ(Counted::live, 0);

  // Both go out and come back: a\0y hashes to 6026 (slot 8), a\0x to 5977 (slot 10).
  ZtIntHash h;
  h.insertKeyCopy(1, key(std::string("a\0x", 3)));
  h.insertKeyCopy(2, key(std::string("a\0y", 3)));
  // Entries are written in slot order, so "a\0y" in slot 8 comes before "a\0x" in slot 10 although
  // it was inserted second.
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 'a', 0x00, 'y',
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 'a', 0x00, 'x',
      0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
  };
  EXPECT_EQ(packed(h), expected);
  ZtIntHash back;
  ASSERT_EQ(unpackBytes(back, expected), kZtUnpackOk);
  EXPECT_EQ(back.count(), 2);
  EXPECT_EQ(back.find(key(std::string("a\0x", 3))), 1);
  EXPECT_EQ(back.find(key(std::string("a\0y", 3))), 2);
}

TEST(ZtHash, CountAndPackedCountMatchTheEntriesAcrossGrowth) {
  // Keys that agree up to a zero byte, spread over several growths.
  const std::vector<std::string> keys = {
      std::string("\x00\xF7\xF7", 3), "\x27\xF7", std::string("\x00", 1), std::string("\xC0\x00", 2),
      std::string("\x00\x00\x00", 3), "\xFB", "", "\xF7", "\x80"};
  ztSeedRandom(31);
  {
    ZtIntHash h;
    ZtBaseHash<Counted> owned;
    for (size_t i = 0; i < keys.size(); ++i) {
      h.insertKeyCopy(static_cast<int>(i) + 1, key(keys[i]));
      owned.insertKeyCopy(new Counted(static_cast<int>(i) + 1), key(keys[i]));
    }
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(h.count(), 9);
    EXPECT_EQ(sortedKeys(h), sorted);
    EXPECT_EQ(owned.count(), 9);
    EXPECT_EQ(sortedKeys(owned), sorted);
    EXPECT_EQ(Counted::live, 9);
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(h.find(key(keys[i])), static_cast<int>(i) + 1) << i;
      ASSERT_NE(owned.find(key(keys[i])), nullptr) << i;
      EXPECT_EQ(owned.find(key(keys[i]))->id, static_cast<int>(i) + 1) << i;
    }

    const Bytes doc = packed(h);
    PackedPairs pairs = readPairs(doc);
    // The announced count and the pairs written are checked separately. Each could be wrong alone,
    // and unpacking would not notice, as it reads past the announced number.
    EXPECT_EQ(pairs.announced, 9);
    EXPECT_EQ(pairs.written, 9);
    ZtIntHash back;
    ASSERT_EQ(unpackBytes(back, doc), kZtUnpackOk);
    EXPECT_EQ(back.count(), 9);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(back.find(key(keys[i])), static_cast<int>(i) + 1) << i;
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(ZtHash, RandomKeysWithZeroBytesKeepCountAndEntriesAlike) {
  // Short keys over a few bytes, zero among them, inserted again and again.
  const char alphabet[] = {'\0', '\xF7', 'a', '\x80'};
  ztSeedRandom(7);
  std::map<std::string, int> expected;
  {
    ZtIntHash h;
    ZtBaseHash<Counted> owned;
    for (int i = 0; i < 3000; ++i) {
      std::string k;
      // Lengths run from 0 to 5 over four bytes, which allows at most 1 + 4 + 16 + 64 + 256 + 1024
      // = 1365 different keys. With 3000 inserts more than half are replacements.
      int n = ztRand() % 6;
      for (int j = 0; j < n; ++j) k += alphabet[ztRand() % 4];
      expected[k] = i;
      h.insertKeyCopy(i, key(k));
      owned.insertKeyCopy(new Counted(i), key(k));
      // Compared after every insert, so a failure names the step at which a rebuild or replacement
      // first put the count out.
      ASSERT_EQ(h.count(), static_cast<int>(expected.size())) << i;
      ASSERT_EQ(owned.count(), static_cast<int>(expected.size())) << i;
    }
    // One live object for each distinct key: replaced values have been destroyed and none was lost
    // in a rebuild.
    EXPECT_EQ(Counted::live, static_cast<int>(expected.size()));
    std::vector<std::string> sorted;
    for (const auto& e : expected) sorted.push_back(e.first);
    // The map already holds its keys in the order that std::sort gives in sortedKeys, so the two
    // lists can be compared directly.
    EXPECT_EQ(sortedKeys(h), sorted);
    EXPECT_EQ(sortedKeys(owned), sorted);
    for (const auto& e : expected) {
      ASSERT_EQ(h.find(key(e.first)), e.second);
      ASSERT_NE(owned.find(key(e.first)), nullptr);
      ASSERT_EQ(owned.find(key(e.first))->id, e.second);
    }
    const Bytes doc = packed(h);
    PackedPairs pairs = readPairs(doc);
    EXPECT_EQ(pairs.announced, static_cast<int>(expected.size()));
    EXPECT_EQ(pairs.written, static_cast<int>(expected.size()));
    ZtIntHash back;
    ASSERT_EQ(unpackBytes(back, doc), kZtUnpackOk);
    EXPECT_EQ(back.count(), static_cast<int>(expected.size()));
    for (const auto& e : expected) ASSERT_EQ(back.find(key(e.first)), e.second);
  }
  EXPECT_EQ(Counted::live, 0);
}
