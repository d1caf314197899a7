#pragma once

#include <memory>

#include "foundation/zt_address.h"
#include "foundation/zt_string.h"
#include "records/zt_event.h"
#include "records/zt_value.h"
#include "transport/zt_server.h"

// The local listener of an event wait: the supervisor connects back to it
// with the post of the fired event (tag 1101), a text to append (1104) or
// properties (1201). Only messages from the one peer address it was told to
// expect count; every other message is refused.
class ZtMediator : public ZtDaemon {
 public:
  static constexpr int kTagPost = 1101;
  static constexpr int kTagText = 1104;
  static constexpr int kTagProperties = 1201;
  // How long one connection may take to bring its message, so that a serving
  // round stays short.
  static constexpr int kConnectionTimeoutMs = 1000;

  ZtMediator();
  ZtMediator(const ZtMediator&) = delete;
  ZtMediator& operator=(const ZtMediator&) = delete;
  ~ZtMediator() override;

  int typeId() const override { return 200000; }
  const char* typeName() const { return "mediator"; }

  // Where mediators listen (any address unless set; tests use loopback).
  static void setListenAddress(const ZtAddress& address);
  static ZtAddress listenAddress();

  // Listens on a TCP port the system chooses; that port, or -1 with the error set.
  int start();
  // The port start chose; -1 before.
  int listeningPort() const { return port(0); }

  // The address messages must come from; until it is set nothing counts.
  void expectFrom(const ZtAddress& peer) { peer_ = peer; }

  bool hasPost() const { return post_ != nullptr; }
  // The kept post; null until one came.
  const ZtPost* post() const { return post_.get(); }
  const ZtString& text() const { return text_; }
  const ZtPropertyHash& properties() const { return properties_; }

 protected:
  void dispatch(int tag, ZtMessage& request, ZtMessage& reply) override;

 private:
  ZtAddress peer_;
  std::unique_ptr<ZtPost> post_;
  ZtString text_;
  ZtPropertyHash properties_;
};
