#pragma once

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_resource.h"
#include "records/zt_subjob.h"

// A titled table of text cells, each hash keyed by the peer's own cell names.
class ZtDataTable final : public ZtPack {
  ZT_RECORD(ZtPack, 38, "data_table")
  template <class F>
  void fields(F& f) {
    f(1, "col_labels", colLabels_);
    f(3, "row_labels", rowLabels_);
    f(4, "data", data_);
    f(7, "title", title_);
  }

  ZtDataTable() = default;
  ZtDataTable(const ZtDataTable&) = default;
  ZtDataTable& operator=(const ZtDataTable&) = default;
  void copyFrom(const ZtDataTable& other) { *this = other; }

  ZtStringHash& colLabels() { return colLabels_; }
  const ZtStringHash& colLabels() const { return colLabels_; }
  ZtStringHash& rowLabels() { return rowLabels_; }
  const ZtStringHash& rowLabels() const { return rowLabels_; }
  ZtStringHash& data() { return data_; }
  const ZtStringHash& data() const { return data_; }
  const ZtString& title() const { return title_; }
  void setTitle(const ZtString& v) { title_ = v; }

 private:
  ZtStringHash colLabels_;
  ZtStringHash rowLabels_;
  ZtStringHash data_;
  ZtString title_;
};

class ZtDataTableList final : public ZtList<ZtDataTable> {
  ZT_RECORD_TYPE(39, "data_table_list")
  ~ZtDataTableList() override;
};

// A request for work: what to reserve and for which sub-job.
class ZtRequest final : public ZtPack {
  ZT_RECORD(ZtPack, 93, "request")
  template <class F>
  void fields(F& f) {
    f(1, "reservation", reservation_);
    f(2, "subjob", subjob_);
  }

  ZtRequest() = default;
  ZtRequest(const ZtRequest&) = default;
  ZtRequest& operator=(const ZtRequest&) = default;
  void copyFrom(const ZtRequest& other) { *this = other; }

  ZtReservation& reservation() { return reservation_; }
  const ZtReservation& reservation() const { return reservation_; }
  void setReservation(const ZtReservation& v) { reservation_ = v; }
  ZtSubjob& subjob() { return subjob_; }
  const ZtSubjob& subjob() const { return subjob_; }
  void setSubjob(const ZtSubjob& v) { subjob_ = v; }

 private:
  ZtReservation reservation_;
  ZtSubjob subjob_;
};

class ZtRequestList final : public ZtList<ZtRequest> {
  ZT_RECORD_TYPE(94, "request_list")
  ~ZtRequestList() override;
};

// One text a peer introduces itself with.
class ZtIntro final : public ZtPack {
  ZT_RECORD(ZtPack, 170, "intro")
  template <class F>
  void fields(F& f) {
    f(1, "values", values_);
  }

  ZtIntro() = default;
  explicit ZtIntro(const ZtString& values) : values_(values) {}
  ZtIntro(const ZtIntro&) = default;
  ZtIntro& operator=(const ZtIntro&) = default;
  void copyFrom(const ZtIntro& other) { *this = other; }

  const ZtString& values() const { return values_; }
  void setValues(const ZtString& v) { values_ = v; }

 private:
  ZtString values_;
};

// The one-text error content of older peers' replies.
class ZtOldError final : public ZtPack {
  ZT_RECORD(ZtPack, 52, "error")
  template <class F>
  void fields(F& f) {
    f(1, "value", value_);
  }

  ZtOldError() = default;
  explicit ZtOldError(const ZtString& value) : value_(value) {}
  ZtOldError(const ZtOldError&) = default;
  ZtOldError& operator=(const ZtOldError&) = default;
  void copyFrom(const ZtOldError& other) { *this = other; }

  const ZtString& value() const { return value_; }
  void setValue(const ZtString& v) { value_ = v; }

 private:
  ZtString value_;
};

// A job, one of its sub-jobs and the host it runs on.
class ZtDuty final : public ZtPack {
  ZT_RECORD(ZtPack, 44, "duty")
  template <class F>
  void fields(F& f) {
    f(2, "subjob", subjob_);
    f(1, "job", job_);
    f(3, "host", host_);
  }

  ZtDuty();
  // Only ever filled from received data.
  ZtDuty(const ZtDuty&) = delete;
  ZtDuty& operator=(const ZtDuty&) = delete;

  ZtSubjob& subjob() { return subjob_; }
  const ZtSubjob& subjob() const { return subjob_; }
  ZtJob& job() { return job_; }
  const ZtJob& job() const { return job_; }
  ZtHost& host() { return host_; }
  const ZtHost& host() const { return host_; }

 private:
  ZtSubjob subjob_;
  ZtJob job_;
  ZtHost host_;
};

class ZtDutyList final : public ZtList<ZtDuty> {
  ZT_RECORD_TYPE(45, "duty_list")
  ~ZtDutyList() override;
};

// Made in zt_other.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtDataTable)
ZT_RECORD_EXTERN(ZtRequest)
ZT_RECORD_EXTERN(ZtIntro)
ZT_RECORD_EXTERN(ZtOldError)
ZT_RECORD_EXTERN(ZtDuty)
ZT_CONTAINER_EXTERN(ZtList<ZtDataTable>)
ZT_CONTAINER_EXTERN(ZtList<ZtRequest>)
ZT_CONTAINER_EXTERN(ZtList<ZtDuty>)
