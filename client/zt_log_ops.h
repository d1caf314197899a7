#pragma once

#include "foundation/zt_string.h"
#include "records/zt_command.h"
#include "records/zt_history.h"
#include "records/zt_joblog.h"

// What jobs left behind: their history, their resource-usage log ("stats")
// and their standard output and error logs. The command names the jobs (its
// action is not looked at); the records follow whatever out already holds.
// True when records were taken in (also none).
//
// The three logs are read from the job log files for every job whose log
// folder is reachable under the log path (ztsetlogpath, else the configured
// one; "USE_SUPERVISOR" never reads files), and asked of the supervisor for
// the other jobs, after the ones read from files. The filters "pos" and "len"
// say where the logs start and how much of them is wanted.
//
// The output and error logs come from the supervisor in chunks unless the
// command says "len" itself: the command then gains "pos" and "len" filters.
// The fetch ends on a reply without data, on a reply that only repeats the
// chunk before it (a peer that ignores the position), and before the logs
// would grow past the frame-size cap (ZtConnection::receiveLimit).

bool zthist(ZtCommand& command, ZtHistoryList& out);
bool ztstats(ZtCommand& command, ZtLogList& out);
bool ztstdout(ZtCommand& command, ZtLogList& out);
bool ztstderr(ZtCommand& command, ZtLogList& out);

// Fills out from the job log files under logPath with logs of kind cls: one
// log per named work id of the command (at most "len" lines from "pos"), then
// the pieces of each job id (at most "len" bytes from byte "pos"). False,
// after the line, when out cannot grow.
bool buildLogList(ZtLogList& out, const ZtString& logPath, const ZtCommand& command, int cls);
