#pragma once

// The one sleep of the library: every retry wait, busy wait and back-off
// goes through here, so that tests can put in a sleep of their own and run a
// loop of a thousand waits in milliseconds.
void ztSleepMs(int ms);

using ZtSleepFunction = void (*)(int ms);
// Replaces the sleep; a null function puts the system sleep back.
void ztSetSleep(ZtSleepFunction sleep);
