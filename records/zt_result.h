#pragma once

#include "foundation/zt_error.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "records/zt_command.h"
#include "records/zt_host.h"

// One failure met while acting on a command, with what it concerns.
class ZtFault final : public ZtPack {
  ZT_RECORD(ZtPack, 187, "fault")
  template <class F>
  void fields(F& f) {
    f(1, "error", error_);
    f(2, "job_id_list", jobIdList_);
    f(3, "work_id_list", workIdList_);
    f(4, "hostname_list", hostnameList_);
  }

  ZtFault() = default;
  ZtFault(const ZtFault&) = delete;
  ZtFault& operator=(const ZtFault&) = delete;

  ZtError& error() { return error_; }
  const ZtError& error() const { return error_; }
  ZtJobIdList& jobIdList() { return jobIdList_; }
  const ZtJobIdList& jobIdList() const { return jobIdList_; }
  ZtWorkIdList& workIdList() { return workIdList_; }
  const ZtWorkIdList& workIdList() const { return workIdList_; }
  ZtHostnameList& hostnameList() { return hostnameList_; }
  const ZtHostnameList& hostnameList() const { return hostnameList_; }

 private:
  ZtJobIdList jobIdList_;
  ZtWorkIdList workIdList_;
  ZtHostnameList hostnameList_;
  ZtError error_;
};

class ZtFaultList final : public ZtList<ZtFault> {
  ZT_RECORD_TYPE(186, "fault_list")
  ~ZtFaultList() override;
};

// What a supervisor did with a command: the jobs, work items, hosts and
// callbacks it acted on, the faults it met and an overall error.
class ZtResult : public ZtPack {
  ZT_RECORD(ZtPack, 188, "result")
  template <class F>
  void fields(F& f) {
    f(3, "fault_list", faultList_);
    f(1, "job_id_list", jobIdList_);
    f(2, "work_id_list", workIdList_);
    f(4, "error", error_);
    f(5, "hostname_list", hostnameList_);
    f(6, "callback_id_list", callbackIdList_);
  }

  ZtResult() = default;
  ZtResult(const ZtResult&) = delete;
  ZtResult& operator=(const ZtResult&) = delete;

  // Replaces this result's lists by the other's elements, which change owner
  // (the other's lists are left empty), and takes the other's error.
  void takeFrom(ZtResult& other);

  ZtHostnameList& hostnameList() { return hostnameList_; }
  const ZtHostnameList& hostnameList() const { return hostnameList_; }
  ZtFaultList& faultList() { return faultList_; }
  const ZtFaultList& faultList() const { return faultList_; }
  ZtJobIdList& jobIdList() { return jobIdList_; }
  const ZtJobIdList& jobIdList() const { return jobIdList_; }
  ZtWorkIdList& workIdList() { return workIdList_; }
  const ZtWorkIdList& workIdList() const { return workIdList_; }
  ZtCallbackIdList& callbackIdList() { return callbackIdList_; }
  const ZtCallbackIdList& callbackIdList() const { return callbackIdList_; }
  ZtError& error() { return error_; }
  const ZtError& error() const { return error_; }

 private:
  ZtHostnameList hostnameList_;
  ZtFaultList faultList_;
  ZtJobIdList jobIdList_;
  ZtWorkIdList workIdList_;
  ZtCallbackIdList callbackIdList_;
  ZtError error_;
};

// The reply to an admin order: a result with the user names it concerned.
class ZtAdminResult : public ZtResult {
  ZT_RECORD(ZtResult, 190, "admin_result")
  template <class F>
  void fields(F& f) {
    f(kUserListTag, "user_list", userList_);
  }

  // Past the result's own tags 1 to 6.
  static constexpr short kUserListTag = 7;

  ZtAdminResult() = default;

  ZtStringList& userList() { return userList_; }
  const ZtStringList& userList() const { return userList_; }

 private:
  ZtStringList userList_;
};

// Made in zt_result.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtFault)
ZT_RECORD_EXTERN(ZtResult)
ZT_RECORD_EXTERN(ZtAdminResult)
ZT_CONTAINER_EXTERN(ZtList<ZtFault>)
