/*
 * Works out folder paths from environment variables and built-in fallbacks, and vets the one that
 * must be private. ztPrivateTempFolder picks a candidate and passes it through
 * ztPreparePrivateFolder, which creates it if needed and then checks what is really there. Failure
 * shows as an empty string, or as false with a reason.
 */
#include "platform/zt_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/zt_fs.h"
#include "platform/zt_user.h"

namespace {

std::string fromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string(fallback);
}

void setWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

}  // namespace

std::string ztSystemFolder() { return fromEnv("ZT_TEST_SYSTEM_DIR", "/etc"); }

bool ztCurrentLayout() { return true; }

std::string ztConfigFolder() { return fromEnv("ZT_TEST_CONFIG_DIR", "/etc/opt/wvr/velt"); }

std::string ztDataFolder() { return fromEnv("ZT_TEST_DATA_DIR", "/var/opt/wvr/velt"); }

std::string ztLocalDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = ztUserHome();
  if (home.empty()) return home;
  // A home of "/home/a/" would otherwise give a double slash.
  if (home.back() == '/') home.pop_back();
  return home + "/.local/share";
}

bool ztPreparePrivateFolder(const std::string& path, unsigned owner, std::string* normalized,
                            std::string* why) {
  if (path.empty() || path[0] != '/') {
    setWhy(why, "not an absolute path: " + path);
    return false;
  }
  // Without trailing "/", lstat looks at the last component itself rather
  // than through a link there.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") {
    setWhy(why, "the root folder is not a private folder");
    return false;
  }
  // An existing entry is no failure here: the checks below judge it the same way as a folder just
  // made.
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
    setWhy(why, "cannot create " + p + ": " + ztErrorText(errno));
    return false;
  }
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) {
    setWhy(why, "cannot examine " + p + ": " + ztErrorText(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    setWhy(why, p + " is not a directory");
    return false;
  }
  if (st.st_uid != static_cast<uid_t>(owner)) {
    setWhy(why, p + " belongs to another user");
    return false;
  }
  // Mode 0755 passes and 0775 does not, since only the write bits of group and others count.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    setWhy(why, p + " is writable by other users");
    return false;
  }
  if (normalized) *normalized = p;
  return true;
}

std::string ztPrivateTempFolder() {
  uid_t uid = ::geteuid();
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = (xdg && *xdg) ? std::string(xdg) : "/tmp/zt-" + std::to_string(static_cast<unsigned long>(uid));
  std::string ok;
  // A relative or refused $XDG_RUNTIME_DIR gives an empty result; the /tmp name is not tried in
  // its place.
  if (!ztPreparePrivateFolder(dir, static_cast<unsigned>(uid), &ok)) return std::string();
  return ok;
}
