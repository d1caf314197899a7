#pragma once

#include <cstdint>

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// Kinds of job log (the cls field) and the suffix of each one's file.
constexpr int kZtLogOut = 1;    // "out": standard output
constexpr int kZtLogErr = 2;    // "err": standard error
constexpr int kZtLogSts = 3;    // "sts": status lines
constexpr int kZtLogHst = 8;    // "hst"
constexpr int kZtLogQja = 9;    // "qja"
constexpr int kZtLogAcc = 10;   // "acc"
constexpr int kZtLogCb = 11;    // "cb"
constexpr int kZtLogXja = 13;   // "xja"
constexpr int kZtLogMail = 14;  // "mail"
constexpr int kZtLogMap = 15;   // "map": which sub-job ran which work item
// Kinds with this bit have one file per job, without a sub-job part.
constexpr int kZtLogPerJob = 8;

// The sub-job id that stands for every sub-job of a job.
constexpr int kZtAllSubjobs = -2;

// Largest job log file read whole (map files, work item lines).
constexpr int64_t kZtMaxJobLogRead = int64_t(256) << 20;
// Most sub-job files looked at when every sub-job's log is read.
constexpr int kZtMaxSubjobLogFiles = 1 << 20;

// The suffix of a log kind's file; empty for a kind without one.
const char* jobLogSuffix(int cls);

// logPath/job/<thousands>/<jobId>: jobs are grouped in folders of a thousand
// (job 12345 lies in folder 12000).
ZtString jobLogDir(const ZtString& logPath, int jobId);
// The job's folder + "/" + jobId, then "_" + subId unless the kind is kept per
// job, then "." + the kind's suffix. Only numbers and the fixed suffixes go
// into the name.
ZtString jobLogFile(const ZtString& logPath, int jobId, int subId, int cls);
// True when the job's log folder is a directory.
bool jobLogExists(const ZtString& logPath, int jobId);
// The sub-job that ran the named work item, from the job's map file; -1 when
// the map names no such item or cannot be read.
int findWorkSubjob(const ZtString& logPath, int jobId, const ZtString& workName);

// A piece of one job log: whose it is, which kind, where in the file it starts
// and its text.
class ZtLog final : public ZtPack {
  ZT_RECORD(ZtPack, 36, "log")
  template <class F>
  void fields(F& f) {
    f(1, "job_id", jobId_);
    f(2, "sub_id", subId_);
    f(3, "data", data_);
    f(5, "host", host_);
    f(4, "cls", cls_);
    f(6, "work_id", workId_);
    f(7, "work_name", workName_);
    f(8, "pos", pos_);
  }

  ZtLog() = default;
  // The bytes of a (sub-)job's log file from byte pos on, at most max bytes
  // when max > 0. A negative sub-job id reads sub-job 0's file; a missing file
  // leaves data empty.
  ZtLog(const ZtString& logPath, int jobId, int subId, int cls, int pos, int max);
  // The lines of one work item in the log of the sub-job that ran it, at most
  // maxLines lines when maxLines > 0.
  ZtLog(const ZtString& logPath, int jobId, const ZtString& workName, int cls, int pos, int maxLines);
  ZtLog(const ZtLog& other) : ZtPack() { copyFrom(other); }
  ZtLog& operator=(const ZtLog& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtLog& other);

  // Fills data with the work item's lines of the file: from its "got work:"
  // header on, until the header of another item; the result is data's length.
  // pos is only recorded.
  int readWorkLines(const ZtString& file, const ZtString& workName, int pos, int maxLines);
  void appendData(const ZtString& text) { data_ += text; }

  int jobId() const { return jobId_; }
  void setJobId(int v) { jobId_ = v; }
  int subId() const { return subId_; }
  void setSubId(int v) { subId_ = v; }
  const ZtString& data() const { return data_; }
  void setData(const ZtString& v) { data_ = v; }
  const ZtString& host() const { return host_; }
  void setHost(const ZtString& v) { host_ = v; }
  int cls() const { return cls_; }
  void setCls(int v) { cls_ = v; }
  int workId() const { return workId_; }
  void setWorkId(int v) { workId_ = v; }
  const ZtString& workName() const { return workName_; }
  void setWorkName(const ZtString& v) { workName_ = v; }
  int pos() const { return pos_; }
  void setPos(int v) { pos_ = v; }

 private:
  int jobId_ = -1;
  int subId_ = -1;
  ZtString data_;
  ZtString host_;
  int cls_ = 0;
  int workId_ = -1;
  ZtString workName_;
  int pos_ = 0;
};

class ZtLogList final : public ZtList<ZtLog> {
  ZT_RECORD_TYPE(37, "log_list")
  ~ZtLogList() override;
};

// Appends the log pieces that one job id names: for a sub-job id of 0 or more,
// or -1 (the whole job, read as sub-job 0), the one piece of that file; for
// kZtAllSubjobs, one piece per sub-job log file in the job's folder, in
// sub-job order (one empty piece for sub-job 0 when there is none, and the one
// file of a kind kept per job). pos and max are as for the file-piece
// constructor. Returns the number of pieces appended; -1, after the line, when
// the list cannot grow (the pieces before stay in it).
int appendJobLogPieces(ZtLogList& out, const ZtString& logPath, int jobId, int subId, int cls, int pos,
                       int max);

// Made in zt_joblog.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtLog)
ZT_CONTAINER_EXTERN(ZtList<ZtLog>)
