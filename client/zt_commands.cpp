#include "client/zt_commands.h"

#include <string>

#include "client/zt_exchange.h"
#include "foundation/zt_log.h"
#include "records/zt_command_codes.h"

namespace {

constexpr int kTagModify = ztCommandCodeNamed("ZT_COMMAND_MODIFY_JOB");
constexpr int kTagBump = ztCommandCodeNamed("ZT_COMMAND_BUMP_JOB");
static_assert(kTagModify != 0 && kTagBump != 0, "the modify and bump codes are in the command table");

// Takes an old peer's id list of out's type into out; other contents are an
// empty answer.
template <class L>
bool takeOldIds(ZtExchange& x, L& out) {
  if (x.contentType() != L::kTypeId) return true;
  return x.takeList(out, kZtReportInvalid);
}

}  // namespace

bool ztIsCommandCode(int code) { return ztCommandOfCode(code) != nullptr; }

bool ztcommand(ZtCommand& command, ZtResult& result) try {
  const int code = command.action();
  const ZtCommandCode* known = ztCommandOfCode(code);
  if (!known) {
    ztLogStamped("ERROR: unknown command: " + std::to_string(code));
    return false;
  }
  const bool bump = known->bump != 0;
  ZtExchange x(bump ? kTagBump : code);
  if (bump) {
    ZtBumpCommand* move = new ZtBumpCommand;
    x.own(move);
    move->copyFrom(command);
    move->setDirection(known->bump);
  } else {
    x.lend(&command);
  }
  if (!x.withSupervisor()) return false;
  if (x.typedResults()) {
    ZtResult* reply = x.contentAs<ZtResult>(kZtReportInvalid);
    if (!reply) return false;
    result.takeFrom(*reply);
    return true;
  }
  return takeOldIds(x, result.jobIdList()) && takeOldIds(x, result.workIdList());
} catch (...) {
  return ztOperationFailed(false);
}

bool ztmodify(ZtModifyCommand& command, ZtJobIdList& out) try {
  ZtExchange x(kTagModify);
  x.lend(&command);
  if (!x.withSupervisor()) return false;
  if (x.typedResults()) {
    ZtResult* reply = x.contentAs<ZtResult>(kZtReportInvalid);
    return reply && ztMoveRecords(reply->jobIdList(), out);
  }
  return takeOldIds(x, out);
} catch (...) {
  return ztOperationFailed(false);
}
