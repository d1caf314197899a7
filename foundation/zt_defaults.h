#pragma once

#include "foundation/zt_globals.h"
#include "foundation/zt_string.h"

// The keys of the built-in defaults that the library asks for by name. The
// tables are keyed by number and sparse; the lookups take any key.
namespace ZtDefaultKey {
// Texts.
constexpr int kInstallDirAtLoad = 0;
constexpr int kSupervisorLogPath = 8;
constexpr int kSupervisorLogFile = 13;
constexpr int kSupervisorWorkerConfFile = 19;  // ztwrk.conf
constexpr int kSupervisorTempFolder = 32;
constexpr int kWorkerConfFile = 101;  // zt.conf
constexpr int kWorkerLogPath = 111;
constexpr int kWorkerTemplatePath = 112;
constexpr int kWorkerLogFile = 114;
constexpr int kWorkerLogMode = 117;
constexpr int kClientConfFile = 301;  // zt.conf
constexpr int kClientTemplatePath = 302;
constexpr int kClientTempFolder = 304;
// Integers.
constexpr int kSupervisorPort = 10;
constexpr int kSupervisorHttpPort = 48;
constexpr int kSupervisorSubPort = 49;
constexpr int kWorkerPort = 113;
constexpr int kClientJobFlags = 305;
constexpr int kClientTimeout = 306;
}  // namespace ZtDefaultKey

// The installation directory the library starts with (the text of
// ZtDefaultKey::kInstallDirAtLoad).
constexpr const char* kZtInstallDirAtLoad = "/opt/wvr/velt";

// The environment variable a deployment sets to supply built-in default 202
// (64 hexadecimal digits); anything else there gives the empty text.
constexpr const char* kZtDeploymentKeyVariable = "ZT_DEPLOYMENT_KEY";

// The folders the string defaults are built from.
struct ZtDefaultFolders {
  ZtString system;  // the system's own configuration folder
  // The layout of the folders. The older one keeps the configuration in the
  // system folder and the data in the installation directory.
  bool currentLayout = true;
  ZtString config;         // the configuration folder of the current layout
  ZtString data;           // the data folder of the current layout
  ZtString temp;           // the private temporary folder; empty when there is none
  ZtString localData;      // the user's own data folder; empty when unknown
  ZtString install;        // the installation directory
  ZtString deploymentKey;  // the value of key 202
};

// The string default of a key, built from the given folders; "" for keys
// without one.
ZtString defaultStringFrom(int key, const ZtDefaultFolders& folders);

// The string default of a key, built afresh from the current folders and the
// installation directory.
ZtString defaultString(int key);

// The integer default of a key; 0 for keys without one.
int defaultInt(int key);

// A per-user cache file in the folder of a string default: folder + "/" +
// prefix + the logon user name + ".tmp". Empty when the folder is empty (no
// private folder could be made safe) or the user name would leave the folder.
ZtString ztUserCacheFile(int folderKey, const char* prefix);
