#include "transport/zt_mediator.h"

#include <mutex>

#include "foundation/zt_list.h"
#include "transport/zt_connection.h"

namespace {

std::mutex listenMutex;
ZtAddress listenAt(0u);

constexpr int kReplyDone = 1;
constexpr int kReplyRefused = 4;

}  // namespace

ZtMediator::ZtMediator() { setTimeout(kConnectionTimeoutMs); }

ZtMediator::~ZtMediator() = default;

void ZtMediator::setListenAddress(const ZtAddress& address) {
  std::lock_guard<std::mutex> lock(listenMutex);
  listenAt = address;
}

ZtAddress ZtMediator::listenAddress() {
  std::lock_guard<std::mutex> lock(listenMutex);
  return listenAt;
}

int ZtMediator::start() {
  close();
  if (listen(kZtTcp, 0, listenAddress()) < 0) return -1;
  return listeningPort();
}

void ZtMediator::dispatch(int tag, ZtMessage& request, ZtMessage& reply) {
  const ZtAddress& from = request.peerAddress();
  if (peer_.isUnset() || from.isUnset() || from.value() != peer_.value()) {
    reply.setTag(kReplyRefused);
    return;
  }
  const ZtPack* content = request.content();
  int type = content && content->typeId() == request.contentType() ? content->typeId() : 0;
  if (tag == kTagPost && type == ZtPost::kTypeId) {
    post_.reset(static_cast<ZtPost*>(request.releaseContent()));
  } else if (tag == kTagText && type == ZtStringList::kTypeId) {
    const ZtString* first = static_cast<const ZtStringList*>(content)->at(0);
    if (first) text_ += *first;
  } else if (tag == kTagProperties && type == ZtPropertyHash::kTypeId) {
    properties_ = *static_cast<const ZtPropertyHash*>(content);
  } else {
    reply.setTag(kReplyRefused);
    return;
  }
  reply.setTag(kReplyDone);
}
