#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Largest file of the per-user cache files (supervisor address, clock offset).
constexpr int64_t kZtMaxPrivateFileBytes = 4096;

// Reads a whole cache file of the private folder: the last component must not
// be a link, and the file must be a regular file owned by the effective user
// and writable by nobody else. Otherwise as ztReadWholeFile.
bool ztReadPrivateFile(const char* path, std::string& out, int64_t maxBytes = kZtMaxPrivateFileBytes,
                       std::string* why = nullptr);

// As ztWriteFileReplacing, but the file is readable and writable by its owner only.
bool ztWritePrivateFile(const char* path, const void* data, size_t n, std::string* why = nullptr);

// The modification time in seconds since 1970; false when the path cannot be examined.
bool ztModificationTime(const char* path, int64_t& seconds);

// True when path names a directory (links followed).
bool ztIsDirectory(const char* path);

// Appends the names of a directory's entries, "." and ".." included, in the
// order the system lists them; false when it cannot be listed. At most
// maxEntries names are taken.
bool ztListDirectory(const char* path, std::vector<std::string>& names, size_t maxEntries = 1u << 24);

// strerror_r in a form that works with either variant of the C library.
std::string ztErrorText(int err);
