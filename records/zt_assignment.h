#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_pathmap.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "records/zt_job.h"
#include "records/zt_joblog.h"
#include "records/zt_subjob.h"
#include "records/zt_variable.h"
#include "records/zt_work.h"

// Figures about one run of a job or sub-job.
class ZtJobStats final : public ZtPack {
  ZT_RECORD(ZtPack, 42, "job_stats")
  template <class F>
  void fields(F& f) {
    f(1, "job_id", jobId_);
    f(2, "sub_id", subId_);
    f(3, "threads", threads_);
    f(4, "start", start_);
    f(5, "end", end_);
    f(6, "max_memory", maxMemory_);
    f(7, "max_swap", maxSwap_);
    f(8, "host", host_);
  }

  int jobId() const { return jobId_; }
  void setJobId(int v) { jobId_ = v; }
  int subId() const { return subId_; }
  void setSubId(int v) { subId_ = v; }
  int threads() const { return threads_; }
  void setThreads(int v) { threads_ = v; }
  ZtTime& start() { return start_; }
  const ZtTime& start() const { return start_; }
  ZtTime& end() { return end_; }
  const ZtTime& end() const { return end_; }
  int maxMemory() const { return maxMemory_; }
  void setMaxMemory(int v) { maxMemory_ = v; }
  int maxSwap() const { return maxSwap_; }
  void setMaxSwap(int v) { maxSwap_ = v; }
  const ZtString& host() const { return host_; }
  void setHost(const ZtString& v) { host_ = v; }

 private:
  int jobId_ = -1;
  int subId_ = -1;
  int threads_ = 0;
  ZtTime start_;
  ZtTime end_;
  int maxMemory_ = 0;
  int maxSwap_ = 0;
  ZtString host_;
};

// A sub-job with its figures and its output and error logs.
class ZtReport final : public ZtPack {
  ZT_RECORD(ZtPack, 43, "report")
  // job_stats (tag 1) follows subjob (tag 2): peers write this order.
  template <class F>
  void fields(F& f) {
    f(2, "subjob", subjob_);
    f(1, "job_stats", jobStats_);
    f(3, "out_log", outLog_);
    f(4, "err_log", errLog_);
  }

  ZtSubjob& subjob() { return subjob_; }
  const ZtSubjob& subjob() const { return subjob_; }
  ZtJobStats& jobStats() { return jobStats_; }
  const ZtJobStats& jobStats() const { return jobStats_; }
  ZtLog& outLog() { return outLog_; }
  const ZtLog& outLog() const { return outLog_; }
  ZtLog& errLog() { return errLog_; }
  const ZtLog& errLog() const { return errLog_; }

 private:
  ZtSubjob subjob_;
  ZtJobStats jobStats_;
  ZtLog outLog_;
  ZtLog errLog_;
};

// What the local worker hands a job script that runs as one sub-job: the whole
// job, the sub-job the script is, and further values about the run.
class ZtAssignment final : public ZtPack {
  ZT_RECORD(ZtPack, 25, "assignment")
  template <class F>
  void fields(F& f) {
    f(1, "job", job_);
    f(2, "subjob", subjob_);
    f(3, "proc_id", procId_);
    f(4, "thread_id", threadId_);
    f(5, "stats", stats_);
    f(6, "outpos", outpos_);
    f(7, "errpos", errpos_);
    f(8, "work", work_);
    f(9, "develop", develop_);
    f(10, "time_start", timeStart_);
    f(11, "variable", variable_);
    f(12, "server_address", serverAddress_);
    f(13, "outstartpos", outstartpos_);
    f(14, "errstartpos", errstartpos_);
    f(15, "pathmap", pathmap_);
    f(16, "automounted", automounted_);
  }

  // The current assignment is held by pointer; it is never copied.
  ZtAssignment();
  ZtAssignment(const ZtAssignment&) = delete;
  ZtAssignment& operator=(const ZtAssignment&) = delete;

  ZtJob& job() { return job_; }
  const ZtJob& job() const { return job_; }
  ZtSubjob& subjob() { return subjob_; }
  const ZtSubjob& subjob() const { return subjob_; }
  // Not packed: the worker side fills it for its own status reports.
  ZtString& host() { return host_; }
  const ZtString& host() const { return host_; }
  ZtPathMap& pathMap() { return pathmap_; }
  const ZtPathMap& pathMap() const { return pathmap_; }
  bool develop() const { return develop_; }
  void setDevelop(bool v) { develop_ = v; }

  int procId() const { return procId_; }
  void setProcId(int v) { procId_ = v; }
  int threadId() const { return threadId_; }
  void setThreadId(int v) { threadId_ = v; }
  ZtJobStats& stats() { return stats_; }
  const ZtJobStats& stats() const { return stats_; }
  int outpos() const { return outpos_; }
  void setOutpos(int v) { outpos_ = v; }
  int errpos() const { return errpos_; }
  void setErrpos(int v) { errpos_ = v; }
  int outstartpos() const { return outstartpos_; }
  void setOutstartpos(int v) { outstartpos_ = v; }
  int errstartpos() const { return errstartpos_; }
  void setErrstartpos(int v) { errstartpos_ = v; }
  ZtWorkHash& work() { return work_; }
  const ZtWorkHash& work() const { return work_; }
  ZtVariableHash& variable() { return variable_; }
  const ZtVariableHash& variable() const { return variable_; }
  ZtTime& timeStart() { return timeStart_; }
  const ZtTime& timeStart() const { return timeStart_; }
  ZtAddress& serverAddress() { return serverAddress_; }
  const ZtAddress& serverAddress() const { return serverAddress_; }
  const ZtString& automounted() const { return automounted_; }
  void setAutomounted(const ZtString& v) { automounted_ = v; }

 private:
  ZtJob job_;
  ZtSubjob subjob_;
  int procId_ = 0;
  int threadId_ = 0;
  ZtJobStats stats_;
  int outpos_ = 0;
  int errpos_ = 0;
  int outstartpos_ = 0;
  int errstartpos_ = 0;
  ZtString host_;
  ZtWorkHash work_;
  ZtVariableHash variable_;
  ZtTime timeStart_;
  bool develop_ = false;
  ZtAddress serverAddress_;
  ZtPathMap pathmap_;
  ZtString automounted_;
};

class ZtAssignmentList final : public ZtList<ZtAssignment> {
  ZT_RECORD_TYPE(26, "assignment_list")
  ~ZtAssignmentList() override;
};

// Made in zt_assignment.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtJobStats)
ZT_RECORD_EXTERN(ZtReport)
ZT_RECORD_EXTERN(ZtAssignment)
ZT_CONTAINER_EXTERN(ZtList<ZtAssignment>)
