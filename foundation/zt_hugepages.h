#pragma once

#include <cstddef>

// A buffer filled in one go costs more in faulting its pages in one by one
// than in the filling: asks for the whole huge pages inside [p, p + n) where
// the system gives them. A refusal changes nothing.
constexpr size_t kZtHugePage = size_t(2) << 20;
void ztAskForHugePages(void* p, size_t n) noexcept;
