#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_ops_util.h"
#include "client/zt_user_ops.h"
#include "foundation/zt_encrypt.h"
#include "foundation/zt_list.h"
#include "records/zt_access.h"

namespace {

using zttest::Answer;
using zttest::Bytes;
using zttest::Caught;
using zttest::Fields;
using zttest::Request;
using zttest::reply;
using zttest::typedReply;
using zttest::replyWithTag;
using zttest::stringListBody;

const char kModulus[] = "b0874a47ca13d45ab83f4fc072cc4c0747fe47be1eef937a26eadca590ce9d93";
// "s3cret!" and nine zero bytes as one number, to the power 0x10001 modulo kModulus.
const char kCipher[] = "5fe210aa8e796e1970ab85f1c508f0ae41a8e8daf044c9a9f355e126e2db2d54";

class UserOps : public zttest::Farm {
 protected:
  void TearDown() override {
    ZtString error;
    ASSERT_TRUE(ztSetPasswordKey(kZtDefaultKeyModulus, kZtDefaultKeyExponent, error)) << error;
    Farm::TearDown();
  }
};

ZtStringList names(const std::vector<const char*>& texts) {
  ZtStringList list;
  for (const char* t : texts) list.append(t ? new ZtString(t) : nullptr);
  return list;
}

TEST_F(UserOps, UsersMoveIntoTheCallersList) {
  const Bytes ann = Fields().text(1, "ann").integer(2, 3).bytes();
  const Bytes bob = Fields().text(1, "bob").integer(2, 1).bytes();
  supervisor(zttest::Farm::always(
      typedReply(1, 96, Fields().integer(1, 2).object(10, 95, ann).object(10, 95, bob).bytes())));
  ZtAccessList list;
  list.append(new ZtAccess);
  Caught c;
  ASSERT_TRUE(zttest::quietly([&] { return ztgetusers(list); }, c));
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.at(1)->name(), "ann");
  EXPECT_EQ(list.at(1)->access(), 3);
  EXPECT_EQ(list.at(2)->name(), "bob");
  const std::vector<Request> sent = supervisorRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag, 1008);
  EXPECT_EQ(sent[0].bodyType, 0);
}

TEST_F(UserOps, UserListFailures) {
  const struct {
    const char* what;
    bool peer;
    Bytes answer;
    const char* err;
  } rows[] = {
      {"unreachable", false, {}, "ERROR: unable to contact supervisor.\n"},
      {"no content", true, replyWithTag(1), "ERROR: data returned blank\n"},
      {"a string list", true, typedReply(1, 55, stringListBody({"ann"})), "ERROR: list object returned invalid. - 55\n"},
      {"a refusal", true, zttest::refusedOld("no"),
       "ERROR: list object returned invalid. - 52\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.peer) supervisor(zttest::Farm::always(row.answer));
    ZtAccessList list;
    Caught c;
    EXPECT_FALSE(zttest::quietly([&] { return ztgetusers(list); }, c));
    EXPECT_NE(c.err.find(row.err), std::string::npos) << c.err;
    EXPECT_TRUE(list.empty());
  }
}

TEST_F(UserOps, AdminOnlyWhenTheFirstTextIsOne) {
  const struct {
    const char* what;
    Bytes answer;
    bool admin;
    const char* err;
  } rows[] = {
      {"1", typedReply(1, 55, stringListBody({"1"})), true, ""},
      {"1 then more", typedReply(1, 55, stringListBody({"1", "0"})), true, ""},
      {"0", typedReply(1, 55, stringListBody({"0"})), false, ""},
      {"yes", typedReply(1, 55, stringListBody({"yes"})), false, ""},
      {"10", typedReply(1, 55, stringListBody({"10"})), false, ""},
      {"an empty list", typedReply(1, 55, stringListBody({})), false, ""},
      {"no content", replyWithTag(1), false, "ERROR: data returned blank\n"},
      {"a user list", typedReply(1, 96, Fields().integer(1, 0).bytes()), false,
       "ERROR: list object returned invalid. - 96\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    supervisor(zttest::Farm::always(row.answer));
    Caught c;
    EXPECT_EQ(zttest::quietly([] { return ztisadmin("ann"); }, c), row.admin);
    EXPECT_EQ(c.err, row.err);
    const std::vector<Request> sent = supervisorRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tag, 117);
    EXPECT_EQ(sent[0].bodyType, 55);
    EXPECT_EQ(sent[0].body, stringListBody({"ann"}));
  }
  Caught c;
  supervisor(zttest::Farm::always(replyWithTag(1)));
  supervisorRequests();
  EXPECT_FALSE(zttest::quietly([] { return ztisadmin("ann"); }, c));
  EXPECT_NE(c.err.find("ERROR: unable to contact supervisor.\n"), std::string::npos) << c.err;
}

// An admin order as the supervisor reads it: the order's fields (filter
// list, its text, the action), then the admin order's own.
Bytes adminOrderBody(int action, int value, const std::string& userName, const std::string& userDomain,
                     const std::vector<std::string>& users, const std::string& method, const std::string& group,
                     const std::string& password) {
  const Bytes empty = Fields().integer(1, 0).bytes();
  return Fields()
      .object(1, 21, empty)
      .text(2, "")
      .integer(3, action)
      .integer(2, value)
      .text(3, userName)
      .text(4, userDomain)
      .object(5, 55, stringListBody(users))
      .text(6, method)
      .text(7, group)
      .object(8, 51, empty)
      .text(9, password)
      .object(10, 55, empty)
      .bytes();
}

TEST_F(UserOps, ManagementSendsAnAdminOrder) {
  supervisor(zttest::Farm::always(replyWithTag(1)));
  const ZtStringList users = names({"ann", nullptr, "bob"});
  Caught c;
  ASSERT_TRUE(zttest::quietly([&] { return ztmanageuser("grant", 5, users); }, c));
  ASSERT_TRUE(zttest::quietly([&] { return ztmanagegroup("revoke", 2, "lighting", users); }, c));
  const std::vector<Request> sent = supervisorRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].tag, 1000);
  EXPECT_EQ(sent[0].contentType, 189);
  EXPECT_EQ(sent[0].bodyType, 189);
  EXPECT_EQ(sent[0].body, adminOrderBody(3, 5, "", "", {"ann", "bob"}, "grant", "", ""));
  EXPECT_EQ(sent[1].body, adminOrderBody(4, 2, "", "", {"ann", "bob"}, "revoke", "lighting", ""));
  EXPECT_EQ(users.count(), 3);
}

TEST_F(UserOps, ManagementFailures) {
  // No user named: nothing is sent.
  supervisor(zttest::Farm::always(replyWithTag(1)));
  Caught c;
  for (const ZtStringList& users : {names({}), names({nullptr, nullptr})}) {
    EXPECT_FALSE(zttest::quietly([&] { return ztmanageuser("grant", 1, users); }, c));
    EXPECT_FALSE(zttest::quietly([&] { return ztmanagegroup("grant", 1, "g", users); }, c));
  }
  EXPECT_TRUE(supervisorRequests().empty());
  // Only tag 1 is success.
  for (int tag : {3, 4, 42}) {
    supervisor(zttest::Farm::always(replyWithTag(tag)));
    EXPECT_FALSE(zttest::quietly([] { return ztmanageuser("grant", 1, names({"ann"})); }, c)) << tag;
    EXPECT_FALSE(zttest::quietly([] { return ztmanagegroup("grant", 1, "g", names({"ann"})); }, c)) << tag;
    supervisorRequests();
  }
}

TEST_F(UserOps, CheckPasswordFailsOnlyOnTag3) {
  Caught c;
  EXPECT_FALSE(zttest::quietly([] { return ztcheckpassword(); }, c)) << "unreachable";
  for (int tag : {1, 3, 4, 42}) {
    supervisor(zttest::Farm::always(replyWithTag(tag)));
    EXPECT_EQ(zttest::quietly([] { return ztcheckpassword(); }, c), tag != 3) << tag;
    const std::vector<Request> sent = supervisorRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tag, 1032);
    EXPECT_EQ(sent[0].bodyType, 0);
  }
}

TEST_F(UserOps, APasswordTravelsEncryptedWithTheConfiguredKey) {
  extraConf = std::string("password_key_modulus = ") + kModulus + "\npassword_key_exponent = 10001\n";
  supervisor(zttest::Farm::always(replyWithTag(1)));
  ZtString out;
  ASSERT_TRUE(ztencryptpassword(out, "s3cret!"));
  EXPECT_EQ(out, kCipher);
  EXPECT_TRUE(out.wipe());

  Caught c;
  ASSERT_TRUE(zttest::quietly([] { return ztupdatepassword("", "", "s3cret!"); }, c));
  ASSERT_TRUE(zttest::quietly([] { return ztupdatepassword("ann", "studio", "s3cret!"); }, c));
  EXPECT_EQ(c.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(c.err.find("s3cret"), std::string::npos);
  ZtString user, domain;
  ztcurrentuser(user);
  ztcurrentdomain(domain);
  const std::vector<Request> sent = supervisorRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].tag, 1011);
  EXPECT_EQ(sent[0].bodyType, 189);
  EXPECT_EQ(sent[0].body, adminOrderBody(0, 0, user.c_str(), domain.c_str(), {}, "", "", kCipher));
  EXPECT_EQ(sent[1].body, adminOrderBody(0, 0, "ann", "studio", {}, "", "", kCipher));
}

TEST_F(UserOps, PasswordReplies) {
  Caught c;
  for (int tag : {1, 3, 4}) {
    supervisor(zttest::Farm::always(replyWithTag(tag)));
    EXPECT_EQ(zttest::quietly([] { return ztupdatepassword("ann", "d", "pw"); }, c), tag != 3) << tag;
    supervisorRequests();
  }
}

TEST_F(UserOps, APasswordTheKeyRefusesIsNotSent) {
  // A 32-bit modulus: every block number of a non-empty text is above it.
  ZtString error;
  ASSERT_TRUE(ztSetPasswordKey("b0874a47", "10001", error)) << error;
  supervisor(zttest::Farm::always(replyWithTag(1)));
  Caught c;
  ZtString out = "old";
  EXPECT_FALSE(zttest::quietly([&] { return ztencryptpassword(out, "s3cret!"); }, c));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(zttest::quietly([] { return ztupdatepassword("ann", "d", "s3cret!"); }, c));
  EXPECT_EQ(c.err.rfind("ERROR: password not encrypted: ", 0), 0u) << c.err;
  EXPECT_EQ(c.err.find("s3cret"), std::string::npos);
  EXPECT_TRUE(supervisorRequests().empty());
}

}  // namespace
