#pragma once

#include <cstdint>

#include "foundation/zt_base.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_pathmap.h"
#include "foundation/zt_string.h"

// Paths this long or longer are refused by fileExists and ZtDir::isDirectory.
constexpr int kZtMaxPath = 260;

// How a path text is classified (first matching rule wins, see ZtPath::kind).
enum ZtPathKind {
  kZtPathRelative = 0,
  kZtPathUnc = 1,    // \\host\share...
  kZtPathDrive = 2,  // any text with a backslash that is not UNC; or X:/...
  kZtPathUnix = 3,   // /...
  kZtPathHost = 4,   // host:path
};

// A path text with its kind. Local joins use "/"; texts that came from other
// machines keep whatever separators they carry.
class ZtPath : public ZtBase {
 public:
  ZtPath() = default;
  explicit ZtPath(const ZtString& text) { setText(text); }
  int typeId() const override { return 77; }

  void setText(const ZtString& text);
  const ZtString& text() const { return text_; }
  int kind() const { return kind_; }
  static int kind(const ZtString& text);

  bool isAbsolute() const;
  // A relative path is put below base: base + "/" (unless base already ends
  // in a separator) + the path.
  void makeAbsolute(const ZtString& base);

  // Strips n trailing components ("/" and backslash both separate) and ends
  // the result with "/".
  static ZtString parentDir(const ZtString& path, int n);
  static ZtString parent(const ZtString& path) { return parentDir(path, 1); }

  // The longest text mapping may give: far above any real path, so that
  // only a map that multiplies the text at every step reaches it.
  static constexpr int kMaxMappedLength = 1 << 20;
  // The text with each from-text of the map replaced, in the map's order.
  // False, and out untouched, when a step would make the text longer than
  // kMaxMappedLength and than the path itself.
  bool map(const ZtPathMap& map, ZtString& out) const;
  // The same, with the text unchanged when mapping is refused.
  ZtString map(const ZtPathMap& map) const;

 private:
  ZtString text_;
  int kind_ = kZtPathRelative;
};

// True when the path names an existing file or directory. Paths of
// kZtMaxPath characters or more are logged as too long and count as absent.
bool fileExists(const ZtString& path);

// The modification time in seconds since 1970 (low 32 bits); 0 when the file
// cannot be examined.
int32_t fileModificationTime(const ZtString& path);

// Replaces the file with the text, each line feed written as carriage return
// and line feed. The text goes to a temporary file first; false when any step
// of the write fails, and the old file is then left as it was.
bool writeTextFile(const ZtString& path, const ZtString& text);

// The whole file with carriage return + line feed read as line feed; empty
// when fileExists says no or the file cannot be read.
ZtString readTextFile(const ZtString& path);

// Appends the file's characters from byte offset on (a negative offset reads
// from byte 0), carriage return + line feed read as line feed, bytes 0xFF
// skipped and not counted; stops after limit characters when limit > 0.
// An absent or unreadable file appends nothing.
void readFileFrom(const ZtString& path, int offset, int limit, ZtString& out);
inline void readFileToEnd(const ZtString& path, int offset, ZtString& out) { readFileFrom(path, offset, 0, out); }

// The entries of one directory, "." and ".." included, in the system's order.
class ZtDir : public ZtBase {
 public:
  ZtDir() = default;
  explicit ZtDir(const ZtString& path) : path_(path) { read(); }
  int typeId() const override { return 78; }

  // Lists the directory again; an empty path lists the current directory.
  void read();
  const ZtString& path() const { return path_; }
  int count() const { return entries_.count(); }
  // Null outside 0..count-1.
  const ZtString* entry(int i) const { return entries_.at(i); }

  // Paths of kZtMaxPath characters or more are logged as too long and give false.
  static bool isDirectory(const ZtString& path);

 private:
  ZtString path_;
  ZtStringList entries_;
};

// A file's name, where it came from and its content, as one record.
class ZtFile final : public ZtPack {
  ZT_RECORD(ZtPack, 105, "file")
  template <class F>
  void fields(F& f) {
    f(0, "name", name_);
    f(2, "source", source_);
    f(1, "data", data_);
  }

  ZtFile() = default;
  ZtFile(const ZtFile& other) : ZtPack() { copyFrom(other); }
  ZtFile& operator=(const ZtFile& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtFile& other) {
    if (&other == this) return;
    name_ = other.name_;
    source_ = other.source_;
    data_ = other.data_;
  }

  const ZtString& name() const { return name_; }
  const ZtString& source() const { return source_; }
  const ZtString& data() const { return data_; }
  void setName(const ZtString& v) { name_ = v; }
  void setSource(const ZtString& v) { source_ = v; }
  void setData(const ZtString& v) { data_ = v; }

 private:
  ZtString name_;
  ZtString source_;
  ZtString data_;
};

class ZtFileList final : public ZtList<ZtFile> {
  ZT_RECORD_TYPE(119, "file_list")
  ~ZtFileList() override;
};

// Made in zt_path.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtFile)
ZT_CONTAINER_EXTERN(ZtList<ZtFile>)
