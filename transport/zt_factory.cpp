#include "transport/zt_factory.h"

#include <new>

#include "foundation/zt_address.h"
#include "foundation/zt_config.h"
#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "foundation/zt_path.h"
#include "foundation/zt_time.h"
#include "records/zt_access.h"
#include "records/zt_assignment.h"
#include "records/zt_callback.h"
#include "records/zt_command.h"
#include "records/zt_event.h"
#include "records/zt_history.h"
#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_joblog.h"
#include "records/zt_other.h"
#include "records/zt_query.h"
#include "records/zt_resource.h"
#include "records/zt_result.h"
#include "records/zt_status.h"
#include "records/zt_subjob.h"
#include "records/zt_supe.h"
#include "records/zt_value.h"
#include "records/zt_variable.h"
#include "records/zt_work.h"

namespace {

template <class T>
ZtPack* make() {
  try {
    return new T();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

struct Entry {
  int id;
  ZtPack* (*create)();
};

// Every creatable type, one line each, by type id.
const Entry kEntries[] = {
    {1, make<ZtJob>},
    {4, make<ZtSubjob>},
    {5, make<ZtJobList>},
    {9, make<ZtHost>},
    {11, make<ZtResourceList>},
    {12, make<ZtHostList>},
    {14, make<ZtWork>},
    {15, make<ZtWorkList>},
    {16, make<ZtEvent>},
    {17, make<ZtEventList>},
    {18, make<ZtJobIdList>},
    {19, make<ZtJobId>},
    {21, make<ZtFilterList>},
    {24, make<ZtQuery>},
    {25, make<ZtAssignment>},
    {26, make<ZtAssignmentList>},
    {28, make<ZtReservationList>},
    {30, make<ZtCommand>},
    {32, make<ZtStatusTally>},
    {33, make<ZtTime>},
    {34, make<ZtHistory>},
    {35, make<ZtHistoryList>},
    {36, make<ZtLog>},
    {37, make<ZtLogList>},
    {38, make<ZtDataTable>},
    {39, make<ZtDataTableList>},
    {43, make<ZtReport>},
    {45, make<ZtDutyList>},
    {47, make<ZtCallbackList>},
    {48, make<ZtModifyCommand>},
    {50, make<ZtConfig>},
    {51, make<ZtConfigList>},
    {52, make<ZtOldError>},
    {54, make<ZtOptionList>},
    {55, make<ZtStringList>},
    {56, make<ZtStringHash>},
    {59, make<ZtWorkId>},
    {60, make<ZtWorkIdList>},
    {62, make<ZtDomain>},
    {63, make<ZtHostname>},
    {64, make<ZtHostnameList>},
    {67, make<ZtResourceHash>},
    {69, make<ZtBumpCommand>},
    {91, make<ZtPropertyList>},
    {92, make<ZtPropertyHash>},
    {93, make<ZtRequest>},
    {94, make<ZtRequestList>},
    {95, make<ZtAccess>},
    {96, make<ZtAccessList>},
    {105, make<ZtFile>},
    {119, make<ZtFileList>},
    {120, make<ZtVariable>},
    {121, make<ZtVariableList>},
    {130, make<ZtVariableId>},
    {132, make<ZtOperation>},
    {133, make<ZtPost>},
    {134, make<ZtPostList>},
    {152, make<ZtSubscription>},
    {153, make<ZtSubscriptionList>},
    {155, make<ZtMacAddress>},
    {169, make<ZtOrder>},
    {170, make<ZtIntro>},
    {171, make<ZtSync>},
    {172, make<ZtSupe>},
    {173, make<ZtSupeList>},
    {175, make<ZtError>},
    {176, make<ZtIntHash>},
    {181, make<ZtHostStats>},
    {188, make<ZtResult>},
    {189, make<ZtAdminOrder>},
    {190, make<ZtAdminResult>},
    {197, make<ZtCallbackId>},
    {198, make<ZtCallbackIdList>},
    {200, make<ZtValue>},
};

}  // namespace

ZtPack* createPackObject(int typeId) {
  for (const Entry& e : kEntries)
    if (e.id == typeId) return e.create();
  ZtDebug& log = ZtDebug::instance();
  log.lock();
  log << "trying to decode unregistered class: " << typeId << "\n";
  log.unlock();
  return nullptr;
}
