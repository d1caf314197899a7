#include "client/zt_query_ops.h"

#include "client/zt_exchange.h"

namespace {

struct QueryRow {
  int tag;
  // Whether tag 4 is read as a refusal.
  bool refusals;
  // Whether a failed exchange prints its own line.
  bool reportContact;
};

constexpr QueryRow kJobInfo{100, true, true};
constexpr QueryRow kHostInfo{101, false, false};
constexpr QueryRow kJobOrder{1002, true, false};
constexpr QueryRow kHostOrder{1003, true, false};

template <class L>
bool query(const QueryRow& row, ZtQuery& q, L& out) {
  ZtExchange x(row.tag);
  x.lend(&q);
  if (!x.withSupervisor()) {
    if (row.reportContact) ztReportUnableToContactSupervisor();
    return false;
  }
  if (row.refusals && x.refused()) return false;
  return x.takeList(out);
}

}  // namespace

bool ztjobinfo(ZtQuery& q, ZtJobList& out) try {
  return query(kJobInfo, q, out);
} catch (...) {
  return ztOperationFailed(false);
}
bool zthostinfo(ZtQuery& q, ZtHostList& out) try {
  return query(kHostInfo, q, out);
} catch (...) {
  return ztOperationFailed(false);
}
bool ztjoborder(ZtQuery& q, ZtJobList& out) try {
  return query(kJobOrder, q, out);
} catch (...) {
  return ztOperationFailed(false);
}
bool zthostorder(ZtQuery& q, ZtHostList& out) try {
  return query(kHostOrder, q, out);
} catch (...) {
  return ztOperationFailed(false);
}
