#pragma once
// Small records shared by the pack tests.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

namespace zttest {

using Bytes = std::vector<uint8_t>;

// Builds byte strings by hand, independently of the packer.
class ByteBuilder {
 public:
  ByteBuilder& u8(int b) {
    bytes_.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  ByteBuilder& i16(int v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
  ByteBuilder& i32(int64_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return u8(u >> 24).u8((u >> 16) & 0xFF).u8((u >> 8) & 0xFF).u8(u & 0xFF);
  }
  ByteBuilder& hdr(int tag, int kind) { return i16(tag).i16(kind); }
  ByteBuilder& text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // Complete fields.
  ByteBuilder& intField(int tag, int v) { return hdr(tag, 1).i32(v); }
  ByteBuilder& charField(int tag, int c) { return hdr(tag, 2).u8(c); }
  ByteBuilder& stringField(int tag, const std::string& s) {
    return hdr(tag, 3).i32(static_cast<int64_t>(s.size())).text(s);
  }
  ByteBuilder& boolField(int tag, int b) { return hdr(tag, 6).u8(b); }
  ByteBuilder& objectField(int tag, int type, const Bytes& body) {
    return hdr(tag, 4).i32(type).i32(static_cast<int64_t>(body.size())).raw(body);
  }
  const Bytes& bytes() const { return bytes_; }
  operator Bytes() const { return bytes_; }  // NOLINT

 private:
  Bytes bytes_;
};

inline Bytes doc(const Bytes& fields) { return ByteBuilder().i32(1).raw(fields); }

inline Bytes packed(const ZtPack& r) {
  return Bytes(r.buffer(), r.buffer() + r.bufferLength());
}

inline std::string xmlText(const ZtPack& r) {
  return std::string(reinterpret_cast<const char*>(r.buffer()), static_cast<size_t>(r.bufferLength()));
}

inline std::string str(const ZtString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// Type 901: an int and a text.
class Inner : public ZtPack {
  ZT_RECORD(ZtPack, 901, "inner")
  template <class F>
  void fields(F& f) {
    f(1, "n", n);
    f(2, "s", s);
  }
  int n = -1;
  ZtString s = "inner default";
};

class InnerList : public ZtList<Inner> {
  ZT_RECORD_TYPE(902, "inner_list")
};

class InnerHash : public ZtHash<Inner> {
  ZT_RECORD_TYPE(903, "inner_hash")
};

// Type 900: one field of every kind, with defaults no test writes.
class AllKinds : public ZtPack {
  ZT_RECORD(ZtPack, 900, "all_kinds")
  template <class F>
  void fields(F& f) {
    f(1, "i", i);
    f(2, "c", c);
    f(3, "s", s);
    f(4, "inner", inner);
    f(6, "b", b);
  }
  int i = 77;
  char c = 'd';
  ZtString s = "default";
  Inner inner;
  bool b = false;
};

// Type 905: a nested record between two ints, so damage inside it can be told
// apart from damage around it.
class Holder : public ZtPack {
  ZT_RECORD(ZtPack, 905, "holder")
  template <class F>
  void fields(F& f) {
    f(1, "a", a);
    f(2, "inner", inner);
    f(3, "z", z);
  }
  int a = -1;
  Inner inner;
  int z = -3;
};

// Type 906: a holder around a holder.
class Outer : public ZtPack {
  ZT_RECORD(ZtPack, 906, "outer")
  template <class F>
  void fields(F& f) {
    f(1, "holder", holder);
    f(2, "after", after);
  }
  Holder holder;
  int after = -2;
};

// Type 910: the containers as members.
class Containers : public ZtPack {
  ZT_RECORD(ZtPack, 910, "containers")
  template <class F>
  void fields(F& f) {
    f(1, "names", names);
    f(2, "counts", counts);
    f(3, "texts", texts);
    f(4, "items", items);
    f(5, "byName", byName);
  }
  ZtStringList names;
  ZtIntHash counts;
  ZtStringHash texts;
  InnerList items;
  InnerHash byName;
};

// Type 930: a record that may hold another of its own kind, for nesting depth.
class Chain : public ZtPack {
  ZT_RECORD_TYPE(930, "chain")
 public:
  int value = -1;
  std::unique_ptr<Chain> next;

  void packBinary(ZtBinWriter& w) const override {
    w.packInt(1, value);
    if (next) w.packObject(2, *next);
  }
  void unpackBinary(ZtBinReader& r) override {
    r.unpackInt(1, value);
    if (r.tag() == 2 && r.kind() == kZtKindObject) {
      if (!next) next = std::make_unique<Chain>();
      r.unpackObject(2, *next);
    }
  }
  void packXml(ZtXmlWriter& w) const override {
    w.packXmlInt("value", value);
    if (next) w.packXmlObject("next", *next);
  }
  void unpackXml(ZtXmlReader& r) override {
    r.unpackXmlInt("value", value);
    if (r.has("next")) {
      if (!next) next = std::make_unique<Chain>();
      r.unpackXmlObject("next", *next);
    }
  }
  // Records below this one.
  int below() const {
    int n = 0;
    for (const Chain* c = next.get(); c; c = c->next.get()) ++n;
    return n;
  }
  ~Chain() override {
    // Unlinks iteratively: a long chain must not recurse once per link.
    std::unique_ptr<Chain> p = std::move(next);
    while (p) p = std::move(p->next);
  }
};

// A binary document of a Chain with `levels` records nested below the top one,
// record k holding the value k; built by hand.
inline Bytes chainDocument(int levels) {
  ByteBuilder b;
  b.i32(1);
  for (int k = 0; k <= levels; ++k) {
    b.intField(1, k);
    if (k < levels) {
      int64_t body = 8 + 20 * static_cast<int64_t>(levels - (k + 1));
      b.hdr(2, 4).i32(930).i32(body);
    }
  }
  return b;
}

// The XML text of the same chain.
inline std::string chainXml(int levels) {
  std::string s = "<version>1</version>\n<object type = 'chain'>\n";
  for (int k = 0; k < levels; ++k) {
    s += "<value>" + std::to_string(k) + "</value>\n<next>\n<object type = 'chain'>\n";
  }
  s += "<value>" + std::to_string(levels) + "</value>\n";
  for (int k = 0; k < levels; ++k) s += "</object>\n</next>\n";
  s += "</object>";
  return s;
}

inline bool sameInner(const Inner& a, const Inner& b) { return a.n == b.n && a.s.sameBytes(b.s); }

inline bool sameStringList(const ZtStringList& a, const ZtStringList& b) {
  if (a.count() != b.count()) return false;
  for (int i = 0; i < a.count(); ++i)
    if (!a.at(i)->sameBytes(*b.at(i))) return false;
  return true;
}

inline bool sameInnerList(const InnerList& a, const InnerList& b) {
  if (a.count() != b.count()) return false;
  for (int i = 0; i < a.count(); ++i)
    if (!sameInner(*a.at(i), *b.at(i))) return false;
  return true;
}

inline bool sameIntHash(const ZtIntHash& a, const ZtIntHash& b) {
  if (a.count() != b.count()) return false;
  bool same = true;
  a.forEach([&](const ZtString& k, const int& v) {
    if (b.findSlot(k) < 0 || b.find(k) != v) same = false;
  });
  return same;
}

template <class H, class Eq>
bool samePointerHash(const H& a, const H& b, Eq eq) {
  if (a.count() != b.count()) return false;
  bool same = true;
  a.forEach([&](const ZtString& k, auto* const& v) {
    auto* w = b.find(k);
    if (!w || !v || !eq(*v, *w)) same = false;
  });
  return same;
}

inline bool sameContainers(const Containers& a, const Containers& b) {
  return sameStringList(a.names, b.names) && sameIntHash(a.counts, b.counts) &&
         samePointerHash(a.texts, b.texts, [](const ZtString& x, const ZtString& y) { return x.sameBytes(y); }) &&
         sameInnerList(a.items, b.items) && samePointerHash(a.byName, b.byName, sameInner);
}

inline bool sameAllKinds(const AllKinds& a, const AllKinds& b) {
  return a.i == b.i && a.c == b.c && a.s.sameBytes(b.s) && sameInner(a.inner, b.inner) && a.b == b.b;
}

inline Inner* newInner(int n, const char* s) {
  Inner* e = new Inner();
  e->n = n;
  e->s = s;
  return e;
}

// ---- files ----

// A private folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/zt-packtest-XXXXXX";
    const char* made = ::mkdtemp(name);
    if (made) path_ = made;
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only folders made by a test must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names in the folder, sorted.
  std::vector<std::string> entries(const std::string& sub = "") const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(sub.empty() ? path_ : file(sub), ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Runs fn as an ordinary user: root ignores permission bits, so under root fn
// runs in a child process that has given up its privileges. Returns fn's
// result (0..255), or 255 when the child could not run it.
inline int runUnprivileged(const std::function<int()>& fn) {
  if (::geteuid() != 0) return fn();
  pid_t pid = ::fork();
  if (pid < 0) return 255;
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
    ::_exit(fn() & 0xFF);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

}  // namespace zttest
