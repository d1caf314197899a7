/*
 * Builds filters, queries and commands from Python dicts, and turns a command's result back into a
 * dict. The converters build on one another: a query or command converts its filters, a filter
 * converts its fields, and a modify command first takes in everything a plain command does. Null
 * or false tells the caller that a dict is not of the wanted kind, whereas an id that does not
 * parse raises. Jobs to modify are described either by a list of fields or by the keys present in
 * the dict itself.
 */
#include "python/zt_conv.h"

namespace {

template <class List, class Convert>
void appendConverted(PyObject* seq, List& list, Convert convert) {
  pyForEachName(seq, [&](PyObject* item) { ztPyAppend(list, convert(item)); });
}

bool isSequenceUnder(PyObject* dict, ZtPyKey key) {
  PyObject* v = pyDictGet(dict, key);
  return v && PySequence_Check(v);
}

// The name lists of a command: a str or unicode value there is one name.
bool isNameListUnder(PyObject* dict, ZtPyKey key) {
  PyObject* v = pyDictGet(dict, key);
  return v && (ztPyIsText(v) || PySequence_Check(v));
}

// The list takes over the item, so callers pass a new object or one released from its owner.
template <class T>
void appendNew(ZtList<T>& list, T* item) {
  ztPyAppend(list, item);
}


}  // namespace

std::unique_ptr<ZtFilter> dictToFilter(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto filter = std::make_unique<ZtFilter>();
  if (ZtString name; pyReadText(d, kKey_name, name)) filter->setName(name);
  // Only the first character counts; an empty text has none to take and leaves the filter's own
  // sign in place.
  if (ZtString sign; pyReadText(d, kKey_sign, sign) && !sign.empty()) filter->setSign(sign.at(0));
  if (int neg; pyReadInt(d, kKey_neg, neg)) filter->setNeg(neg != 0);
  if (PyObject* fields = pyDictGet(d, kKey_fields)) appendConverted(fields, filter->values(), dictToField);
  return filter;
}

std::unique_ptr<ZtQuery> dictToQuery(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto query = std::make_unique<ZtQuery>();
  if (PyObject* fields = pyDictGet(d, kKey_fields)) appendConverted(fields, query->fieldList(), dictToField);
  if (PyObject* filters = pyDictGet(d, kKey_filters)) appendConverted(filters, query->filterList(), dictToFilter);
  return query;
}

// Stricter than dictToQuery, which makes an empty query from any dict: here at least one of the
// two keys must hold a sequence, so null can mean "not a query".
std::unique_ptr<ZtQuery> queryFromDict(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  if (!isSequenceUnder(d, kKey_fields) && !isSequenceUnder(d, kKey_filters)) return nullptr;
  return dictToQuery(d);
}

// Adds to a command the caller already has: settings whose keys are missing keep their values, and
// list items are appended to what is there. False means d is not a dict. An item that raises
// leaves the command partly filled.
bool dictToCommand(PyObject* d, ZtCommand& command) {
  if (!d || !PyDict_Check(d)) return false;
  if (int v; pyReadInt(d, kKey_restrictions, v)) command.setRestrictions(v != 0);
  if (int v; pyReadInt(d, kKey_background, v)) command.setBackground(v != 0);
  if (int v; pyReadInt(d, kKey_limit, v)) command.setLimit(v);
  if (int v; pyReadInt(d, kKey_action, v)) command.setAction(v);
  if (PyObject* filters = pyDictGet(d, kKey_filters)) appendConverted(filters, command.filterList(), dictToFilter);
  // An id that names no job the caller gave is refused, not sent as another.
  if (PyObject* ids = pyDictGet(d, kKey_jobids)) {
    pyForEachName(ids, [&](PyObject* item) {
      // The id is checked and built before it is released, so a refused item never reaches the
      // list. "12", "12.3" and "12.*" pass, while "12x" raises.
      appendNew(command.jobIdList(), jobIdOfItem(item, "jobids item").release());
    });
  }
  if (PyObject* ids = pyDictGet(d, kKey_workids)) {
    pyForEachName(ids, [&](PyObject* item) {
      appendNew(command.workIdList(), workIdOfItem(item, "workids item").release());
    });
  }
  if (PyObject* groups = pyDictGet(d, kKey_groups)) {
    pyForEachName(groups, [&](PyObject* item) {
      // Groups are free text, so no form is checked; a unicode value that cannot be encoded is the
      // case refused by groupOfItem itself.
      appendNew(command.groupList(), new ZtString(groupOfItem(item, "groups item")));
    });
  }
  return true;
}

std::unique_ptr<ZtCommand> commandFromDict(PyObject* d) {
  auto command = std::make_unique<ZtCommand>();
  if (!dictToCommand(d, *command)) return nullptr;
  return command;
}

// Tells a command dict from a plain filter dict, which commandFromArguments relies on. {"limit":
// 5} becomes a command, while {"user": "ann"} has none of the keys, gives null and is then read as
// a filter on "user".
std::unique_ptr<ZtCommand> commandFromDictIfAny(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  // For the four settings the key alone is enough, whatever its value; the list keys must also
  // hold something that can be read as a list.
  bool any = pyDictGet(d, kKey_restrictions) || pyDictGet(d, kKey_background) || pyDictGet(d, kKey_limit) ||
             pyDictGet(d, kKey_action) || isSequenceUnder(d, kKey_filters) || isNameListUnder(d, kKey_jobids) ||
             isNameListUnder(d, kKey_workids) || isNameListUnder(d, kKey_groups);
  if (!any) return nullptr;
  return commandFromDict(d);
}

namespace {

enum class Kind { kInt, kText };

// One key and the way to store its value. kind says which of the two member pointers is set; the
// other is null and must not be used.
struct ModifyKey {
  ZtPyKey key;
  Kind kind;
  void (ZtJob::*setInt)(int);
  ZtString& (ZtJob::*text)();
};

#define ZT_MODIFY_INT(key, set) {kKey_##key, Kind::kInt, &ZtJob::set, nullptr}
// The cast picks the accessor that returns a writable reference, since a bare &ZtJob::get would be
// ambiguous where a const overload exists.
#define ZT_MODIFY_TEXT(key, get) {kKey_##key, Kind::kText, nullptr, static_cast<ZtString& (ZtJob::*)()>(&ZtJob::get)}
// The job fields a modification dict may change without a "fields" list, in
// reading order; "package" stands in the place of "data" below.
const ModifyKey kModifyKeys[] = {
    ZT_MODIFY_INT(priority, setPriority),
    ZT_MODIFY_INT(p_agenda_priority, setPAgendaPriority),
    ZT_MODIFY_INT(timeout, setTimeout),
    ZT_MODIFY_INT(agenda_timeout, setAgendaTimeout),
    ZT_MODIFY_TEXT(notes, notes),
    ZT_MODIFY_TEXT(name, name),
    ZT_MODIFY_TEXT(cluster, cluster),
    ZT_MODIFY_TEXT(account, account),
    ZT_MODIFY_TEXT(restrictions, restrictions),
    ZT_MODIFY_TEXT(requirements, requirements),
    ZT_MODIFY_TEXT(reservations, reservations),
    ZT_MODIFY_TEXT(omitgroups, omitGroups),
    ZT_MODIFY_TEXT(omithosts, omitHosts),
    ZT_MODIFY_TEXT(groups, groups),
    ZT_MODIFY_TEXT(hosts, hosts),
    ZT_MODIFY_TEXT(hostorder, hostOrder),
    ZT_MODIFY_INT(cpus, setCpus),
    ZT_MODIFY_TEXT(data, data),
};
// Kept apart from the table above so that the package can be handled between the two, right after
// "data". Fields are appended in reading order, so this split also sets their order in the
// command.
const ModifyKey kModifyTailKeys[] = {
    ZT_MODIFY_INT(pgrp, setPgrp),
    ZT_MODIFY_TEXT(prod_show, prodShow),
    ZT_MODIFY_TEXT(prod_shot, prodShot),
    ZT_MODIFY_TEXT(prod_seq, prodSeq),
    ZT_MODIFY_TEXT(prod_client, prodClient),
    ZT_MODIFY_TEXT(prod_dept, prodDept),
    ZT_MODIFY_TEXT(prod_custom1, prodCustom1),
    ZT_MODIFY_TEXT(prod_custom2, prodCustom2),
    ZT_MODIFY_TEXT(prod_custom3, prodCustom3),
    ZT_MODIFY_TEXT(prod_custom4, prodCustom4),
    ZT_MODIFY_TEXT(prod_custom5, prodCustom5),
};
#undef ZT_MODIFY_INT
#undef ZT_MODIFY_TEXT

// Adds the field of each key present and sets it in the job; the number of
// keys present.
template <size_t N>
int readModifyKeys(PyObject* d, const ModifyKey (&keys)[N], ZtFieldList& fields, ZtJob& job) {
  int present = 0;
  for (const ModifyKey& k : keys) {
    PyObject* v = pyDictGet(d, k.key);
    if (!v) continue;
    ++present;
    auto field = std::make_unique<ZtField>();
    field->setName(ztPyKeyName(k.key));
    // The field is listed before the value is read, so the field list follows the order of the
    // table and not that of the dict.
    ztPyAppend(fields, std::move(field));
    if (k.kind == Kind::kInt) {
      (job.*k.setInt)(pyObjectToInt(v));
    } else {
      pyReadText(v, (job.*k.text)());
    }
  }
  return present;
}

}  // namespace

// With a "fields" sequence, the command carries those fields and the job under "job". Without one,
// the fields are worked out from the keys present: {"priority": 5, "name": "x"} lists priority and
// name and sets both in a new job.
std::unique_ptr<ZtModifyCommand> dictToModifyCommand(PyObject* d) {
  if (!d || !PyDict_Check(d)) return nullptr;
  auto command = std::make_unique<ZtModifyCommand>();
  // The result needs no test, as d is known to be a dict by now.
  dictToCommand(d, *command);
  if (PyObject* jobDict = pyDictGet(d, kKey_job)) {
    if (std::unique_ptr<ZtJob> job = dictToJob(jobDict)) command->setJob(*job);
  }
  // Returns early, so keys such as "priority" beside a "fields" list are not read as changes.
  if (PyObject* fields = pyDictGet(d, kKey_fields); fields && PySequence_Check(fields)) {
    appendConverted(fields, command->fieldList(), dictToField);
    return command;
  }
  ZtJob job;
  int present = readModifyKeys(d, kModifyKeys, command->fieldList(), job);
  if (PyObject* package = pyDictGet(d, kKey_package)) {
    ++present;
    auto field = std::make_unique<ZtField>();
    // A package is stored as the job's data, so the field to change is "data" and not "package".
    // It is set after any "data" key has been read and therefore wins.
    field->setName("data");
    ztPyAppend(command->fieldList(), std::move(field));
    job.setData(pyPackageText(package));
  }
  present += readModifyKeys(d, kModifyTailKeys, command->fieldList(), job);
  // With no key to change there is no modification, even when "job" or ids were given.
  if (present == 0) return nullptr;
  // This job is set after the one from "job", and holds only what the keys above put into it.
  command->setJob(job);
  return command;
}

// A null result gives an empty dict, and an empty list leaves its key out, so readers must expect
// missing keys. The caller owns the dict.
PyObject* commandResultToDict(const ZtResult* result) {
  ZtPyDict out;
  if (!result) return out.release();
  if (!result->jobIdList().empty())
    out.set(kKey_jobids, pyListOf(result->jobIdList(), [](const ZtJobId& id) { return pyText(id.toString()); }));
  if (!result->workIdList().empty())
    out.set(kKey_workids, pyListOf(result->workIdList(), [](const ZtWorkId& id) { return pyText(id.toString()); }));
  if (!result->hostnameList().empty())
    out.set(kKey_hostnames,
            pyListOf(result->hostnameList(), [](const ZtHostname& h) { return pyText(h.toString()); }));
  return out.release();
}

// Adds one filter per key, named after it: {"user": ["ann", None, "bob"], "status": "running"}
// gives "user" with the values ann and bob, and "status" with the value running. Anything but a
// dict adds nothing.
void addFilterDict(PyObject* dict, ZtFilterList& out) {
  if (!dict || !PyDict_Check(dict)) return;
  Py_ssize_t pos = 0;
  PyObject* key;
  PyObject* value;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    ZtString name = pyObjectToString(key);
    std::unique_ptr<ZtFilter> filter;
    // Only tuples and lists spread into several values; a text is one value and is not split into
    // characters. An empty list still adds its filter, with no values added.
    if (PyTuple_Check(value) || PyList_Check(value)) {
      filter = std::make_unique<ZtFilter>(name);
      for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(value); ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(value, i);
        if (item != Py_None) appendNew(filter->values(), new ZtField(pyObjectToString(item)));
      }
    } else {
      filter = std::make_unique<ZtFilter>(name, pyObjectToString(value));
    }
    ztPyAppend(out, std::move(filter));
  }
}
