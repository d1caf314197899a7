#pragma once

#include "foundation/zt_config.h"
#include "foundation/zt_error.h"
#include "foundation/zt_pathmap.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"

class ZtAssignment;
class ZtWork;

// The module-wide client state every operation reads, and the small local
// functions beside it. Operations run on several threads at once (the Python
// module lets go of its interpreter lock around them), so all of this state is
// read and written under one lock; getters hand out copies.

constexpr const char* kZtLibraryVersion = "6.5-0";

// Sleeps that many seconds through the one replaceable sleep.
void ztsleep(int seconds);
void ztversion(ZtString& out);

// A copy of the last failure of the operations (the global error).
ZtError zterror();

void ztsettimeout(int ms);
// The override when it is 1 or more, else client_timeout of a fresh read of
// the client configuration.
int ztgettimeout();
// The time-out override as stored (0 when none was set).
int ztTimeoutOverride();

// An empty text clears the override.
void ztsetsupervisor(const ZtString& host);
ZtString ztgetsupervisor();

void ztsetlogpath(const ZtString& path);
// The log path when set, else client_logpath, else supervisor_logpath.
void ztgetlogpath(ZtString& out);
// The log path as stored (empty when none was set).
ZtString ztLogPathSetting();

void ztcurrentuser(ZtString& out);
void ztcurrentdomain(ZtString& out);
// This host's name, "127.0.0.1" when it cannot be read.
void ztlocalhostname(ZtString& out);
// The supervisor's now: synchronises the clock offset with the supervisor
// override (or the supervisor found as usual) first.
int ztcurrenttime();

// The current assignment is held by pointer, never copied or freed here: the
// caller keeps it alive while it is current. A non-null assignment also sets
// development mode from its develop field.
void ztsetassignment(ZtAssignment* assignment);
// The same, leaving development mode as it is.
void ztReplaceAssignment(ZtAssignment* assignment);
ZtAssignment* ztcurrentassignment();
bool ztdevelopmentmode();
void ztsetdevelopmentmode(bool on);
// The development work cursor: the next agenda entry development mode hands out.
int ztdevelopmentcursor();
void ztsetdevelopmentcursor(int cursor);
// Makes the assignment current in development mode with the cursor at its
// first entry, in one step, so that no thread sees the new job with the old
// cursor.
void ztSetDevelopmentAssignment(ZtAssignment* assignment);
// What development mode hands out to one work request.
enum class ZtDevelopmentWork {
  Off,     // not in development mode: nothing taken
  Item,    // the agenda entry at the cursor, copied into work
  UsedUp,  // no entry left at the cursor
};
// Reads the entry at the cursor and moves the cursor past it in one step, so
// that threads asking at once never get the same entry.
ZtDevelopmentWork ztTakeDevelopmentWork(ZtWork& work);

// An empty map copies the path unchanged.
void ztconvertpath(const ZtString& path, const ZtPathMap& map, ZtString& out);
// Through the current assignment's path map; unchanged without one.
void ztworkerconvertpath(const ZtString& path, ZtString& out);
// Reads the local configuration file into config; true in every case.
bool ztlocalconfig(ZtConfig& config);
