#include "pack_test_records.h"

// The shared records of pack_test_records.h, for every pack test (in both
// foundation test programs).
ZT_RECORD_DEFINE(zttest::Inner)
ZT_RECORD_DEFINE(zttest::AllKinds)
ZT_RECORD_DEFINE(zttest::Holder)
ZT_RECORD_DEFINE(zttest::Outer)
ZT_RECORD_DEFINE(zttest::Containers)
