// Reading XML in any element order, both readers giving the same records,
// and writing texts longer than the writer's block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "pack_test_records.h"

using namespace zttest;

namespace {

int fromText(ZtPack& r, const std::string& text) { return r.fromXml(text.data(), static_cast<int>(text.size())); }

std::string xmlOf(ZtPack& r) {
  EXPECT_TRUE(r.toXml());
  return std::string(reinterpret_cast<const char*>(r.buffer()), static_cast<size_t>(r.bufferLength()));
}

// Elements in any order: a node of more than a few elements is looked up by
// name, a small one is searched.
TEST(XmlRead, ElementsAreFoundInAnyOrder) {
  const std::string head = "<version>1</version><object type = 'all_kinds'>";
  std::string padding;
  for (int k = 0; k < 20; ++k) padding += "<pad" + std::to_string(k) + ">x</pad" + std::to_string(k) + ">";
  for (const std::string& pad : {std::string(), padding}) {
    SCOPED_TRACE(pad.empty() ? "small node" : "large node");
    AllKinds r;
    ASSERT_EQ(fromText(r, head + "<b>1</b>" + pad + "<inner><object type = 'inner'><s>in</s><n>4</n></object></inner>"
                              "<s>text</s><c>65</c><i>9</i><i>10</i></object>"),
              kZtXmlOk);
    EXPECT_EQ(r.i, 9);  // a repeated name: the first is "i", the second "i1"
    EXPECT_EQ(r.c, 'A');
    EXPECT_EQ(str(r.s), "text");
    EXPECT_EQ(r.inner.n, 4);
    EXPECT_EQ(str(r.inner.s), "in");
    EXPECT_TRUE(r.b);
  }
}

TEST(XmlRead, RepeatedNamesSkipNamesAlreadyTaken) {
  // "item1" is taken when the second "item" comes: that one becomes "item2".
  Containers c;
  ASSERT_EQ(fromText(c, "<version>1</version><object type = 'containers'><names><object type = 'string_list'>"
                        "<item1>x</item1><item>a</item><item>b</item><item>c</item></object></names></object>"),
            kZtXmlOk);
  std::vector<std::string> got;
  for (int k = 0; k < c.names.count(); ++k) got.push_back(str(*c.names.at(k)));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "x", "b", "c"}));
}

// A comment is nothing to the records but sends the document to Expat: both
// readers must make the same records of every document.
TEST(XmlRead, BothReadersMakeTheSameRecords) {
  Containers full;
  for (int k = 0; k < 30; ++k) {
    Inner* e = new Inner();
    e->n = k;
    e->s = "s&<>\"'\t\xe9\xff\x80";
    e->s.appendInt(k);
    full.items.append(e);
    full.names.append(new ZtString("name\r\n"));
  }
  const std::string written = xmlOf(full);
  const std::string head = "<version>1</version><object type = 'containers'>";
  const std::vector<std::string> documents = {
      written,
      head + "<names><object type = 'string_list'><item>a&amp;b&#233;&#xff;</item><item>]]</item>"
             "<item>  7 </item></object></names>text between<items><object type = 'inner_list'>"
             "<item><object type = 'inner'><n> -12abc</n><s/></object></item><item>not an object</item>"
             "<item><object><n>3</n></object></item></object></items></object>",
      head + "<counts><object type = 'int_hash'><key>k</key><element>4</element><key>k</key>"
             "<element>x</element><key>m</key></object></counts></object>",
  };
  for (const std::string& d : documents) {
    SCOPED_TRACE(d.substr(0, 200));
    std::string viaExpat = d;
    viaExpat.insert(viaExpat.rfind("</object>"), "<!-- to Expat -->");
    Containers plain, general;
    ASSERT_EQ(fromText(plain, d), kZtXmlOk);
    ASSERT_EQ(fromText(general, viaExpat), kZtXmlOk);
    EXPECT_EQ(xmlOf(plain), xmlOf(general));
  }
  Containers back;
  ASSERT_EQ(fromText(back, written), kZtXmlOk);
  EXPECT_EQ(xmlOf(back), written);
}

// Every level deeper than the ones before is new to the reader: what it
// keeps of the levels above must stay with them.
TEST(XmlRead, BothReadersReadDeepDocuments) {
  const std::string plain = chainXml(kZtMaxNesting);
  std::string viaExpat = plain;
  viaExpat.insert(viaExpat.rfind("</object>"), "<!-- to Expat -->");
  for (const std::string* d : {&plain, static_cast<const std::string*>(&viaExpat)}) {
    Chain c;
    ASSERT_EQ(fromText(c, *d), kZtXmlOk);
    EXPECT_EQ(c.below(), kZtMaxNesting);
    int level = 0;
    for (const Chain* k = &c; k; k = k->next.get(), ++level) ASSERT_EQ(k->value, level);
  }
}

// Values longer than the writer's block, and many lines, are written whole.
TEST(XmlRead, LongTextsAreWrittenWhole) {
  Containers c;
  std::string big;
  std::string bigEscaped;
  for (int k = 0; k < 40000; ++k) {
    char ch = k % 1000 == 999 ? '&' : static_cast<char>('a' + k % 26);
    big += ch;
    bigEscaped += ch == '&' ? "&amp;" : std::string(1, ch);
  }
  c.names.append(new ZtString(big.c_str()));
  std::string expected = "<version>1</version>\n<object type = 'containers'>\n\t<names>\n"
                         "\t\t<object type = 'string_list'>\n\t\t\t<item>" + bigEscaped + "</item>\n";
  for (int k = 0; k < 3000; ++k) {
    std::string s = "n" + std::to_string(k);
    c.names.append(new ZtString(s.c_str()));
    expected += "\t\t\t<item>" + s + "</item>\n";
  }
  expected += "\t\t</object>\n\t</names>\n";
  expected += "\t<counts>\n\t\t<object type = 'int_hash'>\n\t\t</object>\n\t</counts>\n";
  expected += "\t<texts>\n\t\t<object type = 'string_hash'>\n\t\t</object>\n\t</texts>\n";
  expected += "\t<items>\n\t\t<object type = 'inner_list'>\n\t\t</object>\n\t</items>\n";
  expected += "\t<byName>\n\t\t<object type = 'inner_hash'>\n\t\t</object>\n\t</byName>\n</object>";
  EXPECT_EQ(xmlOf(c), expected);
  Containers back;
  ASSERT_EQ(fromText(back, expected), kZtXmlOk);
  ASSERT_EQ(back.names.count(), 3001);
  EXPECT_EQ(str(*back.names.at(0)), big);
  EXPECT_EQ(str(*back.names.at(3000)), "n2999");
}

}  // namespace
