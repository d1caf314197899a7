#pragma once

// ZT_TEST_ASAN is defined when the program is built with AddressSanitizer.
// GCC says so with __SANITIZE_ADDRESS__; clang 14 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_TEST_ASAN 1
#endif
#endif

// ZT_TEST_TSAN likewise for ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define ZT_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZT_TEST_TSAN 1
#endif
#endif
