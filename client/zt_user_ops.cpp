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
constexpr int kStringListType = 55;
constexpr int kAccessListType = 96;

// The order of the user and group management, or none when no user is named.
std::unique_ptr<ZtAdminOrder> manageOrder(int action, const ZtString& method, int value, const ZtStringList& users) {
  std::unique_ptr<ZtAdminOrder> order(new ZtAdminOrder);
  order->setAction(action);
  order->setAdminValue(value);
  order->setMethod(method);
  users.forEach([&](const ZtString& name) { order->userList().append(new ZtString(name)); });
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

bool ztgetusers(ZtAccessList& list) {
  ZtExchange x(kTagGetUsers);
  if (!x.withSupervisorOrReport()) return false;
  return x.takeList(kAccessListType, list);
}

bool ztisadmin(const ZtString& user) {
  ZtExchange x(kTagIsAdmin);
  ZtStringList names;
  names.append(new ZtString(user));
  x.lend(&names);
  if (!x.withSupervisorOrReport()) return false;
  const ZtStringList* answer = x.contentAs<ZtStringList>(kStringListType, kZtListInvalid);
  const ZtString* first = answer ? answer->at(0) : nullptr;
  return first && *first == "1";
}

bool ztmanageuser(const ZtString& method, int value, const ZtStringList& users) {
  return sendManageOrder(manageOrder(ZT_ADMIN_ORDER_ACTION_MANAGE_USER, method, value, users));
}

bool ztmanagegroup(const ZtString& method, int value, const ZtString& group, const ZtStringList& users) {
  std::unique_ptr<ZtAdminOrder> order = manageOrder(ZT_ADMIN_ORDER_ACTION_MANAGE_GROUP, method, value, users);
  if (order) order->setGroup(group);
  return sendManageOrder(std::move(order));
}

bool ztcheckpassword() {
  ZtExchange x(kTagCheckPassword);
  return x.withSupervisor() && x.tag() != kZtReplyFailed;
}

bool ztencryptpassword(ZtString& out, const ZtString& password) {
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
}

bool ztupdatepassword(const ZtString& user, const ZtString& domain, const ZtString& password) {
  ZtSecretString cipher;
  if (!ztencryptpassword(cipher, password)) return false;
  std::unique_ptr<ZtAdminOrder> order(new ZtAdminOrder);
  order->setPassword(cipher);
  ZtString name = user;
  if (name.empty()) ztcurrentuser(name);
  order->setUserName(name);
  ZtString userDomain = domain;
  if (userDomain.empty()) ztcurrentdomain(userDomain);
  order->setUserDomain(userDomain);
  ZtExchange x(kTagUpdatePassword);
  x.own(order.release());
  return x.withSupervisor() && x.tag() != kZtReplyFailed;
}
