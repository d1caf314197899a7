#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The running process's environment, for the POSIX layer.

// Appends every entry of the C runtime's environment table ("NAME=value"),
// in the table's order.
void ztEnvironmentEntries(std::vector<std::string>& out);

// The working directory when it fits a buffer of bufferSize bytes; false
// (out untouched) when it does not or cannot be read.
bool ztWorkingDirectory(std::string& out, size_t bufferSize);
