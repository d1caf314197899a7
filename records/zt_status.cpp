#include "records/zt_status.h"

#include "foundation/zt_log.h"
#include "records/zt_names.h"

ZT_RECORD_DEFINE(ZtStatus)
ZT_RECORD_DEFINE(ZtStatusTally)

namespace {
// Looked up in this order: the first equal name wins.
const ZtNameCode kStatusNames[] = {
    {336, "running"},  {272, "blocked"}, {16, "complete"}, {320, "pending"}, {304, "suspended"},
    {32, "failed"},    {48, "killed"},   {261, "dying"},   {323, "waiting"}, {21, "warning"},
    {0, "none"},       {325, "badlogin"}, {5, "saved"},    {293, "paused"},
};
}  // namespace

int ZtStatus::codeOf(const ZtString& name) { return ztCodeOfName(kStatusNames, name, 0); }

const char* ZtStatus::nameOf(int code) { return ztNameOfCode(kStatusNames, code, "none"); }

void ZtStatus::setName(const ZtString& name) { value_ = codeOf(name); }

ZtString ZtStatus::name() const { return nameOf(value_); }

ZtDebug& operator<<(ZtDebug& log, const ZtStatus& status) { return log << ZtStatus::nameOf(status.value()); }
