#pragma once

#include "foundation/zt_config.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "records/zt_query.h"

// The permission bits a user holds within one group.
class ZtGroupAccess final : public ZtPack {
  ZT_RECORD(ZtPack, 101, "group_access")
  template <class F>
  void fields(F& f) {
    f(5, "user", user_);
    f(1, "name", name_);
    f(2, "access", access_);
    f(3, "valid", valid_);
    f(4, "lastupdate", lastUpdate_);
  }

  ZtGroupAccess() = default;
  ZtGroupAccess(const ZtGroupAccess&) = default;
  ZtGroupAccess& operator=(const ZtGroupAccess&) = default;
  void copyFrom(const ZtGroupAccess& other) { *this = other; }

  const ZtString& user() const { return user_; }
  void setUser(const ZtString& v) { user_ = v; }
  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  int access() const { return access_; }
  void setAccess(int v) { access_ = v; }
  int valid() const { return valid_; }
  void setValid(int v) { valid_ = v; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }

 private:
  ZtString user_;
  ZtString name_;
  int access_ = 0;
  int valid_ = 1;
  ZtTime lastUpdate_;
};

class ZtGroupAccessList final : public ZtList<ZtGroupAccess> {
  ZT_RECORD_TYPE(102, "group_access_list")
  ~ZtGroupAccessList() override;
};

// A user's permission record: the user's own bits and those within groups.
// Tag 8 carries both a text (the job filter) and an int (valid), told apart by kind.
class ZtAccess final : public ZtPack {
  ZT_RECORD(ZtPack, 95, "access")
  template <class F>
  void fields(F& f) {
    f(5, "groups", groups_);
    f(8, "sudo_job_filter", sudoJobFilter_);
    f(6, "sudo_user_filter", sudoUserFilter_);
    f(1, "name", name_);
    f(2, "access", access_);
    f(7, "group_access", groupAccess_);
    f(9, "lastupdate", lastUpdate_);
    f(8, "valid", valid_);
  }

  ZtAccess() = default;
  ZtAccess(const ZtAccess&) = delete;
  ZtAccess& operator=(const ZtAccess&) = delete;

  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  const ZtString& groups() const { return groups_; }
  void setGroups(const ZtString& v) { groups_ = v; }
  const ZtString& sudoJobFilter() const { return sudoJobFilter_; }
  void setSudoJobFilter(const ZtString& v) { sudoJobFilter_ = v; }
  const ZtString& sudoUserFilter() const { return sudoUserFilter_; }
  void setSudoUserFilter(const ZtString& v) { sudoUserFilter_ = v; }
  int access() const { return access_; }
  void setAccess(int v) { access_ = v; }
  int valid() const { return valid_; }
  void setValid(int v) { valid_ = v; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }
  ZtGroupAccessList& groupAccess() { return groupAccess_; }
  const ZtGroupAccessList& groupAccess() const { return groupAccess_; }

 private:
  ZtString name_;
  ZtString groups_;
  ZtString sudoJobFilter_;
  ZtString sudoUserFilter_;
  int access_ = 0;
  int valid_ = 1;
  ZtTime lastUpdate_;
  ZtGroupAccessList groupAccess_;
};

class ZtAccessList final : public ZtList<ZtAccess> {
  ZT_RECORD_TYPE(96, "access_list")
  ~ZtAccessList() override;
};

// Admin action codes, carried in the order's action field.
constexpr int ZT_ADMIN_ORDER_ACTION_SET = 1;
constexpr int ZT_ADMIN_ORDER_ACTION_UNSET = 2;
constexpr int ZT_ADMIN_ORDER_ACTION_MANAGE_USER = 3;
constexpr int ZT_ADMIN_ORDER_ACTION_MANAGE_GROUP = 4;
constexpr int ZT_ADMIN_ORDER_ACTION_RESYNC = 5;
constexpr int ZT_ADMIN_ORDER_ACTION_BACKUP = 6;
constexpr int ZT_ADMIN_ORDER_ACTION_RESET = 8;
constexpr int ZT_ADMIN_ORDER_ACTION_REFRESH_WORKERS = 9;
constexpr int ZT_ADMIN_ORDER_ACTION_UPDATE_WORKERS = 10;

// The request of user and group management and of the password update. The
// order's own action field holds the admin action code; the number given by
// the operation travels in the admin order's value field (tag 2 as an int,
// beside the order's text under tag 2 as a string).
class ZtAdminOrder : public ZtOrder {
  ZT_RECORD(ZtOrder, 189, "admin_order")
  template <class F>
  void fields(F& f) {
    f(2, "value", adminValue_);
    f(3, "user_name", userName_);
    f(4, "user_domain", userDomain_);
    f(5, "user_list", userList_);
    f(6, "method", method_);
    f(7, "group", group_);
    f(8, "config", config_);
    f(9, "password", password_);
    f(10, "workers", workers_);
  }

  ZtAdminOrder() = default;
  ZtAdminOrder(const ZtAdminOrder&) = delete;
  ZtAdminOrder& operator=(const ZtAdminOrder&) = delete;

  // ZtOrder::setAction takes the admin action code, ZtOrder::setValue the text.
  int adminValue() const { return adminValue_; }
  void setAdminValue(int v) { adminValue_ = v; }
  const ZtString& userName() const { return userName_; }
  void setUserName(const ZtString& v) { userName_ = v; }
  const ZtString& userDomain() const { return userDomain_; }
  void setUserDomain(const ZtString& v) { userDomain_ = v; }
  const ZtString& method() const { return method_; }
  void setMethod(const ZtString& v) { method_ = v; }
  const ZtString& group() const { return group_; }
  void setGroup(const ZtString& v) { group_ = v; }
  // The encrypted password; its buffers are wiped when given up.
  const ZtString& password() const { return password_; }
  void setPassword(const ZtString& v) { password_.assign(v); }
  ZtStringList& userList() { return userList_; }
  const ZtStringList& userList() const { return userList_; }
  ZtStringList& workers() { return workers_; }
  const ZtStringList& workers() const { return workers_; }
  ZtConfigHash& config() { return config_; }
  const ZtConfigHash& config() const { return config_; }

 private:
  int adminValue_ = 0;
  ZtString userName_;
  ZtString userDomain_;
  ZtStringList userList_;
  ZtString method_;
  ZtString group_;
  ZtConfigHash config_;
  ZtSecretString password_;
  ZtStringList workers_;
};

// Made in zt_access.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtGroupAccess)
ZT_RECORD_EXTERN(ZtAccess)
ZT_RECORD_EXTERN(ZtAdminOrder)
ZT_CONTAINER_EXTERN(ZtList<ZtGroupAccess>)
ZT_CONTAINER_EXTERN(ZtList<ZtAccess>)
