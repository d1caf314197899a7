#pragma once

#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_log.h"
#include "foundation/zt_string.h"

// Objects that exist once per process, built at load in this order.
extern ZtError globalError;
extern ZtString supervisorHost;
extern ZtIntHash workSequenceHash;
extern ZtString logPath;
extern ZtString nullMacAddress;
extern ZtMutex logMutex;
extern ZtDebug globalLog;
