#pragma once

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "records/zt_job.h"
#include "records/zt_query.h"
#include "records/zt_variable.h"

// A job, one of its sub-jobs, or all of them. Text form: "12", "12.3", "12.*".
class ZtJobId final : public ZtPack {
  ZT_RECORD(ZtPack, 19, "job_id")
  template <class F>
  void fields(F& f) {
    f(1, "id", id_);
    f(2, "sub_id", subId_);
  }

  static constexpr int kWholeJob = -1;
  static constexpr int kAllSubjobs = -2;

  ZtJobId() = default;
  explicit ZtJobId(int id) : id_(id) {}
  ZtJobId(int id, int subId) : id_(id), subId_(subId) {}
  // Lax on purpose: each part is read as a leading decimal number, so "12.x"
  // names sub-job 0 and "12.3.4" sub-job 3. Callers that want strict ids check
  // the text before they get here.
  explicit ZtJobId(const ZtString& text) { parse(text); }
  ZtJobId(const ZtJobId&) = default;
  ZtJobId& operator=(const ZtJobId&) = default;
  void copyFrom(const ZtJobId& other) { *this = other; }

  void parse(const ZtString& text);
  // The id; then ".*" for all sub-jobs or "." and the sub-job id when there is one.
  ZtString toString() const;

  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  int subId() const { return subId_; }
  void setSubId(int v) { subId_ = v; }

 private:
  int id_ = -1;
  int subId_ = kWholeJob;
};

class ZtJobIdList final : public ZtList<ZtJobId> {
  ZT_RECORD_TYPE(18, "job_id_list")
  ~ZtJobIdList() override;
};

class ZtJobIdHash final : public ZtHash<ZtJobId> {
  ZT_RECORD_TYPE(174, "job_id_hash")
  ~ZtJobIdHash() override;
};

// A work item: the owning job's id with the item's name, and its numeric id.
// Text form: "7:render"; everything after the first ":" is the name.
class ZtWorkId final : public ZtPack {
  ZT_RECORD(ZtPack, 59, "work_id")
  template <class F>
  void fields(F& f) {
    f(1, "id", id_);
    f(2, "name", name_);
    f(3, "work_id", workId_);
  }

  ZtWorkId() = default;
  explicit ZtWorkId(int id) : id_(id) {}
  ZtWorkId(int id, const ZtString& name) : id_(id), name_(name) {}
  // Lax like ZtJobId's text: the id is the leading decimal number before the ":".
  explicit ZtWorkId(const ZtString& text) { parse(text); }
  ZtWorkId(const ZtWorkId&) = default;
  ZtWorkId& operator=(const ZtWorkId&) = default;
  void copyFrom(const ZtWorkId& other) { *this = other; }

  void parse(const ZtString& text);
  // The id, then ":" and the name when there is one.
  ZtString toString() const;

  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  int workId() const { return workId_; }
  void setWorkId(int v) { workId_ = v; }

 private:
  int id_ = -1;
  ZtString name_;
  int workId_ = -1;
};

class ZtWorkIdList final : public ZtList<ZtWorkId> {
  ZT_RECORD_TYPE(60, "work_id_list")
  ~ZtWorkIdList() override;
};

// A callback, or one call of it.
class ZtCallbackId final : public ZtPack {
  ZT_RECORD(ZtPack, 197, "callback_id")
  template <class F>
  void fields(F& f) {
    f(1, "id", id_);
    f(2, "callid", callId_);
  }

  ZtCallbackId() = default;
  ZtCallbackId(const ZtCallbackId&) = default;
  ZtCallbackId& operator=(const ZtCallbackId&) = default;
  void copyFrom(const ZtCallbackId& other) { *this = other; }

  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  int callId() const { return callId_; }
  void setCallId(int v) { callId_ = v; }

 private:
  int id_ = -1;
  int callId_ = -1;
};

class ZtCallbackIdList final : public ZtList<ZtCallbackId> {
  ZT_RECORD_TYPE(198, "callback_id_list")
  ~ZtCallbackIdList() override;
};

// An order to the supervisor to act on jobs or work items, selected by
// filters, ids, groups and callback ids. Action 0 only names jobs.
class ZtCommand : public ZtPack {
  ZT_RECORD(ZtPack, 30, "command")
  template <class F>
  void fields(F& f) {
    f(1, "filter_list", filterList_);
    f(2, "job_id_list", jobIdList_);
    f(3, "work_id_list", workIdList_);
    f(4, "group_list", groupList_);
    f(5, "restrictions", restrictions_);
    f(6, "limit", limit_);
    f(7, "background", background_);
    f(8, "action", action_);
    f(9, "callback_id_list", callbackIdList_);
  }

  ZtCommand() = default;
  ZtCommand(const ZtCommand& other) : ZtPack() { copyFrom(other); }
  ZtCommand& operator=(const ZtCommand& other) {
    copyFrom(other);
    return *this;
  }
  // Fresh copies of the other's list elements; the flags, limit and action.
  void copyFrom(const ZtCommand& other);

  int action() const { return action_; }
  void setAction(int v) { action_ = v; }
  int limit() const { return limit_; }
  void setLimit(int v) { limit_ = v; }
  bool restrictions() const { return restrictions_; }
  void setRestrictions(bool v) { restrictions_ = v; }
  bool background() const { return background_; }
  void setBackground(bool v) { background_ = v; }

  ZtFilterList& filterList() { return filterList_; }
  const ZtFilterList& filterList() const { return filterList_; }
  ZtJobIdList& jobIdList() { return jobIdList_; }
  const ZtJobIdList& jobIdList() const { return jobIdList_; }
  ZtWorkIdList& workIdList() { return workIdList_; }
  const ZtWorkIdList& workIdList() const { return workIdList_; }
  ZtCallbackIdList& callbackIdList() { return callbackIdList_; }
  const ZtCallbackIdList& callbackIdList() const { return callbackIdList_; }
  ZtStringList& groupList() { return groupList_; }
  const ZtStringList& groupList() const { return groupList_; }

 private:
  ZtFilterList filterList_;
  ZtJobIdList jobIdList_;
  ZtWorkIdList workIdList_;
  ZtCallbackIdList callbackIdList_;
  ZtStringList groupList_;
  bool restrictions_ = true;
  bool background_ = true;
  int limit_ = 0;
  int action_ = 0;
};

// Moves the selected jobs to the top (1) or the bottom (2) of the queue.
class ZtBumpCommand : public ZtCommand {
  ZT_RECORD(ZtCommand, 69, "bump_command")
  template <class F>
  void fields(F& f) {
    f(10, "diff", diff_);
    f(11, "direction", direction_);
  }

  static constexpr int kToTop = 1;
  static constexpr int kToBottom = 2;

  ZtBumpCommand() = default;

  int diff() const { return diff_; }
  void setDiff(int v) { diff_ = v; }
  int direction() const { return direction_; }
  void setDirection(int v) { direction_ = v; }

 private:
  int diff_ = 0;
  int direction_ = 0;
};

// Changes the named fields of the selected jobs to the values of a job.
class ZtModifyCommand : public ZtCommand {
  ZT_RECORD(ZtCommand, 48, "modify_command")
  template <class F>
  void fields(F& f) {
    f(10, "job", job_);
    f(11, "fields", fieldList_);
  }

  ZtModifyCommand() = default;
  ZtModifyCommand(const ZtModifyCommand&) = delete;
  ZtModifyCommand& operator=(const ZtModifyCommand&) = delete;

  // The command keeps a copy; the caller keeps its job. False (the command's
  // job unchanged) when the job is too deep to copy.
  bool setJob(const ZtJob& job) { return job_.copyFrom(job); }
  ZtJob& job() { return job_; }
  const ZtJob& job() const { return job_; }
  // The names of the job fields to change.
  ZtFieldList& fieldList() { return fieldList_; }
  const ZtFieldList& fieldList() const { return fieldList_; }

 private:
  ZtFieldList fieldList_;
  ZtJob job_;
};

// The jobs and variables an operation applies to.
class ZtOperation final : public ZtPack {
  ZT_RECORD(ZtPack, 132, "operation_id_list")
  template <class F>
  void fields(F& f) {
    f(1, "filter_list", filterList_);
    f(3, "job_id_list", jobIdList_);
    f(2, "variable_id_list", variableIdList_);
    f(5, "restrictions", restrictions_);
    f(6, "limit", limit_);
  }

  ZtOperation() = default;
  ZtOperation(const ZtOperation&) = delete;
  ZtOperation& operator=(const ZtOperation&) = delete;

  ZtFilterList& filterList() { return filterList_; }
  const ZtFilterList& filterList() const { return filterList_; }
  ZtJobIdList& jobIdList() { return jobIdList_; }
  const ZtJobIdList& jobIdList() const { return jobIdList_; }
  ZtVariableIdList& variableIdList() { return variableIdList_; }
  const ZtVariableIdList& variableIdList() const { return variableIdList_; }
  bool restrictions() const { return restrictions_; }
  void setRestrictions(bool v) { restrictions_ = v; }
  int limit() const { return limit_; }
  void setLimit(int v) { limit_ = v; }

 private:
  ZtFilterList filterList_;
  ZtJobIdList jobIdList_;
  ZtVariableIdList variableIdList_;
  bool restrictions_ = true;
  int limit_ = 0;
};

// Made in zt_command.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtJobId)
ZT_RECORD_EXTERN(ZtWorkId)
ZT_RECORD_EXTERN(ZtCallbackId)
ZT_RECORD_EXTERN(ZtCommand)
ZT_RECORD_EXTERN(ZtBumpCommand)
ZT_RECORD_EXTERN(ZtModifyCommand)
ZT_RECORD_EXTERN(ZtOperation)
ZT_CONTAINER_EXTERN(ZtList<ZtJobId>)
ZT_CONTAINER_EXTERN(ZtHash<ZtJobId>)
ZT_CONTAINER_EXTERN(ZtList<ZtWorkId>)
ZT_CONTAINER_EXTERN(ZtList<ZtCallbackId>)
