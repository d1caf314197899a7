#pragma once

// Conversions between Python values and records. All of them run with the
// interpreter lock held. Converters that build a record give null for an
// object they cannot use (the caller decides what that means); an error of
// the interpreter or input they refuse (nesting too deep, ranges too large)
// unwinds as ZtPyRaised with the Python error set. A value of the wrong kind
// for one key is no error: it leaves its field alone, or 0 for numbers, and
// nothing stays pending.

#include <cstdint>
#include <memory>

#include "foundation/zt_config.h"
#include "foundation/zt_pathmap.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "python/zt_py.h"
#include "python/zt_py_call.h"
#include "python/zt_py_keys.h"
#include "records/zt_callback.h"
#include "records/zt_command.h"
#include "records/zt_history.h"
#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_joblog.h"
#include "records/zt_query.h"
#include "records/zt_result.h"
#include "records/zt_status.h"
#include "records/zt_subjob.h"
#include "records/zt_work.h"

// --- Plain values.

// None gives ""; a str its bytes; an int or long its decimal text, whole
// (a number past 32 bits is not cut, so it never names another job); any
// other value "".
ZtString pyObjectToString(PyObject* o);
// An int or long: its low 32 bits (two's complement), whatever its size; a
// str: its leading decimal number (0 when none, saturated past 32 bits);
// anything else 0.
int pyObjectToInt(PyObject* o);
// The same in 64 bits, for times.
int64_t pyObjectToInt64(PyObject* o);
// A text value: a str as it is, a unicode value encoded by the interpreter's
// default encoding. False (out untouched, no error pending) for any other
// value and for unicode that does not encode.
bool pyReadText(PyObject* o, ZtString& out);

// Unix seconds (64-bit arithmetic) to a record time and back.
void pyTimeFromUnix(int64_t unixSeconds, ZtTime& out);
PyObject* pyTimeToUnix(const ZtTime& t);

// New objects; null means the error is set.
PyObject* pyText(const ZtString& s);
PyObject* pyInt64(int64_t v);

// --- Dictionaries, built key by key.

// The value under a key, borrowed; null when absent.
inline PyObject* pyDictGet(PyObject* dict, ZtPyKey key) { return PyDict_GetItem(dict, ztPyKey(key)); }

// Reads one key into a field; false (field untouched) when the key is absent
// or its value is of the wrong kind.
bool pyReadInt(PyObject* dict, ZtPyKey key, int& out);
bool pyReadText(PyObject* dict, ZtPyKey key, ZtString& out);
bool pyReadStatus(PyObject* dict, ZtPyKey key, ZtStatus& out);
bool pyReadTime(PyObject* dict, ZtPyKey key, ZtTime& out);
// Any Python value, stored as package text.
bool pyReadPackage(PyObject* dict, ZtPyKey key, ZtString& out);

// A dictionary under construction.
class ZtPyDict {
 public:
  ZtPyDict() : dict_(ztPyOwn(PyDict_New())) {}
  // Room for that many keys from the start.
  explicit ZtPyDict(int keys) : dict_(ztPyOwn(ztPyDictWithRoom(keys))) {}
  // Takes the new reference v (null means its error is set).
  void set(ZtPyKey key, PyObject* v);
  void setInt(ZtPyKey key, int v) { set(key, ztPyInt(v)); }
  void setText(ZtPyKey key, const ZtString& s) { set(key, pyText(s)); }
  void setText(ZtPyKey key, const char* s) { set(key, ztPyText(s)); }
  void setTime(ZtPyKey key, const ZtTime& t) { set(key, pyTimeToUnix(t)); }
  void setStatus(ZtPyKey key, const ZtStatus& s) { set(key, ztPyText(ZtStatus::nameOf(s.value()))); }
  // The package value of a text: None for an empty text.
  void setPackage(ZtPyKey key, const ZtString& text);
  PyObject* get() const { return dict_.get(); }
  PyObject* release() { return dict_.release(); }

 private:
  ZtPyRef dict_;
};

// Calls f(item) for each item of a list, a tuple or another sequence; any
// other value gives no items.
template <class F>
void pyForEachItem(PyObject* seq, F&& f) {
  if (!PySequence_Check(seq)) return;
  PyObject* fast = PySequence_Fast(seq, "");
  if (!fast) {
    PyErr_Clear();
    return;
  }
  ZtPyRef hold(fast);
  // A list comes back as itself, and what f runs may change it: each item
  // is held while f has it, and the size is read again every time.
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(fast); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(fast, i);
    Py_INCREF(item);
    ZtPyRef held(item);
    f(item);
  }
}

// The items of a list of ids or names: a str or a unicode value is one
// item, not a sequence of characters; other values as pyForEachItem.
template <class F>
void pyForEachName(PyObject* seq, F&& f) {
  if (ztPyIsText(seq) || ztPyIsUnicode(seq)) {
    f(seq);
    return;
  }
  pyForEachItem(seq, f);
}

// --- Package values (any Python value kept as package text).

class PackageNode;
// Fills a node from a Python value. A value of a kind the text cannot hold
// writes "unrecognized object encountered during conversion." on standard
// output and leaves the node empty; nesting past PackageNode::kMaxDepth
// raises RuntimeError.
void pythonToPackObj(PyObject* o, PackageNode& node);
// None for a null node.
PyObject* packObjToPython(const PackageNode* node);
ZtString pyPackageText(PyObject* o);
// None for an empty text; RuntimeError for a text nested too deep.
PyObject* pyPackageValue(const ZtString& text);

// --- Fields, configurations, path maps.

std::unique_ptr<ZtField> dictToField(PyObject* o);
std::unique_ptr<ZtConfig> dictToConfig(PyObject* o);
PyObject* configToDict(const ZtConfig* config);
PyObject* pathMapToDict(const ZtPathMap* map);
std::unique_ptr<ZtPathMap> dictToPathMap(PyObject* o);

// --- Queries, filters and commands.

std::unique_ptr<ZtFilter> dictToFilter(PyObject* o);
std::unique_ptr<ZtQuery> dictToQuery(PyObject* o);
// Only a dict whose "fields" or "filters" is a sequence.
std::unique_ptr<ZtQuery> queryFromDict(PyObject* o);
// An id item that names no job the caller gave raises RuntimeError (see
// jobIdOfItem below).
bool dictToCommand(PyObject* o, ZtCommand& command);
std::unique_ptr<ZtCommand> commandFromDict(PyObject* o);
// Only a dict with at least one command key.
std::unique_ptr<ZtCommand> commandFromDictIfAny(PyObject* o);
std::unique_ptr<ZtModifyCommand> dictToModifyCommand(PyObject* o);
PyObject* commandResultToDict(const ZtResult* result);
// The short form {name: value or [values]}: one filter per entry.
void addFilterDict(PyObject* dict, ZtFilterList& out);

// --- Jobs and what hangs off them.

// Children nested deeper than the records carry raise RuntimeError.
std::unique_ptr<ZtJob> dictToJob(PyObject* o);
PyObject* jobToDict(const ZtJob& job);
std::unique_ptr<ZtWork> dictToWork(PyObject* o);
PyObject* workToDict(const ZtWork* work);
std::unique_ptr<ZtSubjob> dictToSubjob(PyObject* o);
PyObject* subjobToDict(const ZtSubjob* subjob);
std::unique_ptr<ZtCallback> dictToCallback(PyObject* o);
PyObject* callbackToDict(const ZtCallback* callback);
PyObject* logToDict(const ZtLog& log);
PyObject* historyToDict(const ZtHistory& history);
PyObject* hostToDict(const ZtHost& host);

// A new list with one item per element of a record list.
template <class L, class F>
PyObject* pyListOf(const L& list, F&& toPython) {
  ZtPyRef out = ztPyOwn(PyList_New(list.count()));
  for (int i = 0, n = list.count(); i < n; ++i) PyList_SET_ITEM(out.get(), i, ztPyOwn(toPython(*list.at(i))).release());
  return out.release();
}

// --- Job and work id arguments.

// Id texts that name exactly the ids they read as: a job id J, J., J.S or
// J.*, a work id J or J:name, where J and S are decimal numbers written out
// whole that fit 32 bits. ZtJobId and ZtWorkId read other texts too, as
// ids nobody named (0 for no number, the int limit past the range).
bool isJobIdText(const ZtString& text);
bool isWorkIdText(const ZtString& text);
// One item of a "jobids" or "workids" list (or a text id of modify): a str,
// a unicode value in the default encoding, or an int or long, whose text is
// an id text as above. Any other item raises RuntimeError naming it, with
// `where` before it, so that nothing is sent to another job.
std::unique_ptr<ZtJobId> jobIdOfItem(PyObject* item, const char* where);
std::unique_ptr<ZtWorkId> workIdOfItem(PyObject* item, const char* where);
// One item of a "groups" list: its text (pyObjectToString), a unicode value
// encoded by the default encoding; RuntimeError for one that does not encode.
ZtString groupOfItem(PyObject* item, const char* where);

// Appends the ids of a job id text (J or J.S, ranges) and of a work id text
// (J or J:N). A range past the frame limit raises RuntimeError.
int parseJobIdRange(const ZtString& text, ZtJobIdList& out);
int parseWorkIdRange(const ZtString& text, ZtWorkIdList& out);
// Reads the arguments of a job, work, log or history method into a command:
// a command dict, or an optional filter dict followed by ids. Raises
// RuntimeError for an argument of the wrong kind and when no id results.
std::unique_ptr<ZtCommand> commandFromArguments(PyObject* args);
