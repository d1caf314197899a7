#include <cstring>
#include <memory>
#include <string>

#include "client/zt_config_ops.h"
#include "client/zt_jobconfig.h"
#include "client/zt_resource_ops.h"
#include "client/zt_settings.h"
#include "client/zt_user_ops.h"
#include "foundation/zt_range.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"
#include "python/zt_py_fetch.h"
#include "records/zt_access.h"
#include "records/zt_resource.h"

namespace {

PyObject* pyBool(bool v) { return PyBool_FromLong(v ? 1 : 0); }

// The texts of args[from...] joined by ",".
ZtString joinedTexts(PyObject* args, Py_ssize_t from) {
  ZtString out;
  for (Py_ssize_t i = from, n = PyTuple_GET_SIZE(args); i < n; ++i) {
    if (i > from) out += ",";
    out += pyObjectToString(PyTuple_GET_ITEM(args, i));
  }
  return out;
}

[[noreturn]] void refusedRange(const ZtString& why) {
  const std::string message = "frame range: " + std::string(why.c_str(), static_cast<size_t>(why.length()));
  ztPyRaise(PyExc_RuntimeError, message.c_str());
}

PyObject* pyTexts(const ZtStringList& list) {
  return pyListOf(list, [](const ZtString& s) { return pyText(s); });
}

// The str items of a list, in order; anything but a list gives none.
void namesOfList(PyObject* o, ZtStringList& out) {
  if (!PyList_Check(o)) return;
  pyForEachItem(o, [&](PyObject* item) {
    if (ztPyIsText(item)) ztPyAppend(out, new ZtString(ztPyTextData(item), static_cast<int>(ztPyTextSize(item))));
  });
}

// A worker setting: host and text ("ss").
template <class Send>
PyObject* sendToWorker(PyObject* args, Send send) {
  const char* host;
  const char* text;
  if (!PyArg_ParseTuple(args, "ss", &host, &text)) return nullptr;
  const ZtString h(host), t(text);
  return pyBool(ztPyWithoutLock([&] { return send(h, t); }));
}

// A deletion from a worker by names: host and a list ("sO").
template <class Delete>
PyObject* deleteFromWorker(PyObject* args, Delete remove) {
  const char* host;
  PyObject* names;
  if (!PyArg_ParseTuple(args, "sO", &host, &names)) return nullptr;
  const ZtString h(host);
  ZtStringList list;
  namesOfList(names, list);
  return pyBool(ztPyWithoutLock([&] { return remove(h, list); }));
}

// A configuration read into a section of its own.
template <class Read>
PyObject* readConfig(Read read) {
  ZtConfig config;
  ztPyWithoutLock([&] { read(config); });
  return configToDict(&config);
}

}  // namespace

// --- Users and passwords.

ZT_PY_METHOD(updatepassword) {
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  if (n < 1 || n > 3) return ztPyInt(0);
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!ztPyIsText(PyTuple_GET_ITEM(args, i))) return ztPyInt(0);
  PyObject* secret = PyTuple_GET_ITEM(args, n == 1 ? 0 : 1);
  if (ztPyTextSize(secret) == 0) return ztPyInt(0);
  ZtSecretString password;
  password.setBytes(ztPyTextData(secret), static_cast<int>(ztPyTextSize(secret)));
  const ZtString user = n >= 2 ? pyObjectToString(PyTuple_GET_ITEM(args, 0)) : ZtString();
  const ZtString domain = n == 3 ? pyObjectToString(PyTuple_GET_ITEM(args, 2)) : ZtString();
  return ztPyInt(ztPyWithoutLock([&] { return ztupdatepassword(user, domain, password); }) ? 1 : 0);
}

ZT_PY_METHOD(checkpassword) {
  (void)args;
  return pyBool(ztPyWithoutLock([] { return ztcheckpassword(); }));
}

ZT_PY_METHOD(encryptpassword) {
  const char* text;
  if (!PyArg_ParseTuple(args, "s", &text)) {
    PyErr_Clear();
    return ztPyText("");
  }
  ZtSecretString password;
  password.setBytes(text, static_cast<int>(std::strlen(text)));
  ZtSecretString cipher;
  if (!ztencryptpassword(cipher, password)) return ztPyText("");
  return pyText(cipher);
}

ZT_PY_METHOD(getusers) {
  (void)args;
  ZtAccessList users;
  if (!ztPyWithoutLock([&] { return ztgetusers(users); }))
    ztPyRaise(PyExc_IOError, "Unable to retrieve user permission values");
  ZtPyRef out = ztPyOwn(PyDict_New());
  for (int i = 0, n = users.count(); i < n; ++i) {
    const ZtAccess* user = users.at(i);
    if (!user) continue;
    ZtPyRef access = ztPyOwn(PyDict_New());
    ZtPyRef own = ztPyOwn(ztPyInt(user->access()));
    if (PyDict_SetItemString(access.get(), "", own.get()) < 0) throw ZtPyRaised();
    const ZtGroupAccessList& groups = user->groupAccess();
    for (int g = 0, m = groups.count(); g < m; ++g) {
      const ZtGroupAccess* group = groups.at(g);
      if (!group) continue;
      ZtPyRef name = ztPyOwn(pyText(group->name()));
      ZtPyRef bits = ztPyOwn(ztPyInt(group->access()));
      if (PyDict_SetItem(access.get(), name.get(), bits.get()) < 0) throw ZtPyRaised();
    }
    ZtPyRef name = ztPyOwn(pyText(user->name()));
    if (PyDict_SetItem(out.get(), name.get(), access.get()) < 0) throw ZtPyRaised();
  }
  return out.release();
}

ZT_PY_METHOD(setusers) {
  const char* method;
  const char* user;
  const char* group;
  int value;
  if (!PyArg_ParseTuple(args, "sssi", &method, &user, &group, &value)) return nullptr;
  const ZtString m(method), g(group);
  ZtStringList users;
  ztPyAppend(users, new ZtString(user));
  return pyBool(ztPyWithoutLock([&] {
    return g.empty() ? ztmanageuser(m, value, users) : ztmanagegroup(m, value, g, users);
  }));
}

// --- Resources and worker settings.

ZT_PY_METHOD(updateresource) {
  const char* name;
  int used, total;
  if (!PyArg_ParseTuple(args, "sii", &name, &used, &total)) return nullptr;
  ZtResourceList list;
  ZtResource* resource = new ZtResource;
  ztPyAppend(list, resource);
  resource->setFullName(ZtString(name));
  resource->setUsed(used);
  resource->setTotal(total);
  return pyBool(ztPyWithoutLock([&] { return ztupdateresource(list); }));
}

ZT_PY_METHOD(getresources) {
  (void)args;
  ZtResourceList list;
  if (!ztPyWithoutLock([&] { return ztgetresources(list); })) ztPyRaise(PyExc_IOError, "Unable to retrieve global resources");
  ZtPyRef out = ztPyOwn(PyDict_New());
  for (int i = 0, n = list.count(); i < n; ++i) {
    const ZtResource* r = list.at(i);
    if (!r) continue;
    ZtPyRef key = ztPyOwn(pyText(r->fullName()));
    ZtPyRef counts = ztPyOwn(Py_BuildValue("(ii)", r->used(), r->total()));
    if (PyDict_SetItem(out.get(), key.get(), counts.get()) < 0) throw ZtPyRaised();
  }
  return out.release();
}

ZT_PY_METHOD(updateworkerresources) { return sendToWorker(args, ztupdateworkerresources); }
ZT_PY_METHOD(updateworkerproperties) { return sendToWorker(args, ztupdateworkerproperties); }
ZT_PY_METHOD(deleteworkerresources) { return deleteFromWorker(args, ztdeleteworkerresources); }
ZT_PY_METHOD(deleteworkerproperties) { return deleteFromWorker(args, ztdeleteworkerproperties); }

// --- Configurations.

ZT_PY_METHOD(supervisorconfig) {
  (void)args;
  return readConfig([](ZtConfig& c) { ztsupervisorconfig(c); });
}

ZT_PY_METHOD(workerconfig) {
  const char* host;
  if (!PyArg_ParseTuple(args, "s", &host)) return nullptr;
  const ZtString h(host);
  return readConfig([&](ZtConfig& c) { ztworkerconfig(h, c); });
}

ZT_PY_METHOD(localconfig) {
  (void)args;
  return readConfig([](ZtConfig& c) { ztlocalconfig(c); });
}

ZT_PY_METHOD(configStrToDict) {
  const char* text;
  if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
  ZtConfig config;
  config.fromText(ZtString(text));
  return configToDict(&config);
}

ZT_PY_METHOD(configDictToStr) {
  if (PyTuple_GET_SIZE(args) < 2) return ztPyText("");
  std::unique_ptr<ZtConfig> config = dictToConfig(PyTuple_GET_ITEM(args, 0));
  if (!config) return ztPyText("");
  ZtString out;
  config->fillTemplate(out, pyObjectToString(PyTuple_GET_ITEM(args, 1)));
  return pyText(out);
}

// --- Job types.

ZT_PY_METHOD(jobconfig) {
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  if (n < 2) ztPyRaise(PyExc_TypeError, "jobconfig() takes a job type, a key and an optional path flag");
  const ZtString type = pyObjectToString(PyTuple_GET_ITEM(args, 0));
  const ZtString key = pyObjectToString(PyTuple_GET_ITEM(args, 1));
  const bool asPath = n > 2 && (pyObjectToInt(PyTuple_GET_ITEM(args, 2)) & 0xff) != 0;
  ZtString out;
  ztjobconfig(out, type, key, asPath);
  return pyText(out);
}

ZT_PY_METHOD(jobtypeavailable) {
  const ZtString text = PyTuple_GET_SIZE(args) > 0 ? pyObjectToString(PyTuple_GET_ITEM(args, 0)) : ZtString();
  ZtStringList names;
  if (ztjobtypeavailable(text, names) < 0) ztPyRaise(PyExc_MemoryError, "a list cannot grow");
  return pyTexts(names);
}

// --- Events and administration commands.

ZT_PY_METHOD(trigger) {
  const char* event;
  if (!PyArg_ParseTuple(args, "s", &event)) return nullptr;
  const ZtString e(event);
  return ztPyLong(ztPyWithoutLock([&] { return zttrigger(e); }) ? 1 : 0);
}

// The time-out is required: without one the wait would never end.
ZT_PY_METHOD(waitfor) {
  const char* event;
  int seconds;
  if (!PyArg_ParseTuple(args, "si", &event, &seconds)) return nullptr;
  const ZtString e(event);
  return ztPyLong(ztPyWithoutLock([&] { return ztwaitfor(e, seconds); }) ? 1 : 0);
}

ZT_PY_METHOD(admincommandstr) {
  const char* command;
  if (!PyArg_ParseTuple(args, "s", &command)) return nullptr;
  const ZtString c(command);
  return pyBool(ztPyWithoutLock([&] { return ztadmincommandstr(c); }));
}

// --- Frame ranges.

ZT_PY_METHOD(rangesplit) {
  if (PyTuple_GET_SIZE(args) < 1) return ztPyNone();
  ZtStringList frames;
  ZtString why;
  if (!expandRangePattern(0, joinedTexts(args, 0), frames, &why)) refusedRange(why);
  return pyTexts(frames);
}

ZT_PY_METHOD(rangechunk) {
  if (PyTuple_GET_SIZE(args) < 2) return ztPyOwn(PyList_New(0)).release();
  const int size = pyObjectToInt(PyTuple_GET_ITEM(args, 0));
  ZtRange range;
  if (!range.set(joinedTexts(args, 1))) refusedRange(range.error());
  ZtStringList chunks;
  range.chunks(size, chunks);
  return pyTexts(chunks);
}
