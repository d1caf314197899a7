/*
 * Reads and writes whole files, and answers small questions about paths, through POSIX calls.
 * readWhole serves both public readers, with stricter checks for private files, and writeReplacing
 * serves both writers, which differ only in the creation mode. A write goes to a temporary file
 * that is renamed over the target once it is complete, so a reader opening the path finds the old
 * content or the new. Failures come back as false, with a reason where the caller gave a string
 * for it.
 */
#include "platform/zt_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void setWhy(std::string* why, const std::string& what, int err) {
  if (why) *why = what + ": " + ztErrorText(err);
}

// glibc's GNU strerror_r returns the text; the XSI one fills the buffer.
[[maybe_unused]] const char* pickText(int rc, const char* buf) { return rc == 0 ? buf : "unknown error"; }
[[maybe_unused]] const char* pickText(const char* text, const char*) { return text; }

}  // namespace

std::string ztErrorText(int err) {
  char buf[256];
  buf[0] = 0;
  return pickText(strerror_r(err, buf, sizeof buf), buf);
}

bool ztPathExists(const char* path) {
  if (!path || !*path) return false;
  struct stat st;
  return ::stat(path, &st) == 0;
}

namespace {

bool readWhole(const char* path, std::string& out, int64_t maxBytes, std::string* why, bool priv) {
  out.clear();
  if (!path || !*path) {
    if (why) *why = "empty path";
    return false;
  }
  // Non-blocking so that a planted FIFO cannot hold the open; regular files ignore it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  // A planted link is refused.
  if (priv) flags |= O_NOFOLLOW;
  int fd = ::open(path, flags);
  if (fd < 0) {
    setWhy(why, std::string("cannot open ") + path, errno);
    return false;
  }
  // The checks use the open descriptor, so they describe the very file that is read even if the
  // path is renamed meanwhile.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may change errno.
    int err = errno;
    ::close(fd);
    setWhy(why, std::string("cannot examine ") + path, err);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = std::string(path) + ": not a regular file";
    return false;
  }
  if (priv && (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
    ::close(fd);
    if (why) *why = std::string(path) + ": not a private file of this user";
    return false;
  }
  if (st.st_size > maxBytes) {
    ::close(fd);
    if (why) *why = std::string(path) + ": file too large";
    return false;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      out.clear();
      setWhy(why, std::string("cannot read ") + path, err);
      return false;
    }
    if (n == 0) break;
    // The size seen by fstat can be out of date, so the limit is checked again for each chunk:
    // with maxBytes 100000, 65536 bytes held and 40000 more read make 105536, which is refused.
    if (static_cast<int64_t>(out.size()) + n > maxBytes) {
      ::close(fd);
      out.clear();
      if (why) *why = std::string(path) + ": file too large";
      return false;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool writeReplacing(const char* path, const void* data, size_t n, std::string* why, mode_t mode) {
  if (!path || !*path) {
    if (why) *why = "empty path";
    return false;
  }
  static std::atomic<unsigned> counter{0};
  // The name lies beside the target, so that the rename stays in one folder. Process 70 writing
  // a.cfg first uses a.cfg.tmp.70.0; the counter keeps threads apart.
  std::string tmp = std::string(path) + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  // O_EXCL makes a leftover file of that name an error instead of writing into it.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    setWhy(why, "cannot create " + tmp, errno);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  size_t left = n;
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      setWhy(why, "cannot write " + tmp, err);
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    p += w;
    left -= static_cast<size_t>(w);
  }
  // Flushed before the rename, so that a crash does not leave the target's name on unwritten data.
  // EINVAL and EROFS mean the file does not support syncing, which is tolerated.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    setWhy(why, "cannot flush " + tmp, err);
    return false;
  }
  // close can report a late write error, so the target is replaced only after it succeeds.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    setWhy(why, "cannot close " + tmp, err);
    return false;
  }
  // rename replaces a link at path itself; it never writes through one.
  if (::rename(tmp.c_str(), path) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    setWhy(why, std::string("cannot rename over ") + path, err);
    return false;
  }
  return true;
}

}  // namespace

bool ztReadWholeFile(const char* path, std::string& out, int64_t maxBytes, std::string* why) {
  return readWhole(path, out, maxBytes, why, false);
}

bool ztReadPrivateFile(const char* path, std::string& out, int64_t maxBytes, std::string* why) {
  return readWhole(path, out, maxBytes, why, true);
}

bool ztWriteFileReplacing(const char* path, const void* data, size_t n, std::string* why) {
  return writeReplacing(path, data, n, why, 0666);
}

bool ztWritePrivateFile(const char* path, const void* data, size_t n, std::string* why) {
  return writeReplacing(path, data, n, why, 0600);
}

bool ztModificationTime(const char* path, int64_t& seconds) {
  seconds = 0;
  if (!path || !*path) return false;
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  seconds = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool ztIsDirectory(const char* path) {
  if (!path || !*path) return false;
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool ztListDirectory(const char* path, std::vector<std::string>& names, size_t maxEntries) {
  if (!path || !*path) return false;
  DIR* dir = ::opendir(path);
  if (!dir) return false;
  size_t taken = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) break;
    // The "." and ".." entries are listed and counted too; a folder with more than maxEntries is
    // cut here and still returns true.
    if (taken >= maxEntries) break;
    names.emplace_back(e->d_name);
    ++taken;
  }
  ::closedir(dir);
  return true;
}
