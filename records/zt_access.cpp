#include "records/zt_access.h"

ZT_RECORD_DEFINE(ZtGroupAccess)
ZT_RECORD_DEFINE(ZtAccess)
ZT_RECORD_DEFINE(ZtAdminOrder)
ZT_CONTAINER_DEFINE(ZtList<ZtGroupAccess>)
ZT_CONTAINER_DEFINE(ZtList<ZtAccess>)
ZtGroupAccessList::~ZtGroupAccessList() = default;
ZtAccessList::~ZtAccessList() = default;
