// Error numbers, their message texts, and dollar expansion.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "foundation/zt_error.h"
#include "pack_test_records.h"

using namespace zttest;

namespace {

struct Template {
  int number;
  const char* text;
};

// Every text of the message table, as the peers know it.
const Template kTable[] = {
    {1, "unable to establish key exchange"},
    {2, "openssl error: $ERROR"},
    {3, "couldn't use nonactive connection"},
    {4, "unable to compress input data"},
    {5, "tcp send socket timed out"},
    {6, "couldn't imprint connection"},
    {7, "couldn't write compressed length to header"},
    {8, "couldn't write length to header"},
    {9, "raw tcp send socket timed out"},
    {10, "couldn't open udp socket"},
    {11, "udp bind fail: $ERROR"},
    {12, "unable to resolve host name"},
    {13, "udp send fail: $ERROR"},
    {14, "unable to allocate memory for network connection"},
    {15, "tcp receive socket timed out"},
    {16, "blank message"},
    {17, "tcp receive fail: $ERROR"},
    {18, "tcp comm version doesn't match - version: $VERSION"},
    {19, "couldn't read tcp comm length: $ERROR"},
    {20, "no data in comm"},
    {21, "unable to uncompress data"},
    {22, "openssl tcp send socket timed out"},
    {23, "openssl tcp receive fail: $ERROR"},
    {24, "openssl tcp comm version doesn't match - version: $VERSION"},
    {25, "couldn't read openssl tcp comm length: $ERROR"},
    {26, "no data in comm"},
    {27, "couldn't allocate enough memory for udp buffer"},
    {28, "udp receive socket timed out"},
    {30, "blank message"},
    {31, "udp comm version doesn't match - version: $VERSION"},
    {32, "host name unspecified"},
    {33, "unable to set send socket timeout"},
    {34, "unable to set receive socket timeout"},
    {35, "unable to connect to host"},
    {37, "unable to connect to host: $ERROR"},
    {38, "couldn't open tcp socket"},
    {39, "couldn't locate entry for udp protocol."},
    {40, "couldn't locate entry for tcp protocol."},
    {42, "tcp comm length over the limit - length: $SIZE, limit: $LIMIT"},
    {1039, "select fail: $ERROR"},
    {1040, "problem accepting connection"},
    {1041, "couldn't open udp socket"},
    {1042, "unable to determine local host name"},
    {1043, "couldn't open tcp socket"},
    {1044, "unable to set send socket timeout"},
    {1045, "unable to set receive socket timeout"},
    {1046, "unable to obtain socket info - $ERROR"},
    {1047, "unable to listen on socket"},
    {1048, "udp bind fail: $ERROR"},
    {1049, "openssl tcp bind fail: $ERROR"},
    {1050, "tcp bind fail: $ERROR"},
    {1051, "connection rejected - too many connections"},
    {2051, "unspecifed error"},
    {2052, "ERROR: data returned blank"},
    {2054, "access denied"},
    {3055, "message invalid"},
    {3056, "no jobs specifed to submit."},
    {3057, "supervisor not accepting jobs."},
    {3058, "job submission denied - no authorization."},
    {3059, "job submission denied - no password."},
    {3060, "job submission denied - $ERROR"},
    {3061, "couldn't find host(s)."},
    {3063, "couldn't find jobs(s)."},
    {3064, "job submission denied - must be administrator to use elite job flag."},
    {3065,
     "log file too large >$SIZE bytes and has been truncated. please refer to job log directory located on the "
     "supervisor for the entire file."},
    {3066, "job submission denied - must be administrator to submit high priority jobs."},
    {4062, "Unable to launch job."},
    {4063, "Job data corrupt."},
    {4064, "Worker auto-mount disabled."},
    {4065, "Worker unable to satisfy requirements."},
    {4066, "Worker no cpus available."},
    {4067, "Account doesn't exist."},
    {4068, "Worker already processing new job."},
    {4069, "job not assigned."},
    {4070, "Unable to login to windows."},
    {4071, "Drive is already mounted on this host."},
    {4072, "Worker received duplicate job."},
    {100000, "$ERROR"},
    {100001, "general error"},
};

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string messageOf(int number, const std::vector<std::pair<const char*, const char*>>& values = {}) {
  ZtError e;
  e.setNumber(number);
  for (auto& v : values) e.setValue(v.first, v.second);
  return str(e.message());
}

}  // namespace

TEST(ErrorMessage, EveryTemplateWithItsValueSetAndUnset) {
  for (const Template& t : kTable) {
    SCOPED_TRACE(t.number);
    // Without values every reference vanishes.
    std::string bare = replaceAll(
        replaceAll(replaceAll(replaceAll(t.text, "$ERROR", ""), "$VERSION", ""), "$SIZE", ""), "$LIMIT", "");
    EXPECT_EQ(messageOf(t.number), bare);
    // With all four names set each reference takes its own value.
    std::string filled = replaceAll(
        replaceAll(replaceAll(replaceAll(t.text, "$ERROR", "Broken pipe"), "$VERSION", "7"), "$SIZE", "1048576"),
        "$LIMIT", "65536");
    EXPECT_EQ(messageOf(t.number, {{"ERROR", "Broken pipe"}, {"VERSION", "7"}, {"SIZE", "1048576"}, {"LIMIT", "65536"}}),
              filled);
    EXPECT_STREQ(ZtError::messageTemplate(t.number), t.text);
  }
}

TEST(ErrorMessage, PlaceholdersByName) {
  struct Case {
    int number;
    std::vector<std::pair<const char*, const char*>> values;
    const char* text;
  };
  const Case cases[] = {
      {11, {{"ERROR", "Address already in use"}}, "udp bind fail: Address already in use"},
      {11, {}, "udp bind fail: "},
      {18, {{"VERSION", "3"}}, "tcp comm version doesn't match - version: 3"},
      // A value under another name does not fill the reference.
      {18, {{"ERROR", "x"}}, "tcp comm version doesn't match - version: "},
      {3065, {{"SIZE", "1048576"}},
       "log file too large >1048576 bytes and has been truncated. please refer to job log directory located on "
       "the supervisor for the entire file."},
      {42, {{"SIZE", "2147483647"}, {"LIMIT", "1073741824"}},
       "tcp comm length over the limit - length: 2147483647, limit: 1073741824"},
      {100000, {}, ""},
      {100000, {{"ERROR", "free text with $SIZE inside"}}, "free text with $SIZE inside"},
      {100001, {{"ERROR", "ignored"}}, "general error"},
      // "ID" is carried but no template uses it.
      {3060, {{"ID", "42"}, {"ERROR", "quota"}}, "job submission denied - quota"},
      // The last value set wins.
      {13, {{"ERROR", "first"}, {"ERROR", "second"}}, "udp send fail: second"},
      // Names are case-sensitive.
      {2, {{"error", "lower"}}, "openssl error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(messageOf(c.number, c.values), c.text);
  }
}

TEST(ErrorMessage, NumbersWithoutATextGiveGeneralError) {
  std::set<int> known;
  for (const Template& t : kTable) known.insert(t.number);
  for (int n : {0, 29, 36, 2053, 3062, 41, 1038, 1052, 2050, 2055, 3054, 3067, 4061, 4073, 99999, 100002, -1,
                INT_MIN, INT_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(messageOf(n, {{"ERROR", "e"}}), "general error");
  }
  // A sweep over the ranges in use.
  for (int n = -10; n <= 5000; ++n) {
    if (known.count(n)) continue;
    ASSERT_EQ(messageOf(n), "general error") << n;
  }
  ZtError fresh;
  EXPECT_EQ(fresh.number(), 0);
  EXPECT_EQ(str(fresh.message()), "general error");
}

TEST(ErrorMessage, MessageChangesNothingAndNumberKeepsValues) {
  ZtError e;
  e.setValue("ERROR", "disk full");
  e.setNumber(17);
  EXPECT_EQ(str(e.message()), "tcp receive fail: disk full");
  EXPECT_EQ(str(e.message()), "tcp receive fail: disk full");
  e.setNumber(2);
  EXPECT_EQ(str(e.message()), "openssl error: disk full");
  ASSERT_NE(e.value("ERROR"), nullptr);
  EXPECT_EQ(e.values().values().count(), 1);
}

TEST(ErrorMacro, Expand) {
  struct Case {
    const char* text;
    const char* expanded;
  };
  ZtMacro m;
  m.define("A", "x");
  m.define("A_1", "under");
  m.define("B C", "blank");
  m.define("D", "$A");
  m.define("LONG", "a long value");
  const Case cases[] = {
      {"$(A)B", "xB"},
      {"$AB", ""},
      {"cost $5", "cost "},
      {"$A", "x"},
      {"[$A]", "[x]"},
      {"$A-$A", "x-x"},
      {"$A_1", "under"},
      {"$(A)_1", "x_1"},
      {"$(B C)!", "blank!"},
      {"$(A", "x"},             // no ')': the name runs to the end
      {"$(A B", ""},
      {"$()", ""},
      {"$", ""},
      {"a $ b", "a  b"},        // a lone dollar vanishes, the blank stays
      {"$$A", "x"},             // the first '$' has an empty name
      {"$D", "$A"},             // values are not expanded again
      {"no references", "no references"},
      {"", ""},
      {"$LONG$LONG", "a long valuea long value"},
      {"$a", ""},               // names are case-sensitive
      {"$A.$A", "x.x"},
      {"100%$A)", "100%x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str(m.expand(c.text)), c.expanded);
  }
  ZtMacro none;
  EXPECT_EQ(str(none.expand("cost $5")), "cost ");
  EXPECT_EQ(str(none.expand("$(A)B")), "B");
}

TEST(ErrorMacro, DefineReplacesAndAssignCopies) {
  ZtMacro m;
  m.define("A", "1");
  m.define("A", "2");
  EXPECT_EQ(str(m.expand("$A")), "2");
  EXPECT_EQ(m.values().count(), 1);

  ZtMacro copy;
  copy.define("OLD", "gone");
  copy.assign(m);
  EXPECT_EQ(str(copy.expand("$A$OLD")), "2");
  m.define("A", "3");
  EXPECT_EQ(str(copy.expand("$A")), "2");
  copy.assign(copy);
  EXPECT_EQ(str(copy.expand("$A")), "2");

  ZtError e;
  e.setNumber(11);
  e.setValue("ERROR", "boom");
  ZtError f;
  f = e;
  EXPECT_EQ(f.number(), 11);
  EXPECT_EQ(str(f.message()), "udp bind fail: boom");
  ZtError& same = f;
  f = same;
  EXPECT_EQ(str(f.message()), "udp bind fail: boom");
  ZtError g(e);
  EXPECT_EQ(str(g.message()), "udp bind fail: boom");
}

TEST(ErrorRecord, ExactBytesAndText) {
  ZtError e;
  e.setNumber(11);
  e.setValue("ERROR", "x");
  EXPECT_EQ(e.typeId(), 175);
  EXPECT_STREQ(e.typeName(), "err");
  EXPECT_EQ(e.values().typeId(), 98);
  EXPECT_STREQ(e.values().typeName(), "macro");
  e.pack();
  // number under tag 1; the macro (type 98) under tag 2 holding its string
  // hash (type 56) under tag 1: count, key "ERROR", value "x".
  const Bytes expected = ByteBuilder()
                             .i32(1)
                             .hdr(1, 1).i32(11)
                             .hdr(2, 4).i32(98).i32(42)
                             .hdr(1, 4).i32(56).i32(30)
                             .hdr(1, 1).i32(1)
                             .hdr(10, 3).i32(5).text("ERROR")
                             .hdr(30, 3).i32(1).text("x");
  EXPECT_EQ(packed(e), expected);

  ASSERT_TRUE(e.toXml());
  EXPECT_EQ(xmlText(e),
            "<version>1</version>\n"
            "<object type = 'err'>\n"
            "\t<number>11</number>\n"
            "\t<values>\n"
            "\t\t<object type = 'macro'>\n"
            "\t\t\t<value>\n"
            "\t\t\t\t<object type = 'string_hash'>\n"
            "\t\t\t\t\t<key>ERROR</key>\n"
            "\t\t\t\t\t<element>x</element>\n"
            "\t\t\t\t</object>\n"
            "\t\t\t</value>\n"
            "\t\t</object>\n"
            "\t</values>\n"
            "</object>");
}

TEST(ErrorRecord, RoundTripInBothForms) {
  ZtError e;
  e.setNumber(3065);
  e.setValue("SIZE", "1048576");
  e.setValue("ERROR", "a <b> & \"c\"\r\n");
  e.setValue("ID", "");
  for (int i = 0; i < 30; ++i) {
    ZtString name("N");
    name.appendInt(i);
    e.setValue(name, ZtString(i * i));
  }

  auto same = [&](const ZtError& back) {
    EXPECT_EQ(back.number(), 3065);
    EXPECT_EQ(str(back.message()), str(e.message()));
    EXPECT_EQ(back.values().values().count(), e.values().values().count());
    e.values().values().forEach([&](const ZtString& k, ZtString* const& v) {
      const ZtString* w = back.value(k);
      ASSERT_NE(w, nullptr) << str(k);
      EXPECT_TRUE(w->sameBytes(*v)) << str(k);
    });
  };

  e.pack();
  ZtError fromBinary;
  ASSERT_EQ(fromBinary.unpack(e.buffer(), e.bufferLength()), kZtUnpackOk);
  same(fromBinary);

  ASSERT_TRUE(e.toXml());
  ZtError fromXml;
  ASSERT_EQ(fromXml.fromXml(reinterpret_cast<const char*>(e.buffer()), e.bufferLength()), kZtXmlOk);
  same(fromXml);
}
