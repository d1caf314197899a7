#pragma once

#include <cstring>

#include "foundation/zt_string.h"

// One entry of a name table: a fixed code and its name. Names compare byte for
// byte (upper and lower case differ).
struct ZtNameCode {
  int code;
  const char* name;
};

inline bool ztIsName(const ZtString& text, const char* name) {
  size_t n = std::strlen(name);
  return static_cast<size_t>(text.length()) == n && std::memcmp(text.c_str(), name, n) == 0;
}

// The code of the first entry named text, or miss.
template <int N>
int ztCodeOfName(const ZtNameCode (&table)[N], const ZtString& text, int miss) {
  for (const ZtNameCode& e : table)
    if (ztIsName(text, e.name)) return e.code;
  return miss;
}

// The name of the first entry with code, or miss.
template <int N>
const char* ztNameOfCode(const ZtNameCode (&table)[N], int code, const char* miss) {
  for (const ZtNameCode& e : table)
    if (e.code == code) return e.name;
  return miss;
}
