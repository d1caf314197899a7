#include "records/zt_joblog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/zt_log.h"
#include "foundation/zt_path.h"
#include "foundation/zt_regex.h"
#include "foundation/zt_tokenizer.h"
#include "platform/zt_fs.h"
#include "records/zt_names.h"

ZT_RECORD_DEFINE(ZtLog)
ZT_CONTAINER_DEFINE(ZtList<ZtLog>)
ZtLogList::~ZtLogList() = default;

namespace {

const ZtNameCode kLogSuffixes[] = {
    {kZtLogOut, "out"}, {kZtLogErr, "err"}, {kZtLogSts, "sts"}, {kZtLogHst, "hst"},   {kZtLogQja, "qja"},
    {kZtLogAcc, "acc"}, {kZtLogCb, "cb"},   {kZtLogXja, "xja"}, {kZtLogMail, "mail"}, {kZtLogMap, "map"},
};

const char kWorkHeader[] = "got work:\\s*\\d+:(.+)\\s+-";
const char kWorkHeaderWord[] = "got work:";

// A text with a zero byte would name another file than the one it shows.
bool usablePath(const ZtString& path) {
  return !path.empty() && std::strlen(path.c_str()) == static_cast<size_t>(path.length());
}

bool contains(const ZtString& text, const char* word) {
  size_t n = std::strlen(word);
  const char* p = text.c_str();
  size_t len = static_cast<size_t>(text.length());
  for (size_t i = 0; i + n <= len; ++i)
    if (std::memcmp(p + i, word, n) == 0) return true;
  return false;
}

// The sub-job id of a file name "<jobId>_<subId>.<suffix>" written exactly as
// jobLogFile writes it; -1 for any other name.
int subjobOfFileName(const std::string& name, const std::string& prefix, const std::string& suffix) {
  if (name.size() <= prefix.size() + suffix.size()) return -1;
  if (name.compare(0, prefix.size(), prefix) != 0) return -1;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return -1;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 10) return -1;
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX || std::to_string(v) != digits) return -1;
  return static_cast<int>(v);
}

}  // namespace

const char* jobLogSuffix(int cls) { return ztNameOfCode(kLogSuffixes, cls, ""); }

ZtString jobLogDir(const ZtString& logPath, int jobId) {
  ZtString dir(logPath);
  dir += "/job/";
  dir.appendInt(jobId / 1000 * 1000);
  dir += "/";
  dir.appendInt(jobId);
  return dir;
}

ZtString jobLogFile(const ZtString& logPath, int jobId, int subId, int cls) {
  ZtString file = jobLogDir(logPath, jobId);
  file += "/";
  file.appendInt(jobId);
  if (!(cls & kZtLogPerJob)) {
    file += "_";
    file.appendInt(subId);
  }
  file += ".";
  file += jobLogSuffix(cls);
  return file;
}

bool jobLogExists(const ZtString& logPath, int jobId) { return ZtDir::isDirectory(jobLogDir(logPath, jobId)); }

int findWorkSubjob(const ZtString& logPath, int jobId, const ZtString& workName) {
  ZtString file = jobLogFile(logPath, jobId, 0, kZtLogMap);
  std::string bytes;
  if (!usablePath(file) || !ztReadWholeFile(file.c_str(), bytes, kZtMaxJobLogRead)) return -1;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line;
    for (size_t i = start; i < end; ++i)
      if (bytes[i] != '\r') line.push_back(bytes[i]);
    start = end + 1;
    ZtStringList parts;
    splitTabs(ZtString(line.data(), static_cast<int>(line.size())), parts);
    if (parts.count() >= 4 && *parts.at(3) == workName) return parts.at(1)->toInt();
  }
  return -1;
}

ZtLog::ZtLog(const ZtString& logPath, int jobId, int subId, int cls, int pos, int max)
    : jobId_(jobId), subId_(subId < 0 ? 0 : subId), cls_(cls), pos_(pos) {
  readFileFrom(jobLogFile(logPath, jobId_, subId_, cls_), pos, max, data_);
}

ZtLog::ZtLog(const ZtString& logPath, int jobId, const ZtString& workName, int cls, int pos, int maxLines)
    : jobId_(jobId), cls_(cls), workName_(workName) {
  subId_ = findWorkSubjob(logPath, jobId, workName);
  readWorkLines(jobLogFile(logPath, jobId_, subId_, cls_), workName, pos, maxLines);
}

void ZtLog::copyFrom(const ZtLog& other) {
  if (&other == this) return;
  jobId_ = other.jobId_;
  subId_ = other.subId_;
  workId_ = other.workId_;
  data_ = other.data_;
  host_ = other.host_;
  workName_ = other.workName_;
  cls_ = other.cls_;
  pos_ = other.pos_;
}

int ZtLog::readWorkLines(const ZtString& file, const ZtString& workName, int pos, int maxLines) {
  pos_ = pos;
  data_.clear();
  ZtString text;
  readFileFrom(file, 0, static_cast<int>(kZtMaxJobLogRead), text);
  const char* p = text.c_str();
  int n = text.length();
  bool inside = false;
  int taken = 0;
  for (int start = 0; start < n;) {
    const void* lf = std::memchr(p + start, '\n', static_cast<size_t>(n - start));
    int end = lf ? static_cast<int>(static_cast<const char*>(lf) - p) + 1 : n;
    ZtString line(p + start, end - start);
    start = end;
    // Only a line holding the header's fixed words can be a header.
    ZtStringList groups;
    if (contains(line, kWorkHeaderWord) && ZtRegex(kWorkHeader).match(line, groups)) {
      inside = groups.count() > 0 && *groups.at(0) == workName;
      if (!inside) continue;
    } else if (!inside) {
      continue;
    }
    data_ += line;
    ++taken;
    if (maxLines >= 1 && taken >= maxLines) break;
  }
  return data_.length();
}

int appendJobLogPieces(ZtLogList& out, const ZtString& logPath, int jobId, int subId, int cls, int pos,
                       int max) {
  std::vector<int> subjobs;
  if (subId == kZtAllSubjobs && !(cls & kZtLogPerJob)) {
    ZtString dir = jobLogDir(logPath, jobId);
    std::vector<std::string> names;
    if (usablePath(dir)) ztListDirectory(dir.c_str(), names, kZtMaxSubjobLogFiles);
    std::string prefix = std::to_string(jobId) + "_";
    std::string suffix = std::string(".") + jobLogSuffix(cls);
    for (const std::string& name : names) {
      int sub = subjobOfFileName(name, prefix, suffix);
      if (sub >= 0) subjobs.push_back(sub);
    }
    std::sort(subjobs.begin(), subjobs.end());
    subjobs.erase(std::unique(subjobs.begin(), subjobs.end()), subjobs.end());
  }
  if (subjobs.empty()) subjobs.push_back(subId < 0 ? 0 : subId);
  int added = 0;
  for (int sub : subjobs) {
    ZtLog* piece = new ZtLog(logPath, jobId, sub, cls, pos, max);
    if (!out.append(piece)) {
      delete piece;
      ztLogError("the log list cannot grow - job " + std::to_string(jobId) + " not read whole.");
      return -1;
    }
    ++added;
  }
  return added;
}
