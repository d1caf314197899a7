#include "foundation/zt_list_read.h"

namespace {

std::atomic<int64_t> parallelReadBytes{kZtParallelReadBytes};

}  // namespace

void ztSetParallelReadBytes(int64_t bytes) noexcept {
  parallelReadBytes.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

int64_t ztParallelReadBytes() noexcept { return parallelReadBytes.load(std::memory_order_relaxed); }
