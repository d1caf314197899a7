#pragma once

// Messages of the client operations written and read by hand: reply
// envelopes with their content, the bodies of a few records, and the parts of
// a request as the peer received it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "transport/client_peers.h"

namespace zttest {

// A reply: tag, then (when given) the content type and the content of type
// bodyType (the content type unless told), then the version.
inline Bytes replyOf(int tag, int contentType = 0, const Bytes& body = {}, int bodyType = -1, int version = 530) {
  Fields f;
  f.integer(1, tag);
  if (contentType) f.integer(4, contentType).object(3, bodyType < 0 ? contentType : bodyType, body);
  f.integer(7, version);
  return f.document();
}

// A string list (type 55) body.
inline Bytes stringListBody(const std::vector<std::string>& items) {
  Fields f;
  f.integer(1, static_cast<int32_t>(items.size()));
  for (const std::string& s : items) f.text(10, s);
  return f.bytes();
}

// A configuration (type 50) body: address, key order, key to value, name.
inline Bytes configBody(const std::vector<std::pair<std::string, std::string>>& settings, uint32_t address = 0) {
  Fields order;
  Fields options;
  order.integer(1, static_cast<int32_t>(settings.size()));
  options.integer(1, static_cast<int32_t>(settings.size()));
  for (const auto& kv : settings) {
    order.text(10, kv.first);
    options.text(10, kv.first).text(30, kv.second);
  }
  return Fields()
      .object(1, 13, Fields().integer(1, static_cast<int32_t>(address)).bytes())
      .object(3, 55, order.bytes())
      .object(0, 56, options.bytes())
      .text(2, "")
      .bytes();
}

// A peer's error record (type 175) body: number 3001, and "ERROR" = text in
// its macro (98) of a string hash (56).
inline Bytes errorBody(const std::string& text = "no such job") {
  const Bytes hash = Fields().integer(1, 1).text(10, "ERROR").text(30, text).bytes();
  return Fields().integer(1, 3001).object(2, 98, Fields().object(1, 56, hash).bytes()).bytes();
}

// A post (type 133) body, in its written order.
inline Bytes postBody(int pid, int id, int port, const std::string& triggers, uint32_t address = 0) {
  return Fields()
      .integer(2, pid)
      .integer(1, id)
      .integer(4, port)
      .text(5, triggers)
      .object(3, 13, Fields().integer(1, static_cast<int32_t>(address)).bytes())
      .bytes();
}

// The parts of a request as it arrived.
struct Sent {
  bool read = false;
  int tag = 0;
  int contentType = 0;
  bool hasContent = false;
  int bodyType = 0;
  Bytes body;
};

inline Sent sentOf(const Bytes& request) {
  Sent s;
  std::vector<Field> fields;
  if (!readDocument(request, fields)) return s;
  s.read = true;
  for (const Field& f : fields) {
    if (f.tag == 1 && f.kind == 1) s.tag = f.number;
    if (f.tag == 4 && f.kind == 1) s.contentType = f.number;
    if (f.tag == 3 && f.kind == 4) {
      s.hasContent = true;
      s.bodyType = f.type;
      s.body = f.body;
    }
  }
  return s;
}

// Sends one framed payload to a loopback port from the given source address
// (0: any) and reads the framed reply; the reply's payload, or empty bytes
// when none came within timeoutMs.
inline Bytes exchangeFrame(int port, const Bytes& payload, uint32_t source = 0, int timeoutMs = 3000) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  if (source) {
    sockaddr_in from;
    std::memset(&from, 0, sizeof from);
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return {};
    }
  }
  sockaddr_in to = loopbackPort(port);
  Bytes out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && sendAll(fd, frame(payload)))
    out = readFrame(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
  ::close(fd);
  return out;
}

// The tag of a reply payload; -1 when it does not read.
inline int tagOf(const Bytes& payload) {
  Sent s = sentOf(payload);
  return s.read ? s.tag : -1;
}

}  // namespace zttest
