// Every record the factory can build reads damaged and random documents in
// both forms without crashing, leaking or reading out of bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/zt_pack.h"
#include "transport/zt_factory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A small deterministic generator of its own, so the tests do not disturb
// (or depend on) the library's generator.
struct Gen {
  // Must not be zero: the shifts and xors in next() would keep it at zero forever. Seed 0 starts
  // at 1 thanks to the + 1.
  uint64_t x;
  explicit Gen(uint64_t seed) : x(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<uint32_t>(x >> 11);
  }
  // Gives 0 to n - 1. n must be positive, since 0 would divide by zero, so callers check for
  // emptiness first.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// Probes ids 0 to 200 and keeps those that give an object. The factory prints a line for an id it
// does not know, hence the capture. Captures cannot nest, so call this before starting another
// one.
std::vector<int> creatableIds() {
  std::vector<int> ids;
  testing::internal::CaptureStdout();
  for (int id = 0; id <= 200; ++id) {
    std::unique_ptr<ZtPack> p(createPackObject(id));
    if (p) ids.push_back(id);
  }
  testing::internal::GetCapturedStdout();
  return ids;
}

void put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
// High byte first. Going through uint32_t keeps the shifts well defined for negative values: -1
// becomes four 0xFF bytes.
void put32(Bytes& b, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(u >> s));
}

// Random fields: mostly small tags and valid kinds, nested bodies of the
// creatable types, now and then a wrong count or kind.
void fields(Gen& g, Bytes& out, const std::vector<int>& ids, int depth) {
  int n = g.below(12);
  for (int i = 0; i < n; ++i) {
    put16(out, g.below(8) == 0 ? static_cast<int>(g.next() & 0xFFFF) : g.below(40));
    // Kinds listed twice come up twice as often. Kinds 0, 5 and 7 fall to the default case and
    // write no value. The 11 below must match the number of entries.
    static const int kinds[] = {1, 2, 3, 4, 6, 1, 3, 4, 0, 5, 7};
    int kind = kinds[g.below(11)];
    put16(out, kind);
    switch (kind) {
      case 1:
        // Three times in four the value is -1, 0 or 1: the unsigned 0 - 1 wraps and the cast
        // brings it back to -1.
        put32(out, static_cast<int32_t>(g.below(4) == 0 ? g.next() : static_cast<uint32_t>(g.below(3)) - 1));
        break;
      case 2:
      case 6:
        out.push_back(static_cast<uint8_t>(g.next()));
        break;
      case 3: {
        int len = g.below(6);
        // One time in ten the length is random while only 0 to 5 bytes follow, so it can be
        // negative or run past the end.
        put32(out, g.below(10) == 0 ? static_cast<int32_t>(g.next()) : len);
        for (int k = 0; k < len; ++k) out.push_back(static_cast<uint8_t>(g.next()));
        break;
      }
      case 4: {
        put32(out, g.below(6) == 0 ? g.below(210) : ids[static_cast<size_t>(g.below(static_cast<int>(ids.size())))]);
        Bytes body;
        // The depth limit ends the recursion; a nested record at depth 6 gets an empty body.
        if (depth < 6) fields(g, body, ids, depth + 1);
        // The wrong lengths are off by -4 to +4: a body of 10 bytes announces 6 to 14, an empty
        // one possibly -4.
        put32(out, g.below(10) == 0 ? static_cast<int32_t>(body.size()) + g.below(9) - 4
                                    : static_cast<int32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

TEST(FactoryFuzz, EveryRecordReadsRandomBinaryDocuments) {
  const std::vector<int> ids = creatableIds();
  ASSERT_EQ(ids.size(), 74u);
  testing::internal::CaptureStdout();  // unregistered nested ids are logged
  for (int id : ids) {
    // Seeding by id gives each record the same documents on every run, whatever the other records
    // drew.
    Gen g(static_cast<uint64_t>(id));
    for (int round = 0; round < 400; ++round) {
      Bytes doc;
      put32(doc, 1);
      fields(g, doc, ids, 0);
      // Every fifth document is cut but keeps its leading four bytes: one of 20 bytes ends up with
      // 4 to 19.
      if (round % 5 == 0 && doc.size() > 4) doc.resize(4 + static_cast<size_t>(g.below(static_cast<int>(doc.size()) - 4)));
      std::unique_ptr<ZtPack> r(createPackObject(id));
      ASSERT_NE(r, nullptr);
      int rc = r->unpack(doc.data(), static_cast<int>(doc.size()));
      EXPECT_TRUE(rc == kZtUnpackOk || rc == kZtUnpackVersionOnly) << id;
      // Whatever was read packs and reads back again.
      r->pack();
      std::unique_ptr<ZtPack> again(createPackObject(id));
      // Stricter than the first read: a record's own output must give kZtUnpackOk even where the
      // random document gave kZtUnpackVersionOnly.
      EXPECT_EQ(again->unpack(r->buffer(), r->bufferLength()), kZtUnpackOk) << id;
    }
  }
  testing::internal::GetCapturedStdout();
}

TEST(FactoryFuzz, EveryRecordReadsDamagedXmlDocuments) {
  const std::vector<int> ids = creatableIds();
  testing::internal::CaptureStdout();
  for (int id : ids) {
    Gen g(static_cast<uint64_t>(id) + 1000);
    // Start from the record's own document, read back from random binary data.
    std::unique_ptr<ZtPack> seed(createPackObject(id));
    Bytes doc;
    put32(doc, 1);
    fields(g, doc, ids, 0);
    // The result does not matter here; whatever fields were read make up the starting document.
    seed->unpack(doc.data(), static_cast<int>(doc.size()));
    seed->toXml();
    const std::string text(reinterpret_cast<const char*>(seed->buffer()), static_cast<size_t>(seed->bufferLength()));
    {
      std::unique_ptr<ZtPack> r(createPackObject(id));
      EXPECT_EQ(r->fromXml(text.c_str(), static_cast<int>(text.size())), kZtXmlOk) << id;
    }
    for (int round = 0; round < 60; ++round) {
      std::string t = text;
      int edits = 1 + g.below(4);
      // Erasing can empty the text, and below(0) would then divide by zero.
      for (int e = 0; e < edits && !t.empty(); ++e) {
        size_t at = static_cast<size_t>(g.below(static_cast<int>(t.size())));
        switch (g.below(3)) {
          case 0: t[at] = static_cast<char>(g.next()); break;
          case 1: t.erase(at, static_cast<size_t>(1 + g.below(8))); break;
          // Copies up to 12 characters from a random place, which can repeat or split tags; substr
          // stops at the end of the text.
          default: t.insert(at, t.substr(static_cast<size_t>(g.below(static_cast<int>(t.size()))), 12)); break;
        }
      }
      std::unique_ptr<ZtPack> r(createPackObject(id));
      int rc = r->fromXml(t.c_str(), static_cast<int>(t.size()));
      EXPECT_TRUE(rc == kZtXmlOk || rc == kZtXmlNoVersion || rc == kZtXmlBadVersion || rc == kZtXmlMalformed)
          << id << " gave " << rc;
    }
  }
  testing::internal::GetCapturedStdout();
}
