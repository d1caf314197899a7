#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "python/zt_conv.h"

ZtString pyObjectToString(PyObject* o) {
  if (!o || o == Py_None) return ZtString();
  if (ztPyIsText(o)) return ZtString(ztPyTextData(o), static_cast<int>(ztPyTextSize(o)));
  if (ztPyIsIntOrLong(o)) {
    int overflow = 0;
    long long v = PyLong_Check(o) ? PyLong_AsLongLongAndOverflow(o, &overflow) : PyInt_AS_LONG(o);
    if (!overflow && !(v == -1 && PyErr_Occurred())) {
      char digits[24];
      int n = std::snprintf(digits, sizeof digits, "%lld", v);
      return ZtString(digits, n);
    }
    PyErr_Clear();
    ZtPyRef text(PyNumber_ToBase(o, 10));
    if (text && ztPyIsText(text.get())) return ZtString(ztPyTextData(text.get()), static_cast<int>(ztPyTextSize(text.get())));
    PyErr_Clear();
  }
  return ZtString();
}

namespace {

// The leading decimal number of a str, as strtoll reads it (saturated).
long long leadingNumber(PyObject* text) {
  return std::strtoll(ztPyTextData(text), nullptr, 10);
}

}  // namespace

int pyObjectToInt(PyObject* o) {
  if (!o) return 0;
  if (ztPyIsIntOrLong(o)) return static_cast<int>(static_cast<uint32_t>(ztPyLowBits(o)));
  if (ztPyIsText(o)) {
    long long v = leadingNumber(o);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  }
  return 0;
}

int64_t pyObjectToInt64(PyObject* o) {
  if (!o) return 0;
  if (ztPyIsIntOrLong(o)) return static_cast<int64_t>(ztPyLowBits(o));
  if (ztPyIsText(o)) return leadingNumber(o);
  return 0;
}

bool pyReadText(PyObject* o, ZtString& out) {
  if (!o) return false;
  if (ztPyIsText(o)) {
    out.setBytes(ztPyTextData(o), static_cast<int>(ztPyTextSize(o)));
    return true;
  }
  if (ztPyIsUnicode(o)) {
    ZtPyRef encoded(ztPyEncodeDefault(o));
    if (!encoded || !ztPyIsText(encoded.get())) {
      PyErr_Clear();
      return false;
    }
    out.setBytes(ztPyTextData(encoded.get()), static_cast<int>(ztPyTextSize(encoded.get())));
    return true;
  }
  return false;
}

void pyTimeFromUnix(int64_t unixSeconds, ZtTime& out) {
  // Wraps like the 32-bit count it is, but only once the epoch is taken off,
  // so every time up to 2068 survives.
  uint64_t raw = static_cast<uint64_t>(unixSeconds) - static_cast<uint64_t>(kZtTimeEpochOffset);
  out.setValue(static_cast<int>(static_cast<uint32_t>(raw)));
}

PyObject* pyTimeToUnix(const ZtTime& t) { return pyInt64(static_cast<int64_t>(t.value()) + kZtTimeEpochOffset); }

PyObject* pyText(const ZtString& s) { return ztPyText(s.c_str(), s.length()); }

PyObject* pyInt64(int64_t v) {
  if (v >= LONG_MIN && v <= LONG_MAX) return ztPyInt(static_cast<long>(v));
  return PyLong_FromLongLong(v);
}

bool pyReadInt(PyObject* dict, ZtPyKey key, int& out) {
  PyObject* v = pyDictGet(dict, key);
  if (!v) return false;
  out = pyObjectToInt(v);
  return true;
}

bool pyReadText(PyObject* dict, ZtPyKey key, ZtString& out) {
  PyObject* v = pyDictGet(dict, key);
  return v && pyReadText(v, out);
}

bool pyReadStatus(PyObject* dict, ZtPyKey key, ZtStatus& out) {
  ZtString name;
  if (!pyReadText(dict, key, name)) return false;
  out.setName(name);
  return true;
}

bool pyReadTime(PyObject* dict, ZtPyKey key, ZtTime& out) {
  PyObject* v = pyDictGet(dict, key);
  if (!v) return false;
  pyTimeFromUnix(pyObjectToInt64(v), out);
  return true;
}

void ZtPyDict::set(ZtPyKey key, PyObject* v) {
  ZtPyRef value = ztPyOwn(v);
  if (PyDict_SetItem(dict_.get(), ztPyKey(key), value.get()) < 0) throw ZtPyRaised();
}

// --- Fields, configurations, path maps.

std::unique_ptr<ZtField> dictToField(PyObject* o) {
  if (!o || !PyDict_Check(o)) return nullptr;
  auto field = std::make_unique<ZtField>();
  ZtString text;
  if (pyReadText(o, kKey_value, text)) field->set(text);
  ZtString sign;
  if (pyReadText(o, kKey_sign, sign) && !sign.empty()) field->setSign(sign.at(0));
  return field;
}

namespace {

// Calls f(key, value) for each entry whose key and value are both texts, in
// the order of the dict's key list.
template <class F>
void forEachTextPair(PyObject* dict, F&& f) {
  ZtPyRef keys = ztPyOwn(PyDict_Keys(dict));
  for (Py_ssize_t i = 0, n = PyList_GET_SIZE(keys.get()); i < n; ++i) {
    PyObject* k = PyList_GET_ITEM(keys.get(), i);
    PyObject* v = PyDict_GetItem(dict, k);
    ZtString key, value;
    if (v && pyReadText(k, key) && pyReadText(v, value)) f(key, value);
  }
}

}  // namespace

std::unique_ptr<ZtConfig> dictToConfig(PyObject* o) {
  if (!o || !PyDict_Check(o)) return nullptr;
  auto config = std::make_unique<ZtConfig>();
  forEachTextPair(o, [&](const ZtString& key, const ZtString& value) { config->set(key, value); });
  return config;
}

PyObject* configToDict(const ZtConfig* config) {
  ZtPyRef out = ztPyOwn(PyDict_New());
  if (!config) return out.release();
  ZtStringList keys;
  config->keys(keys);
  for (int i = 0, n = keys.count(); i < n; ++i) {
    const ZtString& key = *keys.at(i);
    ZtPyRef k = ztPyOwn(pyText(key));
    ZtPyRef v = ztPyOwn(pyText(config->get(key)));
    if (PyDict_SetItem(out.get(), k.get(), v.get()) < 0) throw ZtPyRaised();
  }
  return out.release();
}

PyObject* pathMapToDict(const ZtPathMap* map) {
  ZtPyDict out;
  if (!map || map->isEmpty()) return out.release();
  ZtPyRef direct = ztPyOwn(PyDict_New());
  map->directMap().forEach([&](const ZtString& from, ZtString* const& to) {
    ZtPyRef k = ztPyOwn(pyText(from));
    ZtPyRef v = ztPyOwn(pyText(to ? *to : ZtString()));
    if (PyDict_SetItem(direct.get(), k.get(), v.get()) < 0) throw ZtPyRaised();
  });
  out.set(kKey_directmap, direct.release());
  return out.release();
}

std::unique_ptr<ZtPathMap> dictToPathMap(PyObject* o) {
  if (!o || !PyDict_Check(o)) return nullptr;
  PyObject* direct = pyDictGet(o, kKey_directmap);
  if (direct && !PyDict_Check(direct)) return nullptr;
  auto map = std::make_unique<ZtPathMap>();
  if (direct) forEachTextPair(direct, [&](const ZtString& from, const ZtString& to) { map->add(from, to); });
  return map;
}
