#include "python/zt_methods.h"
#include "python/zt_py_call.h"

ZT_PY_PENDING(jobinfo)
ZT_PY_PENDING(hostinfo)
ZT_PY_PENDING(joborder)
ZT_PY_PENDING(hostorder)
ZT_PY_PENDING(hist)
ZT_PY_PENDING(stats)
ZT_PY_PENDING(stderr)
ZT_PY_PENDING(stdout)
