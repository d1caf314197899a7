// Supervisor replies to the job and work commands and to modify (the
// choices byte picks the command code, or modify).
#include "client/zt_commands.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/loopback_peer.h"

namespace {

const int kCodes[] = {201, 207, 208, 210, 215, 219, 220, 224, 231, 290, 291, 604, 610, 802};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t choices = ztfuzz::serveReplies(data, size);
  const size_t pick = choices % (sizeof kCodes / sizeof kCodes[0] + 1);
  if (pick == sizeof kCodes / sizeof kCodes[0]) {
    ZtModifyCommand modify;
    modify.setRestrictions(false);
    modify.jobIdList().append(new ZtJobId(12));
    ZtJobIdList changed;
    ztmodify(modify, changed);
    return 0;
  }
  ZtCommand command;
  command.setRestrictions(false);
  command.setAction(kCodes[pick]);
  command.jobIdList().append(new ZtJobId(12));
  command.workIdList().append(new ZtWorkId(12));
  ZtResult result;
  ztcommand(command, result);
  return 0;
}
