#pragma once

// The few interpreter calls whose names or meaning differ between Python 2
// and 3: module creation, integers, byte texts. Everything else of the C
// interface is the same in both and is used directly.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#if PY_MAJOR_VERSION >= 3
#error "only the Python 2.7 build exists so far"
#endif

// The C interface version the module is built for.
constexpr int kZtPyApiVersion = 1013;

// An entry point of the module: exported by name, nothing else is.
#define ZT_PY_INIT(name) extern "C" __attribute__((visibility("default"))) void init##name()

// Creates a module with its method table, no documentation and no self
// object; a borrowed reference, null with the error set on failure.
inline PyObject* ztPyCreateModule(const char* name, PyMethodDef* methods) {
  return Py_InitModule4(name, methods, nullptr, nullptr, kZtPyApiVersion);
}

// A dict with room for that many keys without growing.
inline PyObject* ztPyDictWithRoom(Py_ssize_t keys) { return _PyDict_NewPresized(keys); }

// --- Integers. Python 2 has two kinds: int (a C long) and long (any size).

inline bool ztPyIsInt(PyObject* o) { return PyInt_Check(o); }
inline bool ztPyIsLong(PyObject* o) { return PyLong_Check(o); }
inline bool ztPyIsIntOrLong(PyObject* o) { return PyInt_Check(o) || PyLong_Check(o); }
// The low 64 bits of an int or long in two's complement; never fails and
// leaves no error, whatever the size of the number.
inline uint64_t ztPyLowBits(PyObject* o) {
  return PyInt_Check(o) ? static_cast<uint64_t>(PyInt_AsUnsignedLongLongMask(o))
                        : static_cast<uint64_t>(PyLong_AsUnsignedLongLongMask(o));
}
// The decimal text of an int or long of any size (new reference).
inline PyObject* ztPyIntText(PyObject* o) { return PyObject_Str(o); }
// An int, the kind Python 2 code compares with plain numbers.
inline PyObject* ztPyInt(long v) { return PyInt_FromLong(v); }
// A long, for the methods whose results are longs.
inline PyObject* ztPyLong(long v) { return PyLong_FromLong(v); }

// --- Byte texts: str in Python 2.

inline bool ztPyIsText(PyObject* o) { return PyString_Check(o); }
// The bytes of a text object (ztPyIsText true); borrowed.
inline const char* ztPyTextData(PyObject* o) { return PyString_AS_STRING(o); }
inline Py_ssize_t ztPyTextSize(PyObject* o) { return PyString_GET_SIZE(o); }
inline PyObject* ztPyText(const char* bytes, Py_ssize_t n) { return PyString_FromStringAndSize(bytes, n); }
inline PyObject* ztPyText(const char* text) { return PyString_FromString(text); }
// A text object kept for the life of the process (dictionary keys).
inline PyObject* ztPyInternedText(const char* text) { return PyString_InternFromString(text); }

// A unicode object encoded by the interpreter's default encoding into a new
// text object; null (with the error set) when it does not encode.
inline bool ztPyIsUnicode(PyObject* o) { return PyUnicode_Check(o); }
inline PyObject* ztPyEncodeDefault(PyObject* unicode) { return PyUnicode_AsEncodedString(unicode, nullptr, nullptr); }
