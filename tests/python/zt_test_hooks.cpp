// _zt_test: the module's conversions, reachable from the Python tests without
// a supervisor. Records travel as their XML documents, which the tests write
// and read by hand.

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "foundation/zt_path.h"
#include "python/zt_conv.h"
#include "python/zt_package.h"
#include "records/zt_assignment.h"

namespace {

const char* kindOf(PyObject* args, PyObject** value) {
  const char* kind;
  if (!PyArg_ParseTuple(args, "sO", &kind, value)) throw ZtPyRaised();
  return kind;
}

PyObject* xmlOf(ZtPack* record) {
  if (!record) return ztPyNone();
  record->toXml();
  return ztPyText(reinterpret_cast<const char*>(record->buffer()), record->bufferLength());
}

template <class T>
PyObject* xmlOf(const std::unique_ptr<T>& record) {
  return xmlOf(record.get());
}

// record(kind, value): the XML document of the record a converter builds
// from value; None when the converter gives none.
PyObject* record(PyObject* args) {
  PyObject* v;
  const char* kind = kindOf(args, &v);
  auto is = [kind](const char* k) { return std::strcmp(kind, k) == 0; };
  if (is("field")) return xmlOf(dictToField(v));
  if (is("config")) return xmlOf(dictToConfig(v));
  if (is("pathmap")) return xmlOf(dictToPathMap(v));
  if (is("filter")) return xmlOf(dictToFilter(v));
  if (is("query")) return xmlOf(dictToQuery(v));
  if (is("query_if")) return xmlOf(queryFromDict(v));
  if (is("command")) return xmlOf(commandFromDict(v));
  if (is("command_if")) return xmlOf(commandFromDictIfAny(v));
  if (is("modify")) return xmlOf(dictToModifyCommand(v));
  if (is("job")) return xmlOf(dictToJob(v));
  if (is("work")) return xmlOf(dictToWork(v));
  if (is("subjob")) return xmlOf(dictToSubjob(v));
  if (is("callback")) return xmlOf(dictToCallback(v));
  if (is("filter_dict")) {
    ZtFilterList filters;
    addFilterDict(v, filters);
    return xmlOf(&filters);
  }
  if (is("arguments")) {
    if (!PyTuple_Check(v)) ztPyRaise(PyExc_TypeError, "arguments: a tuple");
    return xmlOf(commandFromArguments(v));
  }
  ztPyRaise(PyExc_ValueError, kind);
}

template <class T>
std::unique_ptr<T> fromXml(PyObject* text) {
  if (!ztPyIsText(text)) ztPyRaise(PyExc_TypeError, "an XML document");
  auto r = std::make_unique<T>();
  if (r->fromXml(ztPyTextData(text), static_cast<int>(ztPyTextSize(text))) != kZtXmlOk)
    ztPyRaise(PyExc_ValueError, "the XML document does not read");
  return r;
}

// todict(kind, xml): the dict a converter makes of the record in the document.
PyObject* todict(PyObject* args) {
  PyObject* v;
  const char* kind = kindOf(args, &v);
  auto is = [kind](const char* k) { return std::strcmp(kind, k) == 0; };
  if (is("job")) return jobToDict(*fromXml<ZtJob>(v));
  if (is("work")) return workToDict(fromXml<ZtWork>(v).get());
  if (is("subjob")) return subjobToDict(fromXml<ZtSubjob>(v).get());
  if (is("callback")) return callbackToDict(fromXml<ZtCallback>(v).get());
  if (is("log")) return logToDict(*fromXml<ZtLog>(v));
  if (is("history")) return historyToDict(*fromXml<ZtHistory>(v));
  if (is("host")) return hostToDict(*fromXml<ZtHost>(v));
  if (is("result")) return commandResultToDict(fromXml<ZtResult>(v).get());
  if (is("config")) return configToDict(fromXml<ZtConfig>(v).get());
  if (is("pathmap")) return pathMapToDict(fromXml<ZtPathMap>(v).get());
  ztPyRaise(PyExc_ValueError, kind);
}

// A record from a converter, through its binary document into a fresh
// record, and that one to a dict; None when the converter gives no record.
template <class T, class From, class To>
PyObject* viaBinary(PyObject* v, From from, To to) {
  auto record = from(v);
  if (!record) return ztPyNone();
  record->pack();
  T back;
  back.unpack(record->buffer(), record->bufferLength());
  return to(back);
}

// roundtrip(kind, value): value through a converter into a record, through
// the record's binary document, and back into a dict.
PyObject* roundtrip(PyObject* args) {
  PyObject* v;
  const char* kind = kindOf(args, &v);
  auto is = [kind](const char* k) { return std::strcmp(kind, k) == 0; };
  if (is("job")) return viaBinary<ZtJob>(v, dictToJob, [](const ZtJob& r) { return jobToDict(r); });
  if (is("work")) return viaBinary<ZtWork>(v, dictToWork, [](const ZtWork& r) { return workToDict(&r); });
  if (is("subjob")) return viaBinary<ZtSubjob>(v, dictToSubjob, [](const ZtSubjob& r) { return subjobToDict(&r); });
  if (is("callback"))
    return viaBinary<ZtCallback>(v, dictToCallback, [](const ZtCallback& r) { return callbackToDict(&r); });
  if (is("pathmap"))
    return viaBinary<ZtPathMap>(v, dictToPathMap, [](const ZtPathMap& r) { return pathMapToDict(&r); });
  if (is("config")) {
    auto config = dictToConfig(v);
    return config ? configToDict(config.get()) : ztPyNone();
  }
  ztPyRaise(PyExc_ValueError, kind);
}

PyObject* convertPath(PyObject* args) {
  const char* path;
  PyObject* mapDict;
  if (!PyArg_ParseTuple(args, "sO", &path, &mapDict)) return nullptr;
  auto map = dictToPathMap(mapDict);
  if (!map) return ztPyNone();
  return pyText(ZtPath(path).map(*map));
}

PyObject* toString(PyObject* args) {
  PyObject* v;
  if (!PyArg_ParseTuple(args, "O", &v)) return nullptr;
  return pyText(pyObjectToString(v));
}

PyObject* toInt(PyObject* args) {
  PyObject* v;
  if (!PyArg_ParseTuple(args, "O", &v)) return nullptr;
  return ztPyInt(pyObjectToInt(v));
}

PyObject* packageText(PyObject* args) {
  PyObject* v;
  if (!PyArg_ParseTuple(args, "O", &v)) return nullptr;
  return pyText(pyPackageText(v));
}

PyObject* packageValue(PyObject* args) {
  const char* text;
  Py_ssize_t n;
  if (!PyArg_ParseTuple(args, "s#", &text, &n)) return nullptr;
  return pyPackageValue(ZtString(text, static_cast<int>(n)));
}

// assignment(job, subjob, pathmap, develop, xml): the binary document of an
// assignment made of those dicts (its XML document when xml is true).
PyObject* assignment(PyObject* args) {
  PyObject *job, *subjob, *map;
  int develop, xml;
  if (!PyArg_ParseTuple(args, "OOOii", &job, &subjob, &map, &develop, &xml)) return nullptr;
  ZtAssignment a;
  if (auto j = dictToJob(job)) {
    if (!a.job().copyFrom(*j)) {
      PyErr_SetString(PyExc_RuntimeError, "the job does not copy");
      return nullptr;
    }
  }
  if (auto s = dictToSubjob(subjob)) a.subjob() = *s;
  if (auto m = dictToPathMap(map)) a.pathMap() = *m;
  a.setDevelop(develop != 0);
  if (xml) return xmlOf(&a);
  a.pack();
  return ztPyText(reinterpret_cast<const char*>(a.buffer()), a.bufferLength());
}

// throw(kind): a C++ exception out of a body, as a library call might throw it.
PyObject* throwFromBody(PyObject* args) {
  const char* kind;
  if (!PyArg_ParseTuple(args, "s", &kind)) return nullptr;
  if (std::strcmp(kind, "bad_alloc") == 0) throw std::bad_alloc();
  if (std::strcmp(kind, "runtime_error") == 0) throw std::runtime_error("from the library");
  if (std::strcmp(kind, "unlocked") == 0) {
    ZtPyUnlocked unlocked;
    throw std::length_error("while unlocked");
  }
  throw 42;
}

#define ZT_HOOK(name, fn)                                                                         \
  {                                                                                               \
    name, [](PyObject*, PyObject* args) { return ztPyGuard([args] { return fn(args); }); }, \
        METH_VARARGS, ""                                                                          \
  }

PyMethodDef kHooks[] = {
    ZT_HOOK("record", record),
    ZT_HOOK("todict", todict),
    ZT_HOOK("roundtrip", roundtrip),
    ZT_HOOK("convertpath", convertPath),
    ZT_HOOK("to_string", toString),
    ZT_HOOK("to_int", toInt),
    ZT_HOOK("package_text", packageText),
    ZT_HOOK("package_value", packageValue),
    ZT_HOOK("assignment", assignment),
    ZT_HOOK("throw", throwFromBody),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

ZT_PY_INIT(_zt_test) {
  if (ztPyMakeKeys()) ztPyCreateModule("_zt_test", kHooks);
}
