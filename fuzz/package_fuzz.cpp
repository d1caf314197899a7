// Job package text (the package and result fields of jobs and work items):
// read into Python values as the module hands it out, and those values
// written back as text. The text the writer makes reads back to the same
// text.
#include <string>

#include "fuzz/fuzz_util.h"
#include "fuzz/python_fuzz.h"
#include "python/zt_conv.h"
#include "python/zt_package.h"
#include "python/zt_py_call.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  ztfuzz::startPython();
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::unique_ptr<PackageNode> root;
  if (packageFromString(text, root) == PackageParse::Ok && root) {
    const std::string written = packageToString(*root);
    std::unique_ptr<PackageNode> again;
    ZT_FUZZ_CHECK(packageFromString(written, again) == PackageParse::Ok && again);
    ZT_FUZZ_CHECK(packageToString(*again) == written);
  }

  try {
    ZtPyRef value(pyPackageValue(ZtString(text.data(), static_cast<int>(text.size()))));
    ZT_FUZZ_CHECK(value.get() != nullptr);
    pyPackageText(value.get());
  } catch (const ZtPyRaised&) {
    ZT_FUZZ_CHECK(PyErr_Occurred() != nullptr);
    PyErr_Clear();
  }
  return 0;
}
