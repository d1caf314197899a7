#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/zt_config.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

Pairs settings(const ZtConfig& c) {
  Pairs out;
  ZtStringList keys;
  c.keys(keys);
  keys.forEach([&](const ZtString& k) { out.emplace_back(str(k), str(c.get(k))); });
  return out;
}

std::vector<uint8_t> bytesOf(const ZtPack& p) { return std::vector<uint8_t>(p.buffer(), p.buffer() + p.bufferLength()); }

TEST(Config, LineTable) {
  struct Case {
    const char* text;
    Pairs want;
  } cases[] = {
      {"my key = v\n", {{"mykey", "v"}}},
      {"a = \"x y\" rest\n", {{"a", "x y"}}},
      {"a = x y\nb = 2", {{"a", "x"}, {"b", "2"}}},
      {"a = {l1\nl2\nl3}\nb = 2\n", {{"a", "l1\nl2\nl3"}, {"b", "2"}}},
      {"a = {x {y} z} tail\n", {{"a", "x {y} z"}}},
      {"a = caf\xC3\xA9 au lait\n", {{"a", "caf"}}},
      {"a = \"caf\xC3\xA9\"\n", {{"a", "caf\xC3\xA9"}}},
      {"a = 'it\"s'\n", {{"a", "it\"s"}}},
      {"a = 'open\nb = 2\n", {{"a", "open"}, {"b", "2"}}},
      {"a = \"open\r\nb = 2\n", {{"a", "open"}, {"b", "2"}}},
      {"# c = 1\n[sec]\nk=v # trailing = 9\n", {{"k", "v"}}},
      {"  [sec] x = 1\n", {{"x", "1"}}},
      {"k # note = 3\nb=1\n", {{"b", "1"}}},  // a key cut by a comment: the rest of the line is the comment
      {"novalue\nb=1\n", {{"b", "1"}}},
      {"=v\n", {{"", "v"}}},
      {"a=\nb=2", {{"a", ""}, {"b", "2"}}},
      {"a = x\r\nb = y\r\n", {{"a", "x"}, {"b", "y"}}},
      {"k = {a\r\nb}\n", {{"k", "a\nb"}}},
      {"a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
      {"a = {never closed\nb = 2\n", {{"a", "never closed\nb = 2\n"}}},
      {"\t a\t=\t'  padded  '\n", {{"a", "  padded  "}}},
      {"", {}},
      {"]]]=[[[\n", {{"]]]", "[[["}}},          // only a leading '[' opens a header
      {"[never=closed\nx=1\n]=y\n", {{"", "y"}}},  // a header runs to the next ']'

  };
  for (const auto& c : cases) {
    ZtConfig cfg;
    cfg.fromText(c.text);
    EXPECT_TRUE(cfg.isLoaded());
    EXPECT_EQ(settings(cfg), c.want) << c.text;
  }
}

// One line per setting is still bounded: past the budget the reading stops
// with the line that was refused.
TEST(Config, SettingsPastTheBudgetAreRefused) {
  std::string text = "# many keys\n";
  for (int64_t k = 0; k <= ZtSettingBudget::kMaxSettings; ++k) text += "k" + std::to_string(k) + "=\n";
  testing::internal::CaptureStderr();
  ZtConfig c;
  c.fromText(text.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.count(), ZtSettingBudget::kMaxSettings);
  EXPECT_EQ(err, "ERROR: configuration line " + std::to_string(ZtSettingBudget::kMaxSettings + 2) +
                     ": more than " + std::to_string(ZtSettingBudget::kMaxSettings) +
                     " settings; the rest is not read\n");

  // Setting one key again and again stores one setting.
  std::string again;
  for (int k = 0; k <= ZtSettingBudget::kMaxSettings; ++k) again += "k=v\n";
  ZtConfig one;
  testing::internal::CaptureStderr();
  one.fromText(again.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(settings(one), (Pairs{{"k", "v"}}));

  // Long values count by what they take.
  const std::string value(ZtSettingBudget::kMaxBytes / 8, 'v');
  std::string big = "a = " + value + "\nb = " + value + "\nc = " + value + "\n";
  ZtConfig longValues;
  testing::internal::CaptureStderr();
  longValues.fromText(big.c_str());
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ERROR: configuration line 2: settings take more than 128 MiB; the rest is not read\n");
  EXPECT_EQ(longValues.count(), 1);
}

TEST(Config, SetGetHasAndOrder) {
  ZtConfig c;
  EXPECT_FALSE(c.isLoaded());
  c.set("b", "1");
  c.set("a", "2");
  c.set("b", "3");
  EXPECT_EQ(settings(c), (Pairs{{"b", "3"}, {"a", "2"}}));
  EXPECT_TRUE(c.has("a"));
  EXPECT_FALSE(c.has("zz"));
  EXPECT_TRUE(c.get("zz").empty());
  EXPECT_FALSE(c.has("zz"));  // reading adds nothing
  EXPECT_EQ(c.count(), 2);
  c.set("a", c.get("a"));     // a value from the section itself
  EXPECT_EQ(str(c.get("a")), "2");
}

TEST(Config, ParsingAddsToWhatIsThere) {
  ZtConfig c;
  c.fromText("a = 1\nb = 2\n");
  c.fromText("b = 3\nc = 4\n");
  EXPECT_EQ(settings(c), (Pairs{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
}

TEST(Config, ReadFile) {
  char dir[] = "/tmp/zt-config-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/zt.conf";
  {
    std::ofstream f(path, std::ios::binary);
    // More than one 1024-byte piece, so the whole file is read.
    f << "first = 1\n# " << std::string(3000, 'x') << "\nlast = {a\nb}\n";
  }
  ZtConfig c(path.c_str());
  EXPECT_TRUE(c.isLoaded());
  EXPECT_EQ(settings(c), (Pairs{{"first", "1"}, {"last", "a\nb"}}));

  c.readFile((std::string(dir) + "/missing.conf").c_str());
  EXPECT_FALSE(c.isLoaded());
  EXPECT_EQ(settings(c), (Pairs{{"first", "1"}, {"last", "a\nb"}}));  // unchanged

  ZtConfig onDir{ZtString(dir)};
  EXPECT_FALSE(onDir.isLoaded());
  std::remove(path.c_str());
  rmdir(dir);
}

// address 10.0.0.1, the one setting a = b, name s.
const std::vector<uint8_t> kSmallConfig = {
    0x00, 0x00, 0x00, 0x01,                                      // version
    0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0D,              // tag 1, record, type 13 (address)
    0x00, 0x00, 0x00, 0x08,                                      //   8 bytes:
    0x00, 0x01, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x01,              //   value 10.0.0.1
    0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37,              // tag 3, record, type 55 (string list)
    0x00, 0x00, 0x00, 0x11,                                      //   17 bytes:
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,              //   count 1
    0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x61,        //   item "a"
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38,              // tag 0, record, type 56 (string hash)
    0x00, 0x00, 0x00, 0x1A,                                      //   26 bytes:
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,              //   count 1
    0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x61,        //   key "a"
    0x00, 0x1E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x62,        //   value "b"
    0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x73,        // tag 2, string "s"
};

TEST(Config, GoldenBinary) {
  ZtConfig c;
  c.address().parse("10.0.0.1");
  c.set("a", "b");
  c.setName("s");
  c.pack();
  EXPECT_EQ(bytesOf(c), kSmallConfig);

  ZtConfig back;
  ASSERT_EQ(back.unpack(kSmallConfig.data(), static_cast<int>(kSmallConfig.size())), kZtUnpackOk);
  EXPECT_EQ(back.address().value(), 0x0A000001u);
  EXPECT_EQ(str(back.name()), "s");
  EXPECT_EQ(settings(back), (Pairs{{"a", "b"}}));
}

TEST(Config, GoldenXml) {
  ZtConfig c;
  c.address().parse("10.0.0.1");
  c.set("a", "b");
  c.setName("s");
  c.toXml();
  std::string xml(reinterpret_cast<const char*>(c.buffer()), static_cast<size_t>(c.bufferLength()));
  EXPECT_EQ(xml,
            "<version>1</version>\n"
            "<object type = 'config'>\n"
            "\t<address>\n"
            "\t\t<object type = 'address'>\n"
            "\t\t\t<value>167772161</value>\n"
            "\t\t</object>\n"
            "\t</address>\n"
            "\t<optionlist>\n"
            "\t\t<object type = 'string_list'>\n"
            "\t\t\t<item>a</item>\n"
            "\t\t</object>\n"
            "\t</optionlist>\n"
            "\t<options>\n"
            "\t\t<object type = 'string_hash'>\n"
            "\t\t\t<key>a</key>\n"
            "\t\t\t<element>b</element>\n"
            "\t\t</object>\n"
            "\t</options>\n"
            "\t<name>s</name>\n"
            "</object>");
}

ZtConfig fullConfig() {
  ZtConfig c;
  c.address().parse("192.168.7.9");
  c.set("zeta", "last letter");
  c.set("alpha", "{braced}\nline two");
  c.set("mid", "a&b<c>\"d\"");
  c.setName("render farm");
  return c;
}

void expectFull(const ZtConfig& c) {
  EXPECT_EQ(c.address().value(), 0xC0A80709u);
  EXPECT_EQ(str(c.name()), "render farm");
  EXPECT_EQ(settings(c),
            (Pairs{{"zeta", "last letter"}, {"alpha", "{braced}\nline two"}, {"mid", "a&b<c>\"d\""}}));
}

TEST(Config, BinaryAndXmlRoundTrip) {
  ZtConfig c = fullConfig();
  c.pack();
  ZtConfig bin;
  ASSERT_EQ(bin.unpack(c.buffer(), c.bufferLength()), kZtUnpackOk);
  expectFull(bin);

  ASSERT_TRUE(c.toXml());
  ZtConfig xml;
  ASSERT_EQ(xml.fromXml(reinterpret_cast<const char*>(c.buffer()), c.bufferLength()), kZtXmlOk);
  expectFull(xml);

  ZtConfigList list;
  EXPECT_EQ(list.typeId(), 51);
  list.append(new ZtConfig(fullConfig()));
  list.pack();
  ZtConfigList listBack;
  ASSERT_EQ(listBack.unpack(list.buffer(), list.bufferLength()), kZtUnpackOk);
  ASSERT_EQ(listBack.count(), 1);
  expectFull(*listBack.at(0));

  ZtConfigHash hash;
  EXPECT_EQ(hash.typeId(), 51);
  EXPECT_STREQ(hash.typeName(), "config_list");
  hash.insertKeyCopy(new ZtConfig(fullConfig()), "k");
  hash.pack();
  ZtConfigHash hashBack;
  ASSERT_EQ(hashBack.unpack(hash.buffer(), hash.bufferLength()), kZtUnpackOk);
  ASSERT_NE(hashBack.find("k"), nullptr);
  expectFull(*hashBack.find("k"));
}

TEST(Config, AssignCopiesAndRebuildsAMissingKeyOrder) {
  ZtConfig src = fullConfig();
  ZtConfig dst;
  dst.set("old", "gone");
  dst = src;
  expectFull(dst);
  ZtConfig& same = dst;
  dst = same;  // self-assignment keeps everything
  expectFull(dst);

  // The small document without its key order (tag 3).
  std::vector<uint8_t> doc(kSmallConfig.begin(), kSmallConfig.begin() + 24);
  doc.insert(doc.end(), kSmallConfig.begin() + 24 + 29, kSmallConfig.end());
  ZtConfig noOrder;
  ASSERT_EQ(noOrder.unpack(doc.data(), static_cast<int>(doc.size())), kZtUnpackOk);
  EXPECT_EQ(noOrder.optionList().count(), 0);
  EXPECT_TRUE(noOrder.has("a"));
  ZtConfig rebuilt(noOrder);
  EXPECT_EQ(settings(rebuilt), (Pairs{{"a", "b"}}));
  EXPECT_EQ(str(rebuilt.name()), "s");
}

TEST(Config, OptionRecordsPackNothing) {
  ZtOption o;
  EXPECT_EQ(o.typeId(), 53);
  EXPECT_STREQ(o.typeName(), "option");
  EXPECT_EQ(o.id, 0);
  EXPECT_FALSE(o.flag);
  o.id = 7;
  o.name = "n";
  o.pack();
  EXPECT_EQ(bytesOf(o), (std::vector<uint8_t>{0, 0, 0, 1}));
  ZtOptionList list;
  EXPECT_EQ(list.typeId(), 54);
  list.append(new ZtOption(o));
  list.pack();
  // count 1, then one empty nested option record.
  EXPECT_EQ(bytesOf(list), (std::vector<uint8_t>{0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1,  //
                                                 0, 10, 0, 4, 0, 0, 0, 53, 0, 0, 0, 0}));
}

TEST(ConfigTemplate, FillsKeysCommentsAndTheRest) {
  ZtConfig c;
  c.set("a", "x y");
  c.set("b", "2b");
  c.set("d", "v");
  c.set("e", "multi\nline");
  const char* tmpl =
      "# header\n"
      "a = 1\n"
      "#b = 2\n"
      "c = 3\n"
      "\n"
      "# end.\n"
      "a = again\n"
      "#   c = commented and absent\n"
      "NOKEY = 1\n";
  ZtString out;
  EXPECT_TRUE(c.fillTemplate(out, tmpl));
  const std::string want =
      "# header\n"
      "a = \"x y\"\n"
      "b = 2b\n"
      "#c = 3\n"
      "\n"
      "# end.\n"
      "#   c = commented and absent\n"
      "NOKEY = 1\n"
      "# these are not included in the template\n"
      "d = v\n"
      "e = {multi\nline}\n"
      "\n";
  EXPECT_EQ(str(out), want);

  // Filling the result again gives the same text.
  ZtString again;
  EXPECT_TRUE(c.fillTemplate(again, out));
  EXPECT_EQ(str(again), want);

  // And it reads back to the same settings.
  ZtConfig back;
  back.fromText(out);
  for (const char* k : {"a", "b", "d", "e"}) EXPECT_EQ(str(back.get(k)), str(c.get(k))) << k;
}

TEST(ConfigTemplate, BracedTemplateLinesAndEmptyTemplate) {
  ZtConfig c;
  c.set("s", "new");
  ZtString out;
  // The line break inside the open block belongs to the template line.
  c.fillTemplate(out, "s = {old\nvalue}\nt = {x\ny}\n");
  EXPECT_EQ(str(out), "s = new\n#t = {x\ny}\n");

  c.fillTemplate(out, "");
  EXPECT_EQ(str(out), "# these are not included in the template\ns = new\n\n");

  ZtConfig empty;
  empty.fillTemplate(out, "k = 1\n\n");
  EXPECT_EQ(str(out), "#k = 1\n\n");
}

TEST(ConfigTemplate, ValuesReadBackIntact) {
  struct Case {
    const char* value;
    const char* written;
  } cases[] = {
      {"plain", "plain"},
      {"x y", "\"x y\""},
      {"tab\there", "\"tab\there\""},
      {"l1\nl2", "{l1\nl2}"},
      {"a#b", "\"a#b\""},
      {"'lead", "\"'lead\""},
      {"\"lead", "'\"lead'"},
      {"{lead", "\"{lead\""},
      {"{a}b{c}", "\"{a}b{c}\""},
      {"say \"hi\" there", "'say \"hi\" there'"},
      {"it's \"x\" {y}", "{it's \"x\" {y}}"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {" lead", "\" lead\""},
      {"", ""},
      {"mid'quote", "mid'quote"},
      {"x=y[z]", "x=y[z]"},
      {"{multi\n{nested}\n}", "{{multi\n{nested}\n}}"},
  };
  for (const auto& c : cases) {
    ZtString formatted;
    EXPECT_TRUE(ZtConfig::formatValue(c.value, formatted)) << c.value;
    EXPECT_EQ(str(formatted), c.written) << c.value;

    ZtConfig section;
    section.set("k", c.value);
    section.set("after", "z");
    ZtString text;
    EXPECT_TRUE(section.fillTemplate(text, "k = old\nafter = old\n"));
    ZtConfig back;
    back.fromText(text);
    EXPECT_EQ(str(back.get("k")), c.value) << text;
    EXPECT_EQ(str(back.get("after")), "z") << text;
  }
}

TEST(ConfigTemplate, ValuesThatCannotReadBackAreReported) {
  for (const char* value : {"a\rb", "l1\n}", "both ' and \" and }"}) {
    ZtConfig section;
    section.set("k", value);
    ZtString text;
    EXPECT_FALSE(section.fillTemplate(text, "k = 1\n")) << value;
    EXPECT_FALSE(text.empty());
  }
}

}  // namespace
