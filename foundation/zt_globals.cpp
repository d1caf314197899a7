// Every process-wide object lives in this one unit so that their order of
// construction (and the reverse order of destruction) is fixed.
#include "foundation/zt_globals.h"

#include <cstdint>
#include <mutex>

#include "foundation/zt_defaults.h"

namespace {

template <class T>
T lockedCopy(std::mutex& m, const T& value) {
  std::lock_guard<std::mutex> lock(m);
  return value;
}

// A copy is taken first: the source may be the stored object itself.
template <class T>
void lockedStore(std::mutex& m, T& stored, const T& value) {
  T copy(value);
  std::lock_guard<std::mutex> lock(m);
  stored = copy;
}

// The locks are constant-initialised, so they exist before any object below.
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
ZtString installDir(defaultString(ZtDefaultKey::kInstallDirAtLoad));
unsigned char installDirPriority = 0;

ZtError ztGlobalError() { return lockedCopy(globalErrorMutex, globalError); }

void ztSetGlobalError(const ZtError& error) { lockedStore(globalErrorMutex, globalError, error); }

void ztSetGlobalErrorNumber(int number) {
  std::lock_guard<std::mutex> lock(globalErrorMutex);
  globalError.setNumber(number);
}

void ztUpdateGlobalError(const std::function<void(ZtError&)>& f) {
  std::lock_guard<std::mutex> lock(globalErrorMutex);
  f(globalError);
}

ZtString ztSupervisorHost() { return lockedCopy(supervisorHostMutex, supervisorHost); }

void ztSetSupervisorHost(const ZtString& host) { lockedStore(supervisorHostMutex, supervisorHost, host); }

ZtString ztLogPath() { return lockedCopy(logPathMutex, logPath); }

void ztSetLogPath(const ZtString& path) { lockedStore(logPathMutex, logPath, path); }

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

ZtString ztInstallDir() { return lockedCopy(installDirMutex, installDir); }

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
