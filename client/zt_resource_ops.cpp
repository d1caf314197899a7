#include "client/zt_resource_ops.h"

#include <string>

#include "client/zt_exchange.h"
#include "client/zt_settings.h"
#include "client/zt_user_ops.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "records/zt_host.h"
#include "records/zt_query.h"
#include "records/zt_resource.h"
#include "records/zt_result.h"
#include "records/zt_value.h"

namespace {

constexpr int kTagUpdateResource = 1014;
constexpr int kTagGetResources = 1020;
constexpr int kTagWorkerLock = 1026;
constexpr int kTagWorkerProperties = 1033;
constexpr int kTagWorkerResources = 1034;
constexpr int kTagDeleteWorkerProperties = 1051;
constexpr int kTagDeleteWorkerResources = 1052;

// Only administrators change a worker's settings; the supervisor says who is one.
bool currentUserIsAdmin() {
  ZtString user;
  ztcurrentuser(user);
  if (ztisadmin(user)) return true;
  ztLogError(std::string("user[") + user.c_str() + "] is not a velt admin");
  return false;
}

// One record to a worker; any answer but a refusal counts.
bool sendToWorker(int tag, const ZtString& host, ZtPack& record) {
  ZtExchange x(tag, ZtTimeoutRule::ClientDefault);
  x.lend(&record);
  return x.withWorker(host) && x.tag() != kZtReplyRefused;
}

}  // namespace

bool ztupdateresource(ZtResourceList& list) try {
  ZtExchange x(kTagUpdateResource);
  x.lend(&list);
  if (!x.withSupervisorOrReport()) return false;
  if (x.tag() == kZtReplyFailed) {
    ztSetGlobalErrorNumber(kZtDeniedError);
    return false;
  }
  return true;
} catch (...) {
  return ztOperationFailed(false);
}

bool ztgetresources(ZtResourceList& list) try {
  ZtExchange x(kTagGetResources);
  if (!x.withSupervisorOrReport() || x.refused()) return false;
  return x.takeList(list);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztsendworkerresources(const ZtString& resources, const ZtString& host) try {
  if (!currentUserIsAdmin()) return false;
  ZtResourceList list;
  if (!parseResourceList(list, resources)) return false;
  return sendToWorker(kTagWorkerResources, host, list);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztsendworkerproperties(const ZtString& properties, const ZtString& host) try {
  if (!currentUserIsAdmin()) return false;
  ZtPropertyList list;
  if (!parsePropertyList(list, properties)) return false;
  return sendToWorker(kTagWorkerProperties, host, list);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztupdateworkerresources(const ZtString& host, const ZtString& resources) {
  return ztsendworkerresources(resources, host);
}

bool ztupdateworkerproperties(const ZtString& host, const ZtString& properties) {
  return ztsendworkerproperties(properties, host);
}

bool ztdeleteworkerresources(const ZtString& host, ZtStringList& names) try {
  return sendToWorker(kTagDeleteWorkerResources, host, names);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztdeleteworkerproperties(const ZtString& host, ZtStringList& names) try {
  return sendToWorker(kTagDeleteWorkerProperties, host, names);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztworkerlock(ZtOrder& order, ZtHostnameList& hosts) try {
  ZtExchange x(kTagWorkerLock, ZtTimeoutRule::ClientDefault);
  x.lend(&order);
  if (!x.withSupervisor() || x.tag() == kZtReplyRefused) return false;
  if (x.typedResults()) {
    ZtResult* result = x.contentAs<ZtResult>(kZtResultInvalid, true);
    return result && ztMoveRecords(result->hostnameList(), hosts);
  }
  return x.takeList(hosts, kZtListInvalid, true);
} catch (...) {
  return ztOperationFailed(false);
}
