#pragma once

// The dictionary keys of every conversion, made once as interned texts so
// that neither building nor reading a dictionary makes a key object.

#include "python/zt_py.h"

#define ZT_PY_KEYS(X)                                                                        \
  X(id) X(pid) X(pgrp) X(priority) X(p_agenda_priority) X(p_agenda_cpus) X(localorder)       \
  X(globalorder) X(status) X(subjobstatus) X(agendastatus) X(user) X(domain) X(reason)       \
  X(queue) X(name) X(cluster) X(cpus) X(todo) X(data) X(prototype) X(kind) X(path)           \
  X(timesubmit) X(timestart) X(timecomplete) X(flags) X(flagsstring) X(notes) X(account)     \
  X(label) X(dependency) X(mailaddress) X(groups) X(hosts) X(omitgroups) X(omithosts)        \
  X(hostorder) X(requirements) X(reservations) X(restrictions) X(serverid) X(timeout)        \
  X(agenda_timeout) X(retrysubjob) X(retrywork) X(retrywork_delay) X(lastupdate)             \
  X(prod_show) X(prod_shot) X(prod_seq) X(prod_client) X(prod_dept) X(prod_custom1)          \
  X(prod_custom2) X(prod_custom3) X(prod_custom4) X(prod_custom5) X(cpustally) X(todotally)  \
  X(pathmap) X(package) X(agenda) X(p_agenda) X(callbacks) X(subjobs) X(children) X(env)     \
  X(cwd) X(drivemap) X(complete) X(failed) X(killed) X(blocked) X(waiting) X(suspended)      \
  X(pending) X(running) X(unknown) X(badlogin) X(retry) X(retrydelay) X(count) X(subid)      \
  X(host) X(result) X(timecumulative) X(resultpackage) X(address) X(allocations) X(slots)    \
  X(triggers) X(code) X(language) X(maximum) X(ready) X(jobid) X(workid) X(comment)          \
  X(stamp) X(timestamp) X(state) X(description) X(resources) X(properties) X(stats)          \
  X(jobtypes) X(locks) X(macaddress) X(value) X(sign) X(neg) X(fields) X(filters)            \
  X(background) X(limit) X(action) X(jobids) X(workids) X(hostnames) X(job) X(directmap)

#define ZT_PY_KEY_ENUM(name) kKey_##name,
enum ZtPyKey { ZT_PY_KEYS(ZT_PY_KEY_ENUM) kZtPyKeyCount };
#undef ZT_PY_KEY_ENUM

// Makes the key objects; false (with the error set) when that fails. Called
// at import, with the interpreter lock held; later calls do nothing.
bool ztPyMakeKeys();
// The key object (borrowed; lives as long as the process).
PyObject* ztPyKey(ZtPyKey key);
// The key's text.
const char* ztPyKeyName(ZtPyKey key);
