// The plain XML reader against Expat: whatever it reads to the end, Expat
// reads too, with the same elements and the same text; everything else it
// leaves to Expat.
#include <gtest/gtest.h>

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/zt_xmlscan.h"
#include "pack_test_records.h"

namespace {

// Events as one string each; text between two tags joined into one.
struct Events {
  std::vector<std::string> list;
  std::string text;

  void flush() {
    if (!text.empty()) list.push_back("T:" + text);
    text.clear();
  }
  bool start(const char* s, int n) {
    flush();
    list.push_back("S:" + std::string(s, static_cast<size_t>(n)));
    return true;
  }
  bool text_(const char* s, int n) {
    text.append(s, static_cast<size_t>(n));
    return true;
  }
  bool end(const char* s, int n) {
    flush();
    list.push_back("E:" + std::string(s, static_cast<size_t>(n)));
    return true;
  }
};

struct Sink {
  Events& e;
  bool start(const char* s, int n) { return e.start(s, n); }
  bool text(const char* s, int n) { return e.text_(s, n); }
  bool character(char c) { return e.text_(&c, 1); }
  bool end(const char* s, int n) { return e.end(s, n); }
};

// Expat's UTF-8 back to the bytes it read as Latin-1 (characters above 0xFF stay UTF-8).
std::string latin1(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < n) {
      out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void XMLCALL expatStart(void* d, const XML_Char* name, const XML_Char**) {
  std::string s = latin1(name, static_cast<int>(std::strlen(name)));
  static_cast<Events*>(d)->start(s.data(), static_cast<int>(s.size()));
}
void XMLCALL expatText(void* d, const XML_Char* t, int n) {
  std::string s = latin1(t, n);
  static_cast<Events*>(d)->text_(s.data(), static_cast<int>(s.size()));
}
void XMLCALL expatEnd(void* d, const XML_Char* name) {
  std::string s = latin1(name, static_cast<int>(std::strlen(name)));
  static_cast<Events*>(d)->end(s.data(), static_cast<int>(s.size()));
}

// Expat's reading as the record reader does it; false when not well formed.
bool expatEvents(const std::string& doc, bool wrapped, Events& e) {
  std::string text = wrapped ? "<pack>\n" + doc + "\n</pack>" : doc;
  XML_Parser p = XML_ParserCreate("ISO-8859-1");
  XML_SetUserData(p, &e);
  XML_SetElementHandler(p, expatStart, expatEnd);
  XML_SetCharacterDataHandler(p, expatText);
  bool ok = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(p);
  e.flush();
  return ok;
}

// The plain reader's result; when it read to the end, Expat agrees event for event.
ZtXmlScan checkAgainstExpat(const std::string& doc, bool wrapped) {
  Events plain;
  Sink sink{plain};
  ZtXmlScan got = ztScanXml(doc.data(), static_cast<int>(doc.size()), wrapped, sink);
  plain.flush();
  if (got == ZtXmlScan::kDone) {
    Events expat;
    EXPECT_TRUE(expatEvents(doc, wrapped, expat)) << "Expat refuses what the plain reader read: " << doc;
    EXPECT_EQ(plain.list, expat.list) << doc;
  }
  return got;
}

// The XML text of a record with `items` list items and as many names.
std::string writtenDocument(int items, const char* name) {
  zttest::Containers c;
  for (int i = 0; i < items; ++i) {
    zttest::Inner* e = new zttest::Inner();
    e->n = i;
    c.items.append(e);
    c.names.append(new ZtString(name));
  }
  EXPECT_TRUE(c.toXml());
  return std::string(reinterpret_cast<const char*>(c.buffer()), static_cast<size_t>(c.bufferLength()));
}

TEST(XmlScan, WrittenDocumentsAreReadPlainlyAsExpatReadsThem) {
  const std::string doc = writtenDocument(3, "a & b < c > d \" e ' f \t g\n h \xe9\xff\x80 ]] ]> \r");
  EXPECT_EQ(checkAgainstExpat(doc, true), ZtXmlScan::kDone);
}

TEST(XmlScan, EachCaseIsReadAlikeOrLeftToExpat) {
  struct Case {
    const char* text;
    bool wrapped;
    ZtXmlScan expected;
  };
  const ZtXmlScan done = ZtXmlScan::kDone, unsure = ZtXmlScan::kUnsure;
  const std::vector<Case> cases = {
      {"<a>x</a>", false, done},
      {"  \n<a>x</a>\n\t ", false, done},
      {"<a/>", false, done},
      {"<a />", false, done},
      {"<a x='1' />", false, done},
      {"<a x = \"1\"></a >", false, done},
      {"<a\tx='1'>]</a>", false, done},
      {"<a>]]</a>", false, done},
      {"<a>]]]</a>", false, done},
      {"<a>]]></a>", false, unsure},
      {"<a>x]]>y</a>", false, unsure},
      {"<a x='1' y='2'/>", false, unsure},
      {"<a x='1' x='2'/>", false, unsure},
      {"<a x='1'y='2'/>", false, unsure},
      {"<a x=1/>", false, unsure},
      {"<a x='<'/>", false, unsure},
      {"<a x='&amp;'/>", false, unsure},
      {"<a x='\t\n>]'/>", false, done},
      {"<a>&amp;&lt;&gt;&quot;&apos;</a>", false, done},
      {"<a>&#65;&#x41;&#X41;&#9;&#10;&#13;&#xd;&#255;&#xA0;</a>", false, unsure},
      {"<a>&#65;&#x41;&#9;&#10;&#13;&#xd;&#255;&#xA0;&#xff;</a>", false, done},
      {"<a>&#0;</a>", false, unsure},
      {"<a>&#1;</a>", false, unsure},
      {"<a>&#127;</a>", false, done},
      {"<a>&#128;</a>", false, done},
      {"<a>&#256;</a>", false, unsure},
      {"<a>&#0000065;</a>", false, unsure},
      {"<a>&#;</a>", false, unsure},
      {"<a>&amp</a>", false, unsure},
      {"<a>&foo;</a>", false, unsure},
      {"<a>&</a>", false, unsure},
      {"<a>\r\n</a>", false, unsure},
      {"<a>\x01</a>", false, unsure},
      {"<a>\x7f</a>", false, done},
      {"<a>\x80\x9f</a>", false, done},
      {"<a>\xa0\xe9\xff</a>", false, done},
      {"<a>x</b>", false, unsure},
      {"<a>x", false, unsure},
      {"<a>x</a><b/>", false, unsure},
      {"<a>x</a>y", false, unsure},
      {"x<a/>", false, unsure},
      {"", false, unsure},
      {"   ", false, unsure},
      {"< a/>", false, unsure},
      {"</a>", false, unsure},
      {"<1a/>", false, unsure},
      {"<-a/>", false, unsure},
      {"<a:b/>", false, unsure},
      {"<a.b-c_d9/>", false, done},
      {"<_a/>", false, done},
      {"<\xe9/>", false, unsure},
      {"<a><!-- c --></a>", false, unsure},
      {"<a><![CDATA[x]]></a>", false, unsure},
      {"<?xml version='1.0'?><a/>", false, unsure},
      {"<!DOCTYPE a><a/>", false, unsure},
      {"<a><?pi x?></a>", false, unsure},
      {"<a></a/>", false, unsure},
      {"<a/ >", false, unsure},
      {"<version>1</version>\n<object type = 'x'>\n\t<v>1</v>\n</object>", true, done},
      {"<version>1</version>", true, done},
      {"\n\t <version>1</version>", true, done},
      {"<version>1</version></pack><pack>", true, unsure},
      {"<version>1</version></pack>", true, unsure},
      {"<version>1</version><pack>", true, unsure},
      {"<version>1</version>]]>", true, unsure},
      {"<version>1</version>&amp;", true, done},
      {"<version>1</version>\r", true, unsure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(checkAgainstExpat(c.text, c.wrapped), c.expected);
  }
  // A zero byte inside the text (the table's texts end at one).
  EXPECT_EQ(checkAgainstExpat(std::string("<a>\0</a>", 8), false), unsure);
}

TEST(XmlScan, DamagedDocumentsAreReadAlikeOrLeftToExpat) {
  const std::string doc = writtenDocument(2, "x&y");
  static const char kBytes[] = "<>/&;#x'\"= \t\n\r]!?-:abcobject019AFaf\x80\x9f\xa0\xe9\xff\x7f\x01";
  std::mt19937 random(15);
  int done = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string d = doc;
    int edits = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < edits; ++k) {
      size_t at = random() % (d.size() + 1);
      char b = kBytes[random() % (sizeof(kBytes) - 1)];
      switch (random() % 3) {
        case 0: d.insert(at, 1, b); break;
        case 1: if (at < d.size()) d.erase(at, 1); break;
        default: if (at < d.size()) d[at] = b; break;
      }
    }
    bool wrapped = random() % 4 != 0;
    if (checkAgainstExpat(d, wrapped) == ZtXmlScan::kDone) ++done;
    if (testing::Test::HasFailure()) break;
  }
  // Most damage still leaves a plain document somewhere; both kinds were met.
  EXPECT_GT(done, 100);
  EXPECT_LT(done, 3000);
}

}  // namespace
