#include "transport/zt_factory.h"

#include <new>

#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_log.h"
#include "records/zt_query.h"
#include "records/zt_resource.h"
#include "records/zt_status.h"
#include "records/zt_subjob.h"
#include "records/zt_value.h"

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
    {4, make<ZtSubjob>},
    {11, make<ZtResourceList>},
    {21, make<ZtFilterList>},
    {24, make<ZtQuery>},
    {28, make<ZtReservationList>},
    {32, make<ZtStatusTally>},
    {55, make<ZtStringList>},
    {56, make<ZtStringHash>},
    {67, make<ZtResourceHash>},
    {91, make<ZtPropertyList>},
    {92, make<ZtPropertyHash>},
    {169, make<ZtOrder>},
    {175, make<ZtError>},
    {176, make<ZtIntHash>},
    // Always the plain value: its kinds share the id but only the value text travels.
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
