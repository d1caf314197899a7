#include "client/zt_log_ops.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/zt_exchange.h"
#include "client/zt_settings.h"
#include "foundation/zt_log.h"
#include "transport/zt_connection.h"

namespace {

constexpr int kTagHistory = 103;
constexpr int kTagStdout = 104;
constexpr int kTagStderr = 105;
constexpr int kTagStats = 110;
// How much one chunk of a log asks for.
constexpr int kChunkBytes = 1024000;
constexpr const char* kSupervisorOnly = "USE_SUPERVISOR";

ZtFilter* findFilter(ZtCommand& command, const char* name) {
  for (int i = 0, n = command.filterList().count(); i < n; ++i) {
    ZtFilter* f = command.filterList().at(i);
    if (f && f->name() == ZtString(name)) return f;
  }
  return nullptr;
}

// The integer of the first value of the first filter of that name that has
// one, else fallback.
int filterNumber(const ZtCommand& command, const char* name, int fallback) {
  const ZtString wanted(name);
  for (int i = 0, n = command.filterList().count(); i < n; ++i) {
    const ZtFilter* f = command.filterList().at(i);
    if (f && f->name() == wanted && !f->values().empty()) return f->values().at(0)->name().toInt();
  }
  return fallback;
}

// The log path the files are read under; empty when none may be read.
ZtString fileLogPath(ZtExchange& x) {
  ZtString path = ztLogPathSetting();
  if (path == ZtString(kSupervisorOnly)) return ZtString();
  if (path.empty()) path = x.client().logPath();
  return path;
}

// Appends item to list; false, the item deleted and the line written, when
// the list cannot grow: a request cut short would ask for something else.
template <class L, class T>
bool appendOrReport(L& list, T* item) {
  if (list.append(item)) return true;
  delete item;
  ztLogError("the list cannot grow - logs not requested.");
  return false;
}

enum class Split { kNoneHere, kSplit, kFailed };

// Splits command into the jobs whose log folder exists under path (local) and
// the others (remote), each keeping the command's filters and flags.
// kNoneHere when no job id of the command has its folder there.
Split splitByFolder(const ZtString& path, const ZtCommand& command, ZtCommand& local, ZtCommand& remote) {
  std::vector<int> here;
  auto isHere = [&](int job) {
    if (std::find(here.begin(), here.end(), job) != here.end()) return true;
    if (!jobLogExists(path, job)) return false;
    here.push_back(job);
    return true;
  };
  bool any = false;
  command.jobIdList().forEach([&](const ZtJobId& id) { any = isHere(id.id()) || any; });
  if (!any) return Split::kNoneHere;
  local.copyFrom(command);
  remote.copyFrom(command);
  local.jobIdList().clear();
  local.workIdList().clear();
  remote.jobIdList().clear();
  remote.workIdList().clear();
  bool whole = true;
  command.jobIdList().forEach([&](const ZtJobId& id) {
    whole = whole && appendOrReport((isHere(id.id()) ? local : remote).jobIdList(), new ZtJobId(id));
  });
  command.workIdList().forEach([&](const ZtWorkId& id) {
    whole = whole && appendOrReport((isHere(id.id()) ? local : remote).workIdList(), new ZtWorkId(id));
  });
  return whole ? Split::kSplit : Split::kFailed;
}

bool nothingSelected(const ZtCommand& command) {
  return command.jobIdList().empty() && command.workIdList().empty();
}

// One request whose reply list is taken in whole.
template <class L>
bool fetchOnce(ZtExchange& x, ZtCommand& command, L& out) {
  x.lend(&command);
  return x.withSupervisor() && x.takeList(out);
}

ZtLog* findLog(ZtLogList& list, int jobId, int subId) {
  for (int i = 0, n = list.count(); i < n; ++i) {
    ZtLog* log = list.at(i);
    if (log && log->jobId() == jobId && log->subId() == subId) return log;
  }
  return nullptr;
}

struct Chunk {
  int jobId;
  int subId;
  ZtString data;
};

// Whether a log only repeats the chunk its job got from the reply before, at a
// position other than the one asked for: the peer did not move on.
bool repeats(const std::vector<Chunk>& before, const ZtLog& log, int64_t position) {
  if (log.pos() == position) return false;
  for (const Chunk& c : before)
    if (c.jobId == log.jobId() && c.subId == log.subId()) return c.data == log.data();
  return false;
}

bool fetchChunks(ZtExchange& x, ZtCommand& command, ZtLogList& out) {
  if (findFilter(command, "len")) return fetchOnce(x, command, out);

  ZtFilter* posFilter = findFilter(command, "pos");
  if (!posFilter) {
    posFilter = new ZtFilter("pos");
    if (!appendOrReport(command.filterList(), posFilter)) return false;
  }
  if (posFilter->values().empty() && !appendOrReport(posFilter->values(), new ZtField(ZtString("0")))) return false;
  ZtField* posValue = posFilter->values().at(0);
  int64_t position = posValue->name().toInt();
  if (!appendOrReport(command.filterList(), new ZtFilter("len", ZtString(kChunkBytes)))) return false;
  x.lend(&command);

  const int64_t cap = std::min<int64_t>(ZtConnection::receiveLimit(), INT32_MAX);
  // A log of cap bytes comes in this many chunks and one empty reply; a peer
  // that keeps answering with a few bytes at a time is cut off there.
  const int64_t rounds = (cap + kChunkBytes - 1) / kChunkBytes + 1;
  int64_t total = 0;
  std::vector<Chunk> before;
  for (int64_t round = 1;; ++round) {
    if (!x.withSupervisor()) return false;
    ZtLogList* reply = x.contentAs<ZtLogList>(kZtListInvalid);
    if (!reply) return false;

    // The reply's logs change owner: each one's data goes to the caller's log
    // of its job and sub-job, or the log itself joins the caller's list.
    std::vector<std::unique_ptr<ZtLog>> owned;
    for (int i = 0, n = reply->count(); i < n; ++i)
      if (ZtLog* log = reply->at(i)) owned.emplace_back(log);
    reply->releaseAll();

    std::vector<Chunk> now;
    std::vector<bool> take(owned.size(), true);
    int64_t largest = 0;
    int64_t bytes = 0;
    bool data = false;
    for (size_t i = 0; i < owned.size(); ++i) {
      const ZtLog& log = *owned[i];
      if (log.data().empty()) continue;
      data = true;
      if (repeats(before, log, position)) {
        take[i] = false;
        continue;
      }
      largest = std::max<int64_t>(largest, log.data().length());
      bytes += log.data().length();
      now.push_back({log.jobId(), log.subId(), log.data()});
    }
    if (data && now.empty()) return true;
    if (total + bytes > cap) {
      ztLogWarning("job log cut at " + std::to_string(total) + " bytes.");
      return true;
    }
    total += bytes;

    for (size_t i = 0; i < owned.size(); ++i) {
      if (!take[i]) continue;
      if (ZtLog* mine = findLog(out, owned[i]->jobId(), owned[i]->subId())) {
        mine->appendData(owned[i]->data());
      } else if (out.append(owned[i].get())) {
        owned[i].release();
      } else {
        ztReportReplyNotKept();
        return false;
      }
    }
    if (!data) return true;
    if (round >= rounds) {
      ztLogWarning("job log cut at " + std::to_string(total) + " bytes.");
      return true;
    }

    position += largest;
    if (position > INT32_MAX) return true;
    posValue->setName(ZtString(static_cast<int>(position)));
    before.swap(now);
  }
}

struct LogRow {
  int tag;
  int cls;
  bool chunked;
};

constexpr LogRow kStats{kTagStats, kZtLogSts, false};
constexpr LogRow kStdout{kTagStdout, kZtLogOut, true};
constexpr LogRow kStderr{kTagStderr, kZtLogErr, true};

bool fetchLogs(const LogRow& row, ZtCommand& command, ZtLogList& out) {
  ZtExchange x(row.tag);
  ZtCommand* ask = &command;
  ZtCommand local;
  ZtCommand remote;
  ZtString path = fileLogPath(x);
  const Split split = path.empty() ? Split::kNoneHere : splitByFolder(path, command, local, remote);
  if (split == Split::kFailed) return false;
  if (split == Split::kSplit) {
    if (!buildLogList(out, path, local, row.cls)) return false;
    if (nothingSelected(remote)) return true;
    ask = &remote;
  }
  return row.chunked ? fetchChunks(x, *ask, out) : fetchOnce(x, *ask, out);
}

}  // namespace

bool buildLogList(ZtLogList& out, const ZtString& logPath, const ZtCommand& command, int cls) {
  const int pos = filterNumber(command, "pos", 0);
  const int len = filterNumber(command, "len", -1);
  for (int i = 0, n = command.workIdList().count(); i < n; ++i) {
    const ZtWorkId* id = command.workIdList().at(i);
    if (!id || id->name().empty()) continue;
    ZtLog* log = new ZtLog(logPath, id->id(), id->name(), cls, pos, len);
    if (!out.append(log)) {
      delete log;
      ztLogError("the log list cannot grow - job " + std::to_string(id->id()) + " not read whole.");
      return false;
    }
  }
  for (int i = 0, n = command.jobIdList().count(); i < n; ++i) {
    const ZtJobId* id = command.jobIdList().at(i);
    if (id && appendJobLogPieces(out, logPath, id->id(), id->subId(), cls, pos, len) < 0) return false;
  }
  return true;
}

bool zthist(ZtCommand& command, ZtHistoryList& out) try {
  ZtExchange x(kTagHistory);
  return fetchOnce(x, command, out);
} catch (...) {
  return ztOperationFailed(false);
}

bool ztstats(ZtCommand& command, ZtLogList& out) try {
  return fetchLogs(kStats, command, out);
} catch (...) {
  return ztOperationFailed(false);
}
bool ztstdout(ZtCommand& command, ZtLogList& out) try {
  return fetchLogs(kStdout, command, out);
} catch (...) {
  return ztOperationFailed(false);
}
bool ztstderr(ZtCommand& command, ZtLogList& out) try {
  return fetchLogs(kStderr, command, out);
} catch (...) {
  return ztOperationFailed(false);
}
