#include "python/zt_conv.h"
#include "python/zt_methods.h"

ZT_PY_METHOD(packageStrToDict) {
  const char* text;
  if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
  return pyPackageValue(ZtString(text));
}
