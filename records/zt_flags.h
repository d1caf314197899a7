#pragma once

#include "foundation/zt_string.h"

// Bit sets of flags written as comma-separated names ("0" when no named bit is
// set) and read from such a list or from a plain number.
ZtString jobFlagsToString(int flags);
int jobFlagsFromString(const ZtString& text);
ZtString hostFlagsToString(int flags);
int clientFlagsFromString(const ZtString& text);
