#pragma once

// An interpreter of the target's own, started once, for the targets that go
// through the module's conversions.

#include "python/zt_py.h"
#include "python/zt_py_keys.h"

// The interpreter's objects live in its own arenas, which the leak checker
// does not scan: what they alone hold looks lost. The library's records do not
// come from the interpreter, so their leaks still show.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython2.7.so\n"; }

namespace ztfuzz {

inline void startPython() {
  static const bool started = [] {
    // Set once and read by the interpreter for the rest of the process.
    static char home[] = ZT_FUZZ_PYTHON_HOME;
    Py_SetPythonHome(home);
    Py_NoSiteFlag = 1;
    Py_InitializeEx(0);
    return ztPyMakeKeys();
  }();
  if (!started) std::abort();
}

}  // namespace ztfuzz
