#include "python/zt_conv.h"
#include "python/zt_conv_rows.h"
#include "records/zt_flags.h"

namespace {

using namespace zt_py_rows;

// --- Work items.

using W = ZtWork;

// A host-order IPv4 number.
void readWorkAddress(PyObject* d, ZtPyKey k, W& w, int) {
  if (int v; pyReadInt(d, k, v)) w.setAddress(ZtAddress(static_cast<uint32_t>(v)));
}

constexpr ZtPyRow<W> kWorkKeys[] = {
    //        key             in  out
    ZT_PY_ROW(name,            7,  1, AnyText<W, &W::name>),
    ZT_PY_ROW(pid,             1,  2, Int<W, &W::pid, &W::setPid>),
    ZT_PY_ROW(retry,           5,  3, Int<W, &W::retry, &W::setRetry>),
    ZT_PY_ROW(retrydelay,      0,  4, Int<W, &W::retryDelay, &W::setRetryDelay>),  // written only
    ZT_PY_ROW(count,           4,  5, Int<W, &W::count, &W::setCount>),
    ZT_PY_ROW(id,              2,  6, Int<W, &W::id, &W::setId>),
    ZT_PY_ROW(subid,           3,  7, Int<W, &W::subId, &W::setSubId>),
    ZT_PY_ROW(status,          8,  8, Status<W, &W::status>),
    ZT_PY_ROW(host,            6,  9, Text<W, &W::host>),
    ZT_PY_ROW(data,           10, 10, Text<W, &W::data>),
    ZT_PY_ROW(result,         12, 11, Text<W, &W::result>),
    ZT_PY_ROW(lastupdate,     17, 12, Time<W, &W::lastUpdate>),
    ZT_PY_ROW(timestart,      14, 13, Time<W, &W::timeStart>),
    ZT_PY_ROW(timecomplete,   15, 14, Time<W, &W::timeComplete>),
    ZT_PY_ROW(timecumulative, 16, 15, Time<W, &W::timeCumulative>),
    // After "result" and "data" on the way in: a package wins.
    ZT_PY_ROW(resultpackage,  13, 16, Package<W, &W::result>),
    ZT_PY_ROW(package,        11, 17, Package<W, &W::data>),
    ZT_PY_ROW_FN(address,      9,  0, readWorkAddress, nullptr),  // read only
};

// --- Sub-jobs.

using S = ZtSubjob;

constexpr ZtPyRow<S> kSubjobKeys[] = {
    //        key             in  out
    ZT_PY_ROW(id,              1,  1, Int<S, &S::id, &S::setId>),
    ZT_PY_ROW(pid,             0,  2, Int<S, &S::pid, &S::setPid>),  // written only
    ZT_PY_ROW(retry,           2,  3, Int<S, &S::retry, &S::setRetry>),
    ZT_PY_ROW(count,           3,  4, Int<S, &S::count, &S::setCount>),
    ZT_PY_ROW(host,            0,  5, Text<S, &S::host>),  // written only
    ZT_PY_ROW(status,          4,  6, Status<S, &S::status>),
    ZT_PY_ROW(data,            5,  7, Text<S, &S::data>),
    ZT_PY_ROW(allocations,     6,  8, Text<S, &S::allocations>),
    // Counted from the allocations.
    ZT_PY_ROW(slots,           0,  9, IntOut<S, &S::slots>),  // written only
    ZT_PY_ROW(result,          8, 10, Text<S, &S::result>),
    ZT_PY_ROW(lastupdate,     13, 11, Time<S, &S::lastUpdate>),
    ZT_PY_ROW(timestart,      10, 12, Time<S, &S::timeStart>),
    ZT_PY_ROW(timecomplete,   11, 13, Time<S, &S::timeComplete>),
    ZT_PY_ROW(timecumulative, 12, 14, Time<S, &S::timeCumulative>),
    // After "result" and "data" on the way in: a package wins.
    ZT_PY_ROW(resultpackage,   9, 15, Package<S, &S::result>),
    ZT_PY_ROW(package,         7, 16, Package<S, &S::data>),
};

// --- Callbacks.

using C = ZtCallback;

constexpr ZtPyRow<C> kCallbackKeys[] = {
    //        key         in  out
    ZT_PY_ROW(id,          1,  1, Int<C, &C::id, &C::setId>),
    ZT_PY_ROW(pid,         2,  2, Int<C, &C::pid, &C::setPid>),
    ZT_PY_ROW(triggers,    3,  3, TextVia<C, &C::triggers, &C::setTriggers>),
    ZT_PY_ROW(code,        4,  4, TextVia<C, &C::code, &C::setCode>),
    // Unknown names read as the code without a name, written "unknown".
    ZT_PY_ROW(language,    5,  5, TextVia<C, &C::languageName, &C::setLanguageName>),
    ZT_PY_ROW(user,        6,  6, TextVia<C, &C::user, &C::setUser>),
    ZT_PY_ROW(count,       7,  7, Int<C, &C::count, &C::setCount>),
    ZT_PY_ROW(maximum,     8,  8, Int<C, &C::max, &C::setMax>),
    ZT_PY_ROW(ready,       9,  9, TextVia<C, &C::ready, &C::setReady>),
    ZT_PY_ROW(lastupdate, 10, 10, Time<C, &C::lastUpdate>),
};

// --- Log chunks and history entries: only ever handed out.

using L = ZtLog;

constexpr ZtPyRow<L> kLogKeys[] = {
    //        key    in out
    ZT_PY_ROW(jobid, 0, 1, IntOut<L, &L::jobId>),
    ZT_PY_ROW(subid, 0, 2, IntOut<L, &L::subId>),
    ZT_PY_ROW(data,  0, 3, TextOut<L, &L::data>),
};

using Hi = ZtHistory;

// Local time as the system shows it, "None" for no time.
void writeStamp(ZtPyDict& o, ZtPyKey k, const Hi& h, int) { o.setText(k, h.stamp().toString()); }

constexpr ZtPyRow<Hi> kHistoryKeys[] = {
    //           key     in out
    ZT_PY_ROW(jobid,         0, 1, IntOut<Hi, &Hi::jobId>),
    ZT_PY_ROW(subid,         0, 2, IntOut<Hi, &Hi::subId>),
    ZT_PY_ROW(workid,        0, 3, TextOut<Hi, &Hi::workId>),
    ZT_PY_ROW(comment,       0, 4, TextOut<Hi, &Hi::comment>),
    ZT_PY_ROW_FN(stamp,      0, 5, nullptr, writeStamp),
    ZT_PY_ROW(timestamp,     0, 6, TimeOut<Hi, &Hi::stamp>),
};

// --- Hosts: only ever handed out.

using Ho = ZtHost;

void writeHostState(ZtPyDict& o, ZtPyKey k, const Ho& h, int) { o.setText(k, ZtState::nameOf(h.state().value())); }
// Dotted IPv4 text.
void writeHostAddress(ZtPyDict& o, ZtPyKey k, const Ho& h, int) { o.setText(k, h.address().toString()); }
void writeHostMac(ZtPyDict& o, ZtPyKey k, const Ho& h, int) { o.setText(k, h.macAddress().text()); }

constexpr ZtPyRow<Ho> kHostKeys[] = {
    //           key     in  out
    ZT_PY_ROW_FN(state,      0,  1, nullptr, writeHostState),
    ZT_PY_ROW(description,   0,  2, TextOut<Ho, &Ho::description>),
    ZT_PY_ROW(name,          0,  3, TextOut<Ho, &Ho::name>),
    ZT_PY_ROW(cluster,       0,  4, TextOut<Ho, &Ho::cluster>),
    ZT_PY_ROW(resources,     0,  5, TextOut<Ho, &Ho::resources>),
    ZT_PY_ROW(restrictions,  0,  6, TextOut<Ho, &Ho::restrictions>),
    ZT_PY_ROW(properties,    0,  7, TextOut<Ho, &Ho::properties>),
    ZT_PY_ROW(stats,         0,  8, TextOut<Ho, &Ho::stats>),
    ZT_PY_ROW(jobtypes,      0,  9, TextOut<Ho, &Ho::jobTypes>),
    ZT_PY_ROW(reason,        0, 10, TextOut<Ho, &Ho::reason>),
    ZT_PY_ROW(locks,         0, 11, TextOut<Ho, &Ho::locks>),
    ZT_PY_ROW(groups,        0, 12, TextOut<Ho, &Ho::groups>),
    ZT_PY_ROW(lastupdate,    0, 13, TimeOut<Ho, &Ho::lastUpdate>),
    ZT_PY_ROW_FN(address,    0, 14, nullptr, writeHostAddress),
    ZT_PY_ROW_FN(macaddress, 0, 15, nullptr, writeHostMac),
    ZT_PY_ROW(flags,         0, 16, IntOut<Ho, &Ho::flags>),
    ZT_PY_ROW(flagsstring,   0, 17, TextOut<Ho, &Ho::flagsString>),
    ZT_PY_ROW(subjobs,       0, 18, RecordsOut<Ho, ZtSubjobList, &Ho::subjobs, subjobToDict>),
};

// A new record from a dict; null for anything else.
template <const auto& Rows, class R>
std::unique_ptr<R> recordOf(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto record = std::make_unique<R>();
  ZtPyTable<Rows>::read(d, *record);
  return record;
}

// A new dict, {} for no record.
template <const auto& Rows, class R>
PyObject* dictOf(const R* record) {
  ZtPyDict out(ZtPyTable<Rows>::kKeysOut);
  if (record) ZtPyTable<Rows>::write(out, *record);
  return out.release();
}

}  // namespace

std::unique_ptr<ZtWork> dictToWork(PyObject* d) { return recordOf<kWorkKeys, ZtWork>(d); }

PyObject* workToDict(const ZtWork* work) { return dictOf<kWorkKeys>(work); }

std::unique_ptr<ZtSubjob> dictToSubjob(PyObject* d) { return recordOf<kSubjobKeys, ZtSubjob>(d); }

PyObject* subjobToDict(const ZtSubjob* subjob) { return dictOf<kSubjobKeys>(subjob); }

std::unique_ptr<ZtCallback> dictToCallback(PyObject* d) { return recordOf<kCallbackKeys, ZtCallback>(d); }

PyObject* callbackToDict(const ZtCallback* callback) { return dictOf<kCallbackKeys>(callback); }

PyObject* logToDict(const ZtLog& log) {
  ZtPyDict out;
  ZtPyTable<kLogKeys>::write(out, log);
  return out.release();
}

PyObject* historyToDict(const ZtHistory& history) {
  ZtPyDict out;
  ZtPyTable<kHistoryKeys>::write(out, history);
  return out.release();
}

PyObject* hostToDict(const ZtHost& host) { return dictOf<kHostKeys>(&host); }
