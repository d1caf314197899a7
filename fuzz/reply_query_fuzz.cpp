// Supervisor replies to the queries: jobs, hosts and the queue order of
// each (the choices byte picks the operation).
#include "client/zt_query_ops.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/loopback_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t choices = ztfuzz::serveReplies(data, size);
  ZtQuery query;
  switch (choices % 4) {
    case 0: {
      ZtJobList jobs;
      ztjobinfo(query, jobs);
      break;
    }
    case 1: {
      ZtHostList hosts;
      zthostinfo(query, hosts);
      break;
    }
    case 2: {
      ZtJobList jobs;
      ztjoborder(query, jobs);
      break;
    }
    default: {
      ZtHostList hosts;
      zthostorder(query, hosts);
      break;
    }
  }
  return 0;
}
