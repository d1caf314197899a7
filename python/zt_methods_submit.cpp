#include <cstring>

#include "client/zt_config_ops.h"
#include "client/zt_submit.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"
#include "python/zt_py_fetch.h"

namespace {

// The path of a job file; false for one with a zero byte, which the file
// system would cut short into another path.
bool filePath(PyObject* o, ZtString& out) {
  out = pyObjectToString(o);
  return std::memchr(out.c_str(), '\0', static_cast<size_t>(out.length())) == nullptr;
}

void appendJob(PyObject* o, ZtJobList& jobs) { ztPyAppend(jobs, dictToJob(o)); }

}  // namespace

// Job dicts, or tuples and lists of them; anything else is skipped.
ZT_PY_METHOD(submit) {
  ZtJobList jobs;
  for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(args); i < n; ++i) {
    PyObject* arg = PyTuple_GET_ITEM(args, i);
    if (PyTuple_Check(arg) || PyList_Check(arg)) {
      pyForEachItem(arg, [&](PyObject* item) { appendJob(item, jobs); });
    } else {
      appendJob(arg, jobs);
    }
  }
  ZtJobList accepted;
  bool ok = ztPyFetch(accepted, [&](ZtJobList& out) { return ztsubmit(jobs, out); });
  jobs.clear();
  if (!ok) {
    Py_INCREF(Py_False);
    return Py_False;
  }
  return pyListOf(accepted, jobToDict);
}

// (path, job dict, format 1 binary or 2 XML) -> what was written; 0 for
// anything unusable, a short argument list included.
ZT_PY_METHOD(archivejob) {
  ZtString path;
  if (PyTuple_GET_SIZE(args) < 3 || !filePath(PyTuple_GET_ITEM(args, 0), path)) return ztPyInt(0);
  std::unique_ptr<ZtJob> job = dictToJob(PyTuple_GET_ITEM(args, 1));
  if (!job) return ztPyInt(0);
  int format = pyObjectToInt(PyTuple_GET_ITEM(args, 2));
  if (format != 1 && format != 2) return ztPyInt(0);
  return ztPyInt(ztPyWithoutLock([&] { return ztarchivejob(path, *job, format); }));
}

// A job file of either format -> its job dict; 0 when it does not read.
ZT_PY_METHOD(recoverjob) {
  ZtString path;
  if (PyTuple_GET_SIZE(args) < 1 || !filePath(PyTuple_GET_ITEM(args, 0), path)) return ztPyInt(0);
  ZtJob job;
  if (ztPyWithoutLock([&] { return ztrecoverjob(path, job, 0); }) == 0) return ztPyInt(0);
  return jobToDict(job);
}
