#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_env.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_pathmap.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "records/zt_callback.h"
#include "records/zt_status.h"
#include "records/zt_subjob.h"
#include "records/zt_variable.h"
#include "records/zt_work.h"

class ZtJob;

// How many generations of children a job may hold below it when copied: the
// most a document can carry. Each generation sits two record levels further
// down (the children list, then the job), and a job's own members reach two
// levels below the job.
constexpr int kZtMaxJobDepth = (kZtMaxNesting - 2) / 2;

// Jobs, each a whole job record.
class ZtJobList final : public ZtList<ZtJob> {
  ZT_RECORD_TYPE(5, "job_list")
  ~ZtJobList() override;

  // A copy may be refused, so there is no copy constructor or assignment:
  // copyFrom says whether it happened.
  ZtJobList() = default;
  ZtJobList(const ZtJobList&) = delete;
  ZtJobList& operator=(const ZtJobList&) = delete;
  // Deep copy. False (this list unchanged, the reason logged) when a job of
  // the source holds children deeper than kZtMaxJobDepth.
  [[nodiscard]] bool copyFrom(const ZtJobList& other);
};

// One job of the queue: who submitted it, what it runs, where it may run, how
// it is retried and timed out, its state and its labels. Child jobs are whole
// job records again.
class ZtJob final : public ZtPack {
  ZT_RECORD(ZtPack, 1, "job")
  // Held alone where it is held (an assignment, a duty, a modification):
  // those call its passes instead of making them again in theirs.
  static constexpr bool kZtWrittenApart = true;
  // The written order is not the tag order, and tags 25, 45 and 46 are never
  // used: peers write and expect exactly this.
  template <class F>
  void fields(F& f) {
    f(1, "id", id_);
    f(2, "pid", pid_);
    f(4, "priority", priority_);
    f(31, "local_order", localOrder_);
    f(32, "global_order", globalOrder_);
    f(3, "pgrp", pgrp_);
    f(5, "user", user_);
    f(38, "domain", domain_);
    f(35, "password", password_);
    f(6, "status", status_);
    f(7, "subjobs", subjobs_);
    f(8, "name", name_);
    f(12, "cpus", cpus_);
    f(20, "todo", todo_);
    f(9, "cluster", cluster_);
    f(10, "children", children_);
    f(11, "agenda", agenda_);
    f(13, "callbacks", callbacks_);
    f(14, "requirements", requirements_);
    f(30, "reservations", reservations_);
    f(34, "restrictions", restrictions_);
    f(36, "groups", groups_);
    f(37, "hosts", hosts_);
    f(41, "host_order", hostOrder_);
    f(15, "data", data_);
    f(33, "queue", queue_);
    f(16, "prototype", prototype_);
    f(17, "path", path_);
    f(18, "reason", reason_);
    f(19, "logpath", logpath_);
    f(21, "cpus_tally", cpusTally_);
    f(22, "todo_tally", todoTally_);
    f(23, "time_submit", timeSubmit_);
    f(39, "time_start", timeStart_);
    f(24, "time_complete", timeComplete_);
    f(26, "flags", flags_);
    f(27, "label", label_);
    f(28, "account", account_);
    f(29, "env", env_);
    f(40, "kind", kind_);
    f(42, "server_id", serverId_);
    f(43, "last_update", lastUpdate_);
    f(44, "timeout", timeout_);
    f(47, "variables", variables_);
    f(48, "agenda_status", agendaStatus_);
    f(49, "subjob_status", subjobStatus_);
    f(50, "path_map", pathMap_);
    f(51, "retry_subjob", retrySubjob_);
    f(52, "retry_work", retryWork_);
    f(53, "omit_hosts", omitHosts_);
    f(60, "omit_groups", omitGroups_);
    f(54, "dependency", dependency_);
    f(55, "deadline", deadline_);
    f(56, "mail_address", mailAddress_);
    f(57, "notes", notes_);
    f(58, "prototype_path", prototypePath_);
    f(59, "source_host", sourceHost_);
    f(61, "immediate_cpus", immediateCpus_);
    f(62, "mask_status", maskStatus_);
    f(63, "eta", eta_);
    f(64, "range", range_);
    f(65, "agenda_timeout", agendaTimeout_);
    f(66, "auto_migrate_count", autoMigrateCount_);
    f(67, "retrywork_delay", retryworkDelay_);
    f(68, "p_agenda", pAgenda_);
    f(69, "p_agenda_priority", pAgendaPriority_);
    f(70, "p_agenda_cpus", pAgendaCpus_);
    f(71, "prod_show", prodShow_);
    f(72, "prod_shot", prodShot_);
    f(73, "prod_seq", prodSeq_);
    f(74, "prod_client", prodClient_);
    f(75, "prod_dept", prodDept_);
    f(76, "prod_custom1", prodCustom1_);
    f(77, "prod_custom2", prodCustom2_);
    f(78, "prod_custom3", prodCustom3_);
    f(79, "prod_custom4", prodCustom4_);
    f(80, "prod_custom5", prodCustom5_);
  }

  // A copy may be refused (a tree deeper than kZtMaxJobDepth), so there is
  // no copy constructor or assignment: copyFrom says whether it happened.
  // Moving never fails.
  ZtJob() = default;
  ZtJob(const ZtJob&) = delete;
  ZtJob& operator=(const ZtJob&) = delete;
  ZtJob(ZtJob&& other);
  ZtJob& operator=(ZtJob&& other);
  // Children are taken apart one by one, so a tall tree cannot exhaust the stack.
  ~ZtJob() override;

  // Deep copy of every field. The copy is complete before anything of this job
  // goes, so the source may be this job or any job inside it. False (this job
  // unchanged, the reason logged) when the source holds children deeper than
  // kZtMaxJobDepth.
  [[nodiscard]] bool copyFrom(const ZtJob& other);

  // The flag bits as names, and back (a plain number is taken too).
  ZtString flagsString() const;
  void setFlagsString(const ZtString& text);

  // Stores at least 1; a received value is kept as it came.
  void setCpus(int v) { cpus_ = v < 1 ? 1 : v; }
  int cpus() const { return cpus_; }

  // Kept in a string that wipes its buffers, whatever it is set from.
  const ZtString& password() const { return password_; }
  void setPassword(const ZtString& v) { password_ = v; }

#define ZT_JOB_INT(get, set, member) \
  int get() const { return member; } \
  void set(int v) { member = v; }
#define ZT_JOB_MEMBER(Type, get, set, member) \
  Type& get() { return member; }              \
  const Type& get() const { return member; }  \
  void set(const Type& v) { member = v; }

  ZT_JOB_INT(id, setId, id_)
  ZT_JOB_INT(pid, setPid, pid_)
  ZT_JOB_INT(pgrp, setPgrp, pgrp_)
  ZT_JOB_INT(priority, setPriority, priority_)
  ZT_JOB_INT(pAgendaPriority, setPAgendaPriority, pAgendaPriority_)
  ZT_JOB_INT(pAgendaCpus, setPAgendaCpus, pAgendaCpus_)
  ZT_JOB_INT(globalOrder, setGlobalOrder, globalOrder_)
  ZT_JOB_INT(localOrder, setLocalOrder, localOrder_)
  ZT_JOB_INT(flags, setFlags, flags_)
  ZT_JOB_INT(immediateCpus, setImmediateCpus, immediateCpus_)
  ZT_JOB_INT(todo, setTodo, todo_)
  ZT_JOB_INT(timeout, setTimeout, timeout_)
  ZT_JOB_INT(agendaTimeout, setAgendaTimeout, agendaTimeout_)
  ZT_JOB_INT(autoMigrateCount, setAutoMigrateCount, autoMigrateCount_)
  ZT_JOB_INT(serverId, setServerId, serverId_)
  ZT_JOB_INT(retrySubjob, setRetrySubjob, retrySubjob_)
  ZT_JOB_INT(retryWork, setRetryWork, retryWork_)
  ZT_JOB_INT(retryworkDelay, setRetryworkDelay, retryworkDelay_)

  ZT_JOB_MEMBER(ZtStatus, status, setStatus, status_)
  ZT_JOB_MEMBER(ZtStatus, maskStatus, setMaskStatus, maskStatus_)
  ZT_JOB_MEMBER(ZtStatus, agendaStatus, setAgendaStatus, agendaStatus_)
  ZT_JOB_MEMBER(ZtStatus, subjobStatus, setSubjobStatus, subjobStatus_)
  ZT_JOB_MEMBER(ZtString, user, setUser, user_)
  ZT_JOB_MEMBER(ZtString, domain, setDomain, domain_)
  ZT_JOB_MEMBER(ZtString, name, setName, name_)
  ZT_JOB_MEMBER(ZtString, label, setLabel, label_)
  ZT_JOB_MEMBER(ZtString, cluster, setCluster, cluster_)
  ZT_JOB_MEMBER(ZtTime, timeSubmit, setTimeSubmit, timeSubmit_)
  ZT_JOB_MEMBER(ZtTime, timeStart, setTimeStart, timeStart_)
  ZT_JOB_MEMBER(ZtTime, timeComplete, setTimeComplete, timeComplete_)
  ZT_JOB_MEMBER(ZtTime, eta, setEta, eta_)
  ZT_JOB_MEMBER(ZtString, data, setData, data_)
  ZT_JOB_MEMBER(ZtString, queue, setQueue, queue_)
  ZT_JOB_MEMBER(ZtEnv, env, setEnv, env_)
  ZT_JOB_MEMBER(ZtString, prototype, setPrototype, prototype_)
  ZT_JOB_MEMBER(ZtString, kind, setKind, kind_)
  ZT_JOB_MEMBER(ZtString, path, setPath, path_)
  ZT_JOB_MEMBER(ZtString, reason, setReason, reason_)
  ZT_JOB_MEMBER(ZtString, account, setAccount, account_)
  ZT_JOB_MEMBER(ZtString, notes, setNotes, notes_)
  ZT_JOB_MEMBER(ZtString, groups, setGroups, groups_)
  ZT_JOB_MEMBER(ZtString, hosts, setHosts, hosts_)
  ZT_JOB_MEMBER(ZtString, omitHosts, setOmitHosts, omitHosts_)
  ZT_JOB_MEMBER(ZtString, omitGroups, setOmitGroups, omitGroups_)
  ZT_JOB_MEMBER(ZtString, hostOrder, setHostOrder, hostOrder_)
  ZT_JOB_MEMBER(ZtString, logpath, setLogpath, logpath_)
  ZT_JOB_MEMBER(ZtString, restrictions, setRestrictions, restrictions_)
  ZT_JOB_MEMBER(ZtString, requirements, setRequirements, requirements_)
  ZT_JOB_MEMBER(ZtString, reservations, setReservations, reservations_)
  ZT_JOB_MEMBER(ZtString, dependency, setDependency, dependency_)
  ZT_JOB_MEMBER(ZtString, mailAddress, setMailAddress, mailAddress_)
  ZT_JOB_MEMBER(ZtString, prototypePath, setPrototypePath, prototypePath_)
  ZT_JOB_MEMBER(ZtString, range, setRange, range_)
  ZT_JOB_MEMBER(ZtAddress, sourceHost, setSourceHost, sourceHost_)
  ZT_JOB_MEMBER(ZtStatusTally, cpusTally, setCpusTally, cpusTally_)
  ZT_JOB_MEMBER(ZtStatusTally, todoTally, setTodoTally, todoTally_)
  ZT_JOB_MEMBER(ZtPathMap, pathMap, setPathMap, pathMap_)
  ZT_JOB_MEMBER(ZtString, prodShow, setProdShow, prodShow_)
  ZT_JOB_MEMBER(ZtString, prodShot, setProdShot, prodShot_)
  ZT_JOB_MEMBER(ZtString, prodSeq, setProdSeq, prodSeq_)
  ZT_JOB_MEMBER(ZtString, prodClient, setProdClient, prodClient_)
  ZT_JOB_MEMBER(ZtString, prodDept, setProdDept, prodDept_)
  ZT_JOB_MEMBER(ZtString, prodCustom1, setProdCustom1, prodCustom1_)
  ZT_JOB_MEMBER(ZtString, prodCustom2, setProdCustom2, prodCustom2_)
  ZT_JOB_MEMBER(ZtString, prodCustom3, setProdCustom3, prodCustom3_)
  ZT_JOB_MEMBER(ZtString, prodCustom4, setProdCustom4, prodCustom4_)
  ZT_JOB_MEMBER(ZtString, prodCustom5, setProdCustom5, prodCustom5_)
  ZT_JOB_MEMBER(ZtSubjobList, subjobs, setSubjobs, subjobs_)
  ZT_JOB_MEMBER(ZtVariableList, variables, setVariables, variables_)
  ZtJobList& children() { return children_; }
  const ZtJobList& children() const { return children_; }
  // A deep copy of the list; false (children unchanged) when it is refused.
  [[nodiscard]] bool setChildren(const ZtJobList& v) { return children_.copyFrom(v); }
  ZT_JOB_MEMBER(ZtWorkList, agenda, setAgenda, agenda_)
  ZT_JOB_MEMBER(ZtWorkList, pAgenda, setPAgenda, pAgenda_)
  ZT_JOB_MEMBER(ZtCallbackList, callbacks, setCallbacks, callbacks_)
  ZT_JOB_MEMBER(ZtTime, lastUpdate, setLastUpdate, lastUpdate_)
  ZT_JOB_MEMBER(ZtTime, deadline, setDeadline, deadline_)
#undef ZT_JOB_INT
#undef ZT_JOB_MEMBER

 private:
  // The copy below copyFrom: children first (into a list of their own), then
  // every other field, then the new children take the place of the old.
  bool copyTree(const ZtJob& other, int generations);
  // Exchanges every field with other's; children move with their lists.
  void swapFields(ZtJob& other);

  int id_ = 1;
  int pid_ = -1;
  int pgrp_ = -1;
  int priority_ = -1;
  int pAgendaPriority_ = -1;
  int pAgendaCpus_ = -1;
  int globalOrder_ = 0;
  int localOrder_ = 0;
  int flags_ = 0;
  ZtStatus status_;
  ZtStatus maskStatus_;
  ZtStatus agendaStatus_;
  ZtStatus subjobStatus_;
  ZtString user_;
  ZtString domain_;
  ZtSecretString password_;
  ZtString name_;
  ZtString label_;
  ZtString cluster_;
  ZtTime timeSubmit_;
  ZtTime timeStart_;
  ZtTime timeComplete_;
  ZtTime eta_;
  ZtString data_;
  ZtString queue_;
  ZtEnv env_;
  int cpus_ = 1;
  int immediateCpus_ = 0;
  int todo_ = 0;
  ZtString prototype_;
  ZtString kind_;
  ZtString path_;
  ZtString reason_;
  ZtString account_;
  ZtString notes_;
  ZtString groups_;
  ZtString hosts_;
  ZtString omitHosts_;
  ZtString omitGroups_;
  ZtString hostOrder_;
  ZtString logpath_;
  ZtString restrictions_;
  ZtString requirements_;
  ZtString reservations_;
  ZtString dependency_;
  ZtString mailAddress_;
  ZtString prototypePath_;
  ZtString range_;
  ZtAddress sourceHost_;
  ZtStatusTally cpusTally_;
  ZtStatusTally todoTally_;
  ZtPathMap pathMap_;
  ZtString prodShow_;
  ZtString prodShot_;
  ZtString prodSeq_;
  ZtString prodClient_;
  ZtString prodDept_;
  ZtString prodCustom1_;
  ZtString prodCustom2_;
  ZtString prodCustom3_;
  ZtString prodCustom4_;
  ZtString prodCustom5_;
  ZtSubjobList subjobs_;
  ZtVariableList variables_;
  ZtJobList children_;
  ZtWorkList agenda_;
  ZtWorkList pAgenda_;
  ZtCallbackList callbacks_;
  ZtTime lastUpdate_;
  ZtTime deadline_;
  int timeout_ = -1;
  int agendaTimeout_ = -1;
  int autoMigrateCount_ = 0;
  // Nothing else gives it a value: a job that never heard of a supervisor goes out with 0.
  int serverId_ = 0;
  int retrySubjob_ = -1;
  int retryWork_ = -1;
  int retryworkDelay_ = 0;
};

// Made in zt_job.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtJob)
ZT_CONTAINER_EXTERN(ZtList<ZtJob>)
