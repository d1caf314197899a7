#pragma once

// Messages of the client operations written and read by hand: refusals, the
// bodies of a few records, and the parts of a request as the peer received
// it. The reply envelopes are in transport/client_peers.h.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "transport/client_peers.h"

namespace zttest {

// An old peer's error record: one text.
inline Bytes oldErrorBody(const std::string& text) { return Fields().text(1, text).bytes(); }
// A peer's error record (type 175) body: the number and a macro (98) holding
// its string hash (56) with "ERROR" = text.
inline Bytes errorBody(int number = 3001, const std::string& text = "no such job") {
  const Bytes hash = Fields().integer(1, 1).text(10, "ERROR").text(30, text).bytes();
  return Fields().integer(1, number).object(2, 98, Fields().object(1, 56, hash).bytes()).bytes();
}
// The two refusals every operation meets: tag 4 with an old peer's text, and
// tag 4 with a peer's error record.
inline Bytes refusedOld(const std::string& text = "job is locked") {
  return typedReply(4, 52, oldErrorBody(text), 520);
}
inline Bytes refusedNew(int number = 3001, const std::string& text = "no such job") {
  return typedReply(4, 175, errorBody(number, text));
}

// A string list (type 55) body.
inline Bytes stringListBody(const std::vector<std::string>& texts) {
  Fields f;
  f.integer(1, static_cast<int32_t>(texts.size()));
  for (const std::string& t : texts) f.text(10, t);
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

// What a request (or a reply) carried, read by hand.
struct Request {
  bool ok = false;
  int tag = -1;
  int contentType = 0;
  bool hasContent = false;
  int bodyType = 0;
  Bytes body;
  std::vector<Field> fields;
};

inline Request readRequest(const Bytes& doc) {
  Request r;
  if (!readDocument(doc, r.fields)) return r;
  r.ok = true;
  for (const Field& f : r.fields) {
    if (f.tag == 1 && f.kind == 1) r.tag = f.number;
    if (f.tag == 4 && f.kind == 1) r.contentType = f.number;
    if (f.tag == 3 && f.kind == 4) {
      r.hasContent = true;
      r.bodyType = f.type;
      r.body = f.body;
    }
  }
  return r;
}

// The tag of a reply payload; -1 when it does not read or has none.
inline int tagOf(const Bytes& payload) { return readRequest(payload).tag; }

// The fields of a body; a failed check when they do not split.
inline std::vector<Field> bodyFields(const Bytes& body) {
  std::vector<Field> out;
  EXPECT_TRUE(readFields(body.data(), body.size(), out));
  return out;
}

// The first field of that tag and kind, or null.
inline const Field* fieldOf(const std::vector<Field>& fields, int tag, int kind) {
  for (const Field& f : fields)
    if (f.tag == tag && f.kind == kind) return &f;
  return nullptr;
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
  sockaddr_in to = loopbackAddress(port);
  Bytes out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && peerSend(fd, frame(payload)))
    out = readFrame(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
  ::close(fd);
  return out;
}

}  // namespace zttest
