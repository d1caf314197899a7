#include "python/zt_methods.h"
#include "python/zt_py_call.h"

ZT_PY_PENDING(version)
ZT_PY_PENDING(error)
ZT_PY_PENDING(setsupervisor)
ZT_PY_PENDING(getsupervisor)
ZT_PY_PENDING(settimeout)
ZT_PY_PENDING(gettimeout)
ZT_PY_PENDING(setlogpath)
ZT_PY_PENDING(getlogpath)
ZT_PY_PENDING(ping)
ZT_PY_PENDING(workerping)
ZT_PY_PENDING(hostping)
ZT_PY_PENDING(currenttime)
