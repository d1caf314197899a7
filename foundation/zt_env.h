#pragma once

#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// A snapshot of the environment a job runs in: the variables in their order,
// the working directory, a umask, and drive mounts (drive name such as "X:"
// to a target, optionally with "user[:password]@" in front of it).
//
// Mount values may hold passwords: every one is kept in a string that wipes
// its buffers, and none is ever written to the log.
class ZtEnv final : public ZtPack {
  ZT_RECORD_TYPE(49, "env")
  template <class F>
  void fields(F& f) {
    f(1, "keys", keys_);
    f(2, "values", values_);
    f(3, "umask", umask_);
    f(4, "cwd", cwd_);
    f(5, "mounts", mounts_);
  }

  void packBinary(ZtBinWriter& w) const override;
  void unpackBinary(ZtBinReader& r) override;
  void packXml(ZtXmlWriter& w) const override;
  void unpackXml(ZtXmlReader& r) override;

  ZtEnv() = default;
  ZtEnv(const ZtEnv& other) : ZtPack() { copyFrom(other); }
  ZtEnv& operator=(const ZtEnv& other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const ZtEnv& other);

  // Refills the variables and the working directory from the running process.
  // Mounts found earlier stay and the umask is not touched. There are no
  // drive letters here, so a capture finds no mounts of its own: they come
  // only from a drive map text (parseMountsText).
  void capture();

  // The value of the first variable of that name; empty when there is none.
  ZtString get(const ZtString& name) const;
  // Replaces the value of the first variable of that name, or appends both.
  void set(const ZtString& name, const ZtString& value);
  void clearVariables();
  void clearMounts();

  const ZtStringList& keys() const { return keys_; }
  const ZtStringList& values() const { return values_; }
  const ZtStringHash& mounts() const { return mounts_; }
  const ZtString& cwd() const { return cwd_; }
  void setCwd(const ZtString& cwd) { cwd_ = cwd; }
  int umask() const { return umask_; }
  void setUmask(int umask) { umask_ = umask; }

  // One mount per line: drive "|" target (further "|" fields are ignored); a
  // line without "|" gives the drive an empty target. Equal drives replace.
  void parseMountsText(const ZtString& text);
  void parseMounts(const char* bytes, int length);

  // False (outputs untouched) when the drive has no mount; else splitMount of
  // its value.
  bool mountInfo(const ZtString& drive, ZtString& user, ZtString& password, ZtString& target) const;
  // "user:password@target", "user@target" or a plain target. All three
  // outputs are replaced on every call; the password string wipes its buffers.
  static void splitMount(const ZtString& value, ZtString& user, ZtString& password, ZtString& target);
  // Appends a copy of every drive name, in the mount table's order.
  void mountedDrives(ZtStringList& out) const;

 private:
  void protectMounts();

  ZtStringList keys_;
  ZtStringList values_;
  int umask_ = 0;
  ZtString cwd_;
  ZtStringHash mounts_;
};
