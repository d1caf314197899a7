#include "client/zt_settings.h"

#include <climits>
#include <mutex>
#include <string>

#include "client/zt_exchange.h"
#include "foundation/zt_defaults.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_log.h"
#include "foundation/zt_path.h"
#include "platform/zt_sleep.h"
#include "records/zt_assignment.h"
#include "transport/zt_client.h"
#include "transport/zt_client_config.h"
#include "transport/zt_connection.h"

namespace {

// One lock for the whole client state; the global error has its own.
std::mutex& stateMutex() {
  static std::mutex m;
  return m;
}

int timeoutOverride = 0;
ZtAssignment* currentAssignment = nullptr;
bool developmentMode = false;
int developmentCursor = 0;

}  // namespace

void ztsleep(int seconds) {
  if (seconds <= 0) return;
  ztSleepMs(seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
}

void ztversion(ZtString& out) try {
  out = kZtLibraryVersion;
} catch (...) {
  ztOperationFailed();
}

ZtError zterror() try {
  return ztGlobalError();
} catch (...) {
  return ztOperationFailed(ZtError());
}

void ztsettimeout(int ms) {
  std::lock_guard<std::mutex> g(stateMutex());
  timeoutOverride = ms;
}

int ztTimeoutOverride() {
  std::lock_guard<std::mutex> g(stateMutex());
  return timeoutOverride;
}

int ztgettimeout() try {
  int ms = ztTimeoutOverride();
  if (ms >= 1) return ms;
  ZtClientConfig config;
  return config.clientTimeout();
} catch (...) {
  return ztOperationFailed(ZtClient::kDefaultTimeoutMs);
}

void ztsetsupervisor(const ZtString& host) try {
  ztSetSupervisorHost(host);
} catch (...) {
  ztOperationFailed();
}

ZtString ztgetsupervisor() try {
  return ztSupervisorHost();
} catch (...) {
  return ztOperationFailed(ZtString());
}

void ztsetlogpath(const ZtString& path) try {
  ztSetLogPath(path);
} catch (...) {
  ztOperationFailed();
}

ZtString ztLogPathSetting() { return ztLogPath(); }

void ztgetlogpath(ZtString& out) try {
  ZtString set = ztLogPathSetting();
  if (!set.empty()) {
    out = set;
    return;
  }
  ZtClient client;
  out = client.logPath();
} catch (...) {
  ztOperationFailed();
}

void ztcurrentuser(ZtString& out) try {
  ZtConnection::startup();
  out = ZtClient::userName();
} catch (...) {
  ztOperationFailed();
}

void ztcurrentdomain(ZtString& out) try {
  ZtConnection::startup();
  out = ZtClient::userDomain();
} catch (...) {
  ztOperationFailed();
}

void ztlocalhostname(ZtString& out) try {
  ZtConnection::startup();
  ZtString name = ztLocalHostName();
  out = name.empty() ? ZtString("127.0.0.1") : name;
} catch (...) {
  ztOperationFailed();
}

int ztcurrenttime() try {
  ZtTime::syncWithSupervisor(ztgetsupervisor());
  ZtTime now;
  now.setSupervisorNow();
  return now.value();
} catch (...) {
  return ztOperationFailed(0);
}

void ztsetassignment(ZtAssignment* assignment) {
  std::lock_guard<std::mutex> g(stateMutex());
  currentAssignment = assignment;
  if (assignment) developmentMode = assignment->develop();
}

void ztReplaceAssignment(ZtAssignment* assignment) {
  std::lock_guard<std::mutex> g(stateMutex());
  currentAssignment = assignment;
}

ZtAssignment* ztcurrentassignment() {
  std::lock_guard<std::mutex> g(stateMutex());
  return currentAssignment;
}

bool ztdevelopmentmode() {
  std::lock_guard<std::mutex> g(stateMutex());
  return developmentMode;
}

void ztsetdevelopmentmode(bool on) {
  std::lock_guard<std::mutex> g(stateMutex());
  developmentMode = on;
}

int ztdevelopmentcursor() {
  std::lock_guard<std::mutex> g(stateMutex());
  return developmentCursor;
}

void ztsetdevelopmentcursor(int cursor) {
  std::lock_guard<std::mutex> g(stateMutex());
  developmentCursor = cursor;
}

void ztSetDevelopmentAssignment(ZtAssignment* assignment) {
  std::lock_guard<std::mutex> g(stateMutex());
  currentAssignment = assignment;
  developmentMode = true;
  developmentCursor = 0;
}

ZtDevelopmentWork ztTakeDevelopmentWork(ZtWork& work) {
  std::lock_guard<std::mutex> g(stateMutex());
  if (!developmentMode) return ZtDevelopmentWork::Off;
  const ZtWorkList* agenda = currentAssignment ? &currentAssignment->job().agenda() : nullptr;
  const ZtWork* item = agenda && developmentCursor >= 0 && developmentCursor < agenda->count()
                           ? agenda->at(developmentCursor)
                           : nullptr;
  if (!item) return ZtDevelopmentWork::UsedUp;
  work = *item;
  ++developmentCursor;
  return ZtDevelopmentWork::Item;
}

void ztconvertpath(const ZtString& path, const ZtPathMap& map, ZtString& out) {
  try {
    if (map.isEmpty()) {
      out = path;
      return;
    }
    if (ZtPath(path).map(map, out)) return;
    ztReportFailure("path not converted: through its map it would grow past " +
                    std::to_string(ZtPath::kMaxMappedLength) + " bytes");
  } catch (...) {
    ztOperationFailed();
  }
  // A path that cannot be converted comes back as it was.
  try {
    out = path;
  } catch (...) {
    ztOperationFailed();
  }
}

void ztworkerconvertpath(const ZtString& path, ZtString& out) try {
  ZtAssignment* a = ztcurrentassignment();
  if (!a) {
    out = path;
    return;
  }
  ztconvertpath(path, a->pathMap(), out);
} catch (...) {
  ztOperationFailed();
}

bool ztlocalconfig(ZtConfig& config) try {
  config.readFile(defaultString(ZtDefaultKey::kWorkerConfFile));
  return true;
} catch (...) {
  return ztOperationFailed(false);
}
