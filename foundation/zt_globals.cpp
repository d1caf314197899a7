// Every process-wide object lives in this one unit so that their order of
// construction (and the reverse order of destruction) is fixed.
#include "foundation/zt_globals.h"

ZtError globalError;
ZtString supervisorHost;
ZtIntHash workSequenceHash;
ZtString logPath;
ZtString nullMacAddress("00:00:00:00:00:00");
ZtMutex logMutex;
ZtDebug globalLog;
