#include "transport/zt_message.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "transport/zt_factory.h"

ZtMessage::~ZtMessage() { deleteContent(); }

void ZtMessage::setContent(ZtPack* record) {
  // The same record again changes only who owns it.
  if (record != content_) deleteContent();
  content_ = record;
  lent_ = false;
  if (record) contentType_ = record->typeId();
}

void ZtMessage::lendContent(ZtPack* record) {
  setContent(record);
  lent_ = record != nullptr;
}

ZtPack* ZtMessage::releaseContent() {
  if (lent_) return nullptr;
  ZtPack* record = content_;
  content_ = nullptr;
  return record;
}

void ZtMessage::deleteContent() {
  // Deleting through the record part's virtual destructor is right for every
  // record, lists and hashes included.
  if (!lent_) delete content_;
  content_ = nullptr;
  lent_ = false;
}

void ZtMessage::packBinary(ZtBinWriter& w) const {
  w.packInt(1, tag_);
  w.packString(2, user_);
  w.packString(5, domain_);
  w.packObject(6, macAddress_);
  w.packInt(4, contentType_);
  if (content_) w.packObject(3, *content_);
  w.packInt(7, version_);
  w.packString(8, veltDomain_);
  w.packString(9, veltRegion_);
}

void ZtMessage::unpackBinary(ZtBinReader& r) {
  r.unpackInt(1, tag_);
  r.unpackString(2, user_);
  r.unpackString(5, domain_);
  r.unpackObject(6, macAddress_);
  r.unpackInt(4, contentType_);
  unpackContent(r, 3);
  r.unpackInt(7, version_);
  r.unpackString(8, veltDomain_);
  r.unpackString(9, veltRegion_);
}

ZtPack* ZtMessage::unpackContent(ZtBinReader& r, short tag) {
  if (r.found() || r.tag() != tag || r.kind() != kZtKindObject) return nullptr;
  int32_t type = 0;
  if (!r.peekInt32(type)) {
    r.consumeAll();
    return nullptr;
  }
  deleteContent();
  // Held by a unique_ptr while it is read: running out of memory midway
  // must not leak it.
  std::unique_ptr<ZtPack> record(createPackObject(type));
  if (!record || record->typeId() != type) {
    r.consumeAll();
    return nullptr;
  }
  // Reads the type id again, then the count and exactly that many bytes; a
  // count that is negative or runs past the end drops the rest.
  if (!r.unpackObject(tag, *record)) {
    r.consumeAll();
    return nullptr;
  }
  content_ = record.release();
  lent_ = false;
  return content_;
}

void ZtMessage::packXml(ZtXmlWriter& w) const {
  w.packXmlInt("tag", tag_);
  w.packXmlString("user", user_);
  w.packXmlString("domain", domain_);
  w.packXmlObject("mac_address", macAddress_);
  w.packXmlInt("content_type", contentType_);
  if (content_) w.packXmlObject("content", *content_);
  w.packXmlInt("version", version_);
  w.packXmlString("velt_domain", veltDomain_);
  w.packXmlString("velt_region", veltRegion_);
}

void ZtMessage::unpackXml(ZtXmlReader& r) {
  r.unpackXmlInt("tag", tag_);
  r.unpackXmlString("user", user_);
  r.unpackXmlString("domain", domain_);
  r.unpackXmlObject("mac_address", macAddress_);
  r.unpackXmlInt("content_type", contentType_);
  // Only into a content already held: the XML form never creates one.
  if (content_) r.unpackXmlObject("content", *content_);
  r.unpackXmlInt("version", version_);
  r.unpackXmlString("velt_domain", veltDomain_);
  r.unpackXmlString("velt_region", veltRegion_);
}

void ZtMessage::reset() {
  deleteContent();
  tag_ = 0;
  user_.clear();
  domain_.clear();
  macAddress_ = ZtMacAddress();
  contentType_ = 0;
  version_ = kVersion;
  veltDomain_.clear();
  veltRegion_.clear();
  peerAddress_ = ZtAddress();
}

bool ZtMessage::unpackReceived(const void* bytes, int n) {
  try {
    if (unpack(bytes, n) == kZtUnpackOk) return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  reset();
  return false;
}
