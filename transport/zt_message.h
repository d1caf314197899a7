#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

// The envelope of every request and reply: an operation or reply code (the
// tag), the sender's identity, a protocol version and at most one record of
// any creatable type as its content.
//
// Ownership of the content: setContent hands the record to the message,
// which deletes it when it is replaced, deleted or the message dies.
// lendContent only lends it: the message never deletes a lent record, so the
// caller's record (a stack object, a member) comes back on every path, and
// setContent(nullptr) takes it back early.
class ZtMessage final : public ZtPack {
  ZT_RECORD_TYPE(7, "message")

  static constexpr int kVersion = 530;

  ZtMessage() = default;
  explicit ZtMessage(int tag) : tag_(tag) {}
  ZtMessage(const ZtMessage&) = delete;
  ZtMessage& operator=(const ZtMessage&) = delete;
  ~ZtMessage() override;

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  ZtPack* content() const { return content_; }
  int contentType() const { return contentType_; }
  int version() const { return version_; }
  void setVersion(int version) { version_ = version; }

  // Does not copy the record; an owned content it replaces is deleted, a lent
  // one dropped. A record that is not none sets the content type to its type id.
  void setContent(ZtPack* record);
  void lendContent(ZtPack* record);
  bool contentLent() const { return lent_; }
  // Hands an owned content over to the caller; none is held afterwards. A
  // lent content stays its lender's: null, and the message keeps it.
  ZtPack* releaseContent();
  // Deletes an owned content, drops a lent one; none is held afterwards.
  void deleteContent();
  // Back to a new message (the version preset, no content), so that nothing of
  // an earlier reply survives into the next one.
  void reset();
  // Unpacks a document that came from a peer. False, and the message reset,
  // unless it read whole: any unpack result but kZtUnpackOk, and a document
  // that asks for more memory than there is, make it no message.
  bool unpackReceived(const void* bytes, int n);

  const ZtString& user() const { return user_; }
  void setUser(const ZtString& user) { user_ = user; }
  const ZtString& domain() const { return domain_; }
  void setDomain(const ZtString& domain) { domain_ = domain; }
  const ZtMacAddress& macAddress() const { return macAddress_; }
  void setMacAddress(const ZtMacAddress& mac) { macAddress_ = mac; }
  const ZtString& veltDomain() const { return veltDomain_; }
  void setVeltDomain(const ZtString& domain) { veltDomain_ = domain; }
  const ZtString& veltRegion() const { return veltRegion_; }
  void setVeltRegion(const ZtString& region) { veltRegion_ = region; }
  // Where the message came from; never packed.
  const ZtAddress& peerAddress() const { return peerAddress_; }
  void setPeerAddress(const ZtAddress& address) { peerAddress_ = address; }

  void packBinary(ZtBinWriter& w) const override;
  void unpackBinary(ZtBinReader& r) override;
  void packXml(ZtXmlWriter& w) const override;
  void unpackXml(ZtXmlReader& r) override;

  // Reads an object field of the given tag into a new content created by its
  // type id; the rest of the message is dropped when that cannot be done.
  virtual ZtPack* unpackContent(ZtBinReader& r, short tag);

 private:
  int tag_ = 0;
  ZtString user_;
  ZtString domain_;
  ZtMacAddress macAddress_;
  int contentType_ = 0;
  ZtPack* content_ = nullptr;
  bool lent_ = false;
  int version_ = kVersion;
  ZtString veltDomain_;
  ZtString veltRegion_;
  ZtAddress peerAddress_;
};
