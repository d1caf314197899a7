#include <benchmark/benchmark.h>

#include <string>

#include "foundation/zt_bignum.h"

namespace {

// Odd moduli and full-width exponents of the given size, made from a fixed
// pattern so that every run measures the same work.
ZtBigInteger patterned(int bits, unsigned seed, bool odd) {
  std::string digits;
  unsigned x = seed;
  for (int i = 0; i < bits / 4; ++i) {
    x = x * 1103515245u + 12345u;
    digits += "0123456789abcdef"[(x >> 16) & 15];
  }
  digits[0] = 'f';
  if (odd) digits.back() = 'b';
  ZtBigInteger v;
  v.fromHex(digits.c_str());
  return v;
}

// Arguments: the modulus's bits, and 1 for an exponent as wide as the
// modulus or 0 for the short public exponent passwords use.
void powModBench(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  ZtBigInteger modulus = patterned(bits, 1, true);
  ZtBigInteger base = ZtBigInteger::remainder(patterned(bits, 2, false), modulus);
  ZtBigInteger exponent = state.range(1) != 0 ? patterned(bits, 3, false) : ZtBigInteger(65537);
  ZtBigInteger result;
  for (auto _ : state) {
    ZtBigInteger::powMod(result, base, exponent, modulus);
    benchmark::DoNotOptimize(result);
  }
}

}  // namespace

BENCHMARK(powModBench)
    ->ArgNames({"bits", "wideExponent"})
    ->Args({256, 1})
    ->Args({2048, 1})
    ->Args({256, 0})
    ->Args({2048, 0})
    ->Unit(benchmark::kMicrosecond);
