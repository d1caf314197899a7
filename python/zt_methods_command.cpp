#include <climits>
#include <cstdio>

#include "client/zt_commands.h"
#include "client/zt_resource_ops.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"
#include "python/zt_py_fetch.h"

namespace {

// The command the arguments name, carrying the method's code whatever a
// command dict said; the touched ids as texts, in result order.
template <class Ids>
PyObject* runCommand(int code, PyObject* args, Ids ids) {
  std::unique_ptr<ZtCommand> command = commandFromArguments(args);
  command->setAction(code);
  ZtResult result;
  bool ok = ztPyWithoutLock([&] { return ztcommand(*command, result); });
  command.reset();
  if (!ok) return ztPyOwn(PyList_New(0)).release();
  return pyListOf(ids(result), [](const auto& id) { return pyText(id.toString()); });
}

PyObject* runJobCommand(int code, PyObject* args) {
  return runCommand(code, args, [](const ZtResult& r) -> const ZtJobIdList& { return r.jobIdList(); });
}

PyObject* runWorkCommand(int code, PyObject* args) {
  return runCommand(code, args, [](const ZtResult& r) -> const ZtWorkIdList& { return r.workIdList(); });
}

// A job id given as a number; false for one no job can have (past 32 bits).
bool numberedJob(PyObject* o, int& out) {
  long long v;
  if (ztPyIsInt(o)) {
    v = PyInt_AS_LONG(o);
  } else {
    v = PyLong_AsLongLong(o);
    if (v == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
  }
  if (v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

#define ZT_PY_JOB_COMMAND(name, code) \
  ZT_PY_METHOD(name) { return runJobCommand(code, args); }
#define ZT_PY_WORK_COMMAND(name, code) \
  ZT_PY_METHOD(name) { return runWorkCommand(code, args); }

ZT_PY_JOB_COMMAND(kill, 207)
ZT_PY_JOB_COMMAND(top, 290)
ZT_PY_JOB_COMMAND(bottom, 291)
ZT_PY_JOB_COMMAND(migrate, 224)
ZT_PY_JOB_COMMAND(remove, 201)
ZT_PY_JOB_COMMAND(interrupt, 208)
ZT_PY_JOB_COMMAND(block, 210)
ZT_PY_JOB_COMMAND(unblock, 215)
ZT_PY_JOB_COMMAND(retry, 220)
ZT_PY_JOB_COMMAND(requeue, 219)
ZT_PY_JOB_COMMAND(reset, 231)
ZT_PY_JOB_COMMAND(suspend, 216)
ZT_PY_JOB_COMMAND(resume, 217)
ZT_PY_JOB_COMMAND(retire, 227)
ZT_PY_JOB_COMMAND(shove, 225)
ZT_PY_JOB_COMMAND(preempt, 209)

ZT_PY_WORK_COMMAND(killwork, 605)
ZT_PY_WORK_COMMAND(retirework, 615)
ZT_PY_WORK_COMMAND(blockwork, 608)
ZT_PY_WORK_COMMAND(unblockwork, 610)
ZT_PY_WORK_COMMAND(retrywork, 604)
ZT_PY_WORK_COMMAND(requeuework, 613)

// The code is the dict's "action"; the operation refuses codes it does not
// know before anything is sent.
ZT_PY_METHOD(command) {
  PyObject* first = PyTuple_GET_SIZE(args) > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
  std::unique_ptr<ZtCommand> command = commandFromDict(first);
  if (!command) return ztPyNone();
  ZtResult result;
  if (!ztPyWithoutLock([&] { return ztcommand(*command, result); })) return ztPyNone();
  return commandResultToDict(&result);
}

ZT_PY_METHOD(modify) {
  Py_ssize_t n = PyTuple_GET_SIZE(args);
  if (n == 0) return ztPyNone();
  std::unique_ptr<ZtModifyCommand> command = dictToModifyCommand(PyTuple_GET_ITEM(args, 0));
  if (!command) return ztPyNone();
  for (Py_ssize_t i = 1; i < n; ++i) {
    PyObject* arg = PyTuple_GET_ITEM(args, i);
    std::unique_ptr<ZtJobId> id;
    int number;
    if (ztPyIsText(arg)) {
      char where[48];
      std::snprintf(where, sizeof where, "id at pos[%zd]", i);
      id = jobIdOfItem(arg, where);
    } else if (ztPyIsIntOrLong(arg) && numberedJob(arg, number)) {
      id = std::make_unique<ZtJobId>(number);
    } else {
      return ztPyText("invalid reference");
    }
    ztPyAppend(command->jobIdList(), std::move(id));
    command->setRestrictions(false);
  }
  // An empty selection would leave it to the supervisor which jobs change.
  if (command->jobIdList().empty() && command->workIdList().empty())
    ztPyRaise(PyExc_RuntimeError, "workids() and jobids() are both empty");
  ZtJobIdList changed;
  ztPyFetch(changed, [&](ZtJobIdList& out) { return ztmodify(*command, out); });
  command.reset();
  return pyListOf(changed, [](const ZtJobId& id) { return pyText(id.toString()); });
}

// ([filter dict,] value) -> the hosts locked or unlocked. Without the value
// there is nothing to send: an empty list.
ZT_PY_METHOD(workerlock) {
  Py_ssize_t n = PyTuple_GET_SIZE(args);
  PyObject* first = n > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
  ZtOrder order;
  Py_ssize_t at = 0;
  if (first && PyDict_Check(first)) {
    addFilterDict(first, order.filterList());
    at = 1;
  }
  if (at >= n) return ztPyOwn(PyList_New(0)).release();
  order.setValue(pyObjectToString(PyTuple_GET_ITEM(args, at)));
  ZtHostnameList hosts;
  ztPyFetch(hosts, [&](ZtHostnameList& out) { return ztworkerlock(order, out); });
  return pyListOf(hosts, [](const ZtHostname& h) { return pyText(h.toString()); });
}
