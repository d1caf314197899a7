#include "python/zt_methods.h"
#include "python/zt_py_call.h"

ZT_PY_PENDING(submit)
ZT_PY_PENDING(archivejob)
ZT_PY_PENDING(recoverjob)
