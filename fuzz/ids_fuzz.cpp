// The job and work id arguments of the command, log and history methods:
// up to eight arguments, one a line, read as the methods read their argument
// tuple. A line's first character picks its kind: "i" an int, "l" a long,
// "u" a unicode text, "f" a float, "n" None; any other line is a str as it
// stands. The frame bound is lowered so that an execution stays short.
#include <cstdlib>
#include <string>

#include "foundation/zt_range.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/python_fuzz.h"
#include "python/zt_conv.h"
#include "python/zt_py_call.h"

namespace {

PyObject* argument(const std::string& line) {
  const std::string body = line.empty() ? line : line.substr(1);
  switch (line.empty() ? 's' : line[0]) {
    case 'i': return PyInt_FromLong(std::strtol(body.c_str(), nullptr, 10));
    case 'l': {
      PyObject* v = PyLong_FromString(const_cast<char*>(body.c_str()), nullptr, 10);
      if (!v) PyErr_Clear();
      return v ? v : PyLong_FromLong(0);
    }
    case 'u': {
      PyObject* v = PyUnicode_DecodeUTF8(body.data(), static_cast<Py_ssize_t>(body.size()), "replace");
      if (!v) PyErr_Clear();
      return v ? v : PyUnicode_FromString("");
    }
    case 'f': return PyFloat_FromDouble(std::strtod(body.c_str(), nullptr));
    case 'n': Py_INCREF(Py_None); return Py_None;
    default: return PyString_FromStringAndSize(line.data(), static_cast<Py_ssize_t>(line.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  ztfuzz::startPython();
  static const bool bounded = [] {
    ztSetRangeFrameLimit(100000);
    return true;
  }();
  (void)bounded;
  std::vector<ztfuzz::Bytes> lines = ztfuzz::splitAt(data, size, "\n");
  if (lines.size() > 8) lines.resize(8);
  PyObject* args = PyTuple_New(static_cast<Py_ssize_t>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i)
    PyTuple_SET_ITEM(args, static_cast<Py_ssize_t>(i),
                     argument(std::string(lines[i].begin(), lines[i].end())));
  try {
    std::unique_ptr<ZtCommand> command = commandFromArguments(args);
    ZT_FUZZ_CHECK(!command->jobIdList().empty() || !command->workIdList().empty());
    for (int i = 0, n = command->jobIdList().count(); i < n && i < 64; ++i) command->jobIdList().at(i)->toString();
    for (int i = 0, n = command->workIdList().count(); i < n && i < 64; ++i) command->workIdList().at(i)->toString();
    command->pack();
  } catch (const ZtPyRaised&) {
    ZT_FUZZ_CHECK(PyErr_Occurred() != nullptr);
    PyErr_Clear();
  }
  Py_DECREF(args);
  return 0;
}
