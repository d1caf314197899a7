// Replies to the configuration requests: the supervisor's, a worker's, and
// the local worker's path map taken from its configuration (the choices
// byte picks the request).
#include "client/zt_config_ops.h"
#include "client/zt_settings.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/loopback_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t choices = ztfuzz::serveReplies(data, size);
  switch (choices % 3) {
    case 0: {
      ZtConfig config;
      ztsupervisorconfig(config);
      break;
    }
    case 1: {
      ZtConfig config;
      ztworkerconfig("127.0.0.1", config);
      break;
    }
    default: {
      ZtPathMap map;
      ztworkerpathmap(map);
      ZtString out;
      ztconvertpath("//server/share/shot/frame.0001.exr", map, out);
      break;
    }
  }
  return 0;
}
