#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zt_env.h"

extern char** environ;

namespace {

std::vector<std::string> texts(const ZtStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.count(); ++i) v.emplace_back(l.at(i)->c_str(), static_cast<size_t>(l.at(i)->length()));
  return v;
}

std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// Swaps in a hand-made environment table for the length of one test.
class FakeEnvironment {
 public:
  explicit FakeEnvironment(std::vector<std::string> entries) : entries_(std::move(entries)) {
    for (std::string& e : entries_) table_.push_back(&e[0]);
    table_.push_back(nullptr);
    saved_ = environ;
    environ = table_.data();
  }
  ~FakeEnvironment() { environ = saved_; }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> table_;
  char** saved_;
};

size_t environmentSize() {
  size_t n = 0;
  for (char** e = environ; *e; ++e) ++n;
  return n;
}

TEST(Env, CaptureReadsTheRunningProcess) {
  ASSERT_EQ(setenv("ZT_ENV_TEST_VALUE", "a=b=c", 1), 0);
  ZtEnv env;
  env.capture();
  EXPECT_EQ(str(env.get("ZT_ENV_TEST_VALUE")), "a=b=c");  // everything after the first "="
  EXPECT_EQ(str(env.get("ZT_ENV_TEST_NOT_SET_ANYWHERE")), "");
  EXPECT_EQ(env.keys().count(), static_cast<int>(environmentSize()));
  EXPECT_EQ(env.values().count(), env.keys().count());
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(str(env.cwd()), buf);
  unsetenv("ZT_ENV_TEST_VALUE");
}

TEST(Env, CaptureSplitsEachEntryAtItsFirstEquals) {
  FakeEnvironment fake({"PLAIN=1", "=C:=C:\\dir", "NOEQUALS", "EMPTY=", "DUP=first", "DUP=second"});
  ZtEnv env;
  env.capture();
  EXPECT_EQ(texts(env.keys()), (std::vector<std::string>{"PLAIN", "", "NOEQUALS", "EMPTY", "DUP", "DUP"}));
  EXPECT_EQ(texts(env.values()), (std::vector<std::string>{"1", "C:=C:\\dir", "", "", "first", "second"}));
  EXPECT_EQ(str(env.get("DUP")), "first");  // look-ups take the first
  EXPECT_EQ(str(env.get("")), "C:=C:\\dir");
}

TEST(Env, CaptureTwiceRefillsVariablesAndKeepsMountsAndUmask) {
  FakeEnvironment fake({"A=1", "B=2"});
  ZtEnv env;
  env.set("OLD", "gone");
  env.setUmask(18);
  env.parseMountsText("X:|\\\\host\\share");
  env.capture();
  env.capture();
  EXPECT_EQ(texts(env.keys()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(texts(env.values()), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(env.umask(), 18);
  // No drive letters here: a capture adds no mounts and keeps those it had.
  EXPECT_EQ(env.mounts().count(), 1);
  ASSERT_NE(env.mounts().find("X:"), nullptr);
  EXPECT_EQ(str(*env.mounts().find("X:")), "\\\\host\\share");
}

TEST(Env, CwdStaysWhenTheDirectoryCannotBeRead) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  char dir[] = "/tmp/zt-env-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  ASSERT_EQ(rmdir(dir), 0);
  ZtEnv env;
  env.setCwd("/kept");
  env.capture();
  EXPECT_EQ(chdir(here), 0);
  EXPECT_EQ(str(env.cwd()), "/kept");
}

TEST(Env, SetReplacesInPlaceOrAppends) {
  FakeEnvironment fake({"A=1", "B=2", "C=3", "B=4"});
  ZtEnv env;
  env.capture();
  env.set("B", "two");
  env.set("D", "four");
  env.set("a", "lower");  // names are compared byte for byte
  EXPECT_EQ(texts(env.keys()), (std::vector<std::string>{"A", "B", "C", "B", "D", "a"}));
  EXPECT_EQ(texts(env.values()), (std::vector<std::string>{"1", "two", "3", "4", "four", "lower"}));
  env.clearVariables();
  EXPECT_EQ(env.keys().count(), 0);
  EXPECT_EQ(env.values().count(), 0);
  EXPECT_EQ(str(env.get("A")), "");
}

TEST(Env, ParseMountsText) {
  const struct {
    const char* text;
    std::vector<std::pair<std::string, std::string>> mounts;
  } cases[] = {
      {"X:|\\\\host\\share\nY:|D:\\data", {{"X:", "\\\\host\\share"}, {"Y:", "D:\\data"}}},
      {"X:", {{"X:", ""}}},
      {"X:|a|b", {{"X:", "a"}}},
      {"X:|a\r\n", {{"X:", "a\r"}}},  // a carriage return stays in the line
      {"X:|a\nX:|b", {{"X:", "b"}}},
      {"X:|a\n\nY:|b", {{"X:", "a"}, {"", ""}, {"Y:", "b"}}},
      {"\n", {{"", ""}}},
      {"|t", {{"", "t"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    ZtEnv env;
    env.parseMountsText(c.text);
    EXPECT_EQ(env.mounts().count(), static_cast<int>(c.mounts.size())) << c.text;
    for (const auto& m : c.mounts) {
      const ZtString* target = env.mounts().find(ZtString(m.first.c_str()));
      ASSERT_NE(target, nullptr) << c.text << " drive " << m.first;
      EXPECT_EQ(str(*target), m.second) << c.text;
    }
  }
}

TEST(Env, ParseMountsAddsToWhatIsThere) {
  ZtEnv env;
  env.parseMountsText("X:|one\nY:|two");
  env.parseMounts("Y:|three|", 9);
  EXPECT_EQ(str(*env.mounts().find("X:")), "one");
  EXPECT_EQ(str(*env.mounts().find("Y:")), "three");
  env.parseMounts(nullptr, 5);
  env.parseMounts("Z:", 0);
  EXPECT_EQ(env.mounts().count(), 2);
  env.clearMounts();
  EXPECT_EQ(env.mounts().count(), 0);
}

TEST(Env, SplitMountReplacesEveryOutput) {
  const struct {
    const char* value;
    const char* user;
    const char* password;
    const char* target;
  } cases[] = {
      {"bob:secret@\\\\host\\share", "bob", "secret", "\\\\host\\share"},
      {"bob@\\\\host\\share", "bob", "", "\\\\host\\share"},
      {"\\\\host\\share", "", "", "\\\\host\\share"},
      {"D:\\data", "", "", "D:\\data"},  // no "@": the whole value is the target
      {"", "", "", ""},
      {"bob:p:w@t", "bob", "p:w", "t"},
      {"bob:pw@t@u", "bob", "pw", "t@u"},
      {"a@b:c", "a", "", "b:c"},
      {":pw@t", "", "pw", "t"},
      {"bob:@t", "bob", "", "t"},
      {"bob@", "bob", "", ""},
  };
  for (const auto& c : cases) {
    ZtString user("stale user"), password("stale password"), target("stale target");
    ZtEnv::splitMount(c.value, user, password, target);
    EXPECT_EQ(str(user), c.user) << c.value;
    EXPECT_EQ(str(password), c.password) << c.value;
    EXPECT_EQ(str(target), c.target) << c.value;
    EXPECT_TRUE(password.wipe()) << c.value;
  }
}

TEST(Env, SplitMountDoesNotCarryAnEarlierPassword) {
  ZtString user, password, target;
  ZtEnv::splitMount("bob:secret@\\\\a\\s", user, password, target);
  ASSERT_EQ(str(password), "secret");
  ZtEnv::splitMount("\\\\b\\t", user, password, target);
  EXPECT_EQ(str(user), "");
  EXPECT_EQ(str(password), "");
  EXPECT_EQ(str(target), "\\\\b\\t");
  ZtEnv::splitMount("amy@\\\\c\\u", user, password, target);
  EXPECT_EQ(str(user), "amy");
  EXPECT_EQ(str(password), "");
}

TEST(Env, MountInfo) {
  ZtEnv env;
  env.parseMountsText("X:|bob:pw@\\\\host\\share\nY:|D:\\data");
  ZtString user("u"), password("p"), target("t");
  EXPECT_FALSE(env.mountInfo("Z:", user, password, target));
  EXPECT_EQ(str(user), "u");
  EXPECT_EQ(str(password), "p");
  EXPECT_EQ(str(target), "t");
  EXPECT_TRUE(env.mountInfo("X:", user, password, target));
  EXPECT_EQ(str(user), "bob");
  EXPECT_EQ(str(password), "pw");
  EXPECT_EQ(str(target), "\\\\host\\share");
  EXPECT_TRUE(env.mountInfo("Y:", user, password, target));
  EXPECT_EQ(str(user), "");
  EXPECT_EQ(str(password), "");
  EXPECT_EQ(str(target), "D:\\data");
}

TEST(Env, MountedDrivesAppendsCopiesOfEveryName) {
  ZtEnv env;
  env.parseMountsText("X:|a\nY:|b\nZ:|c");
  ZtStringList drives;
  drives.append(new ZtString("first"));
  env.mountedDrives(drives);
  std::vector<std::string> got = texts(drives);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "first");
  std::sort(got.begin() + 1, got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"first", "X:", "Y:", "Z:"}));
  // The names belong to the list, not to the mounts.
  env.clearMounts();
  EXPECT_EQ(drives.count(), 4);
}

// Bytes of a small environment, written out field by field: keys ["A"],
// values ["1"], umask 18, cwd "/w", mounts {"X:" -> "t"}.
const std::vector<uint8_t> kPackedEnv = {
    0x00, 0x00, 0x00, 0x01,                          // version
    0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37,  // keys: nested string_list (55)
    0x00, 0x00, 0x00, 0x11,                          //   17 bytes
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,  //   count 1
    0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x41,  // "A"
    0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37,  // values
    0x00, 0x00, 0x00, 0x11,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x31,  // "1"
    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x12,  // umask 18
    0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x2F, 0x77,  // cwd "/w"
    0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38,  // mounts: nested string_hash (56)
    0x00, 0x00, 0x00, 0x1B,                          //   27 bytes
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,  //   count 1
    0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x58, 0x3A,  // key "X:"
    0x00, 0x1E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x74,        // value "t"
};

TEST(Env, BinaryFormGoldenBytes) {
  ZtEnv env;
  env.set("A", "1");
  env.setUmask(18);
  env.setCwd("/w");
  env.parseMountsText("X:|t");
  EXPECT_EQ(env.typeId(), 49);
  EXPECT_STREQ(env.typeName(), "env");
  env.pack();
  std::vector<uint8_t> got(env.buffer(), env.buffer() + env.bufferLength());
  EXPECT_EQ(got, kPackedEnv);

  ZtEnv back;
  ASSERT_EQ(back.unpack(kPackedEnv.data(), static_cast<int>(kPackedEnv.size())), kZtUnpackOk);
  EXPECT_EQ(texts(back.keys()), (std::vector<std::string>{"A"}));
  EXPECT_EQ(texts(back.values()), (std::vector<std::string>{"1"}));
  EXPECT_EQ(back.umask(), 18);
  EXPECT_EQ(str(back.cwd()), "/w");
  ASSERT_NE(back.mounts().find("X:"), nullptr);
  EXPECT_EQ(str(*back.mounts().find("X:")), "t");
  EXPECT_TRUE(back.mounts().find("X:")->wipe());
}

TEST(Env, XmlRoundTrip) {
  ZtEnv env;
  env.set("PATH", "/bin:/usr/bin");
  env.set("Q", "a <b> & 'c'");
  env.setUmask(7);
  env.setCwd("/work/dir");
  env.parseMountsText("X:|bob:pw@\\\\h\\s\nY:|D:\\data");
  ASSERT_TRUE(env.toXml());
  ZtString xml(env.buffer(), env.bufferLength());
  ZtEnv back;
  ASSERT_EQ(back.fromXml(xml), kZtXmlOk);
  EXPECT_EQ(texts(back.keys()), texts(env.keys()));
  EXPECT_EQ(texts(back.values()), texts(env.values()));
  EXPECT_EQ(back.umask(), 7);
  EXPECT_EQ(str(back.cwd()), "/work/dir");
  ASSERT_EQ(back.mounts().count(), 2);
  EXPECT_EQ(str(*back.mounts().find("X:")), "bob:pw@\\\\h\\s");
  EXPECT_TRUE(back.mounts().find("X:")->wipe());
}

TEST(Env, FewerValuesThanKeysAfterADamagedRecord) {
  const std::vector<uint8_t> bytes = {
      0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x1A,  // keys, 26 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x41,  // "A"
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x42,  // "B"
      0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x11,  // values, 17 bytes
      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x31,  // "1"
  };
  ZtEnv env;
  ASSERT_EQ(env.unpack(bytes.data(), static_cast<int>(bytes.size())), kZtUnpackOk);
  ASSERT_EQ(env.keys().count(), 2);
  ASSERT_EQ(env.values().count(), 1);
  EXPECT_EQ(str(env.get("A")), "1");
  EXPECT_EQ(str(env.get("B")), "");
  env.set("B", "2");
  EXPECT_EQ(str(env.get("B")), "2");
  env.set("C", "3");
  EXPECT_EQ(texts(env.keys()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(texts(env.values()), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(Env, CopiesAreDeep) {
  ZtEnv env;
  env.set("A", "1");
  env.setUmask(2);
  env.setCwd("/a");
  env.parseMountsText("X:|bob:pw@t");
  ZtEnv copy(env);
  ZtEnv assigned;
  assigned.set("Z", "z");
  assigned = env;
  env.set("A", "changed");
  env.setCwd("/b");
  env.clearMounts();
  for (const ZtEnv* e : {&copy, &assigned}) {
    EXPECT_EQ(texts(e->keys()), (std::vector<std::string>{"A"}));
    EXPECT_EQ(str(e->get("A")), "1");
    EXPECT_EQ(e->umask(), 2);
    EXPECT_EQ(str(e->cwd()), "/a");
    ASSERT_NE(e->mounts().find("X:"), nullptr);
    EXPECT_TRUE(e->mounts().find("X:")->wipe());
  }
  ZtEnv& same = copy;
  copy = same;  // self-assignment keeps everything
  EXPECT_EQ(str(copy.get("A")), "1");
}

}  // namespace
