#pragma once

// The library's one pseudo-random generator: the classic linear congruential
// generator with values 0..32767, which every "r * k / 32768" formula assumes.
// Process-wide and guarded; never the C library's rand().
int ztRand();
void ztSeedRandom(unsigned seed);
// Seeds from the current time, as the retry loops do before their first wait.
void ztSeedRandomFromTime();
