#pragma once

// The module's methods in table order, each with its docstring ("" for none).

#include "python/zt_py.h"

#define ZT_PY_METHOD_TABLE(X) \
  X(_init_assign, "") \
  X(jobinfo, "") \
  X(hostinfo, "") \
  X(workerlock, "") \
  X(joborder, "") \
  X(hostorder, "") \
  X(hist, "") \
  X(stats, "") \
  X(stderr, "") \
  X(stdout, "") \
  X(killwork, "") \
  X(retirework, "") \
  X(blockwork, "") \
  X(unblockwork, "") \
  X(retrywork, "") \
  X(requeuework, "") \
  X(modify, "") \
  X(kill, "") \
  X(top, "") \
  X(bottom, "") \
  X(migrate, "") \
  X(remove, "") \
  X(interrupt, "") \
  X(block, "") \
  X(unblock, "") \
  X(preempt, "") \
  X(retry, "") \
  X(requeue, "") \
  X(reset, "") \
  X(suspend, "") \
  X(resume, "") \
  X(retire, "") \
  X(shove, "") \
  X(command, "") \
  X(submit, "") \
  X(archivejob, "") \
  X(recoverjob, "") \
  X(rangesplit, "") \
  X(rangechunk, "") \
  X(waitfor, "") \
  X(trigger, "") \
  X(CONST, "") \
  X(updatepassword, "Update the user's system password with Velt") \
  X(checkpassword, "Check if user has a valid password registered with Velt") \
  X(_assignment, "") \
  X(_setjob, "") \
  X(requestwork, "") \
  X(reportwork, "") \
  X(reportjob, "") \
  X(workerpathmap, "Returns this worker's pathmap") \
  X(jobobj, "") \
  X(subjobobj, "") \
  X(jobid, "") \
  X(subid, "") \
  X(version, "") \
  X(jobtypeavailable, "") \
  X(jobconfig, "") \
  X(convertpath, "Convert the input path to the local path") \
  X(updateresource, "Update used/total counts for a dynamic global license resource") \
  X(getresources, "Get dict of all global and license resources") \
  X(setsupervisor, "Set the Velt supervisor hostname or ipaddress") \
  X(getsupervisor, "Get the Velt supervisor hostname or ipaddress") \
  X(settimeout, "Set the client timeout value (milliseconds)") \
  X(gettimeout, "Get the client timeout value (milliseconds)") \
  X(setlogpath, "Set the Velt client logpath") \
  X(getlogpath, "Get the Velt client logpath") \
  X(error, "Current error") \
  X(ping, "Ping the Velt supervisor") \
  X(workerping, "Ping a specific worker") \
  X(hostping, "Ping a specific host on a sepecified port") \
  X(currenttime, "Current time (timestamp) of the supervisor") \
  X(supervisorconfig, "Gets the config for the Supervisor") \
  X(workerconfig, "Gets the config for the specified Worker") \
  X(localconfig, "Gets the config for the local machine") \
  X(encryptpassword, "Take a string and return an encrypted password string") \
  X(configDictToStr, "Determines the conf string based on the passed in dict and str template") \
  X(configStrToDict, "Determines the conf dict based on the passed in string") \
  X(packageStrToDict, "Internal function. Take the raw MySQL job package string and convert it to a python dict") \
  X(getusers, "Get the user permissions") \
  X(setusers, "Set an individual user permissions") \
  X(admincommandstr, "Send the ztadmin command string to the supervisor") \
  X(updateworkerresources, "Update used/total counts of worker resources") \
  X(updateworkerproperties, "Update value of worker properties") \
  X(deleteworkerresources, "Delete specified worker resources") \
  X(deleteworkerproperties, "Delete specified worker properties")

#define ZT_PY_DECLARE_METHOD(name, doc) PyObject* ztMethod_##name(PyObject* self, PyObject* args);
ZT_PY_METHOD_TABLE(ZT_PY_DECLARE_METHOD)
#undef ZT_PY_DECLARE_METHOD

// Builds the method table once; every module name shares it.
PyMethodDef* ztPyMethodTable();

// The value of an API constant name (command codes, admin actions); 0 for
// any other text.
int ztconst(const char* name);
