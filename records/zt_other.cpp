#include "records/zt_other.h"

ZT_RECORD_DEFINE(ZtDataTable)
ZT_RECORD_DEFINE(ZtRequest)
ZT_RECORD_DEFINE(ZtIntro)
ZT_RECORD_DEFINE(ZtOldError)
ZT_RECORD_DEFINE(ZtDuty)

ZtDuty::ZtDuty() = default;

ZT_CONTAINER_DEFINE(ZtList<ZtDataTable>)
ZT_CONTAINER_DEFINE(ZtList<ZtRequest>)
ZT_CONTAINER_DEFINE(ZtList<ZtDuty>)
ZtDataTableList::~ZtDataTableList() = default;
ZtRequestList::~ZtRequestList() = default;
ZtDutyList::~ZtDutyList() = default;
