#pragma once

#include <cstdint>

// The local clock, in seconds since 1970. Every reading of the library's time
// goes through here so that tests can put in a clock of their own.
int64_t ztClockSeconds();

using ZtClockFunction = int64_t (*)();
// Replaces the clock; a null function puts the system clock back.
void ztSetClock(ZtClockFunction clock);
