/*
 * Turns Python values into a tree of package nodes and back, and the tree into text and back. fill
 * walks a value downwards and adds nodes as it goes, and toPython rebuilds a value from the
 * finished tree. The tree does not record types: whether the first child has a name decides
 * between dict and list, and numbers come back as text.
 */
#include <cstdio>
#include <string>

#include "python/zt_conv.h"
#include "python/zt_package.h"

namespace {

// Copies by length, so a zero byte inside the text does not cut it short.
std::string bytesOf(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

PyObject* pyBytes(const std::string& s) { return ztPyText(s.data(), static_cast<Py_ssize_t>(s.size())); }

// The parent owns the child. The returned pointer stays good after the move, because only
// ownership moves and not the node.
PackageNode* newChild(PackageNode& parent) {
  std::unique_ptr<PackageNode> child = PackageNode::create();
  PackageNode* lent = child.get();
  parent.addChild(std::move(child));
  return lent;
}

// Ties the number in the text to the constant: changing one alone stops the build.
static_assert(PackageNode::kMaxDepth == 200, "the message below names the limit");
[[noreturn]] void tooDeep() { ztPyRaise(PyExc_RuntimeError, "package nested deeper than 200 levels"); }

// The reader makes a list of a node whose first child has no name, and keys
// "" any later child without one: an empty key is written after the named
// ones, so that a dict that has any other key reads back as that dict.
void fill(PyObject* o, PackageNode& node, int depth) {
  // The root is depth 0, so a value at depth 200 is still accepted and one at 201 raises. This
  // also ends a list that contains itself.
  if (depth > PackageNode::kMaxDepth) tooDeep();
  if (PyTuple_Check(o) || PyList_Check(o)) {
    // Items are read one by one: converting an item may change the list.
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) {
      PyObject* item = PySequence_Fast_GET_ITEM(o, i);
      // The list only lends the item; this reference keeps it alive if the list drops it
      // meanwhile.
      Py_INCREF(item);
      ZtPyRef hold(item);
      fill(item, *newChild(node), depth + 1);
    }
    return;
  }
  if (PyDict_Check(o)) {
    ZtPyRef keys = ztPyOwn(PyDict_Keys(o));
    // Named keys go first, then the empty one: {"": 1, "a": 2} is stored as "a", then "".
    for (bool unnamed : {false, true}) {
      for (Py_ssize_t i = 0, n = PyList_GET_SIZE(keys.get()); i < n; ++i) {
        PyObject* key = PyList_GET_ITEM(keys.get(), i);
        std::string name = bytesOf(pyObjectToString(key));
        if (name.empty() != unnamed) continue;
        PyObject* value = PyDict_GetItem(o, key);
        PackageNode* child = newChild(node);
        child->setName(name);
        if (!value) continue;
        Py_INCREF(value);
        ZtPyRef hold(value);
        fill(value, *child, depth + 1);
      }
    }
    return;
  }
  if (ztPyIsText(o) || ztPyIsIntOrLong(o)) {
    node.setValue(bytesOf(pyObjectToString(o)));
    return;
  }
  if (o != Py_None && PyMapping_Check(o)) {
    ZtPyRef keys(PyObject_CallMethod(o, const_cast<char*>("keys"), nullptr));
    if (keys && PyList_Check(keys.get())) {
      ZtPyRef hold(ztPyOwn(PySequence_List(keys.get())));  // looking up may change the key list
      for (bool unnamed : {false, true}) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(hold.get()); ++i) {
          PyObject* key = PyList_GET_ITEM(hold.get(), i);
          // Keys that are not text are skipped here, while a real dict has them converted to text.
          if (!ztPyIsText(key) || (ztPyTextSize(key) == 0) != unnamed) continue;
          ZtPyRef value(PyObject_GetItem(o, key));
          // A failed lookup drops the key before any node is made for it.
          if (!value) {
            PyErr_Clear();
            continue;
          }
          PackageNode* child = newChild(node);
          child->setName(bytesOf(pyObjectToString(key)));
          fill(value.get(), *child, depth + 1);
        }
      }
      return;
    }
    // The keys() call may have failed; its error must not stay pending while the conversion goes
    // on.
    PyErr_Clear();
  }
  if (o == Py_None) {
    // None and an empty text are stored alike, and both read back as None.
    node.setValue(std::string());
    return;
  }
  std::fputs("unrecognized object encountered during conversion.\n", stdout);
  std::fflush(stdout);
}

PyObject* toPython(const PackageNode* node) {
  if (!node) return ztPyNone();
  int n = node->childCount();
  if (n == 0) return node->valueLength() == 0 ? ztPyNone() : pyBytes(node->value());
  if (node->child(0)->hasName()) {
    ZtPyRef dict = ztPyOwn(PyDict_New());
    for (int i = 0; i < n; ++i) {
      const PackageNode* child = node->child(i);
      ZtPyRef key = ztPyOwn(pyBytes(child->name()));
      ZtPyRef value = ztPyOwn(toPython(child));
      // When names repeat, the last child's value is kept.
      if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw ZtPyRaised();
    }
    return dict.release();
  }
  ZtPyRef list = ztPyOwn(PyList_New(n));
  // PyList_SET_ITEM takes over the reference, hence the release.
  for (int i = 0; i < n; ++i) PyList_SET_ITEM(list.get(), i, ztPyOwn(toPython(node->child(i))).release());
  return list.release();
}

}  // namespace

void pythonToPackObj(PyObject* o, PackageNode& node) { fill(o, node, 0); }

PyObject* packObjToPython(const PackageNode* node) { return toPython(node); }

ZtString pyPackageText(PyObject* o) {
  std::unique_ptr<PackageNode> root = PackageNode::create();
  pythonToPackObj(o, *root);
  std::string text = packageToString(*root);
  return ZtString(text.data(), static_cast<int>(text.size()));
}

PyObject* pyPackageValue(const ZtString& text) {
  std::unique_ptr<PackageNode> root;
  // Only excessive depth raises here; after any other outcome the root is converted as it stands,
  // a null one to None.
  if (packageFromString(bytesOf(text), root) == PackageParse::TooDeep) tooDeep();
  return packObjToPython(root.get());
}

// False, with out untouched, when the key is missing.
bool pyReadPackage(PyObject* dict, ZtPyKey key, ZtString& out) {
  PyObject* v = pyDictGet(dict, key);
  if (!v) return false;
  out = pyPackageText(v);
  return true;
}

void ZtPyDict::setPackage(ZtPyKey key, const ZtString& text) { set(key, pyPackageValue(text)); }
