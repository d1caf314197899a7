// A ping-shaped exchange: a small daemon on the loopback address stands in
// for a supervisor, and a client asks it to identify itself (tag 400) and
// prints the answer the way a ping shows it: the peer's address, its MAC
// address and what it says of itself.
#include <atomic>
#include <cstdio>
#include <thread>

#include "records/zt_other.h"
#include "transport/zt_client.h"
#include "transport/zt_message.h"
#include "transport/zt_server.h"

namespace {

constexpr int kTagPing = 400;
constexpr int kTagOk = 1;

class IntroDaemon : public ZtDaemon {
 protected:
  void dispatch(int tag, ZtMessage& request, ZtMessage& reply) override {
    if (tag != kTagPing) {
      reply.setTag(4);
      return;
    }
    std::printf("daemon: ping from %s (user %s, domain %s, protocol %d)\n", request.peerAddress().toString().c_str(),
                request.user().c_str(), request.domain().c_str(), request.version());
    reply.setTag(kTagOk);
    reply.setMacAddress(ZtMacAddress(ZtString("02:00:5e:10:00:01")));
    reply.setContent(new ZtIntro(ZtString("example-supervisor 5.30 jobs=0")));
  }
};

}  // namespace

int main() {
  IntroDaemon daemon;
  if (daemon.listen(kZtTcp, 0, ZtAddress(0x7F000001u)) < 0) {
    std::fprintf(stderr, "cannot listen: %s\n", daemon.error().message().c_str());
    return 1;
  }
  const int port = daemon.port(0);
  // One round: the daemon serves exactly the one exchange below.
  std::thread server([&] { daemon.serve(5000); });

  ZtClient client;
  client.setTimeout(30000);
  ZtMessage request(kTagPing);
  ZtMessage reply;
  bool ok = client.converse("127.0.0.1", port, request, reply);
  server.join();
  if (!ok || reply.tag() != kTagOk) {
    std::fprintf(stderr, "no answer: %s\n", client.lastError().message().c_str());
    return 1;
  }

  ZtString text = reply.peerAddress().toString();
  const ZtIntro* intro = reply.contentType() == 170 ? dynamic_cast<const ZtIntro*>(reply.content()) : nullptr;
  if (intro) {
    text += " ";
    text += reply.macAddress().text();
    text += " ";
    text += intro->values();
  } else {
    text += " <3.0-8";
  }
  std::printf("ping: %s\n", text.c_str());
  return 0;
}
