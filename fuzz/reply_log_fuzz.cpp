// Supervisor replies to the log fetches: the output and error logs in
// chunks, the history and the resource-usage log (the choices byte picks
// the fetch; bit 2 asks for a length of the caller's own).
#include "client/zt_log_ops.h"
#include "client/zt_settings.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/loopback_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t choices = ztfuzz::serveReplies(data, size);
  ztsetlogpath("USE_SUPERVISOR");
  ZtCommand command;
  command.setRestrictions(false);
  command.jobIdList().append(new ZtJobId(12));
  command.workIdList().append(new ZtWorkId(12));
  if (choices & 4) {
    command.filterList().append(new ZtFilter("len", ZtString("100")));
  }
  switch (choices & 3) {
    case 0: {
      ZtLogList logs;
      ztstdout(command, logs);
      break;
    }
    case 1: {
      ZtLogList logs;
      ztstderr(command, logs);
      break;
    }
    case 2: {
      ZtHistoryList history;
      zthist(command, history);
      break;
    }
    default: {
      ZtLogList logs;
      ztstats(command, logs);
      break;
    }
  }
  return 0;
}
