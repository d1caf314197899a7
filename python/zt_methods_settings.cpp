#include <cstring>

#include "client/zt_ping.h"
#include "client/zt_settings.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"

namespace {

// A setter of one text: the argument is copied before the lock is let go.
template <class Set>
PyObject* setText(PyObject* args, Set set) {
  const char* text;
  if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
  ZtString value(text);
  {
    ZtPyUnlocked unlocked;
    set(value);
  }
  return ztPyNone();
}

// A getter of one text, handed out up to its first zero byte.
template <class Get>
PyObject* getText(Get get) {
  ZtString value;
  {
    ZtPyUnlocked unlocked;
    get(value);
  }
  return ztPyText(value.c_str());
}

}  // namespace

ZT_PY_METHOD(version) {
  (void)args;
  ZtString text;
  {
    ZtPyUnlocked unlocked;
    ztversion(text);
  }
  return pyText(text);
}

ZT_PY_METHOD(error) {
  (void)args;
  ZtString text;
  {
    ZtPyUnlocked unlocked;
    text = zterror().message();
  }
  return pyText(text);
}

ZT_PY_METHOD(setsupervisor) { return setText(args, [](const ZtString& host) { ztsetsupervisor(host); }); }

ZT_PY_METHOD(getsupervisor) {
  (void)args;
  return getText([](ZtString& host) { host = ztgetsupervisor(); });
}

ZT_PY_METHOD(settimeout) {
  int ms;
  if (!PyArg_ParseTuple(args, "i", &ms)) return nullptr;
  {
    ZtPyUnlocked unlocked;
    ztsettimeout(ms);
  }
  return ztPyNone();
}

ZT_PY_METHOD(gettimeout) {
  (void)args;
  int ms;
  {
    ZtPyUnlocked unlocked;
    ms = ztgettimeout();
  }
  return ztPyInt(ms);
}

ZT_PY_METHOD(setlogpath) { return setText(args, [](const ZtString& path) { ztsetlogpath(path); }); }

ZT_PY_METHOD(getlogpath) {
  (void)args;
  return getText([](ZtString& path) { ztgetlogpath(path); });
}

ZT_PY_METHOD(currenttime) {
  (void)args;
  ZtTime now;
  {
    ZtPyUnlocked unlocked;
    now.setValue(ztcurrenttime());
  }
  return pyTimeToUnix(now);
}

// The pings answer with whatever text the operation left, failure or not.
ZT_PY_METHOD(ping) {
  const char* host;
  if (!PyArg_ParseTuple(args, "z", &host)) return nullptr;
  ZtString given(host ? host : "");
  ZtString text;
  {
    ZtPyUnlocked unlocked;
    ztping(text, host ? &given : nullptr);
  }
  return pyText(text);
}

ZT_PY_METHOD(workerping) {
  const char* host;
  if (!PyArg_ParseTuple(args, "s", &host)) return nullptr;
  ZtString worker(host);
  ZtString text;
  {
    ZtPyUnlocked unlocked;
    ztworkerping(worker, text);
  }
  return pyText(text);
}

ZT_PY_METHOD(hostping) {
  const char* host;
  int port;
  if (!PyArg_ParseTuple(args, "si", &host, &port)) return nullptr;
  ZtString target(host);
  ZtString text;
  {
    ZtPyUnlocked unlocked;
    zthostping(target, port, text);
  }
  return pyText(text);
}
