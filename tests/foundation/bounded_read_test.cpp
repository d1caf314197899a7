// What reading a document may allocate is bounded by the document's size, an
// exhausted heap refuses the document instead of ending the process, and
// trees that no reader would take are refused by the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "pack_test_records.h"
#include "support/zt_test_alloc.h"
#include "support/zt_test_bytes.h"

// The array forms are replaced (and counted) by string_test.cpp. Only a
// library without the pool makes every block through them.
ZT_TEST_COUNTING_NEW
static_assert(ZT_POOL == 0, "the counted blocks must come from the heap");

namespace {

// A record that is large in memory and small on the wire.
class Bulky : public ZtPack {
  ZT_RECORD(ZtPack, 970, "bulky")
  template <class F>
  void fields(F& f) {
    f(1, "n", n);
  }
  int n = -1;
  char room[4096] = {};
};

class BulkyList : public ZtList<Bulky> {
  ZT_RECORD_TYPE(971, "bulky_list")
};

class BulkyHash : public ZtHash<Bulky> {
  ZT_RECORD_TYPE(972, "bulky_hash")
};

class BulkyInner : public ZtPack {
  ZT_RECORD(ZtPack, 973, "bulky_inner")
  template <class F>
  void fields(F& f) {
    f(1, "list", list);
    f(2, "b", b);
  }
  BulkyList list;
  int b = -1;
};

class BulkyHolder : public ZtPack {
  ZT_RECORD(ZtPack, 974, "bulky_holder")
  template <class F>
  void fields(F& f) {
    f(1, "a", a);
    f(2, "inner", inner);
    f(3, "after", after);
  }
  int a = -1;
  BulkyInner inner;
  ZtString after;
};

int64_t binaryBudget(size_t documentBytes) {
  return static_cast<int64_t>(documentBytes) * kZtReadBytesPerByte + kZtReadBaseBytes;
}
int64_t xmlBudget(size_t textBytes) {
  return static_cast<int64_t>(textBytes) * kZtReadXmlBytesPerByte + kZtReadBaseBytes;
}

// A document: the version, then a body of count 1 and `fields` repeated `times`.
Bytes listDocument(const Bytes& field, int times) {
  Bytes d = cat({be(1), intField(1, 1)});
  d.reserve(d.size() + field.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) d.insert(d.end(), field.begin(), field.end());
  return d;
}

struct Read {
  int result;
  int64_t allocated;
  std::string log;
};

template <class R>
Read readCounted(R& r, const Bytes& doc) {
  testing::internal::CaptureStderr();
  zt_test::AllocationCount count;
  int result = unpackBytes(r, doc);
  count.stop();
  return {result, count.bytes(), testing::internal::GetCapturedStderr()};
}

template <class R>
Read readXmlCounted(R& r, const std::string& text) {
  testing::internal::CaptureStderr();
  zt_test::AllocationCount count;
  int result = fromXmlText(r, text);
  count.stop();
  return {result, count.bytes(), testing::internal::GetCapturedStderr()};
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A bare 5-byte field: a header and one byte.
const Bytes kCharField = {0x00, 0x0A, 0x00, 0x02, 'x'};

}  // namespace

ZT_RECORD_DEFINE(Bulky)
ZT_RECORD_DEFINE(BulkyInner)
ZT_RECORD_DEFINE(BulkyHolder)

TEST(BoundedRead, FieldsThatCannotBeElementsMakeNone) {
  // 200,000 bare headers: once they made one element each.
  const Bytes doc = listDocument(kCharField, 200000);
  {
    BulkyList l;
    Read got = readCounted(l, doc);
    EXPECT_EQ(got.result, kZtUnpackOk);
    EXPECT_EQ(l.count(), 0);
    EXPECT_LT(got.allocated, 4096) << "bytes for a body without elements";
  }
  {
    ZtStringList l;
    Read got = readCounted(l, doc);
    EXPECT_EQ(got.result, kZtUnpackOk);
    EXPECT_EQ(l.count(), 0);
    EXPECT_LT(got.allocated, 4096);
  }
  // Hashes: neither a key nor a value.
  {
    BulkyHash h;
    Read got = readCounted(h, doc);
    EXPECT_EQ(got.result, kZtUnpackOk);
    EXPECT_EQ(h.count(), 0);
    EXPECT_LT(got.allocated, 4096);
  }
  {
    ZtIntHash h;
    Read got = readCounted(h, doc);
    EXPECT_EQ(got.result, kZtUnpackOk);
    EXPECT_EQ(h.count(), 0);
    EXPECT_LT(got.allocated, 4096);
  }
  // A key whose next field cannot be its value gives no entry either.
  {
    ZtStringHash h;
    Bytes pair = cat({stringField(10, "k"), kCharField});
    Read got = readCounted(h, listDocument(pair, 1000));
    EXPECT_EQ(got.result, kZtUnpackOk);
    EXPECT_EQ(h.count(), 0);
  }
}

TEST(BoundedRead, BinaryDocumentsStayWithinTheirBudget) {
  // Bodies of fields that can all be elements, each far larger in memory than
  // on the wire: whatever the outcome, what the reader asked for stays within
  // the budget of the document's size.
  const Bytes emptyBulky = objectField(10, 970, {});
  {
    BulkyList l;
    Bytes doc = listDocument(emptyBulky, 100000);
    Read got = readCounted(l, doc);
    EXPECT_EQ(got.result, kZtUnpackTooLarge);
    EXPECT_LE(got.allocated, binaryBudget(doc.size()));
    EXPECT_LT(l.count(), 100000);
    EXPECT_NE(got.log.find("ERROR: bulky_list document of 1200012 bytes refused: it asks for more memory than a "
                           "document of its size may"),
              std::string::npos)
        << got.log;
  }
  {
    // Distinct keys, each with an empty record.
    BulkyHash h;
    Bytes doc = cat({be(1), intField(1, 1)});
    for (int i = 0; i < 50000; ++i) {
      append(doc, stringField(10, std::to_string(i)));
      append(doc, objectField(30, 970, {}));
    }
    Read got = readCounted(h, doc);
    EXPECT_EQ(got.result, kZtUnpackTooLarge);
    EXPECT_LE(got.allocated, binaryBudget(doc.size()));
  }
  {
    // Many small entries: a legitimate hash, read within its budget.
    ZtStringHash h;
    Bytes doc = cat({be(1), intField(1, 1)});
    for (int i = 0; i < 20000; ++i) {
      std::string key = "key" + std::to_string(i);
      append(doc, stringField(10, key));
      append(doc, stringField(30, "v"));
    }
    Read got = readCounted(h, doc);
    EXPECT_LE(got.allocated, binaryBudget(doc.size()));
    EXPECT_EQ(got.result, kZtUnpackOk);
    EXPECT_EQ(h.count(), 20000);
  }
}

TEST(BoundedRead, ARefusedNestedListRefusesTheWholeDocument) {
  // The budget is the document's, shared by every nested reader; once it is
  // spent nothing more is read, at any level.
  Bytes list = intField(1, 1);
  for (int i = 0; i < 100000; ++i) append(list, objectField(10, 970, {}));
  Bytes doc = cat({be(1), intField(1, 5), objectField(2, 973, cat({objectField(1, 971, list), intField(2, 9)})),
                   stringField(3, "after")});
  BulkyHolder r;
  Read got = readCounted(r, doc);
  EXPECT_EQ(got.result, kZtUnpackTooLarge);
  EXPECT_LE(got.allocated, binaryBudget(doc.size()));
  EXPECT_EQ(r.a, 5);
  EXPECT_EQ(r.inner.b, -1);
  EXPECT_EQ(std::string(r.after.c_str()), "");
}

TEST(BoundedRead, XmlDocumentsStayWithinTheirBudget) {
  struct Case {
    const char* what;
    std::string text;
  };
  auto repeat = [](const std::string& part, int n) {
    std::string s;
    s.reserve(part.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s += part;
    return s;
  };
  const std::string head = "<version>1</version>\n<object type = 'x'>\n";
  const std::vector<Case> cases = {
      {"an object per item", head + repeat("<item><object/></item>", 100000) + "</object>"},
      {"text items where objects belong", head + repeat("<item/>", 200000) + "</object>"},
      {"empty elements", head + repeat("<a/>", 300000) + "</object>"},
      {"empty objects", head + repeat("<object/>", 200000) + "</object>"},
      {"long names", head + repeat("<" + std::string(3000, 'n') + "/>", 300) + "</object>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BulkyList l;
    Read got = readXmlCounted(l, c.text);
    EXPECT_LE(got.allocated, xmlBudget(c.text.size()));
    if (got.result != kZtXmlOk) {
      EXPECT_EQ(got.result, kZtXmlTooLarge);
      EXPECT_NE(got.log.find("ERROR: bulky_list XML document of"), std::string::npos) << got.log;
    }
    // Only an object can be a record element.
    if (std::string(c.what) == "text items where objects belong") {
      EXPECT_EQ(got.result, kZtXmlOk);
      EXPECT_EQ(l.count(), 0);
    }
    if (std::string(c.what) == "an object per item") {
      EXPECT_EQ(got.result, kZtXmlTooLarge);
    }
  }
}

// n numbered items, each with a name that needs a buffer of its own.
static void fillContainers(zttest::Containers& full, int n) {
  for (int i = 0; i < n; ++i) {
    zttest::Inner* e = new zttest::Inner();
    e->n = i;
    full.items.append(e);
    full.names.append(new ZtString("a name long enough to need a buffer"));
  }
}

TEST(BoundedRead, ExhaustedMemoryRefusesTheDocument) {
  // A document well within its budget, read while the heap gives out.
  zttest::Containers full;
  fillContainers(full, 2000);
  Bytes doc = packed(full);
  std::string xml = xmlOf(full);
  zttest::TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_GT(full.save(dir.file("c.bin").c_str()), 0);
  ASSERT_GT(full.saveXml(dir.file("c.xml").c_str()), 0);

  const ZtString binPath(dir.file("c.bin").c_str()), xmlPath(dir.file("c.xml").c_str());
  for (int64_t limit : {int64_t(0), int64_t(1000), int64_t(20000)}) {
    SCOPED_TRACE(limit);
    zttest::Containers r, x, lb, lx;
    testing::internal::CaptureStderr();
    int binResult, xmlResult, loaded, loadedXml;
    {
      zt_test::AllocationCount failing(limit);
      binResult = unpackBytes(r, doc);
    }
    {
      zt_test::AllocationCount failing(limit);
      xmlResult = fromXmlText(x, xml);
    }
    {
      zt_test::AllocationCount failing(limit);
      loaded = lb.load(binPath);
    }
    {
      zt_test::AllocationCount failing(limit);
      loadedXml = lx.loadXml(xmlPath);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(binResult, kZtUnpackTooLarge);
    EXPECT_EQ(xmlResult, kZtXmlTooLarge);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(loadedXml, 0);
    EXPECT_NE(log.find("ERROR: containers document refused: not enough memory to hold it"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: containers XML document refused: not enough memory to hold it"), std::string::npos)
        << log;
  }
  // With the heap back, the same documents read.
  zttest::Containers r;
  EXPECT_EQ(unpackBytes(r, doc), kZtUnpackOk);
  EXPECT_EQ(r.items.count(), 2000);
}

TEST(BoundedRead, MemoryRunningOutAnywhereNeverCutsADocumentShort) {
  // Whichever allocation fails (an element, its text, or the list's array as
  // it grows), the document is refused or read whole, never read as ended.
  zttest::Containers full;
  fillContainers(full, 100);
  Bytes doc = packed(full);
  std::string xml = xmlOf(full);
  int64_t most = 0;
  for (int pass = 0; pass < 2; ++pass) {
    zttest::Containers r;
    zt_test::AllocationCount all;
    EXPECT_EQ(pass == 0 ? unpackBytes(r, doc) : fromXmlText(r, xml), 0);
    most = std::max(most, all.bytes());
  }
  ASSERT_GT(most, 0);
  testing::internal::CaptureStderr();
  // The smallest request is a pointer's size, so every one of them fails once.
  for (int64_t limit = 0; limit <= most; limit += int64_t(sizeof(void*))) {
    zttest::Containers r, x;
    int binResult, xmlResult;
    {
      zt_test::AllocationCount failing(limit);
      binResult = unpackBytes(r, doc);
    }
    {
      zt_test::AllocationCount failing(limit);
      xmlResult = fromXmlText(x, xml);
    }
    if (binResult == kZtUnpackOk) {
      EXPECT_EQ(r.items.count(), 100) << limit;
      EXPECT_EQ(r.names.count(), 100) << limit;
    } else {
      EXPECT_EQ(binResult, kZtUnpackTooLarge) << limit;
    }
    if (xmlResult == kZtXmlOk) {
      EXPECT_EQ(x.items.count(), 100) << limit;
      EXPECT_EQ(x.names.count(), 100) << limit;
    } else {
      EXPECT_EQ(xmlResult, kZtXmlTooLarge) << limit;
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST(BoundedPack, TreesDeeperThanAReaderTakesAreNotWritten) {
  for (int levels : {kZtMaxNesting, kZtMaxNesting + 1, 50000}) {
    SCOPED_TRACE(levels);
    zttest::Chain top;
    zttest::Chain* at = &top;
    for (int i = 0; i < levels; ++i) {
      at->next = std::make_unique<zttest::Chain>();
      at = at->next.get();
    }
    bool fits = levels <= kZtMaxNesting;
    testing::internal::CaptureStderr();
    bool packedOk = top.pack();
    int packedBytes = top.bufferLength();
    bool xmlOk = top.toXml();
    int xmlBytes = top.bufferLength();
    zttest::TempDir dir;
    int saved = top.save(dir.file("c.bin").c_str());
    int savedXml = top.saveXml(dir.file("c.xml").c_str());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(packedOk, fits);
    EXPECT_EQ(xmlOk, fits);
    if (fits) {
      zttest::Chain back;
      ASSERT_TRUE(top.pack());
      EXPECT_EQ(back.unpack(top.buffer(), top.bufferLength()), kZtUnpackOk);
      EXPECT_EQ(back.below(), levels);
      EXPECT_GT(saved, 0);
      EXPECT_GT(savedXml, 0);
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(packedBytes, 0);
      EXPECT_EQ(xmlBytes, 0);
      EXPECT_EQ(saved, 0);
      EXPECT_EQ(savedXml, 0);
      EXPECT_NE(log.find("ERROR: cannot pack chain: records nested deeper than 200 levels"), std::string::npos)
          << log;
      EXPECT_NE(log.find("ERROR: cannot write chain as XML: records nested deeper than 200 levels"),
                std::string::npos)
          << log;
      EXPECT_FALSE(std::ifstream(dir.file("c.bin")).good());
      EXPECT_FALSE(std::ifstream(dir.file("c.xml")).good());
    }
  }
}
