#include "client/zt_user_ops.h"

#include <memory>
#include <string>

#include "client/zt_exchange.h"
#include "client/zt_settings.h"
#include "foundation/zt_encrypt.h"
#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "records/zt_access.h"
#include "transport/zt_client_config.h"

namespace {

constexpr int kTagIsAdmin = 117;
constexpr int kTagManage = 1000;
constexpr int kTagGetUsers = 1008;
constexpr int kTagUpdatePassword = 1011;
constexpr int kTagCheckPassword = 1032;

// The order of the user and group management, or none when no user is named
// or the order cannot hold them all.
std::unique_ptr<ZtAdminOrder> manageOrder(int action, const ZtString& method, int value, const ZtStringList& users) {
  std::unique_ptr<ZtAdminOrder> order(new ZtAdminOrder);
  order->setAction(action);
  order->setAdminValue(value);
  order->setMethod(method);
  bool whole = true;
  users.forEach([&](const ZtString& name) {
    if (!whole) return;
    ZtString* copy = new ZtString(name);
    if (order->userList().append(copy)) return;
    delete copy;
    whole = false;
  });
  if (!whole) {
    // Sent short, the order would apply to some of the users only.
    ztLogError("the user list cannot grow - order not sent.");
    return nullptr;
  }
  if (order->userList().empty()) return nullptr;
  return order;
}

bool sendManageOrder(std::unique_ptr<ZtAdminOrder> order) {
  if (!order) return false;
  ZtExchange x(kTagManage);
  x.own(order.release());
  return x.withSupervisor() && x.tag() == kZtReplyDone;
}

}  // namespace

bool ztgetusers(ZtAccessList& list) try {
  ZtExchange x(kTagGetUsers);
  if (!x.withSupervisorOrReport()) return false;
  return x.takeList(list);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztisadmin(const ZtString& user) try {
  ZtStringList names;
  ZtString* name = new ZtString(user);
  if (!names.append(name)) {
    delete name;
    ztLogError("the user list cannot grow - request not sent.");
    return false;
  }
  ZtExchange x(kTagIsAdmin);
  x.lend(&names);
  if (!x.withSupervisorOrReport()) return false;
  const ZtStringList* answer = x.contentAs<ZtStringList>(kZtListInvalid);
  const ZtString* first = answer ? answer->at(0) : nullptr;
  return first && *first == "1";
} catch (...) {
  return ztOperationFailed(false);
}

bool ztmanageuser(const ZtString& method, int value, const ZtStringList& users) try {
  return sendManageOrder(manageOrder(ZT_ADMIN_ORDER_ACTION_MANAGE_USER, method, value, users));
} catch (...) {
  return ztOperationFailed(false);
}

bool ztmanagegroup(const ZtString& method, int value, const ZtString& group, const ZtStringList& users) try {
  std::unique_ptr<ZtAdminOrder> order = manageOrder(ZT_ADMIN_ORDER_ACTION_MANAGE_GROUP, method, value, users);
  if (order) order->setGroup(group);
  return sendManageOrder(std::move(order));
} catch (...) {
  return ztOperationFailed(false);
}

bool ztcheckpassword() try {
  ZtExchange x(kTagCheckPassword);
  return x.withSupervisor() && x.tag() != kZtReplyFailed;
} catch (...) {
  return ztOperationFailed(false);
}

bool ztencryptpassword(ZtString& out, const ZtString& password) try {
  out.setWipe(true);
  out.clear();
  // A key named in zt.conf takes effect when the configuration is read.
  ZtClientConfig config;
  ZtString error;
  const bool ok = ztPasswordKey().encryptText(password, out, error);
  // The cipher may come back in a buffer of its own.
  out.setWipe(true);
  if (ok) return true;
  out.clear();
  ztLogError(std::string("password not encrypted: ") + error.c_str());
  return false;
} catch (...) {
  return ztOperationFailed(false);
}

bool ztupdatepassword(const ZtString& user, const ZtString& domain, const ZtString& password) try {
  ZtSecretString cipher;
  if (!ztencryptpassword(cipher, password)) return false;
  std::unique_ptr<ZtAdminOrder> order(new ZtAdminOrder);
  order->setPassword(cipher);
  // The client's own look-ups: a failure must end this operation, not leave
  // the name empty.
  ZtString name = user;
  if (name.empty()) name = ZtClient::userName();
  order->setUserName(name);
  ZtString userDomain = domain;
  if (userDomain.empty()) userDomain = ZtClient::userDomain();
  order->setUserDomain(userDomain);
  ZtExchange x(kTagUpdatePassword);
  x.own(order.release());
  return x.withSupervisor() && x.tag() != kZtReplyFailed;
} catch (...) {
  return ztOperationFailed(false);
}
