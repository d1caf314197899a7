#include "records/zt_supe.h"

ZT_RECORD_DEFINE(ZtDomain)
ZT_RECORD_DEFINE(ZtSupe)
ZT_RECORD_DEFINE(ZtPassword)
ZT_RECORD_DEFINE(ZtHostStats)
ZT_RECORD_DEFINE(ZtSync)
ZT_CONTAINER_DEFINE(ZtList<ZtSupe>)
ZT_CONTAINER_DEFINE(ZtList<ZtPassword>)
ZtSupeList::~ZtSupeList() = default;
ZtPasswordList::~ZtPasswordList() = default;
