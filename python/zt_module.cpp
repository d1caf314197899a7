#include <cstring>

#include "foundation/zt_defaults.h"
#include "foundation/zt_time.h"
#include "python/zt_methods.h"
#include "python/zt_py_call.h"
#include "python/zt_py_keys.h"

namespace {

struct NamedValue {
  const char* name;
  int value;
};

// The names CONST knows, compared in this order as whole texts.
const NamedValue kApiConstants[] = {
    {"ZT_COMMAND_REMOVE_JOB", 201},
    {"ZT_COMMAND_KILL_JOB", 207},
    {"ZT_COMMAND_PREEMPT_JOB", 209},
    {"ZT_COMMAND_BLOCK_JOB", 210},
    {"ZT_COMMAND_MODIFY_JOB", 211},
    {"ZT_COMMAND_UNBLOCK_JOB", 215},
    {"ZT_COMMAND_SUSPEND_JOB", 216},
    {"ZT_COMMAND_RESUME_JOB", 217},
    {"ZT_COMMAND_REQUEUE_JOB", 219},
    {"ZT_COMMAND_RETRY_JOB", 220},
    {"ZT_COMMAND_RESUBMIT_JOB", 221},
    {"ZT_COMMAND_BUMP_JOB", 223},
    {"ZT_COMMAND_MIGRATE_JOB", 224},
    {"ZT_COMMAND_SHOVE_JOB", 225},
    {"ZT_COMMAND_FAIL_JOB", 226},
    {"ZT_COMMAND_RETIRE_JOB", 227},
    {"ZT_COMMAND_RESET_JOB", 231},
    {"ZT_COMMAND_RETRY_WORK", 604},
    {"ZT_COMMAND_KILL_WORK", 605},
    {"ZT_COMMAND_INTERRUPT_WORK", 606},
    {"ZT_COMMAND_PREEMPT_WORK", 607},
    {"ZT_COMMAND_BLOCK_WORK", 608},
    {"ZT_COMMAND_MODIFY_WORK", 609},
    {"ZT_COMMAND_UNBLOCK_WORK", 610},
    {"ZT_COMMAND_SUSPEND_WORK", 611},
    {"ZT_COMMAND_RESUME_WORK", 612},
    {"ZT_COMMAND_REQUEUE_WORK", 613},
    {"ZT_COMMAND_COMPLETE_WORK", 614},
    {"ZT_COMMAND_RETIRE_WORK", 615},
    {"ZT_ADMIN_ORDER_ACTION_SET", 1},
    {"ZT_ADMIN_ORDER_ACTION_UNSET", 2},
    {"ZT_ADMIN_ORDER_ACTION_MANAGE_USER", 3},
    {"ZT_ADMIN_ORDER_ACTION_MANAGE_GROUP", 4},
    {"ZT_ADMIN_ORDER_ACTION_RESYNC", 5},
    {"ZT_ADMIN_ORDER_ACTION_BACKUP", 6},
    {"ZT_ADMIN_ORDER_ACTION_RESET", 8},
    {"ZT_ADMIN_ORDER_ACTION_REFRESH_WORKERS", 9},
    {"ZT_ADMIN_ORDER_ACTION_UPDATE_WORKERS", 10},
    {"ZT_REVERSE", 1},
};

const NamedValue kIntConstants[] = {
    {"ZT_API_BINARY", 1},
    {"ZT_API_XML", 2},
    {"ZT_TIME_EPOCH_OFFSET", kZtTimeEpochOffset},
    {"ZT_REVERSE", 1},
};

struct DefaultConstant {
  const char* name;
  int key;
};

// The built-in string defaults the module shows, by defaults key.
const DefaultConstant kDefaultConstants[] = {
    {"ZT_CLIENT_DEFAULT_CONF", ZtDefaultKey::kClientConfFile},
    {"ZT_SUPERVISOR_CONFIG_DEFAULT_WORKER_CONFIGFILE", ZtDefaultKey::kSupervisorWorkerConfFile},
    {"ZT_SUPERVISOR_CONFIG_DEFAULT_LOGPATH", ZtDefaultKey::kSupervisorLogPath},
    {"ZT_WORKER_CONFIG_DEFAULT_LOGFILE", ZtDefaultKey::kWorkerLogFile},
    {"ZT_SUPERVISOR_CONFIG_DEFAULT_LOGFILE", ZtDefaultKey::kSupervisorLogFile},
};

// The module (borrowed), or null with the error set.
PyObject* makeModule(const char* name) {
  if (!ztPyMakeKeys()) return nullptr;
  PyObject* module = ztPyCreateModule(name, ztPyMethodTable());
  if (!module) return nullptr;
  for (const NamedValue& c : kIntConstants)
    if (PyModule_AddIntConstant(module, c.name, c.value) < 0) return nullptr;
  for (const DefaultConstant& c : kDefaultConstants) {
    ZtString text = defaultString(c.key);
    PyObject* value = ztPyText(text.c_str(), text.length());
    if (!value || PyModule_AddObject(module, c.name, value) < 0) return nullptr;
  }
  return module;
}

void initModule(const char* name) {
  ztPyGuard([name] { return makeModule(name); });
}

}  // namespace

int ztconst(const char* name) {
  for (const NamedValue& c : kApiConstants)
    if (std::strcmp(c.name, name) == 0) return c.value;
  return 0;
}

PyMethodDef* ztPyMethodTable() {
#define ZT_PY_METHOD_ENTRY(name, doc) {#name, ztMethod_##name, METH_VARARGS, doc},
  static PyMethodDef table[] = {ZT_PY_METHOD_TABLE(ZT_PY_METHOD_ENTRY){nullptr, nullptr, 0, nullptr}};
#undef ZT_PY_METHOD_ENTRY
  return table;
}

ZT_PY_METHOD(CONST) {
  const char* name;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  return ztPyLong(ztconst(name));
}

ZT_PY_INIT(_zt) { initModule("_zt"); }
ZT_PY_INIT(_zt22) { initModule("_zt22"); }
ZT_PY_INIT(_zt23) { initModule("_zt23"); }
ZT_PY_INIT(_zt24) { initModule("_zt24"); }
ZT_PY_INIT(_zt25) { initModule("_zt25"); }
ZT_PY_INIT(_zt26) { initModule("_zt26"); }
ZT_PY_INIT(_zt27) { initModule("_zt27"); }
