#pragma once

// What the fuzz targets share: reading an input piece by piece, the records
// the factory makes, quiet standard output (the library logs every refusal
// there; ZT_FUZZ_VERBOSE keeps it) and a generator seeded alike each time.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zt_pack.h"
#include "foundation/zt_random.h"
#include "transport/zt_factory.h"

namespace ztfuzz {

using Bytes = std::vector<uint8_t>;

// The input front to back: single bytes for choices, the rest as it is.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  // The next byte, 0 once none is left.
  uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  const uint8_t* rest() const { return p_; }
  size_t left() const { return n_; }
  std::string restText() const { return std::string(reinterpret_cast<const char*>(p_), n_); }

 private:
  const uint8_t* p_;
  size_t n_;
};

// Cuts bytes at every occurrence of the separator.
inline std::vector<Bytes> splitAt(const uint8_t* p, size_t n, const char* separator) {
  const size_t k = std::strlen(separator);
  std::vector<Bytes> out;
  size_t start = 0;
  for (size_t i = 0; i + k <= n;) {
    if (std::memcmp(p + i, separator, k) == 0) {
      out.emplace_back(p + start, p + i);
      i += k;
      start = i;
    } else {
      ++i;
    }
  }
  out.emplace_back(p + start, p + n);
  return out;
}

inline void quietStdout() {
  static const bool done = [] {
    if (std::getenv("ZT_FUZZ_VERBOSE")) return true;
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 1);
      ::close(null);
    }
    return true;
  }();
  (void)done;
}

// The start of every execution: quiet output, and the generator (which sizes
// rebuilt hash tables) seeded alike, so that an input does the same each time.
inline void begin() {
  quietStdout();
  ztSeedRandom(1);
}

// The type ids the record factory makes, in order.
inline const std::vector<int>& creatableIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> out;
    for (int id = 0; id <= 1000; ++id) {
      std::unique_ptr<ZtPack> p(createPackObject(id));
      if (p) out.push_back(id);
    }
    return out;
  }();
  return ids;
}

// A new record of the creatable type that the byte picks.
inline std::unique_ptr<ZtPack> recordFor(uint8_t pick) {
  const std::vector<int>& ids = creatableIds();
  return std::unique_ptr<ZtPack>(createPackObject(ids[pick % ids.size()]));
}

// A broken promise of the library: abort, so that the input is kept.
#define ZT_FUZZ_CHECK(condition)                                                                  \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);         \
      std::abort();                                                                               \
    }                                                                                             \
  } while (0)

}  // namespace ztfuzz
