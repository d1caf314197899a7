#pragma once

// Library calls made with the interpreter lock let go, for the methods that
// wait on a peer.

#include "python/zt_py_call.h"

// f's result; nothing of the Python interface may be used inside f.
template <class F>
auto ztPyWithoutLock(F&& f) {
  ZtPyUnlocked unlocked;
  return f();
}

// Fills out by op(out) with the lock let go. A failure leaves out empty, also
// when the operation had taken some records in before it failed.
template <class List, class Op>
bool ztPyFetch(List& out, Op&& op) {
  bool ok = ztPyWithoutLock([&] { return op(out); });
  if (!ok) out.clear();
  return ok;
}
