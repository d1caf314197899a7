#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

// text[from, to) is a decimal number, sign allowed, written out whole and
// within 32 bits: the lax reading of an id would give 0 for no number, or
// the nearest int past the range, and so name a job nobody named.
bool isWholeInt(const ZtString& text, int from, int to) {
  if (to <= from) return false;
  std::string digits(text.c_str() + from, static_cast<size_t>(to - from));
  size_t at = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
  if (at == digits.size()) return false;
  for (size_t i = at; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9') return false;
  errno = 0;
  long long v = std::strtoll(digits.c_str(), nullptr, 10);
  return errno == 0 && v >= INT_MIN && v <= INT_MAX;
}

int indexOf(const ZtString& text, char c) {
  for (int i = 0, n = text.length(); i < n; ++i)
    if (text.at(i) == c) return i;
  return -1;
}

}  // namespace

bool isJobIdText(const ZtString& text) {
  int dot = indexOf(text, '.');
  if (dot < 0) return isWholeInt(text, 0, text.length());
  if (!isWholeInt(text, 0, dot)) return false;
  int sub = dot + 1, end = text.length();
  return sub == end || (end - sub == 1 && text.at(sub) == '*') || isWholeInt(text, sub, end);
}

bool isWorkIdText(const ZtString& text) {
  int colon = indexOf(text, ':');
  return isWholeInt(text, 0, colon < 0 ? text.length() : colon);
}

namespace {

// "<where> <repr of item> <why>", the repr cut short: the item may be long.
[[noreturn]] void refuseItem(PyObject* item, const char* where, const char* why) {
  std::string shown = "an item";
  if (ZtPyRef repr{PyObject_Repr(item)}; repr && ztPyIsText(repr.get())) {
    shown.assign(ztPyTextData(repr.get()), static_cast<size_t>(ztPyTextSize(repr.get())));
    if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
  }
  PyErr_Clear();
  std::string message = std::string(where) + " " + shown + " " + why;
  ztPyRaise(PyExc_RuntimeError, message.c_str());
}

// The text of an id item: a str, a unicode value in the default encoding,
// an int or long in decimal; false for anything else.
bool idItemText(PyObject* item, ZtString& out) {
  if (ztPyIsIntOrLong(item)) {
    out = pyObjectToString(item);
    return true;
  }
  return pyReadText(item, out);
}

}  // namespace

std::unique_ptr<ZtJobId> jobIdOfItem(PyObject* item, const char* where) {
  ZtString text;
  if (!idItemText(item, text) || !isJobIdText(text)) refuseItem(item, where, "is not a job id");
  return std::make_unique<ZtJobId>(text);
}

std::unique_ptr<ZtWorkId> workIdOfItem(PyObject* item, const char* where) {
  ZtString text;
  if (!idItemText(item, text) || !isWorkIdText(text)) refuseItem(item, where, "is not a work id");
  return std::make_unique<ZtWorkId>(text);
}

ZtString groupOfItem(PyObject* item, const char* where) {
  if (!ztPyIsUnicode(item)) return pyObjectToString(item);
  ZtString text;
  if (!pyReadText(item, text)) refuseItem(item, where, "does not encode");
  return text;
}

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
      ztPyAppend(out, new ZtJobId(j));
      continue;
    }
    for (int s : subs.frames()) ztPyAppend(out, new ZtJobId(j, s));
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
  for (int j : jobs.frames()) ztPyAppend(out, name.empty() ? new ZtWorkId(j) : new ZtWorkId(j, name));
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
