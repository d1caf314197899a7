// An XML document read by a record the factory makes (the first byte picks
// its type); what it accepts is written again in both forms.
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztfuzz::begin();
  ztfuzz::Input in(data, size);
  std::unique_ptr<ZtPack> record = ztfuzz::recordFor(in.byte());
  const int rc = record->fromXml(reinterpret_cast<const char*>(in.rest()), static_cast<int>(in.left()));
  ZT_FUZZ_CHECK(rc == kZtXmlOk || rc == kZtXmlNoVersion || rc == kZtXmlBadVersion || rc == kZtXmlMalformed ||
                rc == kZtXmlTooDeep || rc == kZtXmlTooLarge);
  if (rc != kZtXmlOk) return 0;
  record->toXml();
  record->pack();
  return 0;
}
