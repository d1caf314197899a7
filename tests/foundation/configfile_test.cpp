#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/zt_configfile.h"
#include "support/zt_test_asan.h"

namespace {

// Time bounds allow for the sanitizers.
#ifdef ZT_TEST_ASAN
constexpr double kSlowdown = 4;
#else
constexpr double kSlowdown = 1;
#endif

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

Pairs settings(const ZtConfig* c) {
  Pairs out;
  if (!c) return out;
  ZtStringList keys;
  c->keys(keys);
  keys.forEach([&](const ZtString& k) { out.emplace_back(str(k), str(c->get(k))); });
  return out;
}

std::vector<std::string> names(const ZtConfigFile& f) {
  ZtStringList list;
  f.sectionNames(list);
  std::vector<std::string> out;
  list.forEach([&](const ZtString& s) { out.push_back(str(s)); });
  return out;
}

std::string tokens(const char* text) {
  std::vector<ZtConfigFile::Token> toks;
  ZtConfigFile::tokenize(text, toks);
  std::string out;
  for (const auto& t : toks) {
    static const char kinds[] = "WBQTLS";
    if (!out.empty()) out += ' ';
    out += kinds[t.kind];
    out += ':';
    out += t.kind == ZtConfigFile::kLineBreak ? (t.text == "\n" ? std::string("LF") : std::string("CR")) : str(t.text);
  }
  return out;
}

TEST(ConfigFileTokens, Table) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a = b", "W:a S:= W:b"},
      {"key.x=$v", "W:key.x S:= W:$v"},
      {"\"q \\\"x\\\" \\\\ y\\n\"", "Q:\" T:q \"x\" \\ y\\n Q:\""},
      {"\"\"", "Q:\" T: Q:\""},
      {"{ a\\}b } c", "B: a}b  W:c"},
      {"{x{y}z}", "B:x{y W:z S:}"},  // blocks do not nest
      {"[s[1-3]] : p", "S:[ W:s S:[ W:1-3 S:] S:] S:: W:p"},
      {"x # note = 1\ny", "W:x L:LF W:y"},
      {"x #\r\ny", "W:x L:CR L:LF W:y"},
      {"\"open\nz", "Q:\" T:open Q:\" W:z"},  // the line break that cuts a string is consumed
      {"C:\\dir", "W:C S:: S:\\ W:dir"},
      {"a\xC3\xA9\x01" "b", "W:ab"},
      {"a{b}c\"d\"e", "W:a B:b W:c Q:\" T:d Q:\" W:e"},
      {"sec . key", "W:sec W:. W:key"},
      {"\t \t", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST(ConfigFile, SectionsHeadersAndDefault) {
  ZtConfigFile f;
  EXPECT_TRUE(f.parse("top = 1\n"
                      "[a, b]\n"
                      "both = 2\n"
                      "[shot[1-3]]\n"
                      "frame = yes\n"
                      "[a]\n"
                      "again = 3\n"));
  EXPECT_EQ(names(f), (std::vector<std::string>{"default", "a", "b", "shot1", "shot2", "shot3"}));
  EXPECT_EQ(settings(f.getSection("default")), (Pairs{{"top", "1"}}));
  EXPECT_EQ(settings(f.getSection("a")), (Pairs{{"both", "2"}, {"again", "3"}}));
  EXPECT_EQ(settings(f.getSection("b")), (Pairs{{"both", "2"}}));
  EXPECT_EQ(settings(f.getSection("shot2")), (Pairs{{"frame", "yes"}}));
  EXPECT_EQ(f.getSection("shot4"), nullptr);
  EXPECT_EQ(str(f.getSection("shot3")->name()), "shot3");

  ZtConfigFile g;
  g.setDefaultSection("direct");
  g.parse("x = 1\n[direct]\ny = 2\n");
  EXPECT_EQ(settings(g.getSection("direct")), (Pairs{{"x", "1"}, {"y", "2"}}));
  EXPECT_EQ(g.getSection("default"), nullptr);
}

TEST(ConfigFile, Parents) {
  testing::internal::CaptureStderr();
  ZtConfigFile f;
  f.parse("[base]\nx = 1\ny = 2\n"
          "[other]\ny = 9\nz = 8\n"
          "[child] : base other\ny = 3\n"
          "[early] : later\nown = 1\n"
          "[later]\nq = 1\n"
          "[self] : self\nk = 1\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(settings(f.getSection("child")), (Pairs{{"x", "1"}, {"y", "3"}, {"z", "8"}}));
  EXPECT_EQ(settings(f.getSection("early")), (Pairs{{"own", "1"}}));
  EXPECT_EQ(settings(f.getSection("base")), (Pairs{{"x", "1"}, {"y", "2"}}));
  EXPECT_NE(err.find("WARNING: early missing parent later... skipping.\n"), std::string::npos) << err;
  EXPECT_EQ(settings(f.getSection("self")), (Pairs{{"k", "1"}}));
}

TEST(ConfigFile, KeysAndValues) {
  ZtConfigFile f;
  f.parse("[s]\n"
          "\"my key\" = \"a \\\"b\\\" c\"\n"
          "two = hello world\n"
          "block = {  keeps  blanks\n  and lines \\} }\n"
          "url = http://host:80/x\n"
          "empty =\n"
          "s2 . moved = elsewhere\n"
          "a.b = dotted\n"
          "after = still s\n");  // the point with blanks around it did not change the current section
  EXPECT_EQ(settings(f.getSection("s")), (Pairs{{"my key", "a \"b\" c"},
                                                {"two", "helloworld"},
                                                {"block", "  keeps  blanks\n  and lines } "},
                                                {"url", "http://host:80/x"},
                                                {"empty", ""},
                                                {"a.b", "dotted"},
                                                {"after", "stills"}}));
}

TEST(ConfigFile, ALineWithoutEqualsEndsTheReading) {
  testing::internal::CaptureStderr();
  ZtConfigFile f;
  EXPECT_FALSE(f.parse("[a]\nx = $y\ny = 1\nbroken line\n[b]\nz = 2\n"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(settings(f.getSection("a")), (Pairs{{"x", "1"}, {"y", "1"}}));  // references still resolved
  EXPECT_EQ(f.getSection("b"), nullptr);
  EXPECT_EQ(err, "ERROR: configuration line 4: no \"=\" after the key; the rest is not read\n");
}

// Each statement that cannot be read is reported with its own line, however
// the lines before it were written.
TEST(ConfigFile, UnreadableStatementsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
    Pairs kept;  // the default section
  } cases[] = {
      {"a = 1\nb = 2\nc\n", "line 3: no \"=\" after the key", {{"a", "1"}, {"b", "2"}}},
      {"a = 1\r\nb = 2\r\nc # = 3\r\nd = 4\r\n", "line 3: no \"=\" after the key", {{"a", "1"}, {"b", "2"}}},
      {"a = 1\rb\r", "line 2: no \"=\" after the key", {{"a", "1"}}},
      {"a = {one\ntwo\nthree}\n\"q\nb\n", "line 4: no \"=\" after the key", {{"a", "one\ntwo\nthree"}}},
      {"a = 1\n\"cut\nb = 2\n", "line 2: no \"=\" after the key", {{"a", "1"}}},
      {"a = 1\nsec .\nb = 2\n", "line 2: no \"=\" after the key", {{"a", "1"}}},
      {"a = 1\nsec . = 2\nb = 3\n", "line 2: no key after \".\"", {{"a", "1"}}},
      {"= v\n", "line 1: no \"=\" after the key", {}},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    ZtConfigFile f;
    EXPECT_FALSE(f.parse(c.text)) << c.text;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("ERROR: configuration ") + c.error + "; the rest is not read\n") << c.text;
    EXPECT_EQ(settings(f.getSection("default")), c.kept) << c.text;
  }
}

TEST(ConfigFile, AddressedSettings) {
  ZtConfigFile f;
  f.parse("[a]\nx = 1\nb . y = 2\nz = 3\nnew . k = $self\n");
  EXPECT_EQ(settings(f.getSection("a")), (Pairs{{"x", "1"}, {"z", "3"}}));
  EXPECT_EQ(settings(f.getSection("b")), (Pairs{{"y", "2"}}));
  EXPECT_EQ(settings(f.getSection("new")), (Pairs{{"k", "new"}}));
  EXPECT_EQ(names(f), (std::vector<std::string>{"a", "b", "new"}));
}

TEST(ConfigFile, ReferencesTable) {
  struct Case {
    const char* text;
    const char* section;
    Pairs want;
  } cases[] = {
      {"[s]\na = $b/x\nb = 1\n", "s", {{"a", "1/x"}, {"b", "1"}}},
      // "{" opens a block, so the braced form is written inside quotes.
      {"[s]\nb = 1\na = \"${b}x\"\n", "s", {{"b", "1"}, {"a", "1x"}}},
      {"[s]\nb = 1\na = ${b}/x\n", "s", {{"b", "1"}, {"a", "1/x"}}},  // here the block {b} gives $b
      {"[o]\nk = far\n[s]\na = \"$o.k ${o.k}\"\n", "s", {{"a", "far far"}}},
      {"[s]\nr = /root\na = \"$self.r ${this.r} $self\"\n", "s", {{"r", "/root"}, {"a", "/root /root s"}}},
      {"[s]\na = $b\nb = $c\nc = end\n", "s", {{"a", "end"}, {"b", "end"}, {"c", "end"}}},
      // References that name nothing stay exactly as written.
      {"[s]\ncmd = \"echo $HOME ${nope} $nosec.key $$ $ ${s.a-b} ${open\"\n", "s",
       {{"cmd", "echo $HOME ${nope} $nosec.key $$ $ ${s.a-b} ${open"}}},
      {"[s]\nv = 1\ncmd = {x = $v; y = $v.z; ${v\\}}\n", "s", {{"v", "1"}, {"cmd", "x = 1; y = $v.z; 1"}}},
      // Inherited values keep the section they were written in.
      {"[base]\nroot = /b\np = $self.root/x\n[kid] : base\nroot = /k\n", "kid", {{"root", "/k"}, {"p", "/b/x"}}},
      {"[a-1]\nk = v\n[s]\nx = \"${a-1.k}\"\n", "s", {{"x", "v"}}},
  };
  for (const auto& c : cases) {
    ZtConfigFile f;
    f.parse(c.text);
    EXPECT_EQ(settings(f.getSection(c.section)), c.want) << c.text;
  }
}

TEST(ConfigFile, CyclesAreKeptAsWritten) {
  struct Case {
    const char* text;
    Pairs want;
  } cases[] = {
      {"[s]\na = $a\n", {{"a", "$a"}}},
      {"[s]\na = $b\nb = $a\n", {{"a", "$b"}, {"b", "$a"}}},
      {"[s]\nb = $a\na = x$b\n", {{"b", "$a"}, {"a", "x$b"}}},
      // A cycle of three with a way out: only the references inside the cycle stay.
      {"[s]\na = $b\nb = $c+$d\nc = \"${a}\"\nd = ok\ne = <$a>\n",
       {{"a", "$b"}, {"b", "$c+ok"}, {"c", "${a}"}, {"d", "ok"}, {"e", "<$b>"}}},
      {"[s]\ne = <$a>\na = $b\nb = $a\n", {{"e", "<$b>"}, {"a", "$b"}, {"b", "$a"}}},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    ZtConfigFile f;
    f.parse(c.text);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings(f.getSection("s")), c.want) << c.text;
    EXPECT_NE(err.find("refers back to itself"), std::string::npos) << c.text;
  }
}

TEST(ConfigFile, LongChainsAndRunawayGrowthStayBounded) {
  std::string text = "[s]\n";
  const int chain = 20000;
  for (int k = 0; k < chain; ++k) text += "k" + std::to_string(k) + " = $k" + std::to_string(k + 1) + "\n";
  text += "k" + std::to_string(chain) + " = end\n";
  ZtConfigFile f;
  f.parse(text.c_str());
  EXPECT_EQ(str(f.getSection("s")->get("k0")), "end");
  EXPECT_EQ(str(f.getSection("s")->get("k12345")), "end");

  // Each key doubles the one before: 2^40 bytes if nothing stopped it.
  std::string grow = "[g]\na0 = " + std::string(1024, 'x') + "\n";
  for (int k = 1; k <= 40; ++k)
    grow += "a" + std::to_string(k) + " = $a" + std::to_string(k - 1) + "$a" + std::to_string(k - 1) + "\n";
  testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  ZtConfigFile g;
  g.parse(grow.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LT(seconds, 30.0);
  EXPECT_NE(err.find("references expand past 64 MiB"), std::string::npos);
  int64_t total = 0;
  for (int k = 0; k <= 40; ++k) total += g.getSection("g")->get(("a" + std::to_string(k)).c_str()).length();
  EXPECT_LE(total, ZtConfigFile::kMaxResolvedBytes + 2 * 1024 * 41);
  EXPECT_EQ(g.getSection("g")->get("a40").length(), int(std::string("$a39$a39").size()));
}

TEST(ConfigFile, HeadersPastTheCapsAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[s[1-2000000000]]\nk = v\n[t]\nk = w\n", "ERROR: section header [s[1-2000000000]] refused: "},
      {"[s[1-100001]]\nk = v\n", "ERROR: section header [s[1-100001]]: more than 100000 sections"},
      // Under the frame cap but far past the section cap: refused before the names are built.
      {"[s[1-5000000]]\nk = v\n", "ERROR: section header [s[1-5000000]]: more than 100000 sections"},
      {"[a[1-60000],b[1-60000]]\n", "ERROR: section header [a[1-60000],b[1-60000]]: more than 100000 sections"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    ZtConfigFile f;
    EXPECT_FALSE(f.parse(std::string(std::string("before = 1\n") + c.text).c_str()));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(seconds, 30.0);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(names(f), (std::vector<std::string>{"default"}));  // nothing after the refused header
    EXPECT_EQ(str(f.getSection("default")->get("before")), "1");
  }
}

TEST(ConfigFile, DriveLetterAndShareKeys) {
  ZtConfigFile f;
  f.setDefaultSection("direct");
  EXPECT_TRUE(f.parse("\"X:\\proj\" = \\\\fileserver\\proj\n"
                      "\"\\\\\\\\old\\share\" = {\\\\new\\share}\n"
                      "\"Y:\\My Files\" = \"Z:\\Other Files\"\n"
                      "/mnt/a = //srv/a\n"));
  EXPECT_EQ(settings(f.getSection("direct")), (Pairs{{"X:\\proj", "\\\\fileserver\\proj"},
                                                     {"\\\\old\\share", "\\\\new\\share"},
                                                     {"Y:\\My Files", "Z:\\Other Files"},
                                                     {"/mnt/a", "//srv/a"}}));

  // Unquoted, the key is every token up to the "=" of its line, joined.
  testing::internal::CaptureStderr();
  ZtConfigFile bare;
  bare.setDefaultSection("direct");
  EXPECT_TRUE(bare.parse("X:\\proj = \\\\fileserver\\proj\n"
                         "\\\\old\\share = /mnt/share\n"
                         "\\proj = //srv/proj\n"
                         "X:\\\"My Files\" = \"Z:\\Other Files\"\n"
                         "two words = joined\n"
                         ": \\\n"  // stray symbols between statements are still passed over
                         "direct . W:\\x = addressed\n"
                         "later = 1\n"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(settings(bare.getSection("direct")), (Pairs{{"X:\\proj", "\\\\fileserver\\proj"},
                                                        {"\\\\old\\share", "/mnt/share"},
                                                        {"\\proj", "//srv/proj"},
                                                        {"X:\\My Files", "Z:\\Other Files"},
                                                        {"twowords", "joined"},
                                                        {"W:\\x", "addressed"},
                                                        {"later", "1"}}));
}

namespace {

int64_t storedSettings(const ZtConfigFile& f) {
  ZtStringList list;
  f.sectionNames(list);
  int64_t total = 0;
  list.forEach([&](const ZtString& name) { total += f.getSection(name)->count(); });
  return total;
}

int64_t storedBytes(const ZtConfigFile& f) {
  ZtStringList list;
  f.sectionNames(list);
  int64_t total = 0;
  list.forEach([&](const ZtString& name) {
    const ZtConfig* s = f.getSection(name);
    s->optionList().forEach([&](const ZtString& k) { total += k.length() + s->get(k).length(); });
  });
  return total;
}

// The thread's own processor time: other work on the machine does not count.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

std::string manyKeys(int keys) {
  std::string t;
  for (int k = 0; k < keys; ++k) t += "k" + std::to_string(k) + "=v\n";
  return t;
}

}  // namespace

// Long runs of stray symbols are passed over in one scan of their line.
TEST(ConfigFile, LongStrayLinesAreReadOnce) {
  for (const char* stray : {"\\", ":", "}", "\\:"}) {
    std::string text;
    for (int k = 0; k < 200000; ++k) text += stray;
    text += "\nk = v\n";
    const double start = cpuSeconds();
    ZtConfigFile f;
    EXPECT_TRUE(f.parse(text.c_str())) << stray;
    EXPECT_LT(cpuSeconds() - start, 2.0 * kSlowdown) << stray;
    EXPECT_EQ(settings(f.getSection("default")), (Pairs{{"k", "v"}})) << stray;
  }
}

// A short text that would fill many sections with many keys, or with long
// values, is refused once the stored settings reach the bound.
TEST(ConfigFile, SettingsPastTheBudgetAreRefused) {
  const std::string longValue(1 << 20, 'v');
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      // 100,000 sections times 30 keys, in under 200 bytes.
      {"[s[1-100000]]\n" + manyKeys(30), "ERROR: configuration line 4: more than 200000 settings"},
      // A parent of ten keys copied into 100,000 sections.
      {"[base]\n" + manyKeys(10) + "[s[1-99999]] : base\nk = 1\n",
       "ERROR: configuration line 12: more than 200000 settings"},
      // Few settings, each holding a copy of a long value.
      {"[s[1-1000]]\nk = " + longValue + "\n", "ERROR: configuration line 2: settings take more than 128 MiB"},
      // Values that grow when set again count too.
      {"[s[1-60000]]\nk = 1\nk = " + std::string(1200, 'v') + "\n",
       "ERROR: configuration line 3: settings take more than 128 MiB"},
  };
  ASSERT_LT(cases[0].text.size(), 200u);
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const double start = cpuSeconds();
    ZtConfigFile f;
    EXPECT_FALSE(f.parse(c.text.c_str()));
    const double seconds = cpuSeconds() - start;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find(c.error + "; the rest is not read\n"), 0u) << err.substr(0, 200);
    EXPECT_LE(storedSettings(f), ZtSettingBudget::kMaxSettings);
    EXPECT_LE(storedBytes(f), ZtSettingBudget::kMaxBytes);
    EXPECT_LT(seconds, 0.5 * kSlowdown) << c.error;
  }

  // Just under the bound everything is stored.
  ZtConfigFile full;
  EXPECT_TRUE(full.parse(("[s[1-100000]]\n" + manyKeys(2)).c_str()));
  EXPECT_EQ(storedSettings(full), ZtSettingBudget::kMaxSettings);
  EXPECT_EQ(str(full.getSection("s99999")->get("k1")), "v");
}

TEST(ConfigFile, ReadsAFile) {
  char dir[] = "/tmp/zt-configfile-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/job.conf";
  {
    std::ofstream out(path, std::ios::binary);
    out << "name = render\r\n[linux]\r\ncmd = $default.name -v\r\n";
  }
  ZtConfigFile f(path.c_str(), "default");
  EXPECT_EQ(settings(f.getSection("default")), (Pairs{{"name", "render"}}));
  EXPECT_EQ(settings(f.getSection("linux")), (Pairs{{"cmd", "render-v"}}));
  ZtConfigFile missing((std::string(dir) + "/nope.conf").c_str(), "default");
  EXPECT_EQ(missing.sectionCount(), 0);
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
