#include "records/zt_assignment.h"

ZT_RECORD_DEFINE(ZtJobStats)
ZT_RECORD_DEFINE(ZtReport)
ZT_RECORD_DEFINE(ZtAssignment)

ZtAssignment::ZtAssignment() = default;

ZT_CONTAINER_DEFINE(ZtList<ZtAssignment>)
ZtAssignmentList::~ZtAssignmentList() = default;
