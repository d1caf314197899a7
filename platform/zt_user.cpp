#include "platform/zt_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// getpwuid_r with a buffer that grows on ERANGE up to a fixed bound.
bool lookUp(uid_t uid, std::string* name, std::string* home) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = hint > 0 ? static_cast<size_t>(hint) : 1024;
  constexpr size_t kMaxBuffer = 1u << 20;
  for (;;) {
    std::vector<char> buf(size);
    struct passwd pw;
    struct passwd* found = nullptr;
    int rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    if (rc == ERANGE && size < kMaxBuffer) {
      size *= 2;
      continue;
    }
    if (rc != 0 || !found) return false;
    if (name) *name = pw.pw_name ? pw.pw_name : "";
    if (home) *home = pw.pw_dir ? pw.pw_dir : "";
    return true;
  }
}

}  // namespace

std::string ztLogonUserName() {
  uid_t uid = ::geteuid();
  std::string name;
  if (lookUp(uid, &name, nullptr) && !name.empty() && name.size() < 256) return name;
  return std::to_string(static_cast<unsigned long>(uid));
}

std::string ztUserHome() {
  const char* env = std::getenv("HOME");
  if (env && *env) return env;
  std::string home;
  if (lookUp(::geteuid(), nullptr, &home)) return home;
  return std::string();
}
