#pragma once

#include "foundation/zt_config.h"
#include "foundation/zt_pathmap.h"
#include "foundation/zt_string.h"
#include "records/zt_job.h"

// Configurations of the supervisor and of workers, administration command
// texts, named events and the wait for one, the worker's path map, jobs kept
// in files and single values of a job type's configuration.

// Operation codes.
constexpr int kZtTagConfig = 111;
constexpr int kZtTagTrigger = 803;
constexpr int kZtTagAdminCommand = 1025;
constexpr int kZtTagRegisterPost = 1100;
constexpr int kZtTagPost = 1101;
constexpr int kZtTagUnregisterPost = 1102;
constexpr int kZtTagPostText = 1104;
constexpr int kZtTagPostProperties = 1201;

// The supervisor's configuration, copied into config.
bool ztsupervisorconfig(ZtConfig& config);
// The configuration of the worker on host.
bool ztworkerconfig(const ZtString& host, ZtConfig& config);
// True unless the exchange failed or the supervisor answered 3 (error 2054) or 4.
bool ztadmincommandstr(const ZtString& command);
// Fires the event text; true when the supervisor answered 1.
bool zttrigger(const ZtString& event);
// Waits for the event text (no time-out when timeoutSeconds is 0 or below)
// with a local listener the supervisor calls back. True when the wait ended
// (by the event or by the time-out) and the unregistration went through;
// false at once when the supervisor refuses the registration.
bool ztwaitfor(const ZtString& event, int timeoutSeconds);
// The current assignment's path map; without one, worker_path_map of the
// local worker's configuration.
void ztworkerpathmap(ZtPathMap& out);
// Format 2 writes XML, anything else binary. The bytes or characters written; 0 on failure.
int ztarchivejob(const ZtString& path, ZtJob& job, int format);
// Mode 2 reads XML, 0 tries binary, then XML holding a job list (its first
// job), then XML holding the job; any other mode reads binary. The bytes
// read; 0 on failure.
int ztrecoverjob(const ZtString& path, ZtJob& job, int mode);
// One value of a job type's configuration, resolved against the type's
// directory when asPath is set.
void ztjobconfig(ZtString& out, const ZtString& typeName, const ZtString& key, bool asPath);
