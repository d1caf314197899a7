#pragma once

#include "foundation/zt_env.h"
#include "foundation/zt_string.h"
#include "records/zt_job.h"

// Sending jobs to the supervisor.

// Operation code of a submission.
constexpr int kZtTagSubmit = 200;
// The job flag that asks for a preview part.
constexpr int kZtJobFlagPAgenda = 32768;

// Fills each job of jobs in place (parent job and group from ZTJOBID and
// ZTPGRPID, the preview split, the defaults), sends them in one message and
// appends the jobs the supervisor accepted to accepted. False otherwise, with
// the reason in the global error. A job whose preview part asks for more items
// than the supervisor allows is left out, with a line on the error stream.
bool ztsubmit(ZtJobList& jobs, ZtJobList& accepted);

// Fills the empty fields of the job and of its children (children first)
// from the client configuration and the job type's configuration, and gives
// it the process environment under its own variables. searchPath becomes the
// job's path when that is empty.
void ztapplyjobdefaults(ZtJob& job, const ZtString& searchPath);
// The same with an environment captured once for a whole submission.
void ztapplyjobdefaults(ZtJob& job, const ZtString& searchPath, const ZtEnv& process);
