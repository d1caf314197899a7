#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// File primitives of the POSIX layer.

// Largest file the library reads whole into memory.
constexpr int64_t kZtMaxReadFileBytes = int64_t(1) << 30;

// True when path names an existing file or directory.
bool ztPathExists(const char* path);

// Reads a whole regular file. False (with a reason in *why when given) when it
// cannot be opened or read, or is larger than maxBytes.
bool ztReadWholeFile(const char* path, std::string& out, int64_t maxBytes = kZtMaxReadFileBytes,
                     std::string* why = nullptr);

// Writes data to a temporary file beside path, checks every write and the
// close, then renames it over path. On failure path is left as it was.
bool ztWriteFileReplacing(const char* path, const void* data, size_t n, std::string* why = nullptr);

// strerror_r in a form that works with either variant of the C library.
std::string ztErrorText(int err);
