#pragma once

#include <functional>

#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_log.h"
#include "foundation/zt_string.h"

// Objects that exist once per process, built at load in this order.
//
// Operations run on several threads at once (the Python module lets go of
// its interpreter lock around them), so globalError, supervisorHost,
// workSequenceHash, logPath and installDir are read and written only through
// the functions below, each of which holds that object's own lock; texts are
// handed out as copies.
extern ZtError globalError;
extern ZtString supervisorHost;
extern ZtIntHash workSequenceHash;
extern ZtString logPath;
extern ZtString nullMacAddress;
extern ZtMutex logMutex;
extern ZtDebug globalLog;
extern ZtString installDir;
extern unsigned char installDirPriority;

// The last error of the client operations.
ZtError ztGlobalError();
void ztSetGlobalError(const ZtError& error);
// Sets the number and keeps the values.
void ztSetGlobalErrorNumber(int number);
// Runs f on the error with its lock held (f must not call back in here).
void ztUpdateGlobalError(const std::function<void(ZtError&)>& f);

// The supervisor host set through the module; empty for none.
ZtString ztSupervisorHost();
void ztSetSupervisorHost(const ZtString& host);

// The log path set through the module; empty means the configured one.
ZtString ztLogPath();
void ztSetLogPath(const ZtString& path);

// The work sequence table: the last sequence number given out per work id.
// An absent id reads as 0.
int ztWorkSequence(const ZtString& workId);
void ztSetWorkSequence(const ZtString& workId, int seq);
// The entry becomes its value (0 when absent) + step, wrapping at 32 bits;
// returns the new value. One step under one lock, so no two callers get the same.
int ztAdvanceWorkSequence(const ZtString& workId, int step);

// The installation directory and the priority it was set with (0 at load).
ZtString ztInstallDir();
int ztInstallDirPriority();
// Takes the text when it is not empty and the priority is above the stored
// one; the stored priority then becomes this one. Priorities above 255 count
// as 255.
void setInstallDir(const ZtString& text, int priority);
