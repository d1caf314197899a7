#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_resource_ops.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_list.h"
#include "records/zt_host.h"
#include "records/zt_query.h"
#include "records/zt_resource.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::Caught;
using zttest::Fields;
using zttest::Request;
using zttest::typedReply;
using zttest::replyWithTag;
using zttest::stringListBody;

Bytes resourceBody(const std::string& name, int total, int used, int cls) {
  return Fields().text(1, name).integer(2, total).integer(3, used).integer(4, cls).bytes();
}

const Bytes kAdmin = typedReply(1, 55, stringListBody({"1"}));
const Bytes kNotAdmin = typedReply(1, 55, stringListBody({"0"}));

class ResourceOps : public zttest::Farm {};

TEST_F(ResourceOps, UpdateResourceFailsOnlyOnTag3) {
  ZtResourceList list;
  parseResourceList(list, "global.seats=3/10");
  const struct {
    int tag;
    bool ok;
    int error;
  } rows[] = {{1, true, 0}, {4, true, 0}, {3, false, 2054}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    ztSetGlobalError(ZtError());
    supervisor(zttest::Farm::always(replyWithTag(row.tag)));
    Caught c;
    EXPECT_EQ(zttest::quietly([&] { return ztupdateresource(list); }, c), row.ok);
    EXPECT_EQ(zterror().number(), row.error);
    const std::vector<Request> sent = supervisorRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tag, 1014);
    EXPECT_EQ(sent[0].bodyType, 11);
    EXPECT_EQ(sent[0].body, Fields().integer(1, 1).object(10, 10, resourceBody("seats", 10, 3, 3)).bytes());
  }
  EXPECT_EQ(list.count(), 1);
  Caught c;
  EXPECT_FALSE(zttest::quietly([&] { return ztupdateresource(list); }, c));
  EXPECT_NE(c.err.find("ERROR: unable to contact supervisor.\n"), std::string::npos);
}

TEST_F(ResourceOps, ResourcesMoveToTheEndOfTheList) {
  supervisor(zttest::Farm::always(typedReply(
      1, 11, Fields().integer(1, 2).object(10, 10, resourceBody("gpu", 4, 1, 2)).object(10, 10, resourceBody("seats", 10, 3, 3)).bytes())));
  ZtResourceList list;
  list.append(new ZtResource);
  Caught c;
  ASSERT_TRUE(zttest::quietly([&] { return ztgetresources(list); }, c));
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.at(1)->fullName(), "host.gpu");
  EXPECT_EQ(list.at(1)->used(), 1);
  EXPECT_EQ(list.at(2)->fullName(), "global.seats");
  const std::vector<Request> sent = supervisorRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag, 1020);
  EXPECT_EQ(sent[0].bodyType, 0);
}

TEST_F(ResourceOps, ResourceQueryFailures) {
  // A refusal fills the global error; other content is the list line.
  supervisor(zttest::Farm::always(zttest::refusedOld("not now")));
  ZtResourceList list;
  Caught c;
  EXPECT_FALSE(zttest::quietly([&] { return ztgetresources(list); }, c));
  EXPECT_EQ(zterror().number(), 100000);
  ASSERT_NE(zterror().value("ERROR"), nullptr);
  EXPECT_EQ(*zterror().value("ERROR"), "not now");
  supervisorRequests();
  supervisor(zttest::Farm::always(typedReply(1, 64, zttest::hostnameListBody({"a"}))));
  EXPECT_FALSE(zttest::quietly([&] { return ztgetresources(list); }, c));
  EXPECT_EQ(c.err, "ERROR: list object returned invalid. - 64\n");
  supervisorRequests();
  EXPECT_FALSE(zttest::quietly([&] { return ztgetresources(list); }, c));
  EXPECT_NE(c.err.find("ERROR: unable to contact supervisor.\n"), std::string::npos);
  EXPECT_TRUE(list.empty());
}

TEST_F(ResourceOps, AnAdministratorSendsDeclarationsToAWorker) {
  supervisor(zttest::Farm::always(kAdmin));
  worker([](int, const Bytes&) { return Answer::framed(replyWithTag(1)); });
  Caught c;
  ASSERT_TRUE(zttest::quietly([] { return ztsendworkerresources("host.gpu=4, global.seats=3/10", "127.0.0.1"); }, c));
  ASSERT_TRUE(zttest::quietly([] { return ztupdateworkerresources("127.0.0.1", "host.gpu=2"); }, c));
  ASSERT_TRUE(zttest::quietly([] { return ztsendworkerproperties("host.os=linux", "127.0.0.1"); }, c));
  ASSERT_TRUE(zttest::quietly([] { return ztupdateworkerproperties("127.0.0.1", "global.site=north"); }, c));
  ZtString me;
  ztcurrentuser(me);
  const std::vector<Request> asked = supervisorRequests();
  ASSERT_EQ(asked.size(), 4u);
  for (const Request& r : asked) {
    EXPECT_EQ(r.tag, 117);
    EXPECT_EQ(r.body, stringListBody({me.c_str()}));
  }
  const std::vector<Request> sent = workerRequests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].tag, 1034);
  EXPECT_EQ(sent[0].bodyType, 11);
  EXPECT_EQ(sent[0].body, Fields()
                              .integer(1, 2)
                              .object(10, 10, resourceBody("gpu", 4, 0, 2))
                              .object(10, 10, resourceBody("seats", 10, 3, 3))
                              .bytes());
  EXPECT_EQ(sent[1].body, Fields().integer(1, 1).object(10, 10, resourceBody("gpu", 2, 0, 2)).bytes());
  EXPECT_EQ(sent[2].tag, 1033);
  EXPECT_EQ(sent[2].bodyType, 91);
  EXPECT_EQ(sent[2].body, Fields().integer(1, 1).object(10, 90, Fields().text(2, "linux").text(1, "os").integer(3, 2).bytes()).bytes());
  EXPECT_EQ(sent[3].body, Fields().integer(1, 1).object(10, 90, Fields().text(2, "north").text(1, "site").integer(3, 3).bytes()).bytes());
}

TEST_F(ResourceOps, OnlyAdministratorsChangeAWorker) {
  worker(zttest::Farm::always(replyWithTag(1)));
  ZtString me;
  ztcurrentuser(me);
  const std::string refusal = std::string("ERROR: user[") + me.c_str() + "] is not a velt admin\n";
  for (const Bytes& answer : {kNotAdmin, replyWithTag(1)}) {
    supervisor(zttest::Farm::always(answer));
    Caught c;
    EXPECT_FALSE(zttest::quietly([] { return ztsendworkerresources("host.gpu=4", "127.0.0.1"); }, c));
    EXPECT_NE(c.err.find(refusal), std::string::npos) << c.err;
    EXPECT_FALSE(zttest::quietly([] { return ztupdateworkerproperties("127.0.0.1", "host.os=linux"); }, c));
    EXPECT_NE(c.err.find(refusal), std::string::npos) << c.err;
    supervisorRequests();
  }
  EXPECT_TRUE(workerRequests().empty());
}

TEST_F(ResourceOps, WorkerChangesFailOnlyOnARefusal) {
  supervisor(zttest::Farm::always(kAdmin), 32);
  ZtStringList gone;
  gone.append(new ZtString("host.gpu"));
  for (int tag : {1, 42, 4}) {
    SCOPED_TRACE(tag);
    worker(zttest::Farm::always(replyWithTag(tag)));
    Caught c;
    const bool ok = tag != 4;
    EXPECT_EQ(zttest::quietly([] { return ztsendworkerresources("host.gpu=4", "127.0.0.1"); }, c), ok);
    EXPECT_EQ(zttest::quietly([] { return ztsendworkerproperties("host.os=linux", "127.0.0.1"); }, c), ok);
    EXPECT_EQ(zttest::quietly([&] { return ztdeleteworkerresources("127.0.0.1", gone); }, c), ok);
    EXPECT_EQ(zttest::quietly([&] { return ztdeleteworkerproperties("127.0.0.1", gone); }, c), ok);
    const std::vector<Request> sent = workerRequests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].tag, 1052);
    EXPECT_EQ(sent[2].bodyType, 55);
    EXPECT_EQ(sent[2].body, stringListBody({"host.gpu"}));
    EXPECT_EQ(sent[3].tag, 1051);
    EXPECT_EQ(sent[3].body, stringListBody({"host.gpu"}));
  }
  EXPECT_EQ(gone.count(), 1);
  Caught c;
  EXPECT_FALSE(zttest::quietly([&] { return ztdeleteworkerresources("127.0.0.1", gone); }, c)) << "unreachable";
}

TEST_F(ResourceOps, WorkerLockReadsTypedAndOldReplies) {
  const Bytes result = Fields().object(5, 64, zttest::hostnameListBody({"r1", "r2"})).bytes();
  const struct {
    const char* what;
    Bytes answer;
    bool ok;
    const char* err;
  } rows[] = {
      {"typed result", typedReply(1, 188, result), true, ""},
      {"old host list", typedReply(1, 64, zttest::hostnameListBody({"r1", "r2"}), 520), true, ""},
      {"typed, no content", replyWithTag(1), false, ""},
      {"old, no content", zttest::reply(1, 0, 0, {}, 520), false, ""},
      {"typed, a host list", typedReply(1, 64, zttest::hostnameListBody({"r1"})), false,
       "ERROR: result object returned invalid. - 64\n"},
      {"old, a result", typedReply(1, 188, result, 520), false, "ERROR: list object returned invalid. - 188\n"},
      {"refused", typedReply(4, 188, result), false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    supervisor(zttest::Farm::always(row.answer));
    ZtOrder order;
    order.setValue("on");
    order.setAction(2);
    ZtHostnameList hosts;
    hosts.append(new ZtHostname);
    Caught c;
    EXPECT_EQ(zttest::quietly([&] { return ztworkerlock(order, hosts); }, c), row.ok);
    EXPECT_EQ(c.err, row.err);
    ASSERT_EQ(hosts.count(), row.ok ? 3 : 1);
    if (row.ok) {
      EXPECT_EQ(hosts.at(1)->host(), "r1");
      EXPECT_EQ(hosts.at(2)->host(), "r2");
    }
    EXPECT_EQ(order.value(), "on");
    const std::vector<Request> sent = supervisorRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tag, 1026);
    EXPECT_EQ(sent[0].bodyType, 169);
    EXPECT_EQ(sent[0].body, Fields().object(1, 21, Fields().integer(1, 0).bytes()).text(2, "on").integer(3, 2).bytes());
  }
}

}  // namespace
