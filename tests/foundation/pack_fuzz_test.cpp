// Random and mutated input through both readers: they must never crash,
// leak or run away, and what they accept must pack again consistently.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "foundation/zt_error.h"
#include "foundation/zt_random.h"
#include "pack_test_records.h"

using namespace zttest;

namespace {

// Feeds seeded pseudo-random damage to the binary and XML readers, through one record that nests
// the shared test records. binarySeeds fills four records and returns them in both forms,
// mutateBytes and mutateText damage copies of those, and one input in ten is noise instead. The
// tests check the result code and, for accepted input, that writing and reading again keeps the
// size. Both draw from one generator that ztSeedRandom restarts, so adding or reordering a draw
// changes the inputs that follow it.
class FuzzRecord : public ZtPack {
  ZT_RECORD(ZtPack, 950, "fuzz_record")
  template <class F>
  void fields(F& f) {
    f(1, "i", i);
    f(2, "c", c);
    f(3, "s", s);
    f(4, "b", b);
    f(5, "outer", outer);
    f(6, "containers", containers);
    f(7, "chain", chain);
    // binarySeeds leaves this member at its defaults, so only a mutation gives it other values.
    f(8, "all", all);
    f(9, "error", error);
  }
  int i = 0;
  char c = 0;
  ZtString s;
  bool b = false;
  Outer outer;
  Containers containers;
  Chain chain;
  AllKinds all;
  ZtError error;
};

// Draws are named before a call takes them: the order in which a call's
// arguments are evaluated differs between compilers, and so would the input.
int rnd(int n) { return n <= 0 ? 0 : ztRand() % n; }

// A few filled records to mutate.
std::vector<Bytes> binarySeeds(std::vector<std::string>& xmlSeeds) {
  std::vector<Bytes> out;
  for (int k = 0; k < 4; ++k) {
    FuzzRecord r;
    r.i = k * 1000 - 1;
    r.c = static_cast<char>('a' + k);
    r.s = k % 2 ? "text & <markup>" : "";
    r.b = k % 2 == 0;
    r.outer.holder.a = k;
    r.outer.holder.inner.s = "nested";
    r.outer.after = -k;
    for (int j = 0; j < k + 1; ++j) {
      r.containers.names.append(new ZtString(ZtString(j)));
      r.containers.counts.insertKeyCopy(j * 7, ZtString(j));
      r.containers.texts.insertKeyCopy(new ZtString("v"), ZtString(j));
      r.containers.items.append(newInner(j, "item"));
      r.containers.byName.insertKeyCopy(newInner(-j, "by name"), ZtString(j));
    }
    Chain* p = &r.chain;
    // The new link becomes current after its parent's value is set, so the last link keeps the
    // default value -1. With k = 3 six records hang below the top one, holding 1 to 5 and then -1;
    // with k = 0 there are none.
    for (int j = 0; j < 2 * k; ++j) {
      p->value = j;
      p->next = std::make_unique<Chain>();
      p = p->next.get();
    }
    r.error.setNumber(11);
    r.error.setValue("ERROR", "boom");
    r.pack();
    // The binary form has to be copied out before toXml(), because packed() and xmlText() both
    // read the record's one buffer().
    out.push_back(packed(r));
    EXPECT_TRUE(r.toXml());
    xmlSeeds.push_back(xmlText(r));
  }
  return out;
}

// The first nine entries must stay those that make sense as a single byte, since the one-byte
// mutation draws only from them. The 32-bit mutation draws from the whole table, which also holds
// type ids of the shared records, such as 901 for Inner and 930 for Chain.
const int64_t kSpecial[] = {0, 1, -1, 2, 4, 8, 12, 0x7F, 0xFF, 901, 902, 903, 55, 56, 176, 930,
                            INT_MAX, INT_MIN, 0x10000};

void mutateBytes(Bytes& b, const std::vector<Bytes>& seeds) {
  int steps = 1 + rnd(4);
  for (int s = 0; s < steps; ++s) {
    // Taken anew for each step, because the step before may have changed the length, even to zero.
    int n = static_cast<int>(b.size());
    switch (rnd(8)) {
      case 0:  // flip bits
        if (n) b[static_cast<size_t>(rnd(n))] ^= static_cast<uint8_t>(1 << rnd(8));
        break;
      case 1:  // a special byte
        if (n) b[static_cast<size_t>(rnd(n))] = static_cast<uint8_t>(kSpecial[rnd(9)] & 0xFF);
        break;
      case 2: {  // a special 32-bit value, as counts and type ids are
        if (n < 4) break;
        // The last possible start is n - 4, so the four bytes written below stay inside the
        // buffer.
        int at = rnd(n - 3);
        uint32_t v = static_cast<uint32_t>(kSpecial[rnd(static_cast<int>(sizeof kSpecial / sizeof kSpecial[0]))]);
        // High byte first, the order ByteBuilder::i32 uses: 901 is written as 00 00 03 85.
        for (int k = 0; k < 4; ++k) b[static_cast<size_t>(at + k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
        break;
      }
      case 3:  // cut short
        b.resize(static_cast<size_t>(rnd(n + 1)));
        break;
      case 4: {  // drop a range
        if (!n) break;
        int at = rnd(n), len = 1 + rnd(16);
        // The end is clamped to the buffer: with n = 10, at = 8 and len = 5 only bytes 8 and 9 go.
        b.erase(b.begin() + at, b.begin() + std::min(n, at + len));
        break;
      }
      case 5: {  // repeat a range
        if (!n) break;
        int at = rnd(n), len = 1 + rnd(24);
        // Copied out first, because a vector may not insert a range of its own elements.
        Bytes piece(b.begin() + at, b.begin() + std::min(n, at + len));
        int to = rnd(static_cast<int>(b.size()) + 1);
        b.insert(b.begin() + to, piece.begin(), piece.end());
        break;
      }
      case 6: {  // splice in a piece of another document
        const Bytes& o = seeds[static_cast<size_t>(rnd(static_cast<int>(seeds.size())))];
        int at = rnd(static_cast<int>(o.size())), len = 1 + rnd(40);
        Bytes piece(o.begin() + at, o.begin() + std::min(static_cast<int>(o.size()), at + len));
        int to = rnd(n + 1);
        b.insert(b.begin() + to, piece.begin(), piece.end());
        break;
      }
      default:  // random bytes
        // Counts down to zero inclusive, so one to eight bytes go in, each at its own position.
        for (int k = rnd(8); k >= 0; --k) {
          const uint8_t byte = static_cast<uint8_t>(rnd(256));
          b.insert(b.begin() + rnd(static_cast<int>(b.size()) + 1), byte);
        }
        break;
    }
  }
}

void mutateText(std::string& t, const std::vector<std::string>& seeds) {
  static const char kChars[] = "<>&/'\";#x0=\n\t\r ]!?-";
  int steps = 1 + rnd(3);
  for (int s = 0; s < steps; ++s) {
    int n = static_cast<int>(t.size());
    switch (rnd(6)) {
      case 0: {
        // The - 1 leaves out the literal's terminating NUL.
        const char c = kChars[rnd(static_cast<int>(sizeof kChars) - 1)];
        t.insert(static_cast<size_t>(rnd(n + 1)), 1, c);
        break;
      }
      case 1:
        if (n) t[static_cast<size_t>(rnd(n))] = static_cast<char>(rnd(256));
        break;
      case 2:
        if (n) {
          const int len = 1 + rnd(20);
          // erase() stops at the end of the text by itself, as substr() does below, so the length
          // needs no clamping here.
          t.erase(static_cast<size_t>(rnd(n)), static_cast<size_t>(len));
        }
        break;
      case 3:
        t.resize(static_cast<size_t>(rnd(n + 1)));
        break;
      case 4: {
        if (!n) break;
        int at = rnd(n);
        std::string piece = t.substr(static_cast<size_t>(at), static_cast<size_t>(1 + rnd(60)));
        t.insert(static_cast<size_t>(rnd(n + 1)), piece);
        break;
      }
      default: {
        const std::string& o = seeds[static_cast<size_t>(rnd(static_cast<int>(seeds.size())))];
        int at = rnd(static_cast<int>(o.size()));
        const int len = 1 + rnd(80);
        t.insert(static_cast<size_t>(rnd(n + 1)), o.substr(static_cast<size_t>(at), static_cast<size_t>(len)));
        break;
      }
    }
  }
}

}  // namespace

ZT_RECORD_DEFINE(FuzzRecord)

TEST(PackFuzz, BinaryReaderSurvivesDamagedDocuments) {
  ztSeedRandom(20130303);
  std::vector<std::string> xmlSeeds;
  const std::vector<Bytes> seeds = binarySeeds(xmlSeeds);
  const auto start = std::chrono::steady_clock::now();
  int accepted = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    Bytes input;
    if (iter % 10 == 9) {
      // Pure noise, half of it behind a valid version.
      if (iter % 20 == 9) input = {0, 0, 0, 1};
      for (int k = rnd(200); k > 0; --k) input.push_back(static_cast<uint8_t>(rnd(256)));
    } else {
      // Copies the seed, cycling through all four, so the damage never builds up from one
      // iteration to the next.
      input = seeds[static_cast<size_t>(iter % seeds.size())];
      mutateBytes(input, seeds);
    }
    FuzzRecord r;
    int result = r.unpack(input.data(), static_cast<int>(input.size()));
    // The two bounds take the result codes as one range from kZtUnpackOk to kZtUnpackTooDeep; a
    // code added outside it fails here.
    ASSERT_GE(result, kZtUnpackOk) << iter;
    ASSERT_LE(result, kZtUnpackTooDeep) << iter;
    if (result != kZtUnpackOk) continue;
    ++accepted;
    // What was read packs to a document that reads back to the same size.
    r.pack();
    const Bytes again = packed(r);
    FuzzRecord back;
    ASSERT_EQ(back.unpack(again.data(), static_cast<int>(again.size())), kZtUnpackOk) << iter;
    back.pack();
    ASSERT_EQ(back.bufferLength(), static_cast<int>(again.size())) << iter;
    // The fields-only reader takes the same body.
    FuzzRecord body;
    // parseFields() gets the input without its four leading version bytes, and 0 is the result
    // expected for a body that unpack() has accepted.
    EXPECT_EQ(body.parseFields(input.data() + 4, static_cast<int>(input.size()) - 4), 0);
  }
  // Without a minimum, a reader that refused everything would pass, since the checks after the
  // continue would never run.
  EXPECT_GT(accepted, 1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(PackFuzz, XmlReaderSurvivesDamagedDocuments) {
  ztSeedRandom(4120);
  std::vector<std::string> seeds;
  // Only the XML texts are wanted here; the returned binary documents are dropped.
  binarySeeds(seeds);
  FuzzRecord fresh;
  fresh.pack();
  // The packed form of a record nothing was read into, against which rejected records are compared
  // byte for byte.
  const Bytes untouched = packed(fresh);
  const auto start = std::chrono::steady_clock::now();
  int accepted = 0, rejected = 0;
  for (int iter = 0; iter < 2500; ++iter) {
    std::string text = seeds[static_cast<size_t>(iter % seeds.size())];
    if (iter % 10 == 9) {
      text = "<version>1</version>";
      for (int k = rnd(300); k > 0; --k) text += static_cast<char>(rnd(256));
    } else {
      mutateText(text, seeds);
    }
    FuzzRecord r;
    // The length is passed along because a mutation can put a NUL byte inside the text.
    int result = r.fromXml(text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(result == kZtXmlOk || result == kZtXmlNoVersion || result == kZtXmlBadVersion ||
                result == kZtXmlMalformed || result == kZtXmlTooDeep)
        << result;
    if (result != kZtXmlOk) {
      // A rejected document leaves the record as it was.
      ++rejected;
      r.pack();
      // A reader that stored some fields before finding the error would show up here as a
      // difference from the defaults.
      ASSERT_EQ(packed(r), untouched) << iter;
      continue;
    }
    ++accepted;
    // Whatever was read and can be written reads back the same.
    if (!r.toXml()) continue;
    const std::string written = xmlText(r);
    FuzzRecord back;
    ASSERT_EQ(back.fromXml(written.data(), static_cast<int>(written.size())), kZtXmlOk) << iter;
    ASSERT_TRUE(back.toXml());
    ASSERT_EQ(xmlText(back).size(), written.size()) << iter;
  }
  EXPECT_GT(accepted, 200);
  // Both outcomes need a minimum, as each has checks of its own that would otherwise go unused.
  EXPECT_GT(rejected, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
