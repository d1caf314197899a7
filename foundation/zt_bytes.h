#pragma once

// Byte helpers of the packers and strings: short copies without a call, and
// fetching ahead.

#include <cstddef>
#include <cstdint>
#include <cstring>

// Asks for an object's bytes ahead of their use. Always inlined, as is every
// function made of such calls alone: the compiler takes a call of one for a
// call that does nothing, and drops it.
[[gnu::always_inline]] inline void ztPrefetch(const void* object, size_t size) {
  const char* p = static_cast<const char*>(object);
  for (size_t at = 0; at < size; at += 64) __builtin_prefetch(p + at);
}

// Copies n bytes; short runs, the usual case of a field's text, without a call.
[[gnu::always_inline]] inline void ztCopyBytes(uint8_t* to, const char* from, int n) {
  if (n > 16) {
    std::memcpy(to, from, static_cast<size_t>(n));
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    to[0] = static_cast<uint8_t>(from[0]);
    to[n / 2] = static_cast<uint8_t>(from[n / 2]);
    to[n - 1] = static_cast<uint8_t>(from[n - 1]);
  }
}

// ztCopyBytes for text: the end of the copy.
[[gnu::always_inline]] inline char* ztCopyIn(char* d, const char* s, int n) {
  ztCopyBytes(reinterpret_cast<uint8_t*>(d), s, n);
  return d + n;
}
