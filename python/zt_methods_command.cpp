#include <climits>
#include <cstdio>

#include "client/zt_commands.h"
#include "client/zt_resource_ops.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"
#include "python/zt_py_fetch.h"
#include "records/zt_command_codes.h"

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

// Work commands give back the touched work items, the others the jobs.
PyObject* runCodeMethod(const ZtCommandCode& c, PyObject* args) {
  return c.target == ZtCommandTarget::kWork ? runWorkCommand(c.code, args) : runJobCommand(c.code, args);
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

// Each method sends the code the command table gives it.
#define ZT_PY_COMMAND_METHOD(name)                                       \
  ZT_PY_METHOD(name) {                                                   \
    constexpr ZtCommandCode entry = ztCommandOfMethod(#name);            \
    static_assert(entry.code != 0, "no command code for method " #name); \
    return runCodeMethod(entry, args);                                   \
  }

ZT_PY_COMMAND_METHOD(kill)
ZT_PY_COMMAND_METHOD(top)
ZT_PY_COMMAND_METHOD(bottom)
ZT_PY_COMMAND_METHOD(migrate)
ZT_PY_COMMAND_METHOD(remove)
ZT_PY_COMMAND_METHOD(interrupt)
ZT_PY_COMMAND_METHOD(block)
ZT_PY_COMMAND_METHOD(unblock)
ZT_PY_COMMAND_METHOD(retry)
ZT_PY_COMMAND_METHOD(requeue)
ZT_PY_COMMAND_METHOD(reset)
ZT_PY_COMMAND_METHOD(suspend)
ZT_PY_COMMAND_METHOD(resume)
ZT_PY_COMMAND_METHOD(retire)
ZT_PY_COMMAND_METHOD(shove)
ZT_PY_COMMAND_METHOD(preempt)

ZT_PY_COMMAND_METHOD(killwork)
ZT_PY_COMMAND_METHOD(retirework)
ZT_PY_COMMAND_METHOD(blockwork)
ZT_PY_COMMAND_METHOD(unblockwork)
ZT_PY_COMMAND_METHOD(retrywork)
ZT_PY_COMMAND_METHOD(requeuework)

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
