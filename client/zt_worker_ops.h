#pragma once

#include <memory>

#include "foundation/zt_string.h"

class ZtAssignment;
class ZtClientConfig;
class ZtJob;
class ZtSubjob;
class ZtWork;

// The side of the worker protocol that a job script runs: it fetches its
// assignment from the local worker, asks the supervisor for one work item at
// a time and reports each item's outcome. Requests and reports of an item
// carry a sequence number that grows by 3 at each step.
//
// Development mode tries a job script without a farm: the assignment comes
// from a job file and its agenda is handed out locally.

// Retry pattern of the assignment fetch and the work report.
constexpr int kZtWorkerSideAttempts = 1440;
// Step of the per-item sequence number.
constexpr int kZtWorkSequenceStep = 3;

// Keeps an assignment for the rest of the process (the current one may be
// replaced while its records are still read) and hands back the pointer.
ZtAssignment* ztKeepAssignment(std::unique_ptr<ZtAssignment> assignment);

// The local worker: worker_address of zt.conf, else "127.0.0.1".
ZtString ztLocalWorkerHost();
ZtString ztLocalWorkerHost(const ZtClientConfig& config);

// Fetches the assignment of the sub-job named by ZTJOBID and ZTSUBID from the
// local worker and makes it the current assignment (none when the worker
// handed out none). Development mode is not changed.
void ztinitassign();
// Development mode: the current assignment's job is read from a job file.
void ztsetjob(const ZtString& path);

// Fills work with the next item, or with the status that ends the job
// (complete: no more work; pending: the job is to stop). False, with the
// status complete, when the supervisor could not be reached or answered
// with anything but a work item.
bool ztrequestwork(ZtWork& work);
// Reports an item; its pid, sub_id (when below 0), seq and host are filled in.
bool ztreportwork(ZtWork& work);

// The current assignment's ids and records; 0 or null, and a line on the
// error stream, when there is none.
int ztjobid();
int ztsubid();
ZtJob* ztjobobj();
ZtSubjob* ztsubjobobj();
