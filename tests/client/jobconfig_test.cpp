/*
 * Builds throwaway folders of job types and checks what the library makes of them: whether a
 * job.conf is valid, which value a key yields, and which folder a type name leads to. A case
 * either hands ZtJobConfig a folder directly or sets ZTPATH and lets it find the type by name, so
 * the environment must be set before the lookup. The fixture's client folders hold the
 * configuration that adds the template path to that search. The last cases cover listing the types
 * along a path and loading callbacks from a file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/zt_config_ops.h"
#include "client/zt_jobconfig.h"
#include "foundation/zt_defaults.h"
#include "transport/client_test_util.h"

namespace {

using zttest::ClientFolders;
using zttest::makeDir;
using zttest::ScopedEnv;
using zttest::TempDir;
using zttest::writeBytes;

// A folder of job types: each type a folder with its job.conf.
class TypeFolder {
 public:
  std::string path() const { return dir_.path(); }
  // Returns the new folder, so that a case can pass it straight to ZtJobConfig or put it in front
  // of expected paths.
  std::string add(const std::string& name, const std::string& conf) {
    std::string d = dir_ / name;
    makeDir(d, 0700);
    writeBytes(d + "/job.conf", conf);
    return d;
  }

 private:
  TempDir dir_;
};

// Copies the texts into a vector, so that one EXPECT_EQ checks content, order and count together
// and prints both sides when they differ.
std::vector<std::string> names(const ZtStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.at(i)->c_str());
  return out;
}

class JobConfigTest : public ::testing::Test {
 protected:
  // A fixture member is destroyed after the locals of the test body, so the client folders outlast
  // every TypeFolder and ScopedEnv of a case.
  ClientFolders folders;
};

TEST_F(JobConfigTest, VersionKeysDecideValidity) {
  TypeFolder types;
  struct Row {
    std::string conf;
    bool valid;
  };
  // The rows fit a library version of 6.5. The required key wants that number itself, so 6.4 and 7
  // both fail; the minimum key takes it or a lower one, so 6.0 passes and 6.6 fails. Under either
  // key a value that is not a number leaves the type valid.
  const std::vector<Row> rows = {
      {"detail = plain\n", true},
      {"required_velt_version = 6.5\n", true},
      {"required_velt_version = 6.4\n", false},
      {"required_velt_version = 7\n", false},
      {"required_velt_version = six\n", true},  // not a number: ignored
      {"minimum_velt_version = 6.5\n", true},
      {"minimum_velt_version = 6.0\n", true},
      {"minimum_velt_version = 6.6\n", false},
      {"minimum_velt_version = 6.x\n", true},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].conf);
    // The index gives each row a folder of its own, t0 to t8, inside the one TypeFolder.
    std::string name = "t" + std::to_string(i);
    std::string dir = types.add(name, rows[i].conf);
    ZtJobConfig type(name.c_str(), dir.c_str());
    EXPECT_EQ(type.isValid(), rows[i].valid);
  }
  // A folder without job.conf is no valid type.
  std::string bare = types.path() + "/bare";
  makeDir(bare, 0700);
  EXPECT_FALSE(ZtJobConfig("bare", bare.c_str()).isValid());
}

TEST_F(JobConfigTest, KeysPlatformTwinsAndResolvedPaths) {
  TypeFolder types;
  // Each platform key stands before its portable twin, so a platform value that wins does not win
  // by being read last.
  std::string dir = types.add("render",
                              "execute_library_winnt = \n"
                              "execute_library = exec/run.py\n"
                              "execute_binding_winnt = native\n"
                              "execute_binding = portable\n"
                              "gui_binding_winnt = tk\n"
                              "gui_job_display_binding = qt\n"
                              "gui_submit_binding = gtk\n"
                              "gui_icon = /usr/share/icons/render.png\n"
                              "callback_library = callbacks.conf\n"
                              "display_library = show.py\n"
                              "job_priority = 40\n"
                              "job_cluster = fast\n"
                              "version = 2.1\n"
                              "parent_type = base\n"
                              "custom_key = value/in/here\n");
  ZtJobConfig type("render", dir.c_str());
  ASSERT_TRUE(type.isValid());
  EXPECT_EQ(type.directory(), dir.c_str());
  // An empty platform value lets the portable key count; a set one wins.
  EXPECT_EQ(type.executeLibrary(), (dir + "/exec/run.py").c_str());
  // A binding is a word, not a file: it comes back as written, without the type's folder in front.
  EXPECT_EQ(type.executeBinding(), "native");
  // One platform binding for the three displays.
  EXPECT_EQ(type.jobDisplayBinding(), "tk");
  EXPECT_EQ(type.subjobDisplayBinding(), "tk");
  EXPECT_EQ(type.submitGuiBinding(), "tk");
  // An absolute path stays as it is, while the relative ones below get the type's folder in front.
  EXPECT_EQ(type.guiIcon(), "/usr/share/icons/render.png");
  EXPECT_EQ(type.callbackLibrary(), (dir + "/callbacks.conf").c_str());
  EXPECT_EQ(type.displayLibrary(), (dir + "/show.py").c_str());
  EXPECT_EQ(type.jobPriority(), "40");
  EXPECT_EQ(type.jobCluster(), "fast");
  EXPECT_EQ(type.version(), "2.1");
  EXPECT_EQ(type.parentType(), "base");
  EXPECT_EQ(type.get("custom_key", false), "value/in/here");
  // The second argument asks for the value as a path: the same text now gets the folder in front,
  // although no such file exists.
  EXPECT_EQ(type.get("custom_key", true), (dir + "/value/in/here").c_str());
  // A missing key stays empty even when a path is asked for; it does not turn into the bare
  // folder.
  EXPECT_EQ(type.get("missing", true), "");
}

TEST_F(JobConfigTest, SearchPathOrderAndTheFirstTypeFound) {
  TypeFolder first;
  TypeFolder second;
  TypeFolder third;
  // The same type name in two folders with different values shows which folder the lookup took.
  first.add("shared", "job_name = \"from first\"\n");
  second.add("shared", "job_name = \"from second\"\n");
  second.add("only2", "job_name = \"second only\"\n");
  third.add("only3", "job_name = \"third only\"\n");
  folders.writeConf("worker_template_path = " + third.path() + "\n");
  ScopedEnv ztpath("ZTPATH", (first.path() + ":" + second.path()).c_str());

  // ZTPATH, then the configured template path, then the built-in folders,
  // all with one separator.
  ZtString path = ZtJobConfig::searchPath();
  std::string expected = first.path() + ":" + second.path() + ":" + third.path() + ":";
  // The built-in part is two default strings joined by a semicolon. Semicolons in them become
  // colons below, because the search path must come out with one separator throughout.
  std::string builtIn = std::string(defaultString(302).c_str()) + ";" + defaultString(112).c_str();
  for (char& c : builtIn)
    if (c == ';') c = ':';
  EXPECT_EQ(std::string(path.c_str()), expected + builtIn);
  // An extra folder goes after ZTPATH and before the configured template path.
  EXPECT_EQ(std::string(ZtJobConfig::searchPath("/extra").c_str()),
            first.path() + ":" + second.path() + ":/extra:" + third.path() + ":" + builtIn);

  EXPECT_EQ(ZtJobConfig("shared").jobName(), "from first");
  // Found only in the second, then only in the third folder, so the search goes on past folders
  // that lack the type and reaches the configured path too.
  EXPECT_EQ(ZtJobConfig("only2").jobName(), "second only");
  EXPECT_EQ(ZtJobConfig("only3").jobName(), "third only");
  ZtJobConfig missing("nosuchtype");
  EXPECT_FALSE(missing.isValid());
  EXPECT_TRUE(missing.directory().empty());

  ZtString out;
  ztjobconfig(out, "shared", "job_name", false);
  EXPECT_EQ(out, "from first");
  // With the last argument true the value is resolved against the folder where the type was found,
  // here the third one. The result replaces the text left in out by the call before.
  ztjobconfig(out, "only3", "job_name", true);
  EXPECT_EQ(out, (third.path() + "/only3/third only").c_str());
}

TEST_F(JobConfigTest, NamesThatLeaveTheSearchFoldersAreRefused) {
  TypeFolder types;
  // A type folder beside the search folder, and one hidden inside it.
  TypeFolder outside;
  outside.add("evil", "job_name = escaped\n");
  types.add(".hidden", "job_name = hidden\n");
  // This is a proper type: "a/." would reach its job.conf through the file system and still has to
  // be refused, while plain "a" loads at the end of the case.
  std::string nested = types.path() + "/a";
  makeDir(nested, 0700);
  writeBytes(nested + "/job.conf", "job_name = nested\n");
  ScopedEnv ztpath("ZTPATH", types.path().c_str());

  // Takes the last part of the outside folder's path: /tmp/xyz gives "../xyz/evil". When both
  // temporary folders share a parent, that name leads to a real job.conf, so the refusal cannot
  // come from a missing file.
  std::string up = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/evil";
  for (const std::string& name : {up, std::string(".hidden"), std::string(".."), std::string("a/."),
                                  std::string("a\\b"), std::string("x..y"), std::string("")}) {
    SCOPED_TRACE(name);
    ZtJobConfig type(name.c_str());
    EXPECT_FALSE(type.isValid());
    EXPECT_TRUE(type.jobName().empty());
    EXPECT_FALSE(ZtJobConfig::isSafeTypeName(name.c_str()));
  }
  // The length of 4 keeps the null byte and the "c" inside the string; without it the text would
  // end at "ab".
  EXPECT_FALSE(ZtJobConfig::isSafeTypeName(ZtString("ab\0c", 4)));
  EXPECT_TRUE(ZtJobConfig::isSafeTypeName("maya_render-2.0"));
  EXPECT_EQ(ZtJobConfig("a").jobName(), "nested");
}

TEST_F(JobConfigTest, ListingValidTypes) {
  TypeFolder one;
  TypeFolder two;
  one.add("alpha", "detail = a\n");
  one.add(".dot", "detail = hidden\n");
  one.add("old", "required_velt_version = 5.0\n");
  two.add("beta", "detail = b\n");
  // A plain file and a folder without job.conf lie among the types; neither may be listed.
  writeBytes(two.path() + "/notafolder", "x");
  makeDir(two.path() + "/noconf", 0700);

  ZtStringList list;
  // The path has an empty entry between the two colons and ends in a folder that does not exist.
  // Both are passed over and the types come in path order.
  listJobTypes((one.path() + "::" + two.path() + ":/nonexistent").c_str(), list);
  std::vector<std::string> got = names(list);
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "beta"}));

  // ztjobtypeavailable puts its text after ZTPATH and counts what it added.
  ScopedEnv ztpath("ZTPATH", one.path().c_str());
  ZtStringList avail;
  // An entry already in the list must stay in front and is not counted: two types are added, so
  // the result is 2 while the list holds three.
  avail.append(new ZtString("earlier"));
  EXPECT_EQ(ztjobtypeavailable(two.path().c_str(), avail), 2);
  EXPECT_EQ(names(avail), (std::vector<std::string>{"earlier", "alpha", "beta"}));
}

TEST_F(JobConfigTest, CallbackFiles) {
  TempDir dir;
  std::string path = dir / "callbacks.conf";
  // Keys before the first bracketed line make a callback of their own, and each bracketed name
  // starts another, so this file yields three.
  writeBytes(path,
             "language = perl\n"
             "code = print 1\n"
             "[notify]\n"
             "language = python\n"
             "code = \"send(mail)\"\n"
             "max = 3\n"
             "[odd]\n"
             "language = cobol\n");
  ZtCallbackList list;
  // The list starts with one entry, so the loaded callbacks stand at 1 to 3 and the count is 4.
  list.append(new ZtCallback);
  ASSERT_TRUE(loadCallbacks(list, path.c_str()));
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.at(1)->languageName(), "perl");
  EXPECT_EQ(list.at(1)->code(), "print1");  // bare values lose their blanks
  // A callback without a max key reports -1.
  EXPECT_EQ(list.at(1)->max(), -1);
  EXPECT_EQ(list.at(2)->languageName(), "python");
  EXPECT_EQ(list.at(2)->code(), "send(mail)");
  EXPECT_EQ(list.at(2)->max(), 3);
  // A language the library does not know still gives a callback, marked as unknown, and the load
  // succeeds.
  EXPECT_EQ(list.at(3)->language(), ZtCallback::kLanguageUnknown);
  EXPECT_FALSE(loadCallbacks(list, (dir / "absent.conf").c_str()));
  // A file that cannot be opened leaves the list as it was.
  EXPECT_EQ(list.count(), 4);
}

}  // namespace
