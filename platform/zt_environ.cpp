/*
 * Copies the process's environment table and working directory into strings.
 */
#include "platform/zt_environ.h"

#include <unistd.h>

#include <memory>

extern char** environ;

void ztEnvironmentEntries(std::vector<std::string>& out) {
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
}

bool ztWorkingDirectory(std::string& out, size_t bufferSize) {
  if (bufferSize < 2) return false;
  std::unique_ptr<char[]> buf(new char[bufferSize]);
  // getcwd needs room for the terminating zero: a path of 4 characters takes a bufferSize of 5.
  if (!getcwd(buf.get(), bufferSize)) return false;
  out = buf.get();
  return true;
}
