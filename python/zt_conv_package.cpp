#include <cstdio>

#include "python/zt_conv.h"
#include "python/zt_package.h"

namespace {

static_assert(kZtMaxPackageDepth == 200, "the message below names the limit");
[[noreturn]] void tooDeep() { ztPyRaise(PyExc_RuntimeError, "package nested deeper than 200 levels"); }

void fill(PyObject* o, ZtPackageNode& node, int depth) {
  if (depth > kZtMaxPackageDepth) tooDeep();
  if (PyTuple_Check(o) || PyList_Check(o)) {
    // Items are read one by one: converting an item may change the list.
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) {
      PyObject* item = PySequence_Fast_GET_ITEM(o, i);
      Py_INCREF(item);
      ZtPyRef hold(item);
      fill(item, *node.addChild(), depth + 1);
    }
    return;
  }
  if (PyDict_Check(o)) {
    ZtPyRef keys = ztPyOwn(PyDict_Keys(o));
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(keys.get()); i < n; ++i) {
      PyObject* key = PyList_GET_ITEM(keys.get(), i);
      PyObject* value = PyDict_GetItem(o, key);
      ZtPackageNode* child = node.addChild();
      child->setName(pyObjectToString(key));
      if (!value) continue;
      Py_INCREF(value);
      ZtPyRef hold(value);
      fill(value, *child, depth + 1);
    }
    return;
  }
  if (ztPyIsText(o) || ztPyIsIntOrLong(o)) {
    node.setValue(pyObjectToString(o));
    return;
  }
  if (o != Py_None && PyMapping_Check(o)) {
    ZtPyRef keys(PyMapping_Keys(o));
    if (keys && PyList_Check(keys.get())) {
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i) {
        PyObject* key = PyList_GET_ITEM(keys.get(), i);
        if (!ztPyIsText(key)) continue;
        ZtPyRef value(PyObject_GetItem(o, key));
        if (!value) {
          PyErr_Clear();
          continue;
        }
        ZtPackageNode* child = node.addChild();
        child->setName(pyObjectToString(key));
        fill(value.get(), *child, depth + 1);
      }
      return;
    }
    PyErr_Clear();
  }
  if (o == Py_None) {
    node.setValue(ZtString());
    return;
  }
  std::fputs("unrecognized object encountered during conversion.\n", stdout);
  std::fflush(stdout);
}

PyObject* toPython(const ZtPackageNode* node) {
  if (!node) return ztPyNone();
  int n = node->childCount();
  if (n == 0) return node->value().empty() ? ztPyNone() : pyText(node->value());
  if (!node->child(0)->name().empty()) {
    ZtPyRef dict = ztPyOwn(PyDict_New());
    for (int i = 0; i < n; ++i) {
      const ZtPackageNode* child = node->child(i);
      ZtPyRef key = ztPyOwn(pyText(child->name()));
      ZtPyRef value = ztPyOwn(toPython(child));
      if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw ZtPyRaised();
    }
    return dict.release();
  }
  ZtPyRef list = ztPyOwn(PyList_New(n));
  for (int i = 0; i < n; ++i) PyList_SET_ITEM(list.get(), i, ztPyOwn(toPython(node->child(i))).release());
  return list.release();
}

}  // namespace

void pythonToPackObj(PyObject* o, ZtPackageNode& node) { fill(o, node, 1); }

PyObject* packObjToPython(const ZtPackageNode* node) { return toPython(node); }

ZtString pyPackageText(PyObject* o) {
  ZtPackageNode root;
  pythonToPackObj(o, root);
  return packageToString(root);
}

PyObject* pyPackageValue(const ZtString& text) {
  std::unique_ptr<ZtPackageNode> root;
  if (packageFromString(text, root) == kZtPackageTooDeep) tooDeep();
  return packObjToPython(root.get());
}

bool pyReadPackage(PyObject* dict, ZtPyKey key, ZtString& out) {
  PyObject* v = pyDictGet(dict, key);
  if (!v) return false;
  out = pyPackageText(v);
  return true;
}

void ZtPyDict::setPackage(ZtPyKey key, const ZtString& text) { set(key, pyPackageValue(text)); }
