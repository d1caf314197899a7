#include "client/zt_jobfile.h"

#include "records/zt_job.h"

int ztarchivejob(const ZtString& path, ZtJob& job, int format) {
  return format == 2 ? job.saveXml(path) : job.save(path);
}

int ztrecoverjob(const ZtString& path, ZtJob& job, int mode) {
  if (mode == 2) return job.loadXml(path);
  if (mode != 0) return job.load(path);
  int n = job.load(path);
  if (n > 0) return n;
  ZtJobList list;
  n = list.loadXml(path);
  if (const ZtJob* first = list.at(0)) {
    job = *first;
    return n;
  }
  return job.loadXml(path);
}
