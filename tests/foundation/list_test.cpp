#include <gtest/gtest.h>

#include "support/zt_test_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

namespace {


// Counts live instances, so that ownership shows.
struct Tracked {
  static int live;
  int id;
  explicit Tracked(int i = 0) : id(i) { ++live; }
  ~Tracked() { --live; }
};
int Tracked::live = 0;

// An element that holds a list of its own kind.
struct Node {
  ZtString name;
  ZtBaseList<Node> children;
  void copyFrom(const Node& other) {
    name = other.name;
    children.copyFrom(other.children);
  }
};

Node* makeNode(const char* name) {
  Node* n = new Node();
  n->name = name;
  return n;
}

// A small record that carries a string list between two other fields.
class NamesHolder : public ZtPack {
  ZT_RECORD(ZtPack, 250, "names_holder")
  template <class F>
  void fields(F& f) {
    f(1, "title", title);
    f(2, "names", names);
    f(3, "after", after);
  }
  ZtString title;
  ZtStringList names;
  int after = 0;
};

class Point : public ZtPack {
  ZT_RECORD(ZtPack, 252, "point")
  template <class F>
  void fields(F& f) {
    f(1, "x", x);
  }
  int x = 0;
  void copyFrom(const Point& other) { x = other.x; }
};

class PointList : public ZtList<Point> {
  ZT_RECORD_TYPE(251, "point_list")
};

std::vector<std::string> texts(const ZtStringList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.count(); ++i) out.emplace_back(l.at(i)->c_str(), static_cast<size_t>(l.at(i)->length()));
  return out;
}

ZtStringList listOf(std::initializer_list<const char*> items) {
  ZtStringList l;
  for (const char* s : items) l.append(new ZtString(s));
  return l;
}

}  // namespace

ZT_RECORD_DEFINE(NamesHolder)
ZT_RECORD_DEFINE(Point)

// ---- the array ----

TEST(ZtList, NewListIsEmpty) {
  ZtBaseList<Tracked> l;
  EXPECT_EQ(l.count(), 0);
  EXPECT_EQ(l.capacity(), 0);
  EXPECT_EQ(l.at(0), nullptr);
  EXPECT_EQ(l.at(-1), nullptr);
  EXPECT_EQ(l.shift(), nullptr);
  EXPECT_EQ(l.pop(), nullptr);
  EXPECT_EQ(l.removeAt(0), nullptr);
}

TEST(ZtList, CapacityGrowsToTwiceAndOne) {
  ZtBaseList<Tracked> l;
  const int expected[] = {1, 3, 3, 7, 7, 7, 7, 15, 15};
  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(l.append(new Tracked(i)));
    EXPECT_EQ(l.capacity(), expected[i]) << "after element " << i + 1;
    EXPECT_EQ(l.count(), i + 1);
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(l.at(i)->id, i);
}

TEST(ZtList, AtChecksItsBounds) {
  ZtBaseList<Tracked> l;
  Tracked* a = new Tracked(1);
  Tracked* b = new Tracked(2);
  l.append(a);
  l.append(b);
  EXPECT_EQ(l.at(0), a);
  EXPECT_EQ(l.at(1), b);
  EXPECT_EQ(l.at(2), nullptr);
  EXPECT_EQ(l.at(-1), nullptr);
  EXPECT_EQ(l.at(INT32_MAX), nullptr);
  EXPECT_EQ(l.at(INT32_MIN), nullptr);
}

TEST(ZtList, ThreeAppendsTwoShiftsAndOneAppend) {
  ZtBaseList<Tracked> l;
  for (int i = 1; i <= 3; ++i) l.append(new Tracked(i));
  ASSERT_EQ(l.capacity(), 3);
  Tracked* first = l.shift();
  Tracked* second = l.shift();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->id, 1);
  EXPECT_EQ(second->id, 2);
  EXPECT_EQ(l.count(), 1);

  // The slots below first stay dead: last is at the end, so the array grows.
  l.append(new Tracked(4));
  EXPECT_EQ(l.count(), 2);
  EXPECT_EQ(l.capacity(), 7);
  EXPECT_EQ(l.at(0)->id, 3);
  EXPECT_EQ(l.at(1)->id, 4);
  EXPECT_EQ(l.at(2), nullptr);

  // Shifted elements belong to the caller.
  EXPECT_EQ(Tracked::live, 4);
  delete first;
  delete second;
  l.clear();
  EXPECT_EQ(Tracked::live, 0);
}

TEST(ZtList, RemoveAtZeroClosesTheGapInsteadOfAdvancing) {
  ZtBaseList<Tracked> l;
  for (int i = 1; i <= 3; ++i) l.append(new Tracked(i));
  Tracked* removed = l.removeAt(0);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->id, 1);
  delete removed;
  EXPECT_EQ(l.count(), 2);
  EXPECT_EQ(l.at(0)->id, 2);
  EXPECT_EQ(l.at(1)->id, 3);
  // The later elements moved down: the next append still fits.
  l.append(new Tracked(4));
  EXPECT_EQ(l.capacity(), 3);
  EXPECT_EQ(l.at(2)->id, 4);
}

TEST(ZtList, RemoveAtPopAndShiftTakeTheRightElement) {
  struct Case {
    const char* what;
    int index;  // for removeAt; -100 = pop, -200 = shift
    int taken;  // id of the element taken, 0 = none
    std::vector<int> left;
  } cases[] = {
      {"removeAt middle", 2, 3, {1, 2, 4, 5}},
      {"removeAt last", 4, 5, {1, 2, 3, 4}},
      {"removeAt count", 5, 0, {1, 2, 3, 4, 5}},
      {"removeAt -1", -1, 0, {1, 2, 3, 4, 5}},
      {"pop", -100, 5, {1, 2, 3, 4}},
      {"shift", -200, 1, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    ZtBaseList<Tracked> l;
    for (int i = 1; i <= 5; ++i) l.append(new Tracked(i));
    Tracked* t = c.index == -100 ? l.pop() : c.index == -200 ? l.shift() : l.removeAt(c.index);
    EXPECT_EQ(t ? t->id : 0, c.taken) << c.what;
    delete t;
    std::vector<int> left;
    for (int i = 0; i < l.count(); ++i) left.push_back(l.at(i)->id);
    EXPECT_EQ(left, c.left) << c.what;
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(ZtList, EmptyingByShiftThenAppendingAgain) {
  ZtBaseList<Tracked> l;
  l.append(new Tracked(1));
  delete l.shift();
  EXPECT_EQ(l.count(), 0);
  EXPECT_EQ(l.shift(), nullptr);
  EXPECT_EQ(l.pop(), nullptr);
  EXPECT_EQ(l.at(0), nullptr);
  l.append(new Tracked(2));
  EXPECT_EQ(l.count(), 1);
  EXPECT_EQ(l.at(0)->id, 2);
  EXPECT_EQ(l.capacity(), 3);

  // Popping to empty and appending reuses the slot.
  delete l.pop();
  EXPECT_EQ(l.count(), 0);
  l.append(new Tracked(3));
  EXPECT_EQ(l.at(0)->id, 3);
}

TEST(ZtList, ClearDestroysReleaseAllHandsOver) {
  {
    ZtBaseList<Tracked> l;
    for (int i = 0; i < 4; ++i) l.append(new Tracked(i));
    l.append(nullptr);  // skipped when destroying
    l.clear();
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.capacity(), 7);
    l.append(new Tracked(9));
    EXPECT_EQ(l.at(0)->id, 9);
  }
  EXPECT_EQ(Tracked::live, 0);

  std::vector<Tracked*> kept;
  {
    ZtBaseList<Tracked> l;
    for (int i = 0; i < 3; ++i) {
      kept.push_back(new Tracked(i));
      l.append(kept.back());
    }
    l.releaseAll();
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.at(0), nullptr);
  }
  EXPECT_EQ(Tracked::live, 3);
  for (Tracked* t : kept) delete t;
  EXPECT_EQ(Tracked::live, 0);
}

// ---- copies ----

TEST(ZtList, CopyIsDeep) {
  ZtStringList src = listOf({"a", "bb", "ccc"});
  src.at(1)->setWipe(true);
  ZtStringList dst = listOf({"old", "older"});
  dst.copyFrom(src);
  EXPECT_EQ(texts(dst), (std::vector<std::string>{"a", "bb", "ccc"}));
  for (int i = 0; i < 3; ++i) EXPECT_NE(dst.at(i), src.at(i));
  EXPECT_TRUE(dst.at(1)->wipe());
  EXPECT_FALSE(dst.at(0)->wipe());

  *src.at(0) = "changed";
  delete src.pop();
  EXPECT_EQ(texts(dst), (std::vector<std::string>{"a", "bb", "ccc"}));

  // Copy construction and assignment take the same path.
  ZtStringList constructed(dst);
  EXPECT_EQ(texts(constructed), texts(dst));
  ZtStringList assigned = listOf({"x"});
  assigned = dst;
  EXPECT_EQ(texts(assigned), texts(dst));

  ZtStringList empty;
  assigned = empty;
  EXPECT_EQ(assigned.count(), 0);
}

TEST(ZtList, CopyDoesNotCarryThePackedBytes) {
  ZtStringList src = listOf({"a"});
  src.pack();
  ASSERT_GT(src.bufferLength(), 0);
  ZtStringList copy(src);
  EXPECT_EQ(copy.bufferLength(), 0);
  ZtStringList assigned;
  assigned = src;
  EXPECT_EQ(assigned.bufferLength(), 0);
}

TEST(ZtList, SelfCopyAndSelfAssignmentChangeNothing) {
  ZtStringList l = listOf({"a", "b"});
  ZtString* first = l.at(0);
  l.copyFrom(l);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(l.at(0), first);
  ZtStringList& alias = l;
  l = alias;
  EXPECT_EQ(texts(l), (std::vector<std::string>{"a", "b"}));
}

TEST(ZtList, CopyFromAListInsideOneOfItsOwnElements) {
  ZtBaseList<Node> top;
  Node* parent = makeNode("parent");
  parent->children.append(makeNode("child-1"));
  parent->children.append(makeNode("child-2"));
  parent->children.at(1)->children.append(makeNode("grandchild"));
  top.append(parent);
  top.append(makeNode("sibling"));

  // The source dies with the old elements: the copy must be complete first.
  top.copyFrom(top.at(0)->children);
  ASSERT_EQ(top.count(), 2);
  EXPECT_STREQ(top.at(0)->name.c_str(), "child-1");
  EXPECT_STREQ(top.at(1)->name.c_str(), "child-2");
  ASSERT_EQ(top.at(1)->children.count(), 1);
  EXPECT_STREQ(top.at(1)->children.at(0)->name.c_str(), "grandchild");

  // A list of string lists copies each inner list in full.
  ZtBaseList<ZtStringList> lists;
  lists.append(new ZtStringList(listOf({"p", "q"})));
  ZtBaseList<ZtStringList> copy;
  copy.copyFrom(lists);
  ASSERT_EQ(copy.count(), 1);
  EXPECT_NE(copy.at(0), lists.at(0));
  EXPECT_EQ(texts(*copy.at(0)), (std::vector<std::string>{"p", "q"}));
}

// ---- join ----

TEST(ZtList, Join) {
  struct Case {
    std::vector<const char*> items;
    const char* separator;
    const char* result;
  } cases[] = {
      {{}, ", ", ""},
      {{"a"}, ", ", "a"},
      {{"a", "b", "c"}, ", ", "a, b, c"},
      {{"a", "b", "c"}, "", "abc"},
      {{"", "x", ""}, "-", "-x-"},
  };
  for (const Case& c : cases) {
    ZtStringList l;
    for (const char* s : c.items) l.append(new ZtString(s));
    EXPECT_STREQ(l.join(ZtString(c.separator)).c_str(), c.result);
  }
}

// ---- binary form ----

TEST(ZtList, StringListTypeAndName) {
  ZtStringList l;
  EXPECT_EQ(l.typeId(), 55);
  EXPECT_STREQ(l.typeName(), "string_list");
}

TEST(ZtList, EmptyStringListPacksToTheCountAlone) {
  ZtStringList l;
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                          // version 1
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // tag 1 int: 0
  };
  EXPECT_EQ(packed(l), expected);

  ZtStringList back = listOf({"left over"});
  back.clear();
  EXPECT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), kZtUnpackOk);
  EXPECT_EQ(back.count(), 0);
}

TEST(ZtList, TwoElementStringListPacksItsTexts) {
  ZtStringList l = listOf({"a", "bc"});
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                                // version 1
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,        // tag 1 int: 2
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',   // tag 10 string "a"
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'b', 'c',  // tag 10 string "bc"
  };
  EXPECT_EQ(packed(l), expected);

  ZtStringList back;
  EXPECT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), kZtUnpackOk);
  EXPECT_EQ(texts(back), (std::vector<std::string>{"a", "bc"}));
}

TEST(ZtList, StringListNestedInARecord) {
  NamesHolder h;
  h.title = "hi";
  h.names.append(new ZtString("a"));
  h.names.append(new ZtString("bc"));
  h.after = 7;
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,                                    // version 1
      0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'h', 'i',  // tag 1 string "hi"
      0x00, 0x02, 0x00, 0x04,                                    // tag 2 nested
      0x00, 0x00, 0x00, 0x37,                                    //   type 55
      0x00, 0x00, 0x00, 0x1B,                                    //   27 bytes of fields
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,            //   tag 1 int: 2
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',       //   tag 10 "a"
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'b', 'c',  //   tag 10 "bc"
      0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,            // tag 3 int: 7
  };
  EXPECT_EQ(packed(h), expected);

  NamesHolder back;
  EXPECT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), kZtUnpackOk);
  EXPECT_STREQ(back.title.c_str(), "hi");
  EXPECT_EQ(texts(back.names), (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(back.after, 7);
}

TEST(ZtList, EveryFieldAfterAPositiveCountIsAnElement) {
  // Count 2, three tag-10 fields: three elements; the holder goes on after them.
  const Bytes three = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x23,  // 35 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'x',
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'y',
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'z',
      0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09,
  };
  NamesHolder h;
  EXPECT_EQ(h.unpack(three.data(), static_cast<int>(three.size())), kZtUnpackOk);
  EXPECT_EQ(texts(h.names), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(h.after, 9);

  // A field of another kind is no element; one of the element's kind under
  // another tag gives an element left empty.
  const Bytes mixed = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,  // tag 11 int
      0x00, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06,  // tag 10 of kind int
      0x00, 0x0B, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'x',  // tag 11 string
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'b',
  };
  ZtStringList l;
  EXPECT_EQ(l.unpack(mixed.data(), static_cast<int>(mixed.size())), kZtUnpackOk);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"a", "", "b"}));
}

TEST(ZtList, CountBelowOneReadsNoElements) {
  for (uint8_t countByte : {uint8_t(0x00), uint8_t(0xFF)}) {  // 0 and -1
    const Bytes body = {
        0x00, 0x00, 0x00, 0x01,
        0x00, 0x01, 0x00, 0x01, countByte, countByte, countByte, countByte,
        0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
        0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'b',
    };
    ZtStringList l;
    EXPECT_EQ(l.unpack(body.data(), static_cast<int>(body.size())), kZtUnpackOk);
    EXPECT_EQ(l.count(), 0) << int(countByte);
  }
  // No count field at all: nothing either.
  const Bytes noCount = {
      0x00, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
  };
  ZtStringList l;
  EXPECT_EQ(l.unpack(noCount.data(), static_cast<int>(noCount.size())), kZtUnpackOk);
  EXPECT_EQ(l.count(), 0);
}

TEST(ZtList, UnpackAppendsAndToleratesAShortBody) {
  // The last string claims 9 bytes but 2 are left: the elements read so far stay.
  const Bytes shortBody = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a',
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09, 'b', 'c',
  };
  ZtStringList l = listOf({"kept"});
  EXPECT_EQ(l.unpack(shortBody.data(), static_cast<int>(shortBody.size())), kZtUnpackOk);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"kept", "a", ""}));

  // Fewer than four bytes after the count: no element.
  const Bytes stub = {
      0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x0A, 0x00,
  };
  ZtStringList s;
  EXPECT_EQ(s.unpack(stub.data(), static_cast<int>(stub.size())), kZtUnpackOk);
  EXPECT_EQ(s.count(), 0);
}

TEST(ZtList, RecordElementsTravelAsNestedRecords) {
  PointList l;
  for (int x : {1, 2}) {
    Point* p = new Point();
    p->x = x;
    l.append(p);
  }
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFC, 0x00, 0x00, 0x00, 0x08,  // type 252, 8 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFC, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
  };
  EXPECT_EQ(packed(l), expected);
  PointList back;
  EXPECT_EQ(back.unpack(expected.data(), static_cast<int>(expected.size())), kZtUnpackOk);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.at(0)->x, 1);
  EXPECT_EQ(back.at(1)->x, 2);

  // An element of another type: no element, and the parse ends there.
  Bytes wrong = expected;
  wrong[19] = 0xFD;
  PointList cut;
  EXPECT_EQ(cut.unpack(wrong.data(), static_cast<int>(wrong.size())), kZtUnpackOk);
  EXPECT_EQ(cut.count(), 0);
}

// ---- XML form ----

TEST(ZtList, StringListXmlUsesItemTextElements) {
  ZtStringList l = listOf({"a", "b&c"});
  EXPECT_EQ(xmlOf(l),
            "<version>1</version>\n"
            "<object type = 'string_list'>\n"
            "\t<item>a</item>\n"
            "\t<item>b&amp;c</item>\n"
            "</object>");
  ZtStringList back;
  EXPECT_EQ(back.fromXml(ZtString(xmlOf(l).c_str())), kZtXmlOk);
  EXPECT_EQ(texts(back), (std::vector<std::string>{"a", "b&c"}));

  ZtStringList empty;
  EXPECT_EQ(xmlOf(empty), "<version>1</version>\n<object type = 'string_list'>\n</object>");
}

TEST(ZtList, XmlItemsAreReadUntilTheFirstMissingNumber) {
  struct Case {
    const char* items;
    std::vector<std::string> expected;
  } cases[] = {
      {"<item>a</item><item>b</item><item>c</item>", {"a", "b", "c"}},
      {"<item>a</item><item1>b</item1><item3>d</item3>", {"a", "b"}},
      {"<item>a</item><item2>c</item2>", {"a"}},
      {"<item1>b</item1>", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::string doc = std::string("<version>1</version>\n<object type = 'string_list'>\n") + c.items + "\n</object>";
    ZtStringList l;
    EXPECT_EQ(l.fromXml(ZtString(doc.c_str())), kZtXmlOk) << c.items;
    EXPECT_EQ(texts(l), c.expected) << c.items;
  }
}

TEST(ZtList, RecordElementsXmlRoundTrip) {
  PointList l;
  for (int x : {3, -4, 5}) {
    Point* p = new Point();
    p->x = x;
    l.append(p);
  }
  std::string xml = xmlOf(l);
  PointList back;
  EXPECT_EQ(back.fromXml(ZtString(xml.c_str())), kZtXmlOk);
  ASSERT_EQ(back.count(), 3);
  EXPECT_EQ(back.at(0)->x, 3);
  EXPECT_EQ(back.at(1)->x, -4);
  EXPECT_EQ(back.at(2)->x, 5);
}
