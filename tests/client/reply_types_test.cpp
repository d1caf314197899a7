// The client takes replies by record class; the ids those classes carry must
// stay the ones peers send. The numbers here are the wire's, written out.

#include "foundation/zt_config.h"
#include "foundation/zt_error.h"
#include "foundation/zt_list.h"
#include "foundation/zt_time.h"
#include "records/zt_access.h"
#include "records/zt_assignment.h"
#include "records/zt_command.h"
#include "records/zt_event.h"
#include "records/zt_history.h"
#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_joblog.h"
#include "records/zt_other.h"
#include "records/zt_resource.h"
#include "records/zt_result.h"
#include "records/zt_value.h"
#include "records/zt_work.h"

namespace {

struct ReplyType {
  int classId;
  int wireId;
};

constexpr ReplyType kReplyTypes[] = {
    {ZtJobList::kTypeId, 5},       {ZtResourceList::kTypeId, 11}, {ZtHostList::kTypeId, 12},
    {ZtWork::kTypeId, 14},         {ZtJobIdList::kTypeId, 18},    {ZtAssignment::kTypeId, 25},
    {ZtTime::kTypeId, 33},         {ZtHistoryList::kTypeId, 35},  {ZtLogList::kTypeId, 37},
    {ZtConfig::kTypeId, 50},       {ZtOldError::kTypeId, 52},     {ZtStringList::kTypeId, 55},
    {ZtWorkIdList::kTypeId, 60},   {ZtHostnameList::kTypeId, 64}, {ZtPropertyHash::kTypeId, 92},
    {ZtAccessList::kTypeId, 96},   {ZtPost::kTypeId, 133},        {ZtIntro::kTypeId, 170},
    {ZtError::kTypeId, 175},       {ZtResult::kTypeId, 188},
};

// The index of the first row whose class id is not the wire's; -1 when none.
constexpr int firstMismatch() {
  int i = 0;
  for (const ReplyType& t : kReplyTypes) {
    if (t.classId != t.wireId) return i;
    ++i;
  }
  return -1;
}

static_assert(firstMismatch() == -1, "a reply class's type id differs from the wire's");

}  // namespace
