// A list that cannot grow (memory run out) fails the operation with its line:
// no request goes out short, nothing is left out silently, nothing leaks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_config_ops.h"
#include "client/zt_log_ops.h"
#include "client/zt_resource_ops.h"
#include "client/zt_settings.h"
#include "client/zt_submit.h"
#include "client/zt_user_ops.h"
#include "records/zt_flags.h"
#include "records/zt_resource.h"
#include "records/zt_value.h"
#include "support/zt_test_alloc.h"

namespace {

using zt_test::ListGrowthLimit;
using zttest::Caught;
using zttest::Request;
using zttest::replyWithTag;
using zttest::stringListBody;
using zttest::typedReply;

// Three names, so that a list allowed to grow only once cannot hold them all.
ZtStringList userNames() {
  ZtStringList users;
  for (const char* n : {"ann", "bob", "cy"}) users.append(new ZtString(n));
  return users;
}

// Makes the job on the heap; callers append it to a list at once and do not delete it themselves.
// With items above zero its agenda gets that many work items, each named from its index.
ZtJob* namedJob(const char* name, int items = 0) {
  ZtJob* job = new ZtJob;
  job->setName(name);
  for (int i = 0; i < items; ++i) {
    ZtWork* w = new ZtWork;
    w->name() = ZtString(i);
    job->agenda().append(w);
  }
  return job;
}

class ListsThatCannotGrow : public zttest::Farm {};

TEST_F(ListsThatCannotGrow, FailTheOperationWithItsLine) {
  // Filled before any limit is in force, so that only the list built inside the operation fails to
  // grow. The first two rows capture it by reference, so it must outlive the table.
  const ZtStringList users = userNames();
  // Each run makes its limit a local of the lambda, placed after its inputs are filled, so the
  // limit covers the operation alone. The template argument chooses which kind of list is held
  // back, and the number is how often it may grow: 0 stops the first entry, 1 a later one.
  const struct {
    const char* what;
    std::function<bool()> run;
    int tag;  // of the request that must not go out
    const char* err;
    bool globalError;  // the line's text is also the global error
  } rows[] = {
      {"the users of a user order",
       [&] {
         // One growth is too few for three names. An order sent anyway would name only some of the
         // users, which is why the whole order must fail.
         ListGrowthLimit<ZtString> limit(1);
         return ztmanageuser("grant", 1, users);
       },
       1000, "ERROR: the user list cannot grow - order not sent.\n", false},
      {"the users of a group order",
       [&] {
         ListGrowthLimit<ZtString> limit(1);
         return ztmanagegroup("grant", 1, "g", users);
       },
       1000, "ERROR: the user list cannot grow - order not sent.\n", false},
      {"the name of the admin check",
       [] {
         ListGrowthLimit<ZtString> limit(0);
         return ztisadmin("ann");
       },
       117, "ERROR: the user list cannot grow - request not sent.\n", false},
      {"the text of an admin command",
       [] {
         ListGrowthLimit<ZtString> limit(0);
         return ztadmincommandstr("shutdown");
       },
       1025, "ERROR: the string list cannot grow - request not sent.\n", false},
      {"the event of a trigger",
       [] {
         ListGrowthLimit<ZtString> limit(0);
         return zttrigger("go");
       },
       803, "ERROR: the string list cannot grow - request not sent.\n", false},
      {"the second job of a submission",
       [] {
         ZtJobList jobs, accepted;
         // Both jobs join the caller's list before the limit starts. In the list to send, "a" then
         // uses up the one growth and "b" is turned away, which is why the error names "b".
         jobs.append(namedJob("a"));
         jobs.append(namedJob("b"));
         ListGrowthLimit<ZtJob> limit(1);
         return ztsubmit(jobs, accepted);
       },
       200, "ERROR: job (name[\"b\"]) cannot join the list to send... jobs NOT submitted\n", true},
      {"the preview part of a submission",
       [] {
         ZtJobList jobs, accepted;
         jobs.append(namedJob("p", 3));
         // With this flag and three agenda items the submission has a preview part; the limit of 0
         // stops it at its first job.
         jobs.at(0)->setFlags(kZtJobFlagPAgenda);
         ListGrowthLimit<ZtJob> limit(0);
         return ztsubmit(jobs, accepted);
       },
       200, "ERROR: job (name[\"p\"]) cannot join the list to send... jobs NOT submitted\n", true},
      {"the resources for a worker",
       [] {
         // The text names two resources, one more than the list may take.
         ListGrowthLimit<ZtResource> limit(1);
         return ztsendworkerresources("host.a=1,host.b=2", "127.0.0.1");
       },
       1034, "ERROR: the resource list cannot grow.\n", false},
      {"the properties for a worker",
       [] {
         ListGrowthLimit<ZtProperty> limit(1);
         return ztsendworkerproperties("a=1,b=2", "127.0.0.1");
       },
       1033, "ERROR: the property list cannot grow.\n", false},
      {"the filters of a log request",
       [] {
         // Sends the log request to the supervisor instead of the log files; otherwise no request
         // would be built and its filters never added. The loop clears the path again after each
         // row.
         ztsetlogpath("USE_SUPERVISOR");
         ZtCommand command = zttest::jobsCommand({12});
         ZtLogList logs;
         ListGrowthLimit<ZtFilter> limit(0);
         return ztstdout(command, logs);
       },
       104, "ERROR: the list cannot grow - logs not requested.\n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The supervisor says the user is an administrator, gives an empty
    // configuration, and accepts anything else.
    auto answer = [](int, const zttest::Bytes& request) {
      // Replies depend on the tag because an operation may ask other things first. Without the yes
      // to 117 or the configuration for 111, a row could fail before it reaches the list it is
      // about.
      const int tag = zttest::readRequest(request).tag;
      if (tag == 117) return zttest::Answer::framed(typedReply(1, 55, stringListBody({"1"})));
      if (tag == 111) return zttest::Answer::framed(typedReply(1, 50, zttest::configBody({})));
      return zttest::Answer::framed(replyWithTag(1));
    };
    supervisor(answer);
    worker(answer);
    // Rows that expect a global error leave it set, and the next row may expect number 0, so it is
    // cleared each time.
    ztSetGlobalError(ZtError());
    Caught c;
    EXPECT_FALSE(zttest::quietly(row.run, c));
    EXPECT_EQ(c.err, row.err);
    // Other requests, such as the admin check, may go out, so the tags are compared instead of
    // expecting silence. Both peers are searched, as the rows differ in whom they address.
    for (const Request& r : supervisorRequests()) EXPECT_NE(r.tag, row.tag);
    for (const Request& r : workerRequests()) EXPECT_NE(r.tag, row.tag);
    if (row.globalError) {
      EXPECT_EQ(zterror().number(), 100000);
      std::string line = zttest::globalErrorText();
      // The global error holds the bare text; the printed line adds "ERROR: " in front and a line
      // break behind.
      EXPECT_EQ("ERROR: " + line + "\n", row.err);
    } else {
      EXPECT_EQ(zterror().number(), 0);
    }
    ztsetlogpath("");
  }
}

// The jobs the supervisor accepted that the caller's list cannot take: the
// submission fails and says why.
TEST_F(ListsThatCannotGrow, AcceptedJobsTheCallerCannotKeep) {
  // The reply lists two accepted jobs. Since sending uses up the one growth, not even the first of
  // them can be stored, and accepted stays empty.
  supervisor(zttest::Farm::always(typedReply(1, 5, zttest::jobListBody(2))));
  ZtJobList jobs, accepted;
  jobs.append(namedJob("a"));
  Caught c;
  bool ok = zttest::quietly(
      [&] {
        // The list sent grows once; the caller's list not at all.
        ListGrowthLimit<ZtJob> limit(1);
        return ztsubmit(jobs, accepted);
      },
      c);
  // The supervisor did accept the jobs, but a caller that cannot see them must not be told of
  // success.
  EXPECT_FALSE(ok);
  EXPECT_EQ(c.err, "ERROR: the list cannot grow - the rest of the reply is dropped.\n");
  EXPECT_EQ(zterror().number(), 100000);
  EXPECT_EQ(zttest::globalErrorText(), "the list cannot grow - the rest of the reply is dropped.");
  EXPECT_TRUE(accepted.empty());
}

}  // namespace
