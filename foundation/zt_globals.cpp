// Every process-wide object lives in this one unit so that their order of
// construction (and the reverse order of destruction) is fixed.
#include "foundation/zt_globals.h"

#include <cstdint>
#include <mutex>

#include "foundation/zt_defaults.h"

// The locks are constant-initialised, so they exist before any object below.
namespace {
std::mutex globalErrorMutex;
std::mutex supervisorHostMutex;
std::mutex workSequenceMutex;
std::mutex logPathMutex;
std::mutex installDirMutex;
}  // namespace

ZtError globalError;
ZtString supervisorHost;
ZtIntHash workSequenceHash;
ZtString logPath;
ZtString nullMacAddress("00:00:00:00:00:00");
ZtMutex logMutex;
ZtDebug globalLog;
ZtString installDir(defaultString(0));
unsigned char installDirPriority = 0;

ZtError ztGlobalError() {
  std::lock_guard<std::mutex> lock(globalErrorMutex);
  return globalError;
}

void ztSetGlobalError(const ZtError& error) {
  // A copy first: the source may be the global error itself.
  ZtError copy(error);
  std::lock_guard<std::mutex> lock(globalErrorMutex);
  globalError = copy;
}

void ztSetGlobalErrorNumber(int number) {
  std::lock_guard<std::mutex> lock(globalErrorMutex);
  globalError.setNumber(number);
}

void ztUpdateGlobalError(const std::function<void(ZtError&)>& f) {
  std::lock_guard<std::mutex> lock(globalErrorMutex);
  f(globalError);
}

ZtString ztSupervisorHost() {
  std::lock_guard<std::mutex> lock(supervisorHostMutex);
  return supervisorHost;
}

void ztSetSupervisorHost(const ZtString& host) {
  // A copy first: the source may be the stored text itself.
  ZtString copy(host);
  std::lock_guard<std::mutex> lock(supervisorHostMutex);
  supervisorHost = copy;
}

ZtString ztLogPath() {
  std::lock_guard<std::mutex> lock(logPathMutex);
  return logPath;
}

void ztSetLogPath(const ZtString& path) {
  ZtString copy(path);
  std::lock_guard<std::mutex> lock(logPathMutex);
  logPath = copy;
}

int ztWorkSequence(const ZtString& workId) {
  std::lock_guard<std::mutex> lock(workSequenceMutex);
  return workSequenceHash.find(workId);
}

void ztSetWorkSequence(const ZtString& workId, int seq) {
  std::lock_guard<std::mutex> lock(workSequenceMutex);
  workSequenceHash.insertKeyCopy(seq, workId);
}

int ztAdvanceWorkSequence(const ZtString& workId, int step) {
  std::lock_guard<std::mutex> lock(workSequenceMutex);
  int64_t sum = static_cast<int64_t>(workSequenceHash.find(workId)) + step;
  int seq = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
  workSequenceHash.insertKeyCopy(seq, workId);
  return seq;
}

ZtString ztInstallDir() {
  std::lock_guard<std::mutex> lock(installDirMutex);
  return installDir;
}

int ztInstallDirPriority() {
  std::lock_guard<std::mutex> lock(installDirMutex);
  return installDirPriority;
}

void setInstallDir(const ZtString& text, int priority) {
  if (text.empty()) return;
  // The stored priority is a byte: anything above counts as its highest value.
  if (priority > 255) priority = 255;
  ZtString copy(text);
  std::lock_guard<std::mutex> lock(installDirMutex);
  if (priority <= installDirPriority) return;
  installDir = copy;
  installDirPriority = static_cast<unsigned char>(priority);
}
