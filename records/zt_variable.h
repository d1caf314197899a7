/*
 * Holds the variables attached to jobs and the smaller records that identify them. ZtVariable
 * carries the value and its update time, while ZtVariableId has just the job, name and class
 * needed to point at one. Both describe their packed form in fields(), and the list and hash types
 * give collections of them record types of their own.
 */
#pragma once

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"

// A named value attached to a job.
class ZtVariable final : public ZtPack {
  ZT_RECORD(ZtPack, 120, "variable")
  template <class F>
  void fields(F& f) {
    f(1, "pid", pid_);
    f(2, "name", name_);
    f(3, "value", value_);
    f(4, "cls", cls_);
    f(5, "last_update", lastUpdate_);
  }

  ZtVariable() = default;
  // Goes through copyFrom, as assignment does, so a new member must be added there or copies will
  // lack it.
  ZtVariable(const ZtVariable& other) : ZtPack() { copyFrom(other); }
  ZtVariable& operator=(const ZtVariable& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtVariable& other) {
    if (&other == this) return;
    pid_ = other.pid_;
    name_ = other.name_;
    value_ = other.value_;
    cls_ = other.cls_;
    lastUpdate_ = other.lastUpdate_;
  }

  int pid() const { return pid_; }
  void setPid(int v) { pid_ = v; }
  int cls() const { return cls_; }
  void setCls(int v) { cls_ = v; }
  ZtString& name() { return name_; }
  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  ZtString& value() { return value_; }
  const ZtString& value() const { return value_; }
  // Stores the text alone; last_update is not stamped, so the caller sets it when the change
  // should show.
  void setValue(const ZtString& v) { value_ = v; }
  ZtTime& lastUpdate() { return lastUpdate_; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }

 private:
  // A new record has pid -1 until setPid or unpacking fills it in.
  int pid_ = -1;
  int cls_ = 0;
  ZtString name_;
  ZtString value_;
  ZtTime lastUpdate_;
};

class ZtVariableList final : public ZtList<ZtVariable> {
  ZT_RECORD_TYPE(121, "variable_list")
  ~ZtVariableList() override;
};

class ZtVariableHash final : public ZtHash<ZtVariable> {
  ZT_RECORD_TYPE(122, "variable_hash")
  ~ZtVariableHash() override;
};

// Names one variable by owning job, name and class.
class ZtVariableId final : public ZtPack {
  ZT_RECORD(ZtPack, 130, "variable_id")
  template <class F>
  void fields(F& f) {
    f(1, "pid", pid_);
    f(2, "name", name_);
    // The class is field 3 here but field 4 in ZtVariable, where 3 is the value, so the two bodies
    // are not interchangeable.
    f(3, "cls", cls_);
  }

  int pid() const { return pid_; }
  void setPid(int v) { pid_ = v; }
  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  int cls() const { return cls_; }
  void setCls(int v) { cls_ = v; }

 private:
  int pid_ = -1;
  ZtString name_;
  int cls_ = 0;
};

class ZtVariableIdList final : public ZtList<ZtVariableId> {
  ZT_RECORD_TYPE(131, "variable_id_list")
  ~ZtVariableIdList() override;
};

// Made in zt_variable.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtVariable)
ZT_RECORD_EXTERN(ZtVariableId)
ZT_CONTAINER_EXTERN(ZtList<ZtVariable>)
ZT_CONTAINER_EXTERN(ZtHash<ZtVariable>)
ZT_CONTAINER_EXTERN(ZtList<ZtVariableId>)
