#pragma once

// What every method shares: owned references, the one way a Python error
// unwinds to the method's boundary, the boundary itself (no C++ exception
// reaches the interpreter), and letting go of the interpreter lock around a
// library call.

#include <exception>
#include <memory>
#include <new>

#include "python/zt_py.h"

// Thrown once a Python error is set; the method's boundary returns null.
struct ZtPyRaised {};

// Sets the error and unwinds.
[[noreturn]] inline void ztPyRaise(PyObject* type, const char* text) {
  PyErr_SetString(type, text);
  throw ZtPyRaised();
}

// Hands item to the list, which owns it from then on. A list that cannot grow
// raises MemoryError (item then freed): a request must not go out short.
template <class List, class T>
void ztPyAppend(List& list, std::unique_ptr<T> item) {
  if (!item) return;
  if (!list.append(item.get())) ztPyRaise(PyExc_MemoryError, "a list cannot grow");
  item.release();
}
template <class List, class T>
void ztPyAppend(List& list, T* item) {
  ztPyAppend(list, std::unique_ptr<T>(item));
}

// An owned reference.
class ZtPyRef {
 public:
  ZtPyRef() = default;
  explicit ZtPyRef(PyObject* o) : o_(o) {}
  ZtPyRef(const ZtPyRef&) = delete;
  ZtPyRef& operator=(const ZtPyRef&) = delete;
  ZtPyRef(ZtPyRef&& other) noexcept : o_(other.release()) {}
  ZtPyRef& operator=(ZtPyRef&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~ZtPyRef() { Py_XDECREF(o_); }

  PyObject* get() const { return o_; }
  PyObject* release() {
    PyObject* o = o_;
    o_ = nullptr;
    return o;
  }
  void reset(PyObject* o = nullptr) {
    PyObject* old = o_;
    o_ = o;
    Py_XDECREF(old);
  }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  PyObject* o_ = nullptr;
};

// Takes a new reference from an interpreter call; null means its error is set.
inline ZtPyRef ztPyOwn(PyObject* o) {
  if (!o) throw ZtPyRaised();
  return ZtPyRef(o);
}

// A new reference to None.
inline PyObject* ztPyNone() {
  Py_INCREF(Py_None);
  return Py_None;
}

// Runs a method body. A result comes back with no error left pending; a
// failure becomes the Python exception: the one already set, MemoryError for
// a failed allocation, RuntimeError with the text of any other exception.
template <class F>
PyObject* ztPyGuard(F&& body) noexcept {
  try {
    PyObject* result = body();
    if (result && PyErr_Occurred()) PyErr_Clear();
    return result;
  } catch (const ZtPyRaised&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "internal error");
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
  }
  return nullptr;
}

// The interpreter lock is let go for the life of this object: other Python
// threads run meanwhile, and nothing of the Python interface may be used.
class ZtPyUnlocked {
 public:
  ZtPyUnlocked() : state_(PyEval_SaveThread()) {}
  ZtPyUnlocked(const ZtPyUnlocked&) = delete;
  ZtPyUnlocked& operator=(const ZtPyUnlocked&) = delete;
  ~ZtPyUnlocked() { PyEval_RestoreThread(state_); }

 private:
  PyThreadState* state_;
};

// Defines the method `name` of the table: its body sees the argument tuple
// `args` and runs inside the boundary.
#define ZT_PY_METHOD(name)                                             \
  static PyObject* ztMethodBody_##name(PyObject* args);                \
  PyObject* ztMethod_##name(PyObject*, PyObject* args) {               \
    return ztPyGuard([args] { return ztMethodBody_##name(args); });    \
  }                                                                    \
  static PyObject* ztMethodBody_##name(PyObject* args)
