#pragma once

#include <cstddef>
#include <new>

#include "foundation/zt_alloc.h"

// Root of the library's classes. Their objects come from the small-block
// pool; the virtual destructor hands operator delete the size of the whole
// object, whatever pointer it is deleted through.
class ZtBase {
 public:
  virtual ~ZtBase() = default;
  virtual int typeId() const = 0;

  static void* operator new(size_t n) { return ztAllocate(n); }
  static void operator delete(void* p, size_t n) noexcept { ztRelease(p, n); }
};
