#include "python/zt_methods.h"
#include "python/zt_py_call.h"

ZT_PY_PENDING(_init_assign)
ZT_PY_PENDING(_assignment)
ZT_PY_PENDING(_setjob)
ZT_PY_PENDING(requestwork)
ZT_PY_PENDING(reportwork)
ZT_PY_PENDING(reportjob)
ZT_PY_PENDING(workerpathmap)
ZT_PY_PENDING(jobobj)
ZT_PY_PENDING(subjobobj)
ZT_PY_PENDING(jobid)
ZT_PY_PENDING(subid)
ZT_PY_PENDING(convertpath)
