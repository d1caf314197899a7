#include <cstring>

#include "client/zt_settings.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"

namespace {

// The text up to its first zero byte.
PyObject* textToZero(const ZtString& s) { return ztPyText(s.c_str()); }

// The one text argument of a setter, copied before the lock is let go.
bool textArgument(PyObject* args, ZtString& out) {
  const char* text;
  if (!PyArg_ParseTuple(args, "s", &text)) return false;
  out = text;
  return true;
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

ZT_PY_METHOD(setsupervisor) {
  ZtString host;
  if (!textArgument(args, host)) return nullptr;
  {
    ZtPyUnlocked unlocked;
    ztsetsupervisor(host);
  }
  return ztPyNone();
}

ZT_PY_METHOD(getsupervisor) {
  (void)args;
  ZtString host;
  {
    ZtPyUnlocked unlocked;
    host = ztgetsupervisor();
  }
  return textToZero(host);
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

ZT_PY_METHOD(setlogpath) {
  ZtString path;
  if (!textArgument(args, path)) return nullptr;
  {
    ZtPyUnlocked unlocked;
    ztsetlogpath(path);
  }
  return ztPyNone();
}

ZT_PY_METHOD(getlogpath) {
  (void)args;
  ZtString path;
  {
    ZtPyUnlocked unlocked;
    ztgetlogpath(path);
  }
  return textToZero(path);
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

ZT_PY_PENDING(ping)
ZT_PY_PENDING(workerping)
ZT_PY_PENDING(hostping)
