#include "python/zt_conv.h"
#include "records/zt_flags.h"

std::unique_ptr<ZtWork> dictToWork(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto work = std::make_unique<ZtWork>();
  ZtWork& w = *work;
  if (int v; pyReadInt(d, kKey_pid, v)) w.setPid(v);
  if (int v; pyReadInt(d, kKey_id, v)) w.setId(v);
  if (int v; pyReadInt(d, kKey_subid, v)) w.setSubId(v);
  if (int v; pyReadInt(d, kKey_count, v)) w.setCount(v);
  if (int v; pyReadInt(d, kKey_retry, v)) w.setRetry(v);
  pyReadText(d, kKey_host, w.host());
  if (PyObject* name = pyDictGet(d, kKey_name)) w.setName(pyObjectToString(name));
  pyReadStatus(d, kKey_status, w.status());
  if (int v; pyReadInt(d, kKey_address, v)) w.setAddress(ZtAddress(static_cast<uint32_t>(v)));
  pyReadText(d, kKey_data, w.data());
  pyReadPackage(d, kKey_package, w.data());
  pyReadText(d, kKey_result, w.result());
  pyReadPackage(d, kKey_resultpackage, w.result());
  pyReadTime(d, kKey_timestart, w.timeStart());
  pyReadTime(d, kKey_timecomplete, w.timeComplete());
  pyReadTime(d, kKey_timecumulative, w.timeCumulative());
  pyReadTime(d, kKey_lastupdate, w.lastUpdate());
  return work;
}

PyObject* workToDict(const ZtWork* work) {
  ZtPyDict out(17);
  if (!work) return out.release();
  const ZtWork& w = *work;
  out.setText(kKey_name, w.name());
  out.setInt(kKey_pid, w.pid());
  out.setInt(kKey_retry, w.retry());
  out.setInt(kKey_retrydelay, w.retryDelay());
  out.setInt(kKey_count, w.count());
  out.setInt(kKey_id, w.id());
  out.setInt(kKey_subid, w.subId());
  out.setStatus(kKey_status, w.status());
  out.setText(kKey_host, w.host());
  out.setText(kKey_data, w.data());
  out.setText(kKey_result, w.result());
  out.setTime(kKey_lastupdate, w.lastUpdate());
  out.setTime(kKey_timestart, w.timeStart());
  out.setTime(kKey_timecomplete, w.timeComplete());
  out.setTime(kKey_timecumulative, w.timeCumulative());
  out.setPackage(kKey_resultpackage, w.result());
  out.setPackage(kKey_package, w.data());
  return out.release();
}

std::unique_ptr<ZtSubjob> dictToSubjob(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto subjob = std::make_unique<ZtSubjob>();
  ZtSubjob& s = *subjob;
  if (int v; pyReadInt(d, kKey_id, v)) s.setId(v);
  if (int v; pyReadInt(d, kKey_retry, v)) s.setRetry(v);
  if (int v; pyReadInt(d, kKey_count, v)) s.setCount(v);
  pyReadStatus(d, kKey_status, s.status());
  pyReadText(d, kKey_data, s.data());
  pyReadText(d, kKey_allocations, s.allocations());
  pyReadPackage(d, kKey_package, s.data());
  pyReadText(d, kKey_result, s.result());
  pyReadPackage(d, kKey_resultpackage, s.result());
  pyReadTime(d, kKey_timestart, s.timeStart());
  pyReadTime(d, kKey_timecomplete, s.timeComplete());
  pyReadTime(d, kKey_timecumulative, s.timeCumulative());
  pyReadTime(d, kKey_lastupdate, s.lastUpdate());
  return subjob;
}

PyObject* subjobToDict(const ZtSubjob* subjob) {
  ZtPyDict out(16);
  if (!subjob) return out.release();
  const ZtSubjob& s = *subjob;
  out.setInt(kKey_id, s.id());
  out.setInt(kKey_pid, s.pid());
  out.setInt(kKey_retry, s.retry());
  out.setInt(kKey_count, s.count());
  out.setText(kKey_host, s.host());
  out.setStatus(kKey_status, s.status());
  out.setText(kKey_data, s.data());
  out.setText(kKey_allocations, s.allocations());
  out.setInt(kKey_slots, s.slots());
  out.setText(kKey_result, s.result());
  out.setTime(kKey_lastupdate, s.lastUpdate());
  out.setTime(kKey_timestart, s.timeStart());
  out.setTime(kKey_timecomplete, s.timeComplete());
  out.setTime(kKey_timecumulative, s.timeCumulative());
  out.setPackage(kKey_resultpackage, s.result());
  out.setPackage(kKey_package, s.data());
  return out.release();
}

std::unique_ptr<ZtCallback> dictToCallback(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto callback = std::make_unique<ZtCallback>();
  ZtCallback& c = *callback;
  if (int v; pyReadInt(d, kKey_id, v)) c.setId(v);
  if (int v; pyReadInt(d, kKey_pid, v)) c.setPid(v);
  if (ZtString t; pyReadText(d, kKey_triggers, t)) c.setTriggers(t);
  if (ZtString t; pyReadText(d, kKey_code, t)) c.setCode(t);
  if (ZtString t; pyReadText(d, kKey_language, t)) c.setLanguageName(t);
  if (ZtString t; pyReadText(d, kKey_user, t)) c.setUser(t);
  if (int v; pyReadInt(d, kKey_count, v)) c.setCount(v);
  if (int v; pyReadInt(d, kKey_maximum, v)) c.setMax(v);
  if (ZtString t; pyReadText(d, kKey_ready, t)) c.setReady(t);
  pyReadTime(d, kKey_lastupdate, c.lastUpdate());
  return callback;
}

PyObject* callbackToDict(const ZtCallback* callback) {
  ZtPyDict out(10);
  if (!callback) return out.release();
  const ZtCallback& c = *callback;
  out.setInt(kKey_id, c.id());
  out.setInt(kKey_pid, c.pid());
  out.setText(kKey_triggers, c.triggers());
  out.setText(kKey_code, c.code());
  out.setText(kKey_language, c.languageName());
  out.setText(kKey_user, c.user());
  out.setInt(kKey_count, c.count());
  out.setInt(kKey_maximum, c.max());
  out.setText(kKey_ready, c.ready());
  out.setTime(kKey_lastupdate, c.lastUpdate());
  return out.release();
}

PyObject* logToDict(const ZtLog& log) {
  ZtPyDict out;
  out.setInt(kKey_jobid, log.jobId());
  out.setInt(kKey_subid, log.subId());
  out.setText(kKey_data, log.data());
  return out.release();
}

PyObject* historyToDict(const ZtHistory& h) {
  ZtPyDict out;
  out.setInt(kKey_jobid, h.jobId());
  out.setInt(kKey_subid, h.subId());
  out.setText(kKey_workid, h.workId());
  out.setText(kKey_comment, h.comment());
  out.setText(kKey_stamp, h.stamp().toString());
  out.setTime(kKey_timestamp, h.stamp());
  return out.release();
}

PyObject* hostToDict(const ZtHost& h) {
  ZtPyDict out(19);
  out.setText(kKey_state, ZtState::nameOf(h.state().value()));
  out.setText(kKey_description, h.description());
  out.setText(kKey_name, h.name());
  out.setText(kKey_cluster, h.cluster());
  out.setText(kKey_resources, h.resources());
  out.setText(kKey_restrictions, h.restrictions());
  out.setText(kKey_properties, h.properties());
  out.setText(kKey_stats, h.stats());
  out.setText(kKey_jobtypes, h.jobTypes());
  out.setText(kKey_reason, h.reason());
  out.setText(kKey_locks, h.locks());
  out.setText(kKey_groups, h.groups());
  out.setTime(kKey_lastupdate, h.lastUpdate());
  out.setText(kKey_address, h.address().toString());
  out.setText(kKey_macaddress, h.macAddress().text());
  out.setInt(kKey_flags, h.flags());
  out.setText(kKey_flagsstring, h.flagsString());
  if (!h.subjobs().empty())
    out.set(kKey_subjobs, pyListOf(h.subjobs(), [](const ZtSubjob& s) { return subjobToDict(&s); }));
  return out.release();
}
