#include <cstdio>
#include <memory>

#include "client/zt_config_ops.h"
#include "client/zt_jobreport.h"
#include "client/zt_settings.h"
#include "client/zt_worker_ops.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"
#include "python/zt_py_fetch.h"
#include "records/zt_assignment.h"

namespace {

void printLine(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// What a script wrote through sys.stdout and sys.stderr goes out before a
// call that may end the process.
void flushPythonStreams() {
  for (const char* name : {"stdout", "stderr"}) {
    PyObject* stream = PySys_GetObject(const_cast<char*>(name));
    if (!stream || stream == Py_None) continue;
    PyObject* done = PyObject_CallMethod(stream, const_cast<char*>("flush"), nullptr);
    if (done) {
      Py_DECREF(done);
    } else {
      PyErr_Clear();
    }
  }
}

// The work item of a report, from the keys the worker side reads.
ZtWork reportedWork(PyObject* d) {
  ZtWork w;
  if (int v; pyReadInt(d, kKey_pid, v)) w.setPid(v);
  if (int v; pyReadInt(d, kKey_id, v)) w.setId(v);
  if (int v; pyReadInt(d, kKey_subid, v)) w.setSubId(v);
  pyReadText(d, kKey_host, w.host());
  pyReadText(d, kKey_name, w.name());
  pyReadStatus(d, kKey_status, w.status());
  if (int v; pyReadInt(d, kKey_address, v)) w.setAddress(ZtAddress(static_cast<uint32_t>(v)));
  pyReadText(d, kKey_result, w.result());
  pyReadPackage(d, kKey_resultpackage, w.result());
  return w;
}

ZtSubjob reportedSubjob(PyObject* d) {
  ZtSubjob s;
  if (int v; pyReadInt(d, kKey_id, v)) s.setId(v);
  pyReadStatus(d, kKey_status, s.status());
  pyReadText(d, kKey_data, s.data());
  pyReadPackage(d, kKey_package, s.data());
  pyReadText(d, kKey_result, s.result());
  pyReadPackage(d, kKey_resultpackage, s.result());
  return s;
}

template <class Get>
PyObject* currentId(Get get) {
  return ztPyInt(ztPyWithoutLock(get));
}

}  // namespace

ZT_PY_METHOD(_init_assign) {
  (void)args;
  ztPyWithoutLock([&] { ztinitassign(); });
  return ztPyNone();
}

ZT_PY_METHOD(_assignment) {
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!ztPyIsText(PyTuple_GET_ITEM(args, i))) return ztPyNone();
  std::unique_ptr<ZtAssignment> a(new ZtAssignment);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* doc = PyTuple_GET_ITEM(args, i);
    a->unpack(ztPyTextData(doc), static_cast<int>(ztPyTextSize(doc)));
  }
  ztsetassignment(ztKeepAssignment(std::move(a)));
  return ztPyNone();
}

ZT_PY_METHOD(_setjob) {
  if (PyTuple_GET_SIZE(args) > 0) ztsetjob(pyObjectToString(PyTuple_GET_ITEM(args, 0)));
  return ztPyInt(0);
}

ZT_PY_METHOD(requestwork) {
  (void)args;
  ZtWork work;
  ztPyWithoutLock([&] { ztrequestwork(work); });
  return workToDict(&work);
}

ZT_PY_METHOD(reportwork) {
  if (PyTuple_GET_SIZE(args) < 1) return ztPyNone();
  PyObject* d = PyTuple_GET_ITEM(args, 0);
  if (!PyDict_Check(d)) {
    printLine("ERROR: unable to report back work status.");
    return ztPyNone();
  }
  ZtWork work = reportedWork(d);
  ztPyWithoutLock([&] { ztreportwork(work); });
  return ztPyNone();
}

ZT_PY_METHOD(reportjob) {
  if (PyTuple_GET_SIZE(args) < 1) return ztPyNone();
  PyObject* o = PyTuple_GET_ITEM(args, 0);
  if (ztPyIsText(o)) {
    ZtStatus status(pyObjectToString(o));
    flushPythonStreams();
    ZtPyUnlocked unlocked;
    ztreportjobstatus(status);
  } else if (PyDict_Check(o)) {
    ZtSubjob subjob = reportedSubjob(o);
    flushPythonStreams();
    ZtPyUnlocked unlocked;
    ztreportjob(subjob);
  } else {
    printLine(
        "ERROR: unable to report back job status-- input not a string representing status or a dict representing "
        "a subjob");
  }
  return ztPyNone();
}

ZT_PY_METHOD(jobid) {
  (void)args;
  return currentId(ztjobid);
}

ZT_PY_METHOD(subid) {
  (void)args;
  return currentId(ztsubid);
}

// The records stay valid after the lock comes back: no assignment is ever
// freed (ztKeepAssignment).
ZT_PY_METHOD(jobobj) {
  (void)args;
  const ZtJob* job = ztPyWithoutLock([] { return ztjobobj(); });
  return job ? jobToDict(*job) : ztPyOwn(PyDict_New()).release();
}

ZT_PY_METHOD(subjobobj) {
  (void)args;
  const ZtSubjob* subjob = ztPyWithoutLock([] { return ztsubjobobj(); });
  return subjobToDict(subjob);
}

ZT_PY_METHOD(workerpathmap) {
  (void)args;
  ZtPathMap map;
  ztPyWithoutLock([&] { ztworkerpathmap(map); });
  return pathMapToDict(&map);
}

ZT_PY_METHOD(convertpath) {
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  if (n < 1) return ztPyText("");
  const ZtString path = pyObjectToString(PyTuple_GET_ITEM(args, 0));
  ZtString out;
  if (n == 2) {
    std::unique_ptr<ZtPathMap> map = dictToPathMap(PyTuple_GET_ITEM(args, 1));
    if (!map) return pyText(path);
    ztconvertpath(path, *map, out);
  } else {
    ztworkerconvertpath(path, out);
  }
  return pyText(out);
}
