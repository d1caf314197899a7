#include "records/zt_job.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/zt_log.h"
#include "records/zt_flags.h"

ZT_RECORD_DEFINE(ZtJob)
ZT_CONTAINER_DEFINE(ZtList<ZtJob>)
ZtJobList::~ZtJobList() = default;

namespace {

// Lists exchange their elements; nothing else has swapElements.
template <class T, class = void>
struct IsList : std::false_type {};
template <class T>
struct IsList<T, std::void_t<decltype(std::declval<T&>().swapElements(std::declval<T&>()))>> : std::true_type {};

// The addresses of one job's fields, in table order.
struct FieldAddresses {
  static constexpr int kMax = 96;
  const void* at[kMax];
  int n = 0;
  template <class T>
  void operator()(short, const char*, T& member) {
    if (n < kMax) at[n] = &member;
    ++n;
  }
};

// Copies each field from the field at the same place of another job of the
// same class. The children are copied apart, before anything else.
// whole ends false when a field refused its copy (a list that cannot grow).
struct FieldCopier {
  const FieldAddresses& from;
  int i = 0;
  bool whole = true;
  template <class T>
  void operator()(short, const char*, T& member) {
    if (i >= from.n || i >= FieldAddresses::kMax) return;
    const T& source = *static_cast<const T*>(from.at[i++]);
    if constexpr (std::is_same_v<T, ZtJobList>) {
      (void)source;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_base_of_v<ZtString, T>) {
      member = source;
    } else if constexpr (std::is_same_v<decltype(member.copyFrom(source)), bool>) {
      if (!member.copyFrom(source)) whole = false;
    } else {
      member.copyFrom(source);
    }
  }
};

// Exchanges each field with the field at the same place of another job.
struct FieldSwapper {
  const FieldAddresses& with;
  int i = 0;
  template <class T>
  void operator()(short, const char*, T& member) {
    if (i >= with.n || i >= FieldAddresses::kMax) return;
    T& other = *const_cast<T*>(static_cast<const T*>(with.at[i++]));
    if constexpr (IsList<T>::value) {
      member.swapElements(other);
    } else {
      std::swap(member, other);
    }
  }
};

void logTooDeep() {
  ztLogError("job not copied: its children are nested deeper than " + std::to_string(kZtMaxJobDepth) +
             " generations");
}

void logCannotGrow() { ztLogError("job not copied: one of its lists cannot grow"); }

}  // namespace

// ---- job list ----

bool ZtJobList::copyFrom(const ZtJobList& other) {
  if (&other == this) return true;
  ZtBaseList<ZtJob> fresh;
  for (int i = 0, n = other.count(); i < n; ++i) {
    ZtJob* job = new ZtJob();
    if (!fresh.append(job)) {
      delete job;
      logCannotGrow();
      return false;
    }
    const ZtJob* source = other.at(i);
    if (source && !job->copyFrom(*source)) return false;
  }
  // The old jobs go only now: the source may be held by one of them.
  swapElements(fresh);
  return true;
}

// ---- job ----

ZtJob::ZtJob(ZtJob&& other) : ZtPack() { swapFields(other); }

ZtJob& ZtJob::operator=(ZtJob&& other) {
  if (&other == this) return *this;
  // Through a job of its own: other may lie inside this job's tree, which
  // must not end up holding itself.
  ZtJob taken;
  taken.swapFields(other);
  swapFields(taken);
  return *this;
}

void ZtJob::swapFields(ZtJob& other) {
  FieldAddresses with;
  ztVisitFields(&other, with);
  FieldSwapper swapper{with};
  fields(swapper);
}

ZtJob::~ZtJob() {
  if (children_.empty()) return;
  // Every job below is unhooked from its parent before it is deleted, so no
  // destructor runs inside another.
  std::vector<ZtJob*> pending;
  auto unhook = [&pending](ZtJob& job) {
    job.children_.forEach([&pending](const ZtJob& child) { pending.push_back(const_cast<ZtJob*>(&child)); });
    job.children_.releaseAll();
  };
  unhook(*this);
  while (!pending.empty()) {
    ZtJob* job = pending.back();
    pending.pop_back();
    unhook(*job);
    delete job;
  }
}

bool ZtJob::copyFrom(const ZtJob& other) {
  if (&other == this) return true;
  return copyTree(other, kZtMaxJobDepth);
}

bool ZtJob::copyTree(const ZtJob& other, int generations) {
  ZtBaseList<ZtJob> children;
  for (int i = 0, n = other.children_.count(); i < n; ++i) {
    if (generations < 1) {
      logTooDeep();
      return false;
    }
    ZtJob* child = new ZtJob();
    if (!children.append(child)) {
      delete child;
      logCannotGrow();
      return false;
    }
    const ZtJob* source = other.children_.at(i);
    if (source && !child->copyTree(*source, generations - 1)) return false;
  }
  // Nothing of this job has changed so far. The other fields can be copied
  // straight across: none of them holds a job, so none is the source's or
  // lies inside it.
  FieldAddresses from;
  ztVisitFields(&other, from);
  FieldCopier copier{from};
  fields(copier);
  // The old children go last: the source may be one of them.
  children_.swapElements(children);
  if (!copier.whole) {
    logCannotGrow();
    return false;
  }
  return true;
}

ZtString ZtJob::flagsString() const { return jobFlagsToString(flags_); }

void ZtJob::setFlagsString(const ZtString& text) { flags_ = jobFlagsFromString(text); }
