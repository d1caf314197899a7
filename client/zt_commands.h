#pragma once

#include "records/zt_command.h"
#include "records/zt_result.h"

// Commands that change jobs and work items on the supervisor. The command
// stays the caller's. The reply's tag is not looked at and the global error is
// never touched: peers from protocol version 530 on answer with a result
// record, older ones with a plain id list (any other content of theirs is an
// empty answer).

// Whether the command operation accepts code (the command's action): the
// codes of records/zt_command_codes.h.
bool ztIsCommandCode(int code);

// Carries the command's action over the jobs, work items or hosts it selects;
// the ids the supervisor touched replace result's lists (an old peer's ids
// are appended to its job or work id list). The moves to the top and the
// bottom of the queue go as a bump command. False for a code the operation
// does not know (nothing is sent), a failed exchange or an unusable reply.
bool ztcommand(ZtCommand& command, ZtResult& result);

// Changes the fields the command names on the jobs it selects; the ids of the
// changed jobs follow whatever out already holds.
bool ztmodify(ZtModifyCommand& command, ZtJobIdList& out);
