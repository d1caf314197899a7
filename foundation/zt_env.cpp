#include "foundation/zt_env.h"

#include <climits>
#include <string>
#include <vector>

#include "platform/zt_environ.h"

namespace {

// The working directory is read into a buffer of this size; a longer one
// leaves the old value.
constexpr size_t kCwdBufferBytes = 10240;

void appendString(ZtStringList& list, const char* bytes, int n) {
  ZtString* s = new ZtString(bytes, n);
  if (!list.append(s)) delete s;
}

int findFirst(const ZtString& text, char c, int from) {
  for (int i = from; i < text.length(); ++i)
    if (text.c_str()[i] == c) return i;
  return -1;
}

}  // namespace

void ZtEnv::packBinary(ZtBinWriter& w) const {
  ZtPack::packBinary(w);
  ztVisitFields(this, w);
}

void ZtEnv::unpackBinary(ZtBinReader& r) {
  ZtPack::unpackBinary(r);
  ztUnpackFields(this, r);
  protectMounts();
}

void ZtEnv::packXml(ZtXmlWriter& w) const {
  ZtPack::packXml(w);
  ztVisitFields(this, w);
}

void ZtEnv::unpackXml(ZtXmlReader& r) {
  ZtPack::unpackXml(r);
  fields(r);
  protectMounts();
}

void ZtEnv::copyFrom(const ZtEnv& other) {
  if (&other == this) return;
  keys_.copyFrom(other.keys_);
  values_.copyFrom(other.values_);
  mounts_.copyFrom(other.mounts_);
  cwd_ = other.cwd_;
  umask_ = other.umask_;
}

void ZtEnv::capture() {
  keys_.clear();
  values_.clear();
  std::vector<std::string> entries;
  ztEnvironmentEntries(entries);
  for (const std::string& entry : entries) {
    if (entry.size() >= static_cast<size_t>(INT_MAX / 8)) continue;  // past what a ZtString can grow to
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      appendString(keys_, entry.data(), static_cast<int>(entry.size()));
      appendString(values_, "", 0);
    } else {
      appendString(keys_, entry.data(), static_cast<int>(eq));
      appendString(values_, entry.data() + eq + 1, static_cast<int>(entry.size() - eq - 1));
    }
  }
  std::string dir;
  if (ztWorkingDirectory(dir, kCwdBufferBytes)) cwd_.setBytes(dir.data(), static_cast<int>(dir.size()));
}

ZtString ZtEnv::get(const ZtString& name) const {
  for (int i = 0, n = keys_.count(); i < n; ++i) {
    if (*keys_.at(i) == name) {
      // A damaged record may carry fewer values than keys.
      const ZtString* v = values_.at(i);
      return v ? *v : ZtString();
    }
  }
  return ZtString();
}

void ZtEnv::set(const ZtString& name, const ZtString& value) {
  int i = 0;
  const int n = keys_.count();
  while (i < n && !(*keys_.at(i) == name)) ++i;
  if (i == n) {
    ZtString* key = new ZtString(name);
    if (!keys_.append(key)) {
      delete key;
      return;
    }
  }
  // Keep entry i of the values beside key i, even after a damaged unpack.
  while (values_.count() <= i) {
    if (!values_.append(new ZtString())) return;
  }
  *values_.at(i) = value;
}

void ZtEnv::clearVariables() {
  keys_.clear();
  values_.clear();
}

void ZtEnv::clearMounts() { mounts_.clear(); }

void ZtEnv::parseMountsText(const ZtString& text) { parseMounts(text.c_str(), text.length()); }

void ZtEnv::parseMounts(const char* bytes, int length) {
  if (!bytes || length < 1) return;
  int start = 0;
  while (start < length) {
    int end = start;
    while (end < length && bytes[end] != '\n') ++end;
    int bar = start;
    while (bar < end && bytes[bar] != '|') ++bar;
    ZtString* value = new ZtString();
    value->setWipe(true);
    if (bar < end) {
      int stop = bar + 1;
      while (stop < end && bytes[stop] != '|') ++stop;
      value->setBytes(bytes + bar + 1, stop - bar - 1);
    }
    mounts_.insertOrRegrow(value, new ZtString(bytes + start, bar - start));
    start = end + 1;
  }
}

bool ZtEnv::mountInfo(const ZtString& drive, ZtString& user, ZtString& password, ZtString& target) const {
  const ZtString* value = mounts_.find(drive);
  if (!value) return false;
  splitMount(*value, user, password, target);
  return true;
}

void ZtEnv::splitMount(const ZtString& value, ZtString& user, ZtString& password, ZtString& target) {
  // Nothing of an earlier call may survive in the outputs.
  password.setWipe(true);
  user.clear();
  password.clear();
  target.clear();
  const int at = findFirst(value, '@', 0);
  if (at < 0) {
    target = value;
    return;
  }
  const char* p = value.c_str();
  const int colon = findFirst(value, ':', 0);
  if (colon >= 0 && colon < at) {
    user.setBytes(p, colon);
    password.setBytes(p + colon + 1, at - colon - 1);
  } else {
    user.setBytes(p, at);
  }
  target.setBytes(p + at + 1, value.length() - at - 1);
}

void ZtEnv::mountedDrives(ZtStringList& out) const {
  mounts_.forEach([&out](const ZtString& drive, ZtString* const&) {
    ZtString* copy = new ZtString(drive);
    if (!out.append(copy)) delete copy;
  });
}

void ZtEnv::protectMounts() {
  mounts_.forEach([](const ZtString&, ZtString* const& value) {
    if (value) value->setWipe(true);
  });
}
