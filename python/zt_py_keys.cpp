#include "python/zt_py_keys.h"

namespace {

#define ZT_PY_KEY_NAME(name) #name,
const char* const kKeyNames[kZtPyKeyCount] = {ZT_PY_KEYS(ZT_PY_KEY_NAME)};
#undef ZT_PY_KEY_NAME

PyObject* keyObjects[kZtPyKeyCount];
bool keysMade = false;

}  // namespace

bool ztPyMakeKeys() {
  if (keysMade) return true;
  for (int i = 0; i < kZtPyKeyCount; ++i) {
    if (keyObjects[i]) continue;
    keyObjects[i] = ztPyInternedText(kKeyNames[i]);
    if (!keyObjects[i]) return false;
  }
  keysMade = true;
  return true;
}

PyObject* ztPyKey(ZtPyKey key) { return keyObjects[key]; }

const char* ztPyKeyName(ZtPyKey key) { return kKeyNames[key]; }
