#pragma once

#include "foundation/zt_string.h"

class ZtJob;

// A job saved to a file and read back. Format 2 is the XML pack file, any
// other the binary one; the result is the number of bytes written, 0 when the
// file cannot be written.
int ztarchivejob(const ZtString& path, ZtJob& job, int format);
// Mode 2 reads an XML pack file, mode 0 either form (binary first, then XML:
// a job list's first job, else a job), any other mode a binary pack file.
// The number of bytes read; 0 when nothing could be read.
int ztrecoverjob(const ZtString& path, ZtJob& job, int mode);
