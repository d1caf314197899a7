#include "foundation/zt_path.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/zt_log.h"
#include "platform/zt_fs.h"

ZT_RECORD_DEFINE(ZtFile)
ZT_CONTAINER_DEFINE(ZtList<ZtFile>)
ZtFileList::~ZtFileList() = default;

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// X: followed by the given separator test.
bool startsWithDrive(const ZtString& t, bool (*sep)(char)) {
  return t.length() >= 3 && isLetter(t.at(0)) && t.at(1) == ':' && sep(t.at(2));
}
bool isSlash(char c) { return c == '/'; }

// A path with a zero byte inside would name a different file than it shows.
bool hasZeroByte(const ZtString& path) {
  for (int i = 0; i < path.length(); ++i)
    if (path.at(i) == 0) return true;
  return false;
}

bool refusedAsTooLong(const ZtString& path) {
  if (path.length() < kZtMaxPath) return false;
  ZtDebug& log = ZtDebug::instance();
  log.lock();
  log.stamp() << "WARNING: " << path << " exceeds MAX_PATH." << "\n";
  log.unlock();
  return true;
}

// The one cap on what a single read may gather into a text.
constexpr int64_t kMaxTextBytes = kZtMaxReadFileBytes;

}  // namespace

void ZtPath::setText(const ZtString& text) {
  text_ = text;
  kind_ = kind(text_);
}

int ZtPath::kind(const ZtString& t) {
  int n = t.length();
  if (n == 0) return kZtPathRelative;
  bool backslash = t.contains('\\');
  if (backslash) {
    if (n >= 3 && t.at(0) == '\\' && t.at(1) == '\\') return kZtPathUnc;
    return kZtPathDrive;
  }
  if (startsWithDrive(t, isSlash)) return kZtPathDrive;
  if (t.at(0) == '/') return kZtPathUnix;
  if (n >= 3) {
    for (int i = 0; i < n; ++i) {
      if (t.at(i) == '/') break;
      if (t.at(i) == ':') return kZtPathHost;
    }
  }
  return kZtPathRelative;
}

bool ZtPath::isAbsolute() const {
  switch (kind_) {
    case kZtPathUnc:
    case kZtPathUnix:
    case kZtPathHost:
      return true;
    case kZtPathDrive:
      return startsWithDrive(text_, isSeparator);
    default:
      return false;
  }
}

void ZtPath::makeAbsolute(const ZtString& base) {
  if (isAbsolute()) return;
  ZtString joined(base);
  if (base.empty() || !isSeparator(base.at(base.length() - 1))) joined.appendChar('/');
  joined += text_;
  setText(joined);
}

ZtString ZtPath::parentDir(const ZtString& path, int n) {
  int i = path.length() - 1;
  for (int k = 0; k < n && i >= 0; ++k) {
    while (i >= 0 && isSeparator(path.at(i))) --i;
    while (i >= 0 && !isSeparator(path.at(i))) --i;
    while (i >= 0 && isSeparator(path.at(i))) --i;
  }
  ZtString result;
  if (i >= 0) result.setBytes(path.c_str(), i + 1);
  result.appendChar('/');
  return result;
}

namespace {

// How many times replaceAll replaces pattern in text, found as it finds them.
int64_t occurrences(const ZtString& text, const ZtString& pattern) {
  const int n = text.length(), m = pattern.length();
  const char* t = text.c_str();
  const char* p = pattern.c_str();
  int64_t found = 0;
  for (int i = 0; m > 0 && i <= n - m;) {
    if (ZtString::textEqual(t + i, m, p, m)) {
      ++found;
      i += m;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace

bool ZtPath::map(const ZtPathMap& pathMap, ZtString& out) const {
  // Each entry can multiply the text: without a bound a few hundred bytes of
  // map make gigabytes of one short path.
  const int64_t limit = text_.length() > kMaxMappedLength ? text_.length() : kMaxMappedLength;
  ZtString result(text_);
  const ZtStringHash& direct = pathMap.directMap();
  bool within = true;
  pathMap.list().forEach([&](const ZtString& from) {
    const ZtString* to = direct.find(from);
    if (!within || !to || from.empty()) return;
    const int64_t n = occurrences(result, from);
    if (n == 0) return;
    if (result.length() + n * (int64_t(to->length()) - from.length()) > limit) {
      within = false;
      return;
    }
    result = result.replaceAll(from, *to);
  });
  if (within) out = result;
  return within;
}

ZtString ZtPath::map(const ZtPathMap& pathMap) const {
  ZtString result;
  return map(pathMap, result) ? result : text_;
}

bool fileExists(const ZtString& path) {
  if (refusedAsTooLong(path) || hasZeroByte(path)) return false;
  return ztPathExists(path.c_str());
}

int32_t fileModificationTime(const ZtString& path) {
  int64_t seconds = 0;
  if (hasZeroByte(path) || !ztModificationTime(path.c_str(), seconds)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

bool writeTextFile(const ZtString& path, const ZtString& text) {
  if (path.empty() || hasZeroByte(path)) return false;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.length()));
  for (int i = 0; i < text.length(); ++i) {
    char c = text.at(i);
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return ztWriteFileReplacing(path.c_str(), bytes.data(), bytes.size());
}

ZtString readTextFile(const ZtString& path) {
  if (!fileExists(path)) return ZtString();
  std::string bytes;
  if (!ztReadWholeFile(path.c_str(), bytes, kMaxTextBytes)) return ZtString();
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  return ZtString(text.data(), static_cast<int>(text.size()));
}

void readFileFrom(const ZtString& path, int offset, int limit, ZtString& out) {
  if (path.empty() || hasZeroByte(path)) return;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  if (offset < 0) offset = 0;
  if (std::fseek(f, offset, SEEK_SET) != 0) {
    std::fclose(f);
    return;
  }
  int64_t room = kMaxTextBytes - out.length();
  if (limit > 0 && limit < room) room = limit;
  int64_t taken = 0;
  bool pendingCr = false;
  std::vector<char> chunk(65536);
  std::string gathered;
  auto emit = [&](char c) {
    if (static_cast<unsigned char>(c) == 0xFF) return;
    gathered.push_back(c);
    ++taken;
  };
  while (taken < room) {
    size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
    if (got == 0) break;
    gathered.clear();
    for (size_t i = 0; i < got && taken < room; ++i) {
      char c = chunk[i];
      if (pendingCr) {
        pendingCr = false;
        if (c == '\n') {
          emit('\n');
          continue;
        }
        emit('\r');
        if (taken >= room) break;
      }
      if (c == '\r') {
        pendingCr = true;
        continue;
      }
      emit(c);
    }
    out.appendBytes(gathered.data(), static_cast<int>(gathered.size()));
  }
  // A carriage return that ends the file stands for itself.
  if (pendingCr && taken < room) out.appendChar('\r');
  std::fclose(f);
}

void ZtDir::read() {
  entries_.clear();
  std::vector<std::string> names;
  if (hasZeroByte(path_)) return;
  ztListDirectory(path_.empty() ? "." : path_.c_str(), names);
  for (const std::string& name : names) {
    ZtString* e = new ZtString(name.data(), static_cast<int>(name.size()));
    if (!entries_.append(e)) {
      delete e;
      break;
    }
  }
}

bool ZtDir::isDirectory(const ZtString& path) {
  if (refusedAsTooLong(path) || hasZeroByte(path)) return false;
  return ztIsDirectory(path.c_str());
}
