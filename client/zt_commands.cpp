#include "client/zt_commands.h"

#include <string>

#include "client/zt_exchange.h"
#include "foundation/zt_log.h"

namespace {

constexpr int kTagModify = 211;
constexpr int kTagBump = 223;
constexpr int kToTop = 290;
constexpr int kToBottom = 291;

// Takes an old peer's id list of out's type into out; other contents are an
// empty answer.
template <class L>
bool takeOldIds(ZtExchange& x, L& out) {
  if (x.contentType() != L::kTypeId) return true;
  return x.takeList(out, kZtReportInvalid);
}

}  // namespace

bool ztIsCommandCode(int code) {
  switch (code) {
    case 201: case 207: case 208: case 209: case 210: case 211: case 215: case 216:
    case 217: case 219: case 220: case 221: case 223: case 224: case 225: case 226:
    case 227: case 231: case kToTop: case kToBottom:
    case 604: case 605: case 606: case 607: case 608: case 609: case 610: case 611:
    case 612: case 613: case 614: case 615:
    case 802:
      return true;
    default:
      return false;
  }
}

bool ztcommand(ZtCommand& command, ZtResult& result) try {
  const int code = command.action();
  if (!ztIsCommandCode(code)) {
    ztLogStamped("ERROR: unknown command: " + std::to_string(code));
    return false;
  }
  const bool bump = code == kToTop || code == kToBottom;
  ZtExchange x(bump ? kTagBump : code);
  if (bump) {
    ZtBumpCommand* move = new ZtBumpCommand;
    x.own(move);
    move->copyFrom(command);
    move->setDirection(code == kToTop ? ZtBumpCommand::kToTop : ZtBumpCommand::kToBottom);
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
