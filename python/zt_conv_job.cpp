/*
 * Converts between job records and Python dicts through tables of rows, each row tying a key to a
 * reader, a writer and its place in the two orders. Reading starts at dictToJob, writing at
 * jobToDict; both walk the same job table. Child jobs send control back into readJob or writeJob,
 * with a generation count that falls by one per level and bounds the recursion. Status tallies
 * have a smaller table of their own, and the environment, the working directory and the drive
 * mounts all go through the job's env object.
 */
#include <string>

#include "python/zt_conv.h"
#include "python/zt_conv_rows.h"

namespace {

using namespace zt_py_rows;

using T = ZtStatusTally;

// The ten counters of a tally dict; "warning" has no key.
constexpr ZtPyRow<T> kTallyKeys[] = {
    //        key        in  out
    ZT_PY_ROW(complete,   1,  1, Int<T, &T::complete, &T::set_complete>),
    ZT_PY_ROW(failed,     2,  2, Int<T, &T::failed, &T::set_failed>),
    ZT_PY_ROW(killed,     3,  3, Int<T, &T::killed, &T::set_killed>),
    ZT_PY_ROW(blocked,    4,  4, Int<T, &T::blocked, &T::set_blocked>),
    ZT_PY_ROW(waiting,    5,  5, Int<T, &T::waiting, &T::set_waiting>),
    ZT_PY_ROW(suspended,  6,  6, Int<T, &T::suspended, &T::set_suspended>),
    ZT_PY_ROW(pending,    7,  7, Int<T, &T::pending, &T::set_pending>),
    ZT_PY_ROW(running,    8,  8, Int<T, &T::running, &T::set_running>),
    ZT_PY_ROW(unknown,    9,  9, Int<T, &T::unknown, &T::set_unknown>),
    ZT_PY_ROW(badlogin,  10, 10, Int<T, &T::badlogin, &T::set_badlogin>),
};

using TallyTable = ZtPyTable<kTallyKeys>;

// Job dicts nest: children are job dicts again, each a generation further
// down than its parent.
std::unique_ptr<ZtJob> readJob(PyObject* d, int generations);
// Declared ahead because writeChildren calls it while the job table, which its body needs, in turn
// names writeChildren. The caller owns the dict it returns.
PyObject* writeJob(const ZtJob& j, int generations);

using J = ZtJob;

// A dict of the tally's counters; anything but a dict is ignored.
template <ZtStatusTally& (J::*Field)()>
struct Tally {
  // A missing key or a value of another type leaves the job's tally as it was.
  static void read(PyObject* d, ZtPyKey k, J& j, int) {
    PyObject* t = pyDictGet(d, k);
    if (t && PyDict_Check(t)) TallyTable::read(t, (j.*Field)());
  }
  // Field points to a non-const accessor, which cannot be called on a const job; view reads the
  // tally through it all the same.
  static void write(ZtPyDict& o, ZtPyKey k, const J& j, int) {
    ZtPyDict tally(TallyTable::kKeysOut);
    TallyTable::write(tally, view(j, Field));
    // The finished dict is handed over here, after its counters are in, so tally no longer owns
    // it.
    o.set(k, tally.release());
  }
};

// generations is how many levels may still follow below j. With a limit of 2, the top job reads
// with 2, its children with 1 and its grandchildren with 0, so a dict among the children of a
// grandchild raises.
void readChildren(PyObject* d, ZtPyKey k, J& j, int generations) {
  PyObject* seq = pyDictGet(d, k);
  if (!seq) return;
  pyForEachItem(seq, [&](PyObject* child) {
    // Checked before the recursive call, so a dict that contains itself ends in this error and not
    // in a stack overflow. An item that is not a dict gets past the test, but readJob returns null
    // for it at once and goes no deeper.
    if (generations < 1 && PyDict_Check(child)) {
      std::string text = "job dict: children nested deeper than " + std::to_string(kZtMaxJobDepth) + " generations";
      ztPyRaise(PyExc_RuntimeError, text.c_str());
    }
    ztPyAppend(j.children(), readJob(child, generations - 1));
  });
}

// A job without children gets no such key at all, unlike the environment, which is written even
// when empty. The depth is not tested here: writeJob raises when the count it is given falls below
// 0.
void writeChildren(ZtPyDict& o, ZtPyKey k, const J& j, int generations) {
  if (!j.children().empty())
    o.set(k, pyListOf(j.children(), [generations](const ZtJob& child) { return writeJob(child, generations - 1); }));
}

// Each pair set in the dict's key order; pairs that are not two texts are
// skipped, and anything but a dict is ignored.
void readEnv(PyObject* d, ZtPyKey k, J& j, int) {
  PyObject* env = pyDictGet(d, k);
  if (!env || !PyDict_Check(env)) return;
  // The key list is a separate object that keeps the names alive, so the index stays valid
  // whatever happens to the dict. A name no longer in the dict gives a null value and is skipped
  // below.
  ZtPyRef keys = ztPyOwn(PyDict_Keys(env));
  for (Py_ssize_t i = 0, n = PyList_GET_SIZE(keys.get()); i < n; ++i) {
    PyObject* name = PyList_GET_ITEM(keys.get(), i);
    PyObject* v = PyDict_GetItem(env, name);
    ZtString text, value;
    if (v && pyReadText(name, text) && pyReadText(v, value)) j.env().set(text, value);
  }
}

// The environment keeps names and values in two lists matched by index: entry i of one belongs to
// entry i of the other.
void writeEnv(ZtPyDict& o, ZtPyKey k, const J& j, int) {
  const ZtEnv& env = j.env();
  ZtPyRef vars = ztPyOwn(PyDict_New());
  for (int i = 0, n = env.keys().count(); i < n; ++i) {
    const ZtString* value = env.values().at(i);
    ZtPyRef name = ztPyOwn(pyText(*env.keys().at(i)));
    // A name with no value entry is written with an empty text, so that it still shows up in the
    // dict.
    ZtPyRef v = ztPyOwn(pyText(value ? *value : ZtString()));
    // PyDict_SetItem takes references of its own, so name and v still drop theirs at the end of
    // each turn. On failure Python has already set the error, and the exception only unwinds to
    // the caller.
    if (PyDict_SetItem(vars.get(), name.get(), v.get()) < 0) throw ZtPyRaised();
  }
  o.set(k, vars.release());
}

// Without a readable text under the key the working directory is left alone, so a missing key does
// not clear it.
void readCwd(PyObject* d, ZtPyKey k, J& j, int) {
  if (ZtString cwd; pyReadText(d, k, cwd)) j.env().setCwd(cwd);
}

void writeCwd(ZtPyDict& o, ZtPyKey k, const J& j, int) { o.setText(k, j.env().cwd()); }

// The password of a mount stays in the record: it is wiped, never handed out.
void writeDriveMap(ZtPyDict& o, ZtPyKey k, const J& j, int) {
  const ZtEnv& env = j.env();
  ZtPyRef drives = ztPyOwn(PyDict_New());
  ZtStringList names;
  env.mountedDrives(names);
  for (int i = 0, n = names.count(); i < n; ++i) {
    const ZtString& drive = *names.at(i);
    ZtString user, target;
    ZtSecretString password;
    // A drive whose mount details cannot be had is left out of the dict, and the others are still
    // written.
    if (!env.mountInfo(drive, user, password, target)) continue;
    // User "ann" and target "//srv/vol" give "ann@//srv/vol"; with no user the target stands
    // alone, without the "@".
    ZtString shown = user.empty() ? target : user;
    if (!user.empty()) {
      shown.appendChar('@');
      shown += target;
    }
    // Only the first character of the drive name becomes the key, so "Z:" is written as "Z". Names
    // that begin with the same character share one key, and the last one is kept.
    ZtPyRef letter = ztPyOwn(ztPyText(drive.c_str(), drive.empty() ? 0 : 1));
    ZtPyRef v = ztPyOwn(pyText(shown));
    if (PyDict_SetItem(drives.get(), letter.get(), v.get()) < 0) throw ZtPyRaised();
  }
  o.set(k, drives.release());
}

void writePathMap(ZtPyDict& o, ZtPyKey k, const J& j, int) { o.set(k, pathMapToDict(&j.pathMap())); }

// The rows stand in writing order, and the "in" numbers give the reading order, where 0 marks a
// key that is not read. Reading order matters when two keys fill the same field: "data" is read
// 19th and "package" 60th, so the package replaces the data. The numbers in use run without gaps
// or repeats, 1 to 67 in and 1 to 70 out, which a new row has to keep up.
constexpr ZtPyRow<J> kJobKeys[] = {
    //        key                  in  out
    ZT_PY_ROW(id,                   1,  1, Int<J, &J::id, &J::setId>),
    ZT_PY_ROW(pid,                  2,  2, Int<J, &J::pid, &J::setPid>),
    ZT_PY_ROW(pgrp,                 3,  3, Int<J, &J::pgrp, &J::setPgrp>),
    ZT_PY_ROW(priority,             4,  4, Int<J, &J::priority, &J::setPriority>),
    ZT_PY_ROW(p_agenda_priority,    5,  5, Int<J, &J::pAgendaPriority, &J::setPAgendaPriority>),
    ZT_PY_ROW(p_agenda_cpus,        6,  6, Int<J, &J::pAgendaCpus, &J::setPAgendaCpus>),
    ZT_PY_ROW(localorder,           7,  7, Int<J, &J::localOrder, &J::setLocalOrder>),
    ZT_PY_ROW(globalorder,          8,  8, Int<J, &J::globalOrder, &J::setGlobalOrder>),
    ZT_PY_ROW(status,               9,  9, Status<J, &J::status>),
    ZT_PY_ROW(subjobstatus,        10, 10, Status<J, &J::subjobStatus>),
    ZT_PY_ROW(agendastatus,        11, 11, Status<J, &J::agendaStatus>),
    ZT_PY_ROW(user,                12, 12, Text<J, &J::user>),
    ZT_PY_ROW(domain,              13, 13, Text<J, &J::domain>),
    ZT_PY_ROW(reason,               0, 14, Text<J, &J::reason>),  // written only
    ZT_PY_ROW(queue,               14, 15, Text<J, &J::queue>),
    ZT_PY_ROW(name,                15, 16, Text<J, &J::name>),
    ZT_PY_ROW(cluster,             16, 17, Text<J, &J::cluster>),
    // Kept at 1 or more.
    ZT_PY_ROW(cpus,                17, 18, Int<J, &J::cpus, &J::setCpus>),
    ZT_PY_ROW(todo,                18, 19, Int<J, &J::todo, &J::setTodo>),
    ZT_PY_ROW(data,                19, 20, Text<J, &J::data>),
    ZT_PY_ROW(prototype,           20, 21, Text<J, &J::prototype>),
    ZT_PY_ROW(kind,                21, 22, Text<J, &J::kind>),
    ZT_PY_ROW(path,                22, 23, Text<J, &J::path>),
    ZT_PY_ROW(timesubmit,          54, 24, Time<J, &J::timeSubmit>),
    ZT_PY_ROW(timestart,           55, 25, Time<J, &J::timeStart>),
    ZT_PY_ROW(timecomplete,        56, 26, Time<J, &J::timeComplete>),
    ZT_PY_ROW(flags,               23, 27, Int<J, &J::flags, &J::setFlags>),
    // Flag names or numbers, after "flags" on the way in: the names win.
    ZT_PY_ROW(flagsstring,         24, 28, TextVia<J, &J::flagsString, &J::setFlagsString>),
    ZT_PY_ROW(notes,               26, 29, Text<J, &J::notes>),
    ZT_PY_ROW(account,             25, 30, Text<J, &J::account>),
    ZT_PY_ROW(label,               27, 31, Text<J, &J::label>),
    ZT_PY_ROW(dependency,          36, 32, Text<J, &J::dependency>),
    ZT_PY_ROW(mailaddress,         37, 33, Text<J, &J::mailAddress>),
    ZT_PY_ROW(groups,              28, 34, Text<J, &J::groups>),
    ZT_PY_ROW(hosts,               30, 35, Text<J, &J::hosts>),
    ZT_PY_ROW(omitgroups,          29, 36, Text<J, &J::omitGroups>),
    ZT_PY_ROW(omithosts,           31, 37, Text<J, &J::omitHosts>),
    ZT_PY_ROW(hostorder,           32, 38, Text<J, &J::hostOrder>),
    ZT_PY_ROW(requirements,        33, 39, Text<J, &J::requirements>),
    ZT_PY_ROW(reservations,        34, 40, Text<J, &J::reservations>),
    ZT_PY_ROW(restrictions,        35, 41, Text<J, &J::restrictions>),
    ZT_PY_ROW(serverid,            38, 42, Int<J, &J::serverId, &J::setServerId>),
    ZT_PY_ROW(timeout,             39, 43, Int<J, &J::timeout, &J::setTimeout>),
    ZT_PY_ROW(agenda_timeout,      40, 44, Int<J, &J::agendaTimeout, &J::setAgendaTimeout>),
    ZT_PY_ROW(retrysubjob,         41, 45, Int<J, &J::retrySubjob, &J::setRetrySubjob>),
    ZT_PY_ROW(retrywork,           42, 46, Int<J, &J::retryWork, &J::setRetryWork>),
    ZT_PY_ROW(retrywork_delay,     43, 47, Int<J, &J::retryworkDelay, &J::setRetryworkDelay>),
    ZT_PY_ROW(lastupdate,          57, 48, Time<J, &J::lastUpdate>),
    ZT_PY_ROW(prod_show,           44, 49, Text<J, &J::prodShow>),
    ZT_PY_ROW(prod_shot,           45, 50, Text<J, &J::prodShot>),
    ZT_PY_ROW(prod_seq,            46, 51, Text<J, &J::prodSeq>),
    ZT_PY_ROW(prod_client,         47, 52, Text<J, &J::prodClient>),
    ZT_PY_ROW(prod_dept,           48, 53, Text<J, &J::prodDept>),
    ZT_PY_ROW(prod_custom1,        49, 54, Text<J, &J::prodCustom1>),
    ZT_PY_ROW(prod_custom2,        50, 55, Text<J, &J::prodCustom2>),
    ZT_PY_ROW(prod_custom3,        51, 56, Text<J, &J::prodCustom3>),
    ZT_PY_ROW(prod_custom4,        52, 57, Text<J, &J::prodCustom4>),
    ZT_PY_ROW(prod_custom5,        53, 58, Text<J, &J::prodCustom5>),
    ZT_PY_ROW(cpustally,           58, 59, Tally<&J::cpusTally>),
    ZT_PY_ROW(todotally,           59, 60, Tally<&J::todoTally>),
    ZT_PY_ROW_FN(pathmap,           0, 61, nullptr, writePathMap),  // written only
    // After "data" on the way in: a package wins.
    ZT_PY_ROW(package,             60, 62, Package<J, &J::data>),
    ZT_PY_ROW(agenda,              62, 63, Records<J, ZtWorkList, &J::agenda, dictToWork, workToDict>),
    ZT_PY_ROW(p_agenda,            63, 64, Records<J, ZtWorkList, &J::pAgenda, dictToWork, workToDict>),
    ZT_PY_ROW(callbacks,           61, 65, Records<J, ZtCallbackList, &J::callbacks, dictToCallback, callbackToDict>),
    ZT_PY_ROW(subjobs,             65, 66, Records<J, ZtSubjobList, &J::subjobs, dictToSubjob, subjobToDict>),
    ZT_PY_ROW_FN(children,         64, 67, readChildren, writeChildren),
    ZT_PY_ROW_FN(env,              66, 68, readEnv, writeEnv),
    ZT_PY_ROW_FN(cwd,              67, 69, readCwd, writeCwd),
    // Drive mounts come from the configuration, never from a dict.
    ZT_PY_ROW_FN(drivemap,          0, 70, nullptr, writeDriveMap),  // written only
};

using JobTable = ZtPyTable<kJobKeys>;

// Null, with no Python error raised here, for anything but a dict; callers must test for it. The
// generation count goes to the table, which passes it on to the row readers, and readChildren is
// the one here that uses it.
std::unique_ptr<ZtJob> readJob(PyObject* d, int generations) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto job = std::make_unique<ZtJob>();
  JobTable::read(d, *job, generations);
  return job;
}

PyObject* writeJob(const ZtJob& j, int generations) {
  // The same limit as on reading: the top job has the full count, and a job at the last permitted
  // generation arrives with 0 and is still written. Its children would arrive with -1.
  if (generations < 0) ztPyRaise(PyExc_RuntimeError, "job: children nested too deep");
  ZtPyDict out(JobTable::kKeysOut);
  JobTable::write(out, j, generations);
  return out.release();
}

}  // namespace

// The top job starts with the whole allowance of generations; null comes back when o is not a
// dict.
std::unique_ptr<ZtJob> dictToJob(PyObject* o) { return readJob(o, kZtMaxJobDepth); }

PyObject* jobToDict(const ZtJob& job) { return writeJob(job, kZtMaxJobDepth); }
