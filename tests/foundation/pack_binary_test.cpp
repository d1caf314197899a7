// The binary pack form: exact bytes, document results, tolerant reading of
// damaged field lists, and the file operations.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "pack_test_records.h"

using namespace zttest;

namespace {

// "00 00 00 01" -> bytes.
Bytes hex(const char* text) {
  // Characters other than hex digits are passed over without closing a pair, so the digits may be
  // grouped freely: "0001 0A" gives the bytes 00 01 0A. A lone digit at the end is dropped.
  Bytes out;
  int nibbles = 0, value = 0;
  for (const char* p = text; *p; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else continue;
    // The first digit of a pair becomes the high half: "4" then "1" gives 4 * 16 + 1 = 0x41.
    value = value * 16 + d;
    if (++nibbles == 2) {
      out.push_back(static_cast<uint8_t>(value));
      nibbles = value = 0;
    }
  }
  return out;
}

// Returns the result code of unpack(). The length goes over as an int, because that is how the
// record interface counts bytes.
int unpackBytes(ZtPack& r, const Bytes& b) { return r.unpack(b.data(), static_cast<int>(b.size())); }

// Without members, its packed document holds nothing but the version. The growth test also uses it
// as a nested object with a zero-length body.
class Empty : public ZtPack {
  ZT_RECORD(ZtPack, 911, "empty")
  template <class F>
  void fields(F&) {}
};

// One member of type T under a chosen tag.
template <class T>
class One : public ZtPack {
  // The type number is the same for each T. A top-level document does not carry it, so the
  // expected bytes depend on the tag and the value alone.
  ZT_RECORD(ZtPack, 920, "one")
  template <class F>
  void fields(F& f) {
    f(tag, "v", v);
  }
  // The tag is chosen at run time and is passed to the visitor in fields(), so a single class
  // serves positive and negative tags alike.
  explicit One(short t) : tag(t) {}
  short tag;
  T v{};
};

// A template record passes its template header along here. The plain classes further down use
// ZT_RECORD_DEFINE instead.
ZT_RECORD_OPERATIONS(template <class T>, One<T>)

class NamesHolder : public ZtPack {
  // The list travels as a nested object of type 55 under tag 1.
  ZT_RECORD(ZtPack, 912, "names_holder")
  template <class F>
  void fields(F& f) {
    f(1, "names", names);
  }
  ZtStringList names;
};

// The hash travels as a nested object of type 176 under tag 1.
class CountsHolder : public ZtPack {
  ZT_RECORD(ZtPack, 913, "counts_holder")
  template <class F>
  void fields(F& f) {
    f(1, "counts", counts);
  }
  ZtIntHash counts;
};

// A record with a member under tag 0 and one under a negative tag.
class OddTags : public ZtPack {
  ZT_RECORD(ZtPack, 914, "odd_tags")
  template <class F>
  void fields(F& f) {
    f(0, "zero", zero);
    f(-5, "negative", negative);
  }
  // Both members start at -1, so the values 9 and 8 in the tests can have come only from the
  // document.
  int zero = -1;
  int negative = -1;
};

// Reuses one tag with two kinds: each reader takes only its own kind.
class SharedTag : public ZtPack {
  ZT_RECORD(ZtPack, 915, "shared_tag")
  template <class F>
  void fields(F& f) {
    // Both members answer to tag 1. The kind in the field header decides between them: 1 goes to
    // the number, 3 to the text.
    f(1, "number", number);
    f(1, "text", text);
  }
  int number = -1;
  ZtString text = "unset";
};

// Members out of tag order, sparse tags, a tag taken twice by one kind and
// once by another.
class Scattered : public ZtPack {
  ZT_RECORD(ZtPack, 916, "scattered")
  template <class F>
  void fields(F& f) {
    f(40, "late", late);
    f(2, "a", a);
    // Same tag and same kind as the member before it, so reading leaves this one at its default.
    f(2, "a_again", aAgain);
    f(3000, "far", far);
    // An unsigned member shares kind 1 with int and keeps the bit pattern: a written -2 is read as
    // 0xFFFFFFFE.
    f(-3, "negative", negative);
    f(2, "a_text", aText);
    f(7, "flag", flag);
  }
  int late = -1;
  int a = -1;
  int aAgain = -1;
  ZtString far = "unset";
  uint32_t negative = 1;
  ZtString aText = "unset";
  bool flag = false;
};

// A record over a base record that uses one of its tags again.
class Based : public ZtPack {
  ZT_RECORD(ZtPack, 917, "based")
  template <class F>
  void fields(F& f) {
    f(1, "x", x);
  }
  int x = -1;
};

class Derived : public Based {
  // Naming Based as the base brings in its fields ahead of the ones below, so fields() here must
  // not visit x itself.
  ZT_RECORD(Based, 918, "derived")
  template <class F>
  void fields(F& f) {
    f(1, "y", y);
    f(2, "z", z);
  }
  int y = -1;
  ZtString z = "unset";
};

// Inner and Holder again as final classes: their fields are written in the
// holder's own pass instead of through each member's operations.
class FinalInner final : public Inner {
  // ZtPack is named as the base although the class derives from Inner. fields() already calls
  // Inner::fields, and with Inner named here those members would be visited twice. Type 901 is
  // Inner's own, which keeps the bytes comparable.
  ZT_RECORD(ZtPack, 901, "inner")
  template <class F>
  void fields(F& f) {
    Inner::fields(f);
  }
};

class FinalHolder final : public ZtPack {
  // Type number, tags and order match Holder, so the growth test can compare the bytes of the two
  // directly.
  ZT_RECORD(ZtPack, 905, "holder")
  template <class F>
  void fields(F& f) {
    f(1, "a", a);
    f(2, "inner", inner);
    f(3, "z", z);
  }
  int a = -1;
  FinalInner inner;
  int z = -3;
};

// The same, its inner record written by that record's own pass.
class ApartInner final : public Inner {
  // The constant below keeps the record out of its holder's pass: ZtPacksFieldTable stays true for
  // it while ZtWrittenInHolder becomes false. The growth test asserts both.
  ZT_RECORD(ZtPack, 901, "inner")
  static constexpr bool kZtWrittenApart = true;
  template <class F>
  void fields(F& f) {
    Inner::fields(f);
  }
};

// Differs from FinalHolder only in the class of its inner member, so a difference in bytes or
// growth would come from the way that member is written.
class ApartHolder final : public ZtPack {
  ZT_RECORD(ZtPack, 905, "holder")
  template <class F>
  void fields(F& f) {
    f(1, "a", a);
    f(2, "inner", inner);
    f(3, "z", z);
  }
  int a = -1;
  ApartInner inner;
  int z = -3;
};

// A member held as its base class: what travels is the class it really is.
class Shape : public ZtPack {
  ZT_RECORD(ZtPack, 931, "shape")
  template <class F>
  void fields(F& f) {
    f(1, "sides", sides);
  }
  int sides = 0;
};

class Circle final : public Shape {
  // Shape is the named base, so sides is written under tag 1 before radius under tag 2. A nested
  // circle carries type 932, not Shape's 931.
  ZT_RECORD(Shape, 932, "circle")
  template <class F>
  void fields(F& f) {
    f(2, "radius", radius);
  }
  int radius = 0;
};

class Drawing final : public ZtPack {
  // Here the type number and name are declared without generated operations. The four overrides
  // below supply them, which is why Drawing is missing from the ZT_RECORD_DEFINE list.
  ZT_RECORD_TYPE(933, "drawing")
  template <class F>
  void fields(F& f) {
    // The pointer is followed without a test, so shape must be set whenever the record is packed
    // or read.
    f(1, "shape", *shape);
  }
  // The shape lies outside the record, where no field index reaches: it is
  // read by name.
  void packBinary(ZtBinWriter& w) const override { ztVisitFields(this, w); }
  // The object held at this moment decides which type is accepted. A Circle takes a body of type
  // 932, while a plain Shape refuses the same bytes.
  void unpackBinary(ZtBinReader& r) override { r.unpackObject(1, *shape); }
  void packXml(ZtXmlWriter& w) const override { ztVisitFields(this, w); }
  // The reader itself acts as the visitor, and the shape is again reached through fields().
  void unpackXml(ZtXmlReader& r) override { fields(r); }
  // Starts out as a Circle. The tests cast to Circle& on the strength of that, so a test that puts
  // in another shape must not use the cast afterwards.
  std::unique_ptr<Shape> shape{new Circle()};
};

// Read first by several threads at once.
class FirstReadTogether : public ZtPack {
  // Kept for the thread test alone. If another test read this class earlier, the threads would no
  // longer be the first to read it.
  ZT_RECORD(ZtPack, 919, "first_read_together")
  template <class F>
  void fields(F& f) {
    f(9, "n", n);
    f(3, "s", s);
  }
  int n = -1;
  ZtString s;
};

}  // namespace

// These stand outside the unnamed namespace and still find its classes, since such names are
// visible in the surrounding scope.
ZT_RECORD_DEFINE(Empty)
ZT_RECORD_DEFINE(NamesHolder)
ZT_RECORD_DEFINE(CountsHolder)
ZT_RECORD_DEFINE(OddTags)
ZT_RECORD_DEFINE(SharedTag)
ZT_RECORD_DEFINE(Scattered)
ZT_RECORD_DEFINE(Based)
ZT_RECORD_DEFINE(Derived)
ZT_RECORD_DEFINE(FinalInner)
ZT_RECORD_DEFINE(FinalHolder)
ZT_RECORD_DEFINE(ApartInner)
ZT_RECORD_DEFINE(ApartHolder)
ZT_RECORD_DEFINE(Shape)
ZT_RECORD_DEFINE(Circle)
ZT_RECORD_DEFINE(FirstReadTogether)

// ---- exact bytes ----

TEST(PackBinaryGolden, EmptyRecordIsTheVersionAlone) {
  Empty e;
  e.pack();
  // The type number 911 is not among the bytes. A document at the top level does not say which
  // record it holds, and the reader has to know.
  EXPECT_EQ(packed(e), hex("00 00 00 01"));
  EXPECT_EQ(e.typeId(), 911);
}

TEST(PackBinaryGolden, OneFieldOfEachKind) {
  {
    One<int> r(1);
    r.v = 0x01020304;
    r.pack();
    // A field is a 2-byte tag, a 2-byte kind and then the value, each with its high byte first.
    EXPECT_EQ(packed(r), hex("00000001 0001 0001 01020304"));
  }
  {
    One<int> r(7);
    r.v = -2;
    r.pack();
    // Negative values go out in two's complement, so -2 is FFFFFFFE.
    EXPECT_EQ(packed(r), hex("00000001 0007 0001 FFFFFFFE"));
  }
  {
    One<int> r(-1);
    r.v = INT_MIN;
    r.pack();
    // The tag is signed as well: -1 is written as FFFF.
    EXPECT_EQ(packed(r), hex("00000001 FFFF 0001 80000000"));
  }
  {
    One<char> r(2);
    r.v = 'A';
    r.pack();
    EXPECT_EQ(packed(r), hex("00000001 0002 0002 41"));
    // 0xE9 lies outside the range of a signed char, hence the cast. The byte must come out as E9
    // alone, with no sign extension into further bytes.
    r.v = static_cast<char>(0xE9);
    r.pack();
    // Packing the same record again replaces the earlier document: the 41 of the first value is
    // gone.
    EXPECT_EQ(packed(r), hex("00000001 0002 0002 E9"));
  }
  {
    One<ZtString> r(3);
    r.v = "hi";
    r.pack();
    // A string is a 4-byte count followed by its bytes, with no terminating zero.
    EXPECT_EQ(packed(r), hex("00000001 0003 0003 00000002 6869"));
    r.v = "";
    r.pack();
    EXPECT_EQ(packed(r), hex("00000001 0003 0003 00000000"));
    // The length is passed explicitly, because a plain C string would end at the first zero and
    // lose the "b".
    r.v = ZtString("a\0b", 3);
    r.pack();
    EXPECT_EQ(packed(r), hex("00000001 0003 0003 00000003 610062"));
  }
  {
    One<bool> r(6);
    r.v = true;
    r.pack();
    EXPECT_EQ(packed(r), hex("00000001 0006 0006 01"));
    r.v = false;
    r.pack();
    EXPECT_EQ(packed(r), hex("00000001 0006 0006 00"));
  }
  {
    // A nested record follows its tag and kind with its type, the byte count of its body and then
    // its fields. The version is not repeated inside it.
    One<Inner> r(4);
    r.v.n = 5;
    r.v.s = "ab";
    r.pack();
    // Type 901 = 0x385; the body is 8 + 10 bytes.
    EXPECT_EQ(packed(r), hex("00000001 0004 0004 00000385 00000012"
                             "  0001 0001 00000005"
                             "  0002 0003 00000002 6162"));
  }
}

TEST(PackBinaryGolden, EveryKindInOneRecordAndBack) {
  AllKinds r;
  r.i = 258;
  r.c = 'x';
  r.s = "q";
  r.inner.n = 0;
  // An empty string still takes a header and a count, so the inner body is 8 + 8 = 16 bytes,
  // written as 0x10.
  r.inner.s = "";
  r.b = true;
  r.pack();
  const Bytes expected = hex(
      "00000001"
      "0001 0001 00000102"
      "0002 0002 78"
      "0003 0003 00000001 71"
      "0004 0004 00000385 00000010  0001 0001 00000000  0002 0003 00000000"
      "0006 0006 01");
  EXPECT_EQ(packed(r), expected);

  // A fresh record, so a member that the document failed to set would show up with its default.
  AllKinds back;
  ASSERT_EQ(unpackBytes(back, expected), kZtUnpackOk);
  EXPECT_EQ(back.i, 258);
  EXPECT_EQ(back.c, 'x');
  EXPECT_EQ(str(back.s), "q");
  EXPECT_EQ(back.inner.n, 0);
  // A zero count leaves the target as it was.
  EXPECT_EQ(str(back.inner.s), "inner default");
  EXPECT_TRUE(back.b);
}

TEST(PackBinaryGolden, RecordNestedTwoDeep) {
  // Each body count covers the headers of the records inside it. A wrong inner length would
  // therefore show in the outer counts too.
  Outer r;
  r.holder.a = 1;
  r.holder.inner.n = 2;
  r.holder.inner.s = "c";
  r.holder.z = 3;
  r.after = 4;
  r.pack();
  // inner body 8 + 9 = 17; holder body 8 + (12 + 17) + 8 = 45.
  const Bytes expected = hex(
      "00000001"
      "0001 0004 00000389 0000002D"
      "  0001 0001 00000001"
      "  0002 0004 00000385 00000011"
      "    0001 0001 00000002"
      "    0002 0003 00000001 63"
      "  0003 0001 00000003"
      "0002 0001 00000004");
  EXPECT_EQ(packed(r), expected);

  Outer back;
  ASSERT_EQ(unpackBytes(back, expected), kZtUnpackOk);
  EXPECT_EQ(back.holder.a, 1);
  EXPECT_EQ(back.holder.inner.n, 2);
  EXPECT_EQ(str(back.holder.inner.s), "c");
  EXPECT_EQ(back.holder.z, 3);
  EXPECT_EQ(back.after, 4);
}

TEST(PackBinaryGolden, StringListMember) {
  NamesHolder r;
  r.pack();
  // Type 55 = 0x37; the body is the count field alone.
  const Bytes empty = hex("00000001 0001 0004 00000037 00000008  0001 0001 00000000");
  // An empty list is still written as an object with a count of 0, not left out.
  EXPECT_EQ(packed(r), empty);

  r.names.append(new ZtString("a"));
  r.names.append(new ZtString("bc"));
  r.pack();
  // 8 + 9 + 10 = 27 body bytes; elements are kind-3 strings under tag 10.
  const Bytes two = hex(
      "00000001 0001 0004 00000037 0000001B"
      "  0001 0001 00000002"
      "  000A 0003 00000001 61"
      "  000A 0003 00000002 6263");
  EXPECT_EQ(packed(r), two);

  NamesHolder back;
  ASSERT_EQ(unpackBytes(back, empty), kZtUnpackOk);
  EXPECT_EQ(back.names.count(), 0);
  // The list is still empty after the read above, so the two elements come from this document
  // alone.
  ASSERT_EQ(unpackBytes(back, two), kZtUnpackOk);
  ASSERT_EQ(back.names.count(), 2);
  EXPECT_EQ(str(*back.names.at(0)), "a");
  EXPECT_EQ(str(*back.names.at(1)), "bc");
}

TEST(PackBinaryGolden, IntHashWithOneKey) {
  CountsHolder r;
  r.pack();
  EXPECT_EQ(packed(r), hex("00000001 0001 0004 000000B0 00000008  0001 0001 00000000"));

  // The value comes first and the key second, while in the bytes the key is written ahead of its
  // value.
  r.counts.insertKeyCopy(5, "x");
  r.pack();
  // Type 176 = 0xB0; count, key "x" under tag 10, value 5 under tag 30 (0x1E).
  const Bytes one = hex(
      "00000001 0001 0004 000000B0 00000019"
      "  0001 0001 00000001"
      "  000A 0003 00000001 78"
      "  001E 0001 00000005");
  // The body is 8 for the count, 9 for the key and 8 for the value: 25 bytes, or 0x19.
  EXPECT_EQ(packed(r), one);

  CountsHolder back;
  ASSERT_EQ(unpackBytes(back, one), kZtUnpackOk);
  EXPECT_EQ(back.counts.count(), 1);
  EXPECT_EQ(back.counts.find("x"), 5);
}

TEST(PackBinaryGolden, NetworkIntegersAtAnyAlignment) {
  // The reads start at odd offsets, where an int cannot be loaded directly on each platform. At
  // offset 3 the bytes FF FE must come out sign-extended as -2.
  const Bytes b = hex("00 12 34 FF FE 80 00 00 01");
  EXPECT_EQ(readNetworkInt16(b.data() + 1), 0x1234);
  EXPECT_EQ(readNetworkInt16(b.data() + 3), -2);
  EXPECT_EQ(readNetworkInt32(b.data() + 5), static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(readNetworkInt32(b.data() + 1), 0x1234FFFE);
}

TEST(PackBinaryGolden, BufferGrowsByFourAndKeepsRoomForTheTextZero) {
  ZtPackBuffer b;
  b.appendBytes("abcd", 4);
  // Growth is measured from the new length, here 4, and not from the old capacity: 4 * 4 + 16 =
  // 32.
  EXPECT_EQ(b.capacity(), 4 * 4 + 16);
  // A null source is ignored even with a length of 3, and so is a length of 0 with a valid source.
  // The buffer stays at 4 bytes.
  b.appendBytes(nullptr, 3);
  b.appendBytes("x", 0);
  EXPECT_EQ(b.length(), 4);

  ZtPackBuffer t;
  t.appendText("abcd", 4);
  EXPECT_EQ(t.capacity(), 4 * 4 + 20);
  EXPECT_EQ(t.length(), 4);
  // The zero lies just past the counted bytes. length() does not include it, but the capacity has
  // to.
  EXPECT_EQ(t.data()[4], 0);
  // Exactly full still needs one more byte for the zero: it grows.
  ZtPackBuffer u;
  u.appendBytes("0123456789", 10);  // capacity 56
  // 10 + 46 = 56 bytes would fill the capacity exactly and leave no place for the zero, so the
  // buffer grows to 56 * 4 + 20 = 244.
  u.appendText(std::string(46, 'a').c_str(), 46);
  EXPECT_EQ(u.length(), 56);
  EXPECT_EQ(u.capacity(), 56 * 4 + 20);
  EXPECT_EQ(u.data()[56], 0);
}

TEST(PackBinaryGolden, AFieldThatDoesNotFitGrowsTheBufferAsItsPartsWould) {
  // Each field starts 2 bytes short of the end of a 128-byte buffer: the
  // header alone grows it, to (length + 4) * 4 + 16.
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*write)(ZtBinWriter&);
    Bytes tail;
  } cases[] = {
      {"int", [](ZtBinWriter& w) { w.packInt(1, 5); }, hex("0001 0001 00000005")},
      {"char", [](ZtBinWriter& w) { w.packChar(2, 'A'); }, hex("0002 0002 41")},
      {"bool", [](ZtBinWriter& w) { w.packBool(6, true); }, hex("0006 0006 01")},
      {"string", [](ZtBinWriter& w) { w.packString(3, "hi"); }, hex("0003 0003 00000002 6869")},
      {"empty string", [](ZtBinWriter& w) { w.packString(3, ""); }, hex("0003 0003 00000000")},
      {"object", [](ZtBinWriter& w) { w.packObject(4, Empty()); }, hex("0004 0004 0000038F 00000000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZtPackBuffer out;
    const std::string fill(126, 'f');
    // Filled in two steps on purpose: 28 bytes set the capacity to 128, and the next 98 fit into
    // it. Appending 126 bytes at once would give 126 * 4 + 16 = 520 and leave no edge to test.
    out.appendBytes(fill.data(), 28);
    ASSERT_EQ(out.capacity(), 28 * 4 + 16);
    out.appendBytes(fill.data() + 28, 98);
    ZtBinWriter w(out);
    c.write(w);
    // The 4-byte header triggers the growth to 130 * 4 + 16 = 536, and the rest of the field then
    // fits. Growth by a whole 8-byte int field would give 134 * 4 + 16 = 552 instead.
    EXPECT_EQ(out.capacity(), (126 + 4) * 4 + 16);
    EXPECT_EQ(Bytes(out.data() + 126, out.data() + out.length()), c.tail);
  }
  // The header fits and the string's bytes do not: they grow it, to the
  // whole field's end * 4 + 16.
  ZtPackBuffer out;
  out.appendBytes(std::string(20, 'f').data(), 20);  // capacity 96
  ZtBinWriter w(out);
  // Header and count end at 28, inside the 96 bytes. The 70 characters end at 98, so the capacity
  // becomes 98 * 4 + 16 = 408.
  w.packString(3, std::string(70, 's').c_str());
  EXPECT_EQ(out.length(), 20 + 8 + 70);
  EXPECT_EQ(out.capacity(), (20 + 8 + 70) * 4 + 16);
}

// ---- finding the member of a field ----

TEST(PackBinaryFields, TheFirstMemberOfTheTagThatTakesTheKindTakesTheField) {
  // The fields are in neither tag order nor member order. Tags -100, 41 and 5000 belong to no
  // member and lie below, between and above the ones that do.
  const Bytes d = doc(ByteBuilder()
                          .boolField(7, 1)
                          .intField(2, 9)
                          .stringField(2, "text")
                          .intField(2, 10)
                          .intField(-100, 1)
                          .intField(41, 1)
                          .stringField(5000, "above")
                          .hdr(-3, 1)
                          .i32(-2)
                          .stringField(3000, "far")
                          .intField(40, 4));
  Scattered r;
  ASSERT_EQ(unpackBytes(r, d), kZtUnpackOk);
  EXPECT_TRUE(r.flag);
  EXPECT_EQ(r.a, 10) << "each int of tag 2 goes to the first int member of the tag";
  EXPECT_EQ(r.aAgain, -1);
  EXPECT_EQ(str(r.aText), "text");
  // The header was written by hand with kind 1 and the value -2, which an unsigned member takes
  // bit for bit.
  EXPECT_EQ(r.negative, 0xFFFFFFFEu);
  EXPECT_EQ(str(r.far), "far");
  EXPECT_EQ(r.late, 4) << "tags below, between and above the members' are skipped";

  // A kind no member of the tag takes is skipped.
  Scattered k;
  // Tags 2, 40 and 7 exist, but here each first comes with a kind its members do not take. The
  // last field, an int under tag 40, shows that reading went on past them.
  ASSERT_EQ(unpackBytes(k, doc(ByteBuilder().charField(2, 'x').boolField(40, 1).intField(7, 1).intField(40, 8))),
            kZtUnpackOk);
  EXPECT_EQ(k.a, -1);
  EXPECT_FALSE(k.flag);
  EXPECT_EQ(k.late, 8);
}

TEST(PackBinaryFields, ABaseRecordsMemberTakesItsTagFirst) {
  Derived d;
  d.x = 1;
  d.y = 2;
  d.z = "z";
  d.pack();
  // Base and derived fields both go out under tag 1, with the base's x first.
  EXPECT_EQ(packed(d), hex("00000001 0001 0001 00000001 0001 0001 00000002 0002 0003 00000001 7A"));

  Derived r;
  // Both ints under tag 1 go to x, so it ends as 6 and y is not reached. The bytes packed above
  // would be read the same way: x would become 2 and y would keep its default.
  ASSERT_EQ(unpackBytes(r, doc(ByteBuilder().intField(1, 5).stringField(2, "zz").intField(1, 6))), kZtUnpackOk);
  EXPECT_EQ(r.x, 6);
  EXPECT_EQ(r.y, -1);
  EXPECT_EQ(str(r.z), "zz");
}

TEST(PackBinaryFields, RecordsOfANewClassReadByManyThreadsAtOnce) {
  const Bytes d = doc(ByteBuilder().stringField(3, "same").intField(9, 42));
  // One int for each thread, not a vector<bool>: that one packs neighbouring flags into shared
  // memory, and threads setting different flags would race.
  std::vector<int> ok(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The index is captured by value because the loop goes on changing it. The document and the
    // results are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&d, &ok, t] {
      FirstReadTogether r;
      ok[static_cast<size_t>(t)] = unpackBytes(r, d) == kZtUnpackOk && r.n == 42 && str(r.s) == "same";
    });
  }
  // The joins must come before the results are read. They also make the threads' writes visible
  // here.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok, std::vector<int>(8, 1));
}

TEST(PackBinaryFields, AListsArrayIsMadeForTheElementsItsBytesCanHold) {
  struct Case {
    const char* what;
    int count;
    int elements;
    int capacity;
  } cases[] = {
      {"count as written", 4, 4, 7},
      {"count beyond the bytes", 1000000, 2, 3},  // 18 bytes after the count: 2 elements at most
      {"count below the elements", 1, 5, 7},
      {"largest count", INT_MAX, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count is written separately from the elements so that the two can disagree. The length
    // of the list's body is still the true one.
    ByteBuilder list;
    list.intField(1, c.count);
    // Each element takes 4 + 4 + 1 = 9 bytes. With a count of INT_MAX and three elements, 27 bytes
    // follow the count, and the capacity stays at 3 instead of following the claim.
    for (int i = 0; i < c.elements; ++i) list.stringField(10, std::string(1, static_cast<char>('a' + i)));
    NamesHolder r;
    ASSERT_EQ(unpackBytes(r, doc(ByteBuilder().objectField(1, 55, list))), kZtUnpackOk);
    // The elements present decide the length of the list, whatever the count says: a count of 1
    // followed by five elements gives five.
    EXPECT_EQ(r.names.count(), c.elements);
    EXPECT_EQ(r.names.capacity(), c.capacity);
  }
}

// ---- document results ----

TEST(PackBinaryUnpack, ResultCodes) {
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
  };
  // Fewer than 4 bytes are too short to hold a version. The version is judged before the lack of
  // fields, which is why version 2 alone is a bad version and not "version only".
  const Case cases[] = {
      {"nothing", {}, kZtUnpackShort},
      {"three bytes", hex("00 00 00"), kZtUnpackShort},
      {"version alone", hex("00 00 00 01"), kZtUnpackVersionOnly},
      {"version 2 alone", hex("00 00 00 02"), kZtUnpackBadVersion},
      {"version 0", hex("00 00 00 00 0001 0001 00000005"), kZtUnpackBadVersion},
      {"version 2 with a field", hex("00 00 00 02 0001 0001 00000005"), kZtUnpackBadVersion},
      {"little-endian 1", hex("01 00 00 00 0001 0001 00000005"), kZtUnpackBadVersion},
      {"version -1", hex("FF FF FF FF 0001 0001 00000005"), kZtUnpackBadVersion},
      {"one stray byte", hex("00 00 00 01 07"), kZtUnpackOk},
      {"a field", hex("00 00 00 01 0001 0001 00000005"), kZtUnpackOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllKinds r;
    EXPECT_EQ(unpackBytes(r, c.bytes), c.result);
    // A member is set only by the document with a complete field. The stray-byte document is 5
    // bytes long and also gives kZtUnpackOk, but it holds no whole field, so i keeps its default
    // of 77.
    EXPECT_EQ(r.i, c.result == kZtUnpackOk && c.bytes.size() > 5 ? 5 : 77);
  }
  AllKinds r;
  // A null pointer is treated as short input even though the length claims 8 bytes.
  EXPECT_EQ(r.unpack(nullptr, 8), kZtUnpackShort);

  // Nesting past the limit.
  Chain chain;
  Bytes deep = chainDocument(kZtMaxNesting + 1);
  EXPECT_EQ(unpackBytes(chain, deep), kZtUnpackTooDeep);
}

TEST(PackBinaryUnpack, ShortInputLeavesThePackedBufferLongerOnesFreeIt) {
  AllKinds r;
  r.i = 9;
  r.pack();
  const Bytes before = packed(r);
  // The address is kept as well as the bytes, to show that the buffer was left in place and not
  // rebuilt with equal contents.
  const uint8_t* where = r.buffer();
  EXPECT_EQ(unpackBytes(r, hex("00 00 01")), kZtUnpackShort);
  EXPECT_EQ(r.buffer(), where);
  EXPECT_EQ(packed(r), before);
  EXPECT_EQ(r.i, 9);

  // Once a whole version has been read, the packed buffer is let go, even though the version is
  // then refused and no member changes.
  EXPECT_EQ(unpackBytes(r, hex("00 00 00 02")), kZtUnpackBadVersion);
  EXPECT_EQ(r.bufferLength(), 0);
  EXPECT_EQ(r.i, 9);

  // The call above freed the buffer, so there must be a new one for the next check to see it go.
  r.pack();
  EXPECT_EQ(unpackBytes(r, hex("00 00 00 01")), kZtUnpackVersionOnly);
  EXPECT_EQ(r.bufferLength(), 0);
  EXPECT_EQ(r.i, 9);
}

TEST(PackBinaryUnpack, NestingUpToTheLimitReadsOneMoreIsRefused) {
  {
    Chain c;
    ASSERT_EQ(unpackBytes(c, chainDocument(kZtMaxNesting)), kZtUnpackOk);
    EXPECT_EQ(c.below(), kZtMaxNesting);
    const Chain* p = &c;
    // Follows exactly as many links as the document has levels and so ends at the deepest record,
    // whose value is its level.
    for (int k = 0; k < kZtMaxNesting; ++k) p = p->next.get();
    EXPECT_EQ(p->value, kZtMaxNesting);
  }
  // One level too many and a far deeper document must end the same way: reading stops at the limit
  // instead of following the nesting down.
  for (int levels : {kZtMaxNesting + 1, 10000}) {
    SCOPED_TRACE(levels);
    Chain c;
    ASSERT_EQ(unpackBytes(c, chainDocument(levels)), kZtUnpackTooDeep);
    // Everything down to the limit was read; nothing below it.
    const Chain* p = &c;
    for (int k = 0; k < kZtMaxNesting; ++k) {
      // These are ASSERTs because the loop follows the pointer next. A missing level must end the
      // test here and not be dereferenced.
      ASSERT_EQ(p->value, k);
      p = p->next.get();
      ASSERT_NE(p, nullptr);
    }
    EXPECT_EQ(p->value, kZtMaxNesting);
    // A record may already exist below the limit. If so, it must still hold -1, because none of
    // its fields were read.
    for (const Chain* q = p->next.get(); q; q = q->next.get()) EXPECT_EQ(q->value, -1);
  }
}

namespace {
// A too-deep chain as a member, followed by another field.
class DeepHolder : public ZtPack {
  ZT_RECORD(ZtPack, 916, "deep_holder")
  template <class F>
  void fields(F& f) {
    f(1, "chain", chain);
    f(2, "after", after);
  }
  Chain chain;
  int after = -1;
};
}  // namespace

ZT_RECORD_DEFINE(DeepHolder)

TEST(PackBinaryUnpack, TooDeepEndsOnlyTheRecordThatHeldIt) {
  const Bytes chainDoc = chainDocument(kZtMaxNesting + 5);
  // The first 4 bytes are the version, which a nested body does not have. Left in, they would be
  // taken for a field header.
  Bytes chainBody(chainDoc.begin() + 4, chainDoc.end());
  Bytes d = doc(ByteBuilder().objectField(1, 930, chainBody).intField(2, 42));
  DeepHolder r;
  // The result reports the excess depth although the field after the chain was read. The code is
  // remembered and does not stop the outer records.
  EXPECT_EQ(unpackBytes(r, d), kZtUnpackTooDeep);
  EXPECT_EQ(r.chain.value, 0);
  EXPECT_EQ(r.after, 42);
}

// ---- damaged and unusual field lists ----

namespace {

// The defaults mirror those of a newly made AllKinds, so a case changes just the members it
// expects to be read.
struct Expect {
  int i = 77;
  char c = 'd';
  const char* s = "default";
  int n = -1;
  const char* innerS = "inner default";
  bool b = false;
};

// Uses EXPECT so that one run shows each member that differs. A failure is reported with a line in
// here, and the callers' SCOPED_TRACE tells which case it was.
void check(const AllKinds& r, const Expect& e) {
  EXPECT_EQ(r.i, e.i);
  EXPECT_EQ(r.c, e.c);
  EXPECT_EQ(str(r.s), e.s);
  EXPECT_EQ(r.inner.n, e.n);
  EXPECT_EQ(str(r.inner.s), e.innerS);
  EXPECT_EQ(r.b, e.b);
}

Expect withI(int i) {
  Expect e;
  e.i = i;
  return e;
}

Expect withIB(int i, bool b) {
  Expect e;
  e.i = i;
  e.b = b;
  return e;
}

}  // namespace

TEST(PackBinaryDamage, TruncatedValuesEndTheLoopAndKeepEarlierFields) {
  // Every case starts with i = 5; the damaged field comes last.
  struct Case {
    const char* what;
    Bytes tail;
  };
  // Tag 0x63 is 99, which AllKinds does not have. A field that is skipped needs its full length
  // just like one that is read, so the same cuts appear for known and unknown tags. The object
  // with 8 of 20 bytes holds a complete int, which must not be read either.
  const Case cases[] = {
      {"half a header", hex("0006 00")},
      {"int, 3 of 4 bytes", hex("0001 0001 000000")},
      {"char, no byte", hex("0002 0002")},
      {"bool, no byte", hex("0006 0006")},
      {"string, half a count", hex("0003 0003 0000")},
      {"string, 2 of 5 bytes", hex("0003 0003 00000005 6162")},
      {"object, half a type", hex("0004 0004 0000")},
      {"object, half a count", hex("0004 0004 00000385 000000")},
      {"object, 8 of 20 bytes", hex("0004 0004 00000385 00000014 0001 0001 00000009")},
      {"unknown int, 3 bytes", hex("0063 0001 000000")},
      {"unknown char, no byte", hex("0063 0002")},
      {"unknown bool, no byte", hex("0063 0006")},
      {"unknown string, half a count", hex("0063 0003 00")},
      {"unknown string, 1 of 4 bytes", hex("0063 0003 00000004 61")},
      {"unknown object, half a type", hex("0063 0004 000003")},
      {"unknown object, half a count", hex("0063 0004 00000385 0000")},
      {"unknown object, 0 of 9 bytes", hex("0063 0004 00000385 00000009")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllKinds r;
    // Damage within the fields is not reported: the result is kZtUnpackOk, and the record keeps
    // what came before it.
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().intField(1, 5).raw(c.tail))), kZtUnpackOk);
    check(r, withI(5));
  }
}

TEST(PackBinaryDamage, BadCountsAndKindsEndTheLoopLaterFieldsKeepDefaults) {
  // Every case: i = 5, the bad field, then b = true, which must not be read.
  struct Case {
    const char* what;
    Bytes bad;
  };
  // A bad count or an unknown kind leaves no way to tell where the next field starts, so reading
  // cannot go on behind it. This holds under a known tag as well. The kinds with a known size or
  // count are 1, 2, 3, 4 and 6.
  const Case cases[] = {
      {"string count -1", hex("0003 0003 FFFFFFFF")},
      {"string count INT_MIN", hex("0003 0003 80000000")},
      {"string count past the end", hex("0003 0003 00000100 616263")},
      {"string count INT_MAX", hex("0003 0003 7FFFFFFF")},
      {"object count -8", hex("0004 0004 00000385 FFFFFFF8")},
      {"object count past the end", hex("0004 0004 00000385 00000040 0001 0001 00000009")},
      {"object count INT_MAX", hex("0004 0004 00000385 7FFFFFFF")},
      {"unknown string count -1", hex("0063 0003 FFFFFFFF")},
      {"unknown string count past the end", hex("0063 0003 00001000")},
      {"unknown object count -1", hex("0063 0004 00000001 FFFFFFFF")},
      {"unknown object count past the end", hex("0063 0004 00000001 00010000")},
      {"kind 0", hex("0063 0000")},
      {"kind 5", hex("0063 0005 00000000")},
      {"kind 7", hex("0063 0007 00000000")},
      {"kind 8", hex("0063 0008")},
      {"kind -1", hex("0063 FFFF")},
      {"kind 0x7FFF", hex("0063 7FFF")},
      {"kind 5 under a known tag", hex("0006 0005 01")},
      {"kind 0 under a known tag", hex("0001 0000 00000001")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllKinds r;
    // The bool at the end is intact. If the reader guessed a length and carried on, b could become
    // true and check() would fail.
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().intField(1, 5).raw(c.bad).boolField(6, 1))), kZtUnpackOk);
    check(r, withI(5));
  }
}

TEST(PackBinaryDamage, UnknownTagsOfEveryKindAreSkipped) {
  struct Case {
    const char* what;
    Bytes unknown;
  };
  // With a known kind, the length follows from the kind or its count, which is enough to step over
  // the field. The type of a skipped object is not compared with anything, so FFFFFFFF does no
  // harm. FF9C is the tag -100.
  const Case cases[] = {
      {"int", hex("0063 0001 12345678")},
      {"char", hex("0063 0002 41")},
      {"string", hex("0063 0003 00000003 616263")},
      {"empty string", hex("0063 0003 00000000")},
      {"object", hex("0063 0004 00003039 0000000C 0001 0003 00000004 74657374")},
      {"empty object", hex("0063 0004 00000385 00000000")},
      {"bool", hex("0063 0006 01")},
      {"negative tag", hex("FF9C 0001 00000001")},
      {"object with a wrong type under an unknown tag", hex("0063 0004 FFFFFFFF 00000004 AABBCCDD")},
      {"several", hex("0063 0002 41  0064 0003 00000001 7A  0065 0006 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllKinds r;
    // The unknown field comes both between and after known ones, and the char at the end is
    // reached only if both copies are skipped by their exact length.
    Bytes d = doc(ByteBuilder().intField(1, 5).raw(c.unknown).boolField(6, 1).raw(c.unknown).charField(2, 'k'));
    EXPECT_EQ(unpackBytes(r, d), kZtUnpackOk);
    Expect e = withIB(5, true);
    e.c = 'k';
    check(r, e);
  }
}

TEST(PackBinaryDamage, AFieldIsTakenOnlyWhenTagAndKindBothMatch) {
  struct Case {
    const char* what;
    Bytes field;
  };
  // Each is a known tag under another member's kind: skipped, the member keeps its default.
  const Case cases[] = {
      {"tag of the int as a string", hex("0001 0003 00000002 3939")},
      {"tag of the char as an int", hex("0002 0001 00000041")},
      {"tag of the string as an int", hex("0003 0001 00000003")},
      {"tag of the string as an object", hex("0003 0004 00000385 00000008 0001 0001 00000009")},
      {"tag of the object as a string", hex("0004 0003 00000001 78")},
      {"tag of the bool as a char", hex("0006 0002 01")},
      {"tag of the int as a bool", hex("0001 0006 01")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllKinds r;
    // The string at the end shows that a mismatch of kind skips one field and does not end the
    // record.
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().raw(c.field).stringField(3, "after"))), kZtUnpackOk);
    Expect e;
    e.s = "after";
    check(r, e);
  }

  // One tag serving two members of different kinds.
  SharedTag st;
  // The text comes first although number is the first member visited, so the choice rests on the
  // kind and not on the order.
  EXPECT_EQ(unpackBytes(st, doc(ByteBuilder().stringField(1, "t").intField(1, 12))), kZtUnpackOk);
  EXPECT_EQ(st.number, 12);
  EXPECT_EQ(str(st.text), "t");
}

TEST(PackBinaryDamage, NestedTypeMismatchDropsTheHoldersRestOnly) {
  // The body would be valid for an Inner. In the cases below, the type number written around it is
  // the sole reason to refuse it.
  const Bytes innerBody = ByteBuilder().intField(1, 7).stringField(2, "x");
  {
    // At the top level the holder is the document: the rest of it is dropped.
    Holder h;
    // Inner is type 901. With 999 the nested body is not read, and z behind it is given up as
    // well.
    Bytes d = doc(ByteBuilder().intField(1, 1).objectField(2, 999, innerBody).intField(3, 3));
    EXPECT_EQ(unpackBytes(h, d), kZtUnpackOk);
    EXPECT_EQ(h.a, 1);
    EXPECT_EQ(h.inner.n, -1);
    EXPECT_EQ(str(h.inner.s), "inner default");
    EXPECT_EQ(h.z, -3);
  }
  {
    // One level down the record around the holder goes on after the holder's bytes.
    Bytes holderBody = ByteBuilder().intField(1, 1).objectField(2, 999, innerBody).intField(3, 3);
    Outer o;
    Bytes d = doc(ByteBuilder().objectField(1, 905, holderBody).intField(2, 4));
    EXPECT_EQ(unpackBytes(o, d), kZtUnpackOk);
    EXPECT_EQ(o.holder.a, 1);
    EXPECT_EQ(o.holder.inner.n, -1);
    EXPECT_EQ(o.holder.z, -3);
    EXPECT_EQ(o.after, 4);
  }
  {
    // The holder itself with a wrong type: the outer record's rest is dropped.
    Outer o;
    // Holder is type 905, so 906 is refused one level higher than in the case above, and this time
    // the outer record loses its rest.
    Bytes d = doc(ByteBuilder().objectField(1, 906, ByteBuilder().intField(1, 1)).intField(2, 4));
    EXPECT_EQ(unpackBytes(o, d), kZtUnpackOk);
    EXPECT_EQ(o.holder.a, -1);
    EXPECT_EQ(o.after, -2);
  }
  {
    // Inside a list: the list ends there without an element, the record around it goes on.
    Bytes listBody = ByteBuilder()
                         .intField(1, 3)
                         .objectField(10, 901, innerBody)
                         .objectField(10, 4242, innerBody)
                         .objectField(10, 901, innerBody);
    Containers c;
    // The names are written after the damaged list, so finding them there shows that the
    // containers record went on.
    Bytes d = doc(ByteBuilder().objectField(4, 902, listBody).objectField(
        1, 55, ByteBuilder().intField(1, 1).stringField(10, "later")));
    EXPECT_EQ(unpackBytes(c, d), kZtUnpackOk);
    // The first element stays. The third is of the right type but comes after the mismatch, so it
    // is not read.
    ASSERT_EQ(c.items.count(), 1);
    EXPECT_EQ(c.items.at(0)->n, 7);
    ASSERT_EQ(c.names.count(), 1);
    EXPECT_EQ(str(*c.names.at(0)), "later");
  }
}

TEST(PackBinaryDamage, DamageInsideANestedBodyStaysInside) {
  // The inner string claims more than the inner body holds: the inner loop
  // ends, the holder reads on from the end of the inner body.
  Bytes innerBody = ByteBuilder().intField(1, 7).hdr(2, 3).i32(100).text("ab");
  Holder h;
  // objectField gives the true length of the inner body. The false count of 100 is thus bounded by
  // that body, and the holder knows where to go on.
  Bytes d = doc(ByteBuilder().intField(1, 1).objectField(2, 901, innerBody).intField(3, 3));
  EXPECT_EQ(unpackBytes(h, d), kZtUnpackOk);
  EXPECT_EQ(h.a, 1);
  EXPECT_EQ(h.inner.n, 7);
  EXPECT_EQ(str(h.inner.s), "inner default");
  EXPECT_EQ(h.z, 3);
}

TEST(PackBinaryDamage, ValueRules) {
  {
    // A zero count leaves a target that holds text unchanged, and is still taken.
    AllKinds r;
    r.s = "keep";
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().stringField(3, "").boolField(6, 1))), kZtUnpackOk);
    EXPECT_EQ(str(r.s), "keep");
    // The bool behind the empty string proves that the field was consumed and did not end the
    // loop.
    EXPECT_TRUE(r.b);
  }
  {
    // An oversized count does not change the target.
    AllKinds r;
    r.s = "keep";
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().hdr(3, 3).i32(9).text("abc"))), kZtUnpackOk);
    EXPECT_EQ(str(r.s), "keep");
  }
  {
    // Any bool byte other than 0 reads as true.
    struct Case {
      int byte;
      bool value;
    };
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{0x80, true}, Case{0xFF, true}}) {
      SCOPED_TRACE(c.byte);
      AllKinds r;
      // Starts from the opposite value, so a byte that was ignored would fail the check.
      r.b = !c.value;
      EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().boolField(6, c.byte))), kZtUnpackOk);
      EXPECT_EQ(r.b, c.value);
    }
  }
  {
    // Tag 0 and negative tags are ordinary tags.
    OddTags r;
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().intField(-5, 8).intField(0, 9))), kZtUnpackOk);
    EXPECT_EQ(r.zero, 9);
    EXPECT_EQ(r.negative, 8);
    r.pack();
    // Fields are written in the order fields() visits them, not in the order they were read or by
    // tag value. The tag -5 is FFFB.
    EXPECT_EQ(packed(r), hex("00000001 0000 0001 00000009 FFFB 0001 00000008"));
  }
  {
    // A repeated field: the last one wins; order does not matter.
    AllKinds r;
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().boolField(6, 1).intField(1, 5).charField(2, 'q').intField(1, 6))),
              kZtUnpackOk);
    Expect e = withIB(6, true);
    e.c = 'q';
    check(r, e);
  }
  {
    // Embedded zero bytes and bytes above 0x7F come back as they were.
    AllKinds r;
    // The length is given because the text begins and ends with a zero byte.
    std::string bytes("\0a\xff\x80\0", 5);
    EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().stringField(3, bytes))), kZtUnpackOk);
    EXPECT_EQ(str(r.s), bytes);
  }
}

TEST(PackBinaryDamage, MissingFieldsKeepConstructorDefaults) {
  AllKinds r;
  EXPECT_EQ(unpackBytes(r, doc(ByteBuilder().charField(2, 'm'))), kZtUnpackOk);
  Expect e;
  e.c = 'm';
  check(r, e);
}

// ---- repacking and aliasing ----

TEST(PackBinaryPack, PackingTwiceGivesTheSameBytesAndRebuildsNestedOnes) {
  Outer r;
  r.holder.a = 10;
  r.holder.inner.s = "first";
  r.pack();
  Bytes once = packed(r);
  // Packing starts a new document each time. Appending to the old one would double the bytes.
  r.pack();
  EXPECT_EQ(packed(r), once);

  // The new text has 14 characters and the old one 5, which accounts for the 9 bytes of
  // difference. The counts of both enclosing records must be rebuilt too, or the read below would
  // go wrong.
  r.holder.inner.s = "second, longer";
  r.pack();
  Bytes changed = packed(r);
  EXPECT_NE(changed, once);
  EXPECT_EQ(changed.size(), once.size() + 9);
  Outer back;
  ASSERT_EQ(unpackBytes(back, changed), kZtUnpackOk);
  EXPECT_EQ(str(back.holder.inner.s), "second, longer");

  // A fields-only pack is the document without its version.
  r.packFields();
  EXPECT_EQ(packed(r), Bytes(changed.begin() + 4, changed.end()));
  Outer fromFields;
  // Takes fields without a version in front, the counterpart of packFields(). A success is 0 here.
  EXPECT_EQ(fromFields.parseFields(r.buffer(), r.bufferLength()), 0);
  EXPECT_EQ(str(fromFields.holder.inner.s), "second, longer");
  EXPECT_EQ(fromFields.parseFields(nullptr, 12), 0);
}

TEST(PackBinaryPack, UnpackingTheRecordsOwnBuffer) {
  AllKinds r;
  r.i = 31;
  r.c = 'w';
  r.s = std::string(300, 's').c_str();
  r.inner.n = 4;
  r.inner.s = "nested text";
  r.b = true;
  r.pack();
  const Bytes bytes = packed(r);

  // Wiped after packing, so the values checked below can come only from the record's own buffer.
  r.i = 0;
  r.c = 0;
  r.s = "x";
  r.inner.n = 0;
  r.inner.s = "y";
  r.b = false;
  // The input is the buffer that unpack() lets go of. Its bytes have to stay alive until the
  // fields are read, and the length of 0 at the end shows that it is released after all.
  EXPECT_EQ(r.unpack(r.buffer(), r.bufferLength()), kZtUnpackOk);
  EXPECT_EQ(r.i, 31);
  EXPECT_EQ(r.c, 'w');
  EXPECT_EQ(str(r.s), std::string(300, 's'));
  EXPECT_EQ(r.inner.n, 4);
  EXPECT_EQ(str(r.inner.s), "nested text");
  EXPECT_TRUE(r.b);
  EXPECT_EQ(r.bufferLength(), 0);

  // With containers: emptied after the pack, filled again from the record's own bytes.
  Containers c;
  c.names.append(new ZtString("n1"));
  c.counts.insertKeyCopy(3, "three");
  c.texts.insertKeyCopy(new ZtString("v"), "k");
  c.items.append(newInner(1, "one"));
  c.byName.insertKeyCopy(newInner(2, "two"), "b");
  c.pack();
  Containers expected;
  // Must run while c still has its buffer, since unpacking c below frees it.
  ASSERT_EQ(expected.unpack(c.buffer(), c.bufferLength()), kZtUnpackOk);
  c.names.clear();
  c.counts.clear();
  c.texts.clear();
  c.items.clear();
  c.byName.clear();
  EXPECT_EQ(c.unpack(c.buffer(), c.bufferLength()), kZtUnpackOk);
  EXPECT_TRUE(sameContainers(c, expected));
  // Two empty records would also compare equal, so one count is checked outright.
  EXPECT_EQ(c.items.count(), 1);
}

TEST(PackBinaryPack, ACopyNeverCarriesThePackedBytes) {
  Holder a;
  a.a = 5;
  a.inner.s = "copied";
  a.pack();
  Holder b(a);
  EXPECT_EQ(b.bufferLength(), 0);
  EXPECT_EQ(b.buffer(), nullptr);
  EXPECT_EQ(b.a, 5);
  EXPECT_EQ(str(b.inner.s), "copied");

  Holder c;
  c.z = 9;
  c.pack();
  const Bytes own = packed(c);
  c = a;
  EXPECT_EQ(c.a, 5);
  // Assignment copies the members but leaves the target's packed bytes alone. They still describe
  // the old values until c is packed again.
  EXPECT_EQ(packed(c), own);
  EXPECT_NE(c.buffer(), a.buffer());
}

TEST(PackBinaryPack, ContainersRoundTrip) {
  Containers c;
  for (int i = 0; i < 40; ++i) {
    c.names.append(new ZtString(ZtString(i)));
    // The values run from -50 to 67, so the round trip covers negative numbers as well.
    c.counts.insertKeyCopy(i * 3 - 50, ZtString(i));
    // For i = 0 the text is empty, so the hash also has to carry a value without any bytes.
    c.texts.insertKeyCopy(new ZtString(std::string(static_cast<size_t>(i), 'v').c_str()), ZtString(i));
    c.items.append(newInner(i, "item"));
    c.byName.insertKeyCopy(newInner(-i, "by name"), ZtString(i));
  }
  c.pack();
  Containers back;
  ASSERT_EQ(back.unpack(c.buffer(), c.bufferLength()), kZtUnpackOk);
  EXPECT_TRUE(sameContainers(c, back));
  EXPECT_EQ(back.byName.count(), 40);
}

TEST(PackBinaryPack, TheDocumentBufferComesWithPackingAndGoesWithFreeBuffer) {
  Holder r;
  EXPECT_EQ(r.buffer(), nullptr);
  EXPECT_EQ(r.bufferLength(), 0);
  r.a = 5;
  ASSERT_TRUE(r.pack());
  ASSERT_NE(r.buffer(), nullptr);
  // The inner string keeps its default of 13 characters, so the inner body is 8 + 8 + 13 = 29
  // bytes, or 0x1D.
  EXPECT_EQ(packed(r), hex("00000001"
                           "  0001 0001 00000005"
                           "  0002 0004 00000385 0000001D"
                           "    0001 0001 FFFFFFFF"
                           "    0002 0003 0000000D 696E6E65722064656661756C74"
                           "  0003 0001 FFFFFFFD"));
  // The member went into its holder's document and has none of its own.
  EXPECT_EQ(r.inner.buffer(), nullptr);
  EXPECT_EQ(r.inner.bufferLength(), 0);
  r.freeBuffer();
  EXPECT_EQ(r.buffer(), nullptr);
  EXPECT_EQ(r.bufferLength(), 0);
  // The XML form uses the same buffer, so packing afterwards has to replace it and not add to it.
  ASSERT_TRUE(r.toXml());
  EXPECT_GT(r.bufferLength(), 0);
  ASSERT_TRUE(r.pack());
  // Version 4, the int a 8, the inner record 12 + 29 = 41, the int z 8: 61 bytes.
  EXPECT_EQ(r.bufferLength(), 4 + 8 + 41 + 8);
}

TEST(PackBinaryPack, AMemberHeldAsItsBaseClassTravelsAsItsOwnClass) {
  Drawing d;
  d.shape->sides = 0;
  static_cast<Circle&>(*d.shape).radius = 7;
  ASSERT_TRUE(d.pack());
  const Bytes bytes = hex("00000001"
                          "  0001 0004 000003A4 00000010"
                          "    0001 0001 00000000"
                          "    0002 0001 00000007");
  // The nested type is 0x3A4 = 932, that of Circle, although the member is declared as a Shape.
  EXPECT_EQ(packed(d), bytes);
  Drawing back;
  ASSERT_EQ(unpackBytes(back, bytes), kZtUnpackOk);
  EXPECT_EQ(static_cast<Circle&>(*back.shape).radius, 7);
  // Held as a plain shape, the same bytes are of another type: the rest is dropped.
  Drawing plain;
  plain.shape.reset(new Shape());
  // The document carries sides = 0, so a 4 that survives shows that the refused body was not read
  // in part.
  plain.shape->sides = 4;
  ASSERT_EQ(unpackBytes(plain, bytes), kZtUnpackOk);
  EXPECT_EQ(plain.shape->sides, 4);
}

TEST(PackBinaryPack, FieldsWrittenInTheHoldersPassGrowTheBufferAsTheirPartsWould) {
  // From every start a few bytes short of the end of the buffer up to the
  // whole record fitting: the same bytes and the same growth as field by
  // field through the member's own operations. So too for a member of a
  // final class written apart, by its own pass.
  static_assert(ZtPacksFieldTable<FinalInner>::value && !ZtPacksFieldTable<Inner>::value);
  // If all three holders were written the same way, the comparison below would prove nothing.
  static_assert(ZtWrittenInHolder<FinalInner>::value && ZtPacksFieldTable<ApartInner>::value &&
                !ZtWrittenInHolder<ApartInner>::value);
  Holder parts;
  FinalHolder whole;
  ApartHolder apart;
  parts.a = whole.a = apart.a = 12;
  parts.inner.n = whole.inner.n = apart.inner.n = 3;
  parts.inner.s = whole.inner.s = apart.inner.s = "twelve bytes";
  parts.z = whole.z = apart.z = 0x01020304;
  const std::string fill(200, 'f');
  // The record takes 8 + 12 + 28 + 8 = 56 bytes. From start 20 to 40 it fits into the 96, and from
  // 41 on the end of the buffer falls on a later and then ever earlier part of it, until at 96
  // nothing fits.
  for (int start = 20; start <= 96; ++start) {
    SCOPED_TRACE(start);
    ZtPackBuffer a, b, c;
    for (ZtPackBuffer* buffer : {&a, &b, &c}) {
      // Appending 20 bytes first fixes the capacity at 20 * 4 + 16 = 96. The second append stays
      // within it, so all starts share the same end.
      buffer->appendBytes(fill.data(), 20);  // capacity 96
      buffer->appendBytes(fill.data(), start - 20);
    }
    ZtBinWriter wa(a), wb(b), wc(c);
    parts.packBinary(wa);
    whole.packBinary(wb);
    apart.packBinary(wc);
    ASSERT_EQ(Bytes(b.data(), b.data() + b.length()), Bytes(a.data(), a.data() + a.length()));
    // Equal bytes are not enough: a pass that reserves room for the whole record at once would
    // write the same bytes but grow to another capacity.
    EXPECT_EQ(b.capacity(), a.capacity());
    ASSERT_EQ(Bytes(c.data(), c.data() + c.length()), Bytes(a.data(), a.data() + a.length()));
    EXPECT_EQ(c.capacity(), a.capacity());
  }
}

// ---- files ----

TEST(PackBinaryFiles, SaveAndLoad) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("record.bin");
  AllKinds r;
  r.i = 123;
  r.s = "saved";
  r.inner.n = 8;
  // A save gives the number of bytes written, which is also the length of the buffer it leaves in
  // the record.
  int n = r.save(path.c_str());
  ASSERT_GT(n, 0);
  EXPECT_EQ(n, r.bufferLength());
  EXPECT_EQ(readFile(path), std::string(reinterpret_cast<const char*>(r.buffer()), static_cast<size_t>(n)));
  // Only the file itself is left: the temporary name was renamed.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"record.bin"});

  AllKinds back;
  EXPECT_EQ(back.load(path.c_str()), n);
  EXPECT_EQ(back.i, 123);
  EXPECT_EQ(str(back.s), "saved");
  EXPECT_EQ(back.inner.n, 8);

  // Saving again replaces the file.
  r.s = "saved again";
  int n2 = r.save(path.c_str());
  // "saved again" is 6 characters longer than "saved". Nothing else in the document changes.
  EXPECT_EQ(n2, n + 6);
  EXPECT_EQ(static_cast<int>(readFile(path).size()), n2);
}

TEST(PackBinaryFiles, LoadFailuresGiveZero) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  AllKinds r;
  r.i = 5;
  EXPECT_EQ(r.load(dir.file("absent.bin").c_str()), 0);
  // Capturing starts after the absent file has been tried, so the message found must come from the
  // folder.
  testing::internal::CaptureStderr();
  EXPECT_EQ(r.load(dir.path().c_str()), 0);  // a folder
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
  // A complete document with i = 7 but version 2. The explicit length is needed because the bytes
  // begin with zeros.
  writeFile(dir.file("v2.bin"), std::string("\0\0\0\2\0\1\0\1\0\0\0\7", 12));
  EXPECT_EQ(r.load(dir.file("v2.bin").c_str()), 0);
  writeFile(dir.file("short.bin"), std::string("\0\0", 2));
  EXPECT_EQ(r.load(dir.file("short.bin").c_str()), 0);
  // A document that is just a version counts as a failed load too, although it has a result code
  // of its own in unpack().
  writeFile(dir.file("alone.bin"), std::string("\0\0\0\1", 4));
  EXPECT_EQ(r.load(dir.file("alone.bin").c_str()), 0);
  // Still the value set at the start, so none of the failed loads touched the member.
  EXPECT_EQ(r.i, 5);
  EXPECT_EQ(r.load(""), 0);
}

TEST(PackBinaryFiles, LoadingAFifoDoesNotWaitForAWriter) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string fifo = dir.file("pipe");
  // Opening a FIFO for reading normally waits until someone opens it for writing, and here nobody
  // does.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  AllKinds r;
  testing::internal::CaptureStderr();
  // Runs in a thread of its own so that a blocked open cannot hold up the test itself. The two
  // results are added, and failing both ways gives 0.
  auto done = std::async(std::launch::async, [&] { return r.load(fifo.c_str()) + r.loadXml(fifo.c_str()); });
  bool finished = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Should an open be blocked, a writer lets it go on so that the test can end.
  for (int k = 0; k < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++k) {
    // With O_NONBLOCK, opening for writing fails at once while no reader is waiting, hence the
    // check of fd. When a reader is waiting, the open succeeds and releases it. The loop repeats
    // because two loads may block one after the other.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  // Judged by the state after the first 5 seconds. A load that needed the writer's help still
  // fails the test.
  EXPECT_TRUE(finished);
  EXPECT_EQ(done.get(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
}

TEST(PackBinaryFiles, SaveFailuresGiveZeroAndLeaveTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  AllKinds r;
  r.s = "new content";

  testing::internal::CaptureStderr();
  EXPECT_EQ(r.save(dir.file("missing/record.bin").c_str()), 0);
  // The missing parent folder is not created along the way.
  EXPECT_FALSE(fileExists(dir.file("missing")));

  // A folder where the file should be: the rename fails, the folder stays.
  ASSERT_EQ(::mkdir(dir.file("taken").c_str(), 0700), 0);
  EXPECT_EQ(r.save(dir.file("taken").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
  // The listing also shows that the failed save left no temporary file behind.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});
  EXPECT_EQ(r.save(""), 0);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("cannot save"), std::string::npos);

  // A read-only folder holding a good file.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0755), 0);
  AllKinds good;
  good.s = "good";
  const std::string target = dir.file("ro/record.bin");
  ASSERT_GT(good.save(target.c_str()), 0);
  const std::string before = readFile(target);
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  // Creating a temporary file and renaming it both need write permission on the folder, not on the
  // file. The target itself stays writable by its owner, so it is the folder that makes the save
  // fail.
  ASSERT_EQ(::chmod(dir.file("ro").c_str(), 0555), 0);
  testing::internal::CaptureStderr();
  // Permission bits do not stop a superuser, so the save must run without such rights. The lambda
  // returns 0 when save() gave 0, meaning that the expected failure took place.
  int result = runUnprivileged([&] { return r.save(target.c_str()) == 0 ? 0 : 1; });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(target), before);
  EXPECT_EQ(dir.entries("ro"), std::vector<std::string>{"record.bin"});
}

// ---- records of scalars read in their holder's pass ----

// Type 940 twice: one final class of scalars, read in its holder's field
// pass, and one open class of the same fields, read by its own reading.
struct ScalarFields {
  // Both record classes visit this one list, so their tags, kinds and defaults cannot drift apart.
  template <class F>
  void visit(F& f) {
    f(1, "i", i);
    f(2, "u", u);
    f(3, "c", c);
    f(6, "b", b);
  }
  int i = -1;
  uint32_t u = 7;
  char c = 'd';
  bool b = false;
};
class InlineScalars final : public ZtPack {
  // Has the same type number as OwnScalars, so one document can be read into either holder.
  ZT_RECORD(ZtPack, 940, "scalars")
  template <class F>
  void fields(F& f) {
    v.visit(f);
  }
  ScalarFields v;
};
ZT_RECORD_DEFINE(InlineScalars)

class OwnScalars : public ZtPack {
  // Not final, unlike InlineScalars. That makes it the reference: its fields are read by its own
  // operations.
  ZT_RECORD(ZtPack, 940, "scalars")
  template <class F>
  void fields(F& f) {
    v.visit(f);
  }
  ScalarFields v;
};
ZT_RECORD_DEFINE(OwnScalars)

template <class S>
class ScalarsHolder final : public ZtPack {
  ZT_RECORD(ZtPack, 941, "scalars_holder")
  template <class F>
  void fields(F& f) {
    f(1, "a", a);
    // The nested record sits between two ints, so z shows whether the holder went on after it.
    f(2, "s", s);
    f(3, "z", z);
  }
  int a = -1;
  S s;
  int z = -3;
};

ZT_RECORD_OPERATIONS(template <class S>, ScalarsHolder<S>)

TEST(PackBinaryDamage, ARecordOfScalarsReadInItsHoldersPassReadsAsOnItsOwn) {
  // Makes sure that the two classes really take different ways. Otherwise each comparison below
  // would hold trivially.
  static_assert(ZtPacksFieldTable<InlineScalars>::value && !ZtPacksFieldTable<OwnScalars>::value);
  // A lambda gives a new builder for each use, so that a case can append a field without changing
  // the others.
  auto body = [] { return ByteBuilder().intField(1, 5).intField(2, -2).charField(3, 'x').boolField(6, 2); };
  const Bytes whole = body();
  struct Case {
    const char* what;
    int type;
    Bytes body;
    int count;  // the count written; -1: the body's length
  };
  // The whole body is 8 + 8 + 5 + 5 = 26 bytes. The cases "as long" and "fields swapped" keep that
  // length, so a reader that compared the length alone would take them for the expected layout.
  const Case cases[] = {
      {"as written", 940, whole, -1},
      {"another type", 941, whole, -1},
      {"count one short", 940, whole, static_cast<int>(whole.size()) - 1},
      {"count past the document", 940, whole, 1000},
      {"negative count", 940, whole, -5},
      {"a field more", 940, body().intField(1, 9), -1},
      {"a field less", 940, ByteBuilder().intField(1, 5).intField(2, -2).charField(3, 'x'), -1},
      {"fields swapped", 940, ByteBuilder().intField(2, -2).intField(1, 5).charField(3, 'x').boolField(6, 1), -1},
      {"a field twice, as long", 940, ByteBuilder().intField(1, 5).intField(1, 6).charField(3, 'x').boolField(6, 1),
       -1},
      {"a kind changed, as long", 940,
       ByteBuilder().intField(1, 5).intField(2, -2).boolField(3, 1).charField(6, 1), -1},
      {"an unknown tag, as long", 940, ByteBuilder().intField(1, 5).intField(9, -2).charField(3, 'x').boolField(6, 1),
       -1},
      {"a value cut short", 940, ByteBuilder().intField(1, 5).intField(2, -2).charField(3, 'x').hdr(6, 6), -1},
      {"empty", 940, Bytes(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteBuilder field;
    // A count of -1 stands for the true length of the body. The -5 is let through as it is,
    // because that case wants a negative count in the document.
    field.hdr(2, 4).i32(c.type).i32(c.count < 0 && c.count != -5 ? static_cast<int>(c.body.size()) : c.count);
    field.raw(c.body);
    const Bytes d = doc(ByteBuilder().intField(1, 1).raw(field.bytes()).intField(3, 3));
    // Also with the document ending inside the nested record.
    for (size_t cut : {d.size(), d.size() - 10, size_t(4 + 8 + 12 + 3)}) {
      // The last cut falls 3 bytes into the nested body, after the version, the first int and the
      // 12-byte object header. For the 26-byte body, cutting 10 bytes removes the final int and 2
      // bytes of the nested record.
      SCOPED_TRACE(cut);
      ScalarsHolder<InlineScalars> in;
      ScalarsHolder<OwnScalars> own;
      // The expected outcome is whatever the separate reading gives, so a case needs no values of
      // its own.
      EXPECT_EQ(in.unpack(d.data(), static_cast<int>(cut)), own.unpack(d.data(), static_cast<int>(cut)));
      EXPECT_EQ(in.a, own.a);
      EXPECT_EQ(in.z, own.z);
      EXPECT_EQ(in.s.v.i, own.s.v.i);
      EXPECT_EQ(in.s.v.u, own.s.v.u);
      EXPECT_EQ(in.s.v.c, own.s.v.c);
      EXPECT_EQ(in.s.v.b, own.s.v.b);
      // Checks one real value in the undamaged case. Without it, two readers that both read
      // nothing would agree and pass.
      if (&c == cases && cut == d.size()) {
        EXPECT_EQ(in.s.v.i, 5);
      }
    }
  }
  // At the nesting limit both refuse alike.
  ScalarsHolder<InlineScalars> in;
  ZtReadBudget budget(100, kZtReadBytesPerByte);
  Bytes d = ByteBuilder().objectField(2, 940, whole).intField(3, 3);
  // The reader is told that it is already at the nesting limit, so the record inside it is one
  // level too deep. The bytes have no version because run() reads fields directly.
  ZtBinReader r(d.data(), static_cast<int>(d.size()), budget, kZtMaxNesting);
  r.run(in);
  EXPECT_TRUE(budget.tooDeep);
  EXPECT_EQ(in.s.v.i, -1);
  // The refused record ends the one that holds it, so the intact int behind it is not read.
  EXPECT_EQ(in.z, -3);
}
