#pragma once

// The one way the library ends its process (a job told to stop by its
// worker, or a worker that never answers). The log and the standard streams
// are flushed first; then the process ends at once, without running the
// destructors of process-wide objects that other threads may still be using.
//
// Tests put in a function of their own (ztSetExit) to see the call without
// ending; ztExitProcess returns only then, and its caller fails.
void ztExitProcess(int status);

// Flushes the standard streams (C and C++).
void ztFlushStandardStreams();

using ZtExitFunction = void (*)(int status);
// A null function puts the real exit back.
void ztSetExit(ZtExitFunction exit);
