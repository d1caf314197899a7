#include <cstring>

#include "foundation/zt_defaults.h"
#include "foundation/zt_time.h"
#include "python/zt_methods.h"
#include "python/zt_py_call.h"
#include "python/zt_py_keys.h"
#include "records/zt_command_codes.h"

namespace {

struct NamedValue {
  const char* name;
  int value;
};

// The names CONST knows after the command codes' names, compared in this
// order as whole texts.
const NamedValue kOtherApiConstants[] = {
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
  if (int code = ztCommandCodeNamed(name)) return code;
  for (const NamedValue& c : kOtherApiConstants)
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
