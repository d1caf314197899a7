/*
 * Defines the packing and container code of job variables once, out of line, for the header's
 * extern declarations.
 */
#include "records/zt_variable.h"

ZT_RECORD_DEFINE(ZtVariable)
ZT_RECORD_DEFINE(ZtVariableId)
ZT_CONTAINER_DEFINE(ZtList<ZtVariable>)
ZT_CONTAINER_DEFINE(ZtHash<ZtVariable>)
ZT_CONTAINER_DEFINE(ZtList<ZtVariableId>)
ZtVariableList::~ZtVariableList() = default;
ZtVariableHash::~ZtVariableHash() = default;
ZtVariableIdList::~ZtVariableIdList() = default;
