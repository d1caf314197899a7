#pragma once

#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_query.h"

// Read-only questions to the supervisor. The records that match the query
// follow whatever out already holds; true when they were taken in (also
// none). The query stays the caller's.

// The jobs that match. Refusals fill the global error.
bool ztjobinfo(ZtQuery& query, ZtJobList& out);
// The hosts that match. The reply's tag is not looked at and the global error
// is never touched, so a refusal fails as a reply of the wrong type.
bool zthostinfo(ZtQuery& query, ZtHostList& out);
// The supervisor's queue order of jobs and of hosts. Refusals fill the global
// error.
bool ztjoborder(ZtQuery& query, ZtJobList& out);
bool zthostorder(ZtQuery& query, ZtHostList& out);
