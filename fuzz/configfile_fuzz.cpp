// A sectioned configuration file (job.conf, callbacks, path maps): headers,
// parents, addressed keys, quoted and braced values, references; every
// section it made is looked at.
#include "foundation/zt_configfile.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  const ZtString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  ZtConfigFile file;
  file.parse(text);
  ZtStringList names;
  file.sectionNames(names);
  ZT_FUZZ_CHECK(names.count() == file.sectionCount());
  for (int i = 0, n = names.count(); i < n && i < 64; ++i) {
    ZtConfig* section = file.getSection(*names.at(i));
    ZT_FUZZ_CHECK(section != nullptr);
    ZtStringList keys;
    section->keys(keys);
    for (int k = 0, m = keys.count(); k < m && k < 16; ++k) section->get(*keys.at(k));
  }
  std::vector<ZtConfigFile::Token> tokens;
  ZtConfigFile::tokenize(text, tokens);
  return 0;
}
