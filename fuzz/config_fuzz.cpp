// Configuration text (zt.conf and what supervisors and workers send): parsed,
// every value written back in the form the writer picks, and the text used
// as a template for the settings. A value the writer says it wrote intact
// must read back as it was.
#include "foundation/zt_config.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  const ZtString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  ZtConfig config;
  config.fromText(text);
  ZtStringList keys;
  config.keys(keys);
  for (int i = 0, n = keys.count(); i < n && i < 16; ++i) {
    const ZtString& value = config.get(*keys.at(i));
    ZtString written;
    if (!ZtConfig::formatValue(value, written)) continue;
    ZtString line("k = ");
    line += written;
    line += "\n";
    ZtConfig back;
    back.fromText(line);
    ZT_FUZZ_CHECK(back.get("k") == value);
  }
  ZtString filled;
  config.fillTemplate(filled, text);
  config.pack();
  return 0;
}
