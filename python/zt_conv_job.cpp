#include <string>

#include "python/zt_conv.h"

namespace {

// The ten counters of a tally dict; "warning" has no key.
struct TallyKey {
  ZtPyKey key;
  int (ZtStatusTally::*get)() const;
  void (ZtStatusTally::*set)(int);
};
const TallyKey kTallyKeys[] = {
    {kKey_complete, &ZtStatusTally::complete, &ZtStatusTally::set_complete},
    {kKey_failed, &ZtStatusTally::failed, &ZtStatusTally::set_failed},
    {kKey_killed, &ZtStatusTally::killed, &ZtStatusTally::set_killed},
    {kKey_blocked, &ZtStatusTally::blocked, &ZtStatusTally::set_blocked},
    {kKey_waiting, &ZtStatusTally::waiting, &ZtStatusTally::set_waiting},
    {kKey_suspended, &ZtStatusTally::suspended, &ZtStatusTally::set_suspended},
    {kKey_pending, &ZtStatusTally::pending, &ZtStatusTally::set_pending},
    {kKey_running, &ZtStatusTally::running, &ZtStatusTally::set_running},
    {kKey_unknown, &ZtStatusTally::unknown, &ZtStatusTally::set_unknown},
    {kKey_badlogin, &ZtStatusTally::badlogin, &ZtStatusTally::set_badlogin},
};

void readTally(PyObject* dict, ZtPyKey key, ZtStatusTally& tally) {
  PyObject* t = pyDictGet(dict, key);
  if (!t || !PyDict_Check(t)) return;
  for (const TallyKey& k : kTallyKeys)
    if (int v; pyReadInt(t, k.key, v)) (tally.*k.set)(v);
}

PyObject* tallyToDict(const ZtStatusTally& tally) {
  ZtPyDict out(sizeof kTallyKeys / sizeof kTallyKeys[0]);
  for (const TallyKey& k : kTallyKeys) out.setInt(k.key, (tally.*k.get)());
  return out.release();
}

// Appends the records that the items of a sequence convert to; items that
// give none are skipped.
template <class List, class Convert>
void readRecords(PyObject* dict, ZtPyKey key, List& list, Convert convert) {
  PyObject* seq = pyDictGet(dict, key);
  if (!seq) return;
  pyForEachItem(seq, [&](PyObject* item) { ztPyAppend(list, convert(item)); });
}

// The text fields read and written under the same key, in reading order.
struct TextKey {
  ZtPyKey key;
  ZtString& (ZtJob::*field)();
};
#define ZT_JOB_TEXT(key, get) {kKey_##key, static_cast<ZtString& (ZtJob::*)()>(&ZtJob::get)}
const TextKey kHeadTexts[] = {ZT_JOB_TEXT(user, user), ZT_JOB_TEXT(domain, domain), ZT_JOB_TEXT(queue, queue),
                              ZT_JOB_TEXT(name, name), ZT_JOB_TEXT(cluster, cluster)};
const TextKey kTailTexts[] = {
    ZT_JOB_TEXT(account, account),           ZT_JOB_TEXT(notes, notes),
    ZT_JOB_TEXT(label, label),               ZT_JOB_TEXT(groups, groups),
    ZT_JOB_TEXT(omitgroups, omitGroups),     ZT_JOB_TEXT(hosts, hosts),
    ZT_JOB_TEXT(omithosts, omitHosts),       ZT_JOB_TEXT(hostorder, hostOrder),
    ZT_JOB_TEXT(requirements, requirements), ZT_JOB_TEXT(reservations, reservations),
    ZT_JOB_TEXT(restrictions, restrictions), ZT_JOB_TEXT(dependency, dependency),
    ZT_JOB_TEXT(mailaddress, mailAddress)};
const TextKey kProdTexts[] = {
    ZT_JOB_TEXT(prod_show, prodShow),       ZT_JOB_TEXT(prod_shot, prodShot),
    ZT_JOB_TEXT(prod_seq, prodSeq),         ZT_JOB_TEXT(prod_client, prodClient),
    ZT_JOB_TEXT(prod_dept, prodDept),       ZT_JOB_TEXT(prod_custom1, prodCustom1),
    ZT_JOB_TEXT(prod_custom2, prodCustom2), ZT_JOB_TEXT(prod_custom3, prodCustom3),
    ZT_JOB_TEXT(prod_custom4, prodCustom4), ZT_JOB_TEXT(prod_custom5, prodCustom5)};
#undef ZT_JOB_TEXT

template <size_t N>
void readTexts(PyObject* dict, ZtJob& job, const TextKey (&keys)[N]) {
  for (const TextKey& k : keys) pyReadText(dict, k.key, (job.*k.field)());
}

template <size_t N>
void writeTexts(ZtPyDict& out, const ZtJob& job, const TextKey (&keys)[N]) {
  ZtJob& j = const_cast<ZtJob&>(job);
  for (const TextKey& k : keys) out.setText(k.key, (j.*k.field)());
}

std::unique_ptr<ZtJob> readJob(PyObject* d, int generations) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto job = std::make_unique<ZtJob>();
  ZtJob& j = *job;
  if (int v; pyReadInt(d, kKey_id, v)) j.setId(v);
  if (int v; pyReadInt(d, kKey_pid, v)) j.setPid(v);
  if (int v; pyReadInt(d, kKey_pgrp, v)) j.setPgrp(v);
  if (int v; pyReadInt(d, kKey_priority, v)) j.setPriority(v);
  if (int v; pyReadInt(d, kKey_p_agenda_priority, v)) j.setPAgendaPriority(v);
  if (int v; pyReadInt(d, kKey_p_agenda_cpus, v)) j.setPAgendaCpus(v);
  if (int v; pyReadInt(d, kKey_localorder, v)) j.setLocalOrder(v);
  if (int v; pyReadInt(d, kKey_globalorder, v)) j.setGlobalOrder(v);
  pyReadStatus(d, kKey_status, j.status());
  pyReadStatus(d, kKey_subjobstatus, j.subjobStatus());
  pyReadStatus(d, kKey_agendastatus, j.agendaStatus());
  readTexts(d, j, kHeadTexts);
  if (int v; pyReadInt(d, kKey_cpus, v)) j.setCpus(v);
  if (int v; pyReadInt(d, kKey_todo, v)) j.setTodo(v);
  pyReadText(d, kKey_data, j.data());
  pyReadText(d, kKey_prototype, j.prototype());
  pyReadText(d, kKey_kind, j.kind());
  pyReadText(d, kKey_path, j.path());
  if (int v; pyReadInt(d, kKey_flags, v)) j.setFlags(v);
  if (ZtString flags; pyReadText(d, kKey_flagsstring, flags)) j.setFlagsString(flags);
  readTexts(d, j, kTailTexts);
  if (int v; pyReadInt(d, kKey_serverid, v)) j.setServerId(v);
  if (int v; pyReadInt(d, kKey_timeout, v)) j.setTimeout(v);
  if (int v; pyReadInt(d, kKey_agenda_timeout, v)) j.setAgendaTimeout(v);
  if (int v; pyReadInt(d, kKey_retrysubjob, v)) j.setRetrySubjob(v);
  if (int v; pyReadInt(d, kKey_retrywork, v)) j.setRetryWork(v);
  if (int v; pyReadInt(d, kKey_retrywork_delay, v)) j.setRetryworkDelay(v);
  readTexts(d, j, kProdTexts);
  pyReadTime(d, kKey_timesubmit, j.timeSubmit());
  pyReadTime(d, kKey_timestart, j.timeStart());
  pyReadTime(d, kKey_timecomplete, j.timeComplete());
  pyReadTime(d, kKey_lastupdate, j.lastUpdate());
  readTally(d, kKey_cpustally, j.cpusTally());
  readTally(d, kKey_todotally, j.todoTally());
  pyReadPackage(d, kKey_package, j.data());
  readRecords(d, kKey_callbacks, j.callbacks(), dictToCallback);
  readRecords(d, kKey_agenda, j.agenda(), dictToWork);
  readRecords(d, kKey_p_agenda, j.pAgenda(), dictToWork);
  readRecords(d, kKey_children, j.children(), [generations](PyObject* child) {
    if (generations < 1 && PyDict_Check(child)) {
      std::string text = "job dict: children nested deeper than " + std::to_string(kZtMaxJobDepth) + " generations";
      ztPyRaise(PyExc_RuntimeError, text.c_str());
    }
    return readJob(child, generations - 1);
  });
  readRecords(d, kKey_subjobs, j.subjobs(), dictToSubjob);
  PyObject* env = pyDictGet(d, kKey_env);
  if (env && PyDict_Check(env)) {
    ZtPyRef keys = ztPyOwn(PyDict_Keys(env));
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(keys.get()); i < n; ++i) {
      PyObject* k = PyList_GET_ITEM(keys.get(), i);
      PyObject* v = PyDict_GetItem(env, k);
      ZtString name, value;
      if (v && pyReadText(k, name) && pyReadText(v, value)) j.env().set(name, value);
    }
  }
  if (ZtString cwd; pyReadText(d, kKey_cwd, cwd)) j.env().setCwd(cwd);
  return job;
}

// The most keys a job dict holds.
constexpr int kJobDictKeys = 80;

template <class L, class F>
void writeListIfAny(ZtPyDict& out, ZtPyKey key, const L& list, F&& toPython) {
  if (!list.empty()) out.set(key, pyListOf(list, toPython));
}

PyObject* writeJob(const ZtJob& j, int generations) {
  if (generations < 0) ztPyRaise(PyExc_RuntimeError, "job: children nested too deep");
  ZtPyDict out(kJobDictKeys);
  out.setInt(kKey_id, j.id());
  out.setInt(kKey_pid, j.pid());
  out.setInt(kKey_pgrp, j.pgrp());
  out.setInt(kKey_priority, j.priority());
  out.setInt(kKey_p_agenda_priority, j.pAgendaPriority());
  out.setInt(kKey_p_agenda_cpus, j.pAgendaCpus());
  out.setInt(kKey_localorder, j.localOrder());
  out.setInt(kKey_globalorder, j.globalOrder());
  out.setStatus(kKey_status, j.status());
  out.setStatus(kKey_subjobstatus, j.subjobStatus());
  out.setStatus(kKey_agendastatus, j.agendaStatus());
  out.setText(kKey_user, j.user());
  out.setText(kKey_domain, j.domain());
  out.setText(kKey_reason, j.reason());
  out.setText(kKey_queue, j.queue());
  out.setText(kKey_name, j.name());
  out.setText(kKey_cluster, j.cluster());
  out.setInt(kKey_cpus, j.cpus());
  out.setInt(kKey_todo, j.todo());
  out.setText(kKey_data, j.data());
  out.setText(kKey_prototype, j.prototype());
  out.setText(kKey_kind, j.kind());
  out.setText(kKey_path, j.path());
  out.setTime(kKey_timesubmit, j.timeSubmit());
  out.setTime(kKey_timestart, j.timeStart());
  out.setTime(kKey_timecomplete, j.timeComplete());
  out.setInt(kKey_flags, j.flags());
  out.setText(kKey_flagsstring, j.flagsString());
  writeTexts(out, j, kTailTexts);
  out.setInt(kKey_serverid, j.serverId());
  out.setInt(kKey_timeout, j.timeout());
  out.setInt(kKey_agenda_timeout, j.agendaTimeout());
  out.setInt(kKey_retrysubjob, j.retrySubjob());
  out.setInt(kKey_retrywork, j.retryWork());
  out.setInt(kKey_retrywork_delay, j.retryworkDelay());
  out.setTime(kKey_lastupdate, j.lastUpdate());
  writeTexts(out, j, kProdTexts);
  out.set(kKey_cpustally, tallyToDict(j.cpusTally()));
  out.set(kKey_todotally, tallyToDict(j.todoTally()));
  out.set(kKey_pathmap, pathMapToDict(&j.pathMap()));
  out.setPackage(kKey_package, j.data());
  writeListIfAny(out, kKey_agenda, j.agenda(), [](const ZtWork& w) { return workToDict(&w); });
  writeListIfAny(out, kKey_p_agenda, j.pAgenda(), [](const ZtWork& w) { return workToDict(&w); });
  writeListIfAny(out, kKey_callbacks, j.callbacks(), [](const ZtCallback& c) { return callbackToDict(&c); });
  writeListIfAny(out, kKey_subjobs, j.subjobs(), [](const ZtSubjob& s) { return subjobToDict(&s); });
  writeListIfAny(out, kKey_children, j.children(),
                 [generations](const ZtJob& child) { return writeJob(child, generations - 1); });

  const ZtEnv& env = j.env();
  ZtPyRef vars = ztPyOwn(PyDict_New());
  for (int i = 0, n = env.keys().count(); i < n; ++i) {
    const ZtString* value = env.values().at(i);
    ZtPyRef k = ztPyOwn(pyText(*env.keys().at(i)));
    ZtPyRef v = ztPyOwn(pyText(value ? *value : ZtString()));
    if (PyDict_SetItem(vars.get(), k.get(), v.get()) < 0) throw ZtPyRaised();
  }
  out.set(kKey_env, vars.release());
  out.setText(kKey_cwd, env.cwd());

  // The password of a mount stays in the record: it is wiped, never handed out.
  ZtPyRef drives = ztPyOwn(PyDict_New());
  ZtStringList names;
  env.mountedDrives(names);
  for (int i = 0, n = names.count(); i < n; ++i) {
    const ZtString& drive = *names.at(i);
    ZtString user, target;
    ZtSecretString password;
    if (!env.mountInfo(drive, user, password, target)) continue;
    ZtString shown = user.empty() ? target : user;
    if (!user.empty()) {
      shown.appendChar('@');
      shown += target;
    }
    ZtPyRef k = ztPyOwn(ztPyText(drive.c_str(), drive.empty() ? 0 : 1));
    ZtPyRef v = ztPyOwn(pyText(shown));
    if (PyDict_SetItem(drives.get(), k.get(), v.get()) < 0) throw ZtPyRaised();
  }
  out.set(kKey_drivemap, drives.release());
  return out.release();
}

}  // namespace

std::unique_ptr<ZtJob> dictToJob(PyObject* o) { return readJob(o, kZtMaxJobDepth); }

PyObject* jobToDict(const ZtJob& job) { return writeJob(job, kZtMaxJobDepth); }
