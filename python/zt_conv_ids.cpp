#include <cstdio>
#include <string>

#include "foundation/zt_range.h"
#include "python/zt_conv.h"

namespace {

// The position of the first `stop` in text; text's length when there is none.
// Sets *blocked when one of the two other characters comes before it.
int scanTo(const ZtString& text, char stop, char other1, char other2, bool* blocked) {
  *blocked = false;
  for (int i = 0, n = text.length(); i < n; ++i) {
    char c = text.at(i);
    if (c == stop) return i;
    if (c == other1 || c == other2) *blocked = true;
  }
  return text.length();
}

[[noreturn]] void refuse(const ZtString& text, const std::string& why) {
  std::string message = "id range " + std::string(text.c_str(), static_cast<size_t>(text.length())) + ": " + why;
  ztPyRaise(PyExc_RuntimeError, message.c_str());
}

// The frames of one part of an id text; a range that goes past the limit is refused.
void readRange(const ZtString& whole, const ZtString& part, ZtRange& out) {
  if (!out.set(part)) refuse(whole, out.error().c_str());
}

// Refuses adding `more` ids to a list that holds `have` when the total would
// pass the frame limit.
void checkRoom(const ZtString& whole, int64_t have, int64_t more) {
  int64_t limit = ztRangeFrameLimit();
  if (have + more > limit) refuse(whole, "more than " + std::to_string(limit) + " ids");
}

}  // namespace

int parseJobIdRange(const ZtString& text, ZtJobIdList& out) {
  bool blocked;
  int dot = scanTo(text, '.', '^', ':', &blocked);
  if (blocked) return 0;
  ZtRange jobs, subs;
  readRange(text, ZtString(text.c_str(), dot), jobs);
  if (dot < text.length()) readRange(text, ZtString(text.c_str() + dot + 1, text.length() - dot - 1), subs);
  int64_t perJob = subs.count() > 0 ? subs.count() : 1;
  checkRoom(text, out.count(), jobs.count() * perJob);
  for (int j : jobs.frames()) {
    if (subs.count() == 0) {
      out.append(new ZtJobId(j));
      continue;
    }
    for (int s : subs.frames()) out.append(new ZtJobId(j, s));
  }
  return 0;
}

int parseWorkIdRange(const ZtString& text, ZtWorkIdList& out) {
  bool blocked;
  int colon = scanTo(text, ':', '^', '.', &blocked);
  if (blocked) return 0;
  ZtRange jobs;
  readRange(text, ZtString(text.c_str(), colon), jobs);
  ZtString name;
  if (colon < text.length()) name.setBytes(text.c_str() + colon + 1, text.length() - colon - 1);
  checkRoom(text, out.count(), jobs.count());
  for (int j : jobs.frames()) out.append(name.empty() ? new ZtWorkId(j) : new ZtWorkId(j, name));
  return 0;
}

std::unique_ptr<ZtCommand> commandFromArguments(PyObject* args) {
  Py_ssize_t n = PyTuple_GET_SIZE(args);
  PyObject* first = n > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
  std::unique_ptr<ZtCommand> command = commandFromDictIfAny(first);
  if (!command) {
    command = std::make_unique<ZtCommand>();
    Py_ssize_t start = 0;
    if (first && PyDict_Check(first)) {
      addFilterDict(first, command->filterList());
      start = 1;
    }
    for (Py_ssize_t i = start; i < n; ++i) {
      PyObject* arg = PyTuple_GET_ITEM(args, i);
      if (!ztPyIsText(arg) && !ztPyIsIntOrLong(arg)) {
        char message[64];
        std::snprintf(message, sizeof message, "incorrect parameter at pos[%zd]", i);
        ztPyRaise(PyExc_RuntimeError, message);
      }
      ZtString text = pyObjectToString(arg);
      command->setRestrictions(false);
      parseWorkIdRange(text, command->workIdList());
      parseJobIdRange(text, command->jobIdList());
    }
  }
  if (command->jobIdList().empty() && command->workIdList().empty())
    ztPyRaise(PyExc_RuntimeError, "workids() and jobids() are both empty");
  return command;
}
