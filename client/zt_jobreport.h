#pragma once

class ZtStatus;
class ZtSubjob;

// A running job tells its local worker how it stands and learns whether it
// must stop. The report is retried 64 times with waits that start at 1 to 5
// seconds and double while below 600; a shutdown order from the worker, or a
// worker that never answers, ends the process with status 1 (ztExitProcess).

constexpr int kZtJobReportAttempts = 64;

// True when the worker confirmed (or in development mode); false without a
// current assignment. The caller's sub-job is not changed.
bool ztreportjob(const ZtSubjob& subjob);
// Reports a fresh sub-job with the given status.
bool ztreportjobstatus(const ZtStatus& status);
