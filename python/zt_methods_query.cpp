#include "client/zt_log_ops.h"
#include "client/zt_query_ops.h"
#include "python/zt_conv.h"
#include "python/zt_methods.h"
#include "python/zt_py_fetch.h"

namespace {

// A query dict; or [fields] and then a filter dict; or a filter dict alone.
// Anything else asks for every record with every field.
std::unique_ptr<ZtQuery> queryFromArguments(PyObject* args) {
  Py_ssize_t n = PyTuple_GET_SIZE(args);
  PyObject* first = n > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
  if (std::unique_ptr<ZtQuery> query = queryFromDict(first)) return query;
  auto query = std::make_unique<ZtQuery>();
  Py_ssize_t at = 0;
  if (first && (PyTuple_Check(first) || PyList_Check(first))) {
    pyForEachItem(first, [&](PyObject* item) {
      ztPyAppend(query->fieldList(), std::make_unique<ZtField>(pyObjectToString(item)));
    });
    at = 1;
  }
  if (at < n) addFilterDict(PyTuple_GET_ITEM(args, at), query->filterList());
  return query;
}

// The request is gone before the records become Python values.
template <class List, class Request, class Operation, class ToPython>
PyObject* fetchAll(std::unique_ptr<Request> request, Operation operation, ToPython toPython) {
  List found;
  ztPyFetch(found, [&](List& out) { return operation(*request, out); });
  request.reset();
  return pyListOf(found, toPython);
}

template <class List, class Operation, class ToPython>
PyObject* runQuery(PyObject* args, Operation operation, ToPython toPython) {
  return fetchAll<List>(queryFromArguments(args), operation, toPython);
}

template <class List, class Operation, class ToPython>
PyObject* runLogFetch(PyObject* args, Operation operation, ToPython toPython) {
  std::unique_ptr<ZtCommand> command = commandFromArguments(args);
  command->setAction(0);
  return fetchAll<List>(std::move(command), operation, toPython);
}

}  // namespace

ZT_PY_METHOD(jobinfo) { return runQuery<ZtJobList>(args, ztjobinfo, jobToDict); }
ZT_PY_METHOD(joborder) { return runQuery<ZtJobList>(args, ztjoborder, jobToDict); }
ZT_PY_METHOD(hostinfo) { return runQuery<ZtHostList>(args, zthostinfo, hostToDict); }
ZT_PY_METHOD(hostorder) { return runQuery<ZtHostList>(args, zthostorder, hostToDict); }

ZT_PY_METHOD(hist) { return runLogFetch<ZtHistoryList>(args, zthist, historyToDict); }
ZT_PY_METHOD(stats) { return runLogFetch<ZtLogList>(args, ztstats, logToDict); }
ZT_PY_METHOD(stderr) { return runLogFetch<ZtLogList>(args, ztstderr, logToDict); }
ZT_PY_METHOD(stdout) { return runLogFetch<ZtLogList>(args, ztstdout, logToDict); }
