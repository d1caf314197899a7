#include "transport/zt_factory.h"

#include <new>

#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "records/zt_event.h"
#include "records/zt_history.h"
#include "records/zt_joblog.h"
#include "records/zt_query.h"
#include "records/zt_status.h"

namespace {

template <class T>
ZtPack* make() {
  return new (std::nothrow) T();
}

struct Entry {
  int id;
  ZtPack* (*create)();
};

// Every creatable type, by type id.
const Entry kEntries[] = {
    {21, make<ZtFilterList>},  {24, make<ZtQuery>},      {32, make<ZtStatusTally>}, {55, make<ZtStringList>},
    {56, make<ZtStringHash>},  {169, make<ZtOrder>},     {175, make<ZtError>},      {176, make<ZtIntHash>},
    {16, make<ZtEvent>},       {17, make<ZtEventList>},
    {133, make<ZtPost>},       {134, make<ZtPostList>},
    {152, make<ZtSubscription>}, {153, make<ZtSubscriptionList>},
    {34, make<ZtHistory>},     {35, make<ZtHistoryList>},
    {36, make<ZtLog>},         {37, make<ZtLogList>},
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
