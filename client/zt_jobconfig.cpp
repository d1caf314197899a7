#include "client/zt_jobconfig.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/zt_exchange.h"
#include "foundation/zt_configfile.h"
#include "foundation/zt_defaults.h"
#include "foundation/zt_env.h"
#include "foundation/zt_log.h"
#include "foundation/zt_path.h"
#include "transport/zt_client_config.h"

namespace {

constexpr const char* kJobConfFile = "job.conf";

ZtString environmentValue(const char* name) {
  ZtEnv env;
  env.capture();
  return env.get(name);
}

void appendPiece(ZtString& path, const ZtString& piece) {
  if (piece.empty()) return;
  if (!path.empty()) path += ZtJobConfig::kSearchPathSeparator;
  path += piece;
}

// The built-in defaults list their folders with ";"; the search path has one separator.
ZtString defaultFolders(int key) {
  char sep[2] = {ZtJobConfig::kSearchPathSeparator, 0};
  return defaultString(key).replaceAll(";", sep);
}

ZtString childPath(const ZtString& dir, const ZtString& name) {
  ZtString p = dir;
  if (!p.empty() && p.at(p.length() - 1) != '/') p += '/';
  p += name;
  return p;
}

// A version key that is a number and fails the test makes the type invalid.
bool versionAllows(const ZtString& text, bool exact) {
  if (text.empty() || !text.isNumber()) return true;
  double v = std::strtod(text.c_str(), nullptr);
  return exact ? v == ZtJobConfig::kVeltVersion : v <= ZtJobConfig::kVeltVersion;
}

}  // namespace

ZtJobConfig::ZtJobConfig(const ZtString& typeName) : typeName_(typeName) { find(searchPath()); }

ZtJobConfig::ZtJobConfig(const ZtString& typeName, const ZtString& directory) : typeName_(typeName) {
  load(directory);
}

ZtString ZtJobConfig::searchPath(const ZtString& extra) {
  ZtString path;
  appendPiece(path, environmentValue("ZTPATH"));
  appendPiece(path, extra);
  ZtClientConfig config;
  appendPiece(path, config.workerTemplatePath());
  appendPiece(path, defaultFolders(ZtDefaultKey::kClientTemplatePath));
  appendPiece(path, defaultFolders(ZtDefaultKey::kWorkerTemplatePath));
  return path;
}

bool ZtJobConfig::isSafeTypeName(const ZtString& name) {
  if (name.empty() || name.at(0) == '.') return false;
  if (name.contains('/') || name.contains('\\')) return false;
  // A zero byte would cut the name short on its way to the file system.
  if (static_cast<int>(std::strlen(name.c_str())) != name.length()) return false;
  return std::strstr(name.c_str(), "..") == nullptr;
}

bool ZtJobConfig::find(const ZtString& searchPath) {
  valid_ = false;
  if (!isSafeTypeName(typeName_)) return false;
  ZtStringList dirs;
  if (!ztSplitSearchPath(searchPath, dirs)) return false;
  for (int i = 0; i < dirs.count(); ++i) {
    ZtString candidate = childPath(*dirs.at(i), typeName_);
    if (ZtDir::isDirectory(candidate)) {
      load(candidate);
      return true;
    }
  }
  return false;
}

bool ZtJobConfig::load(const ZtString& directory) {
  directory_ = directory;
  config_ = ZtConfig();
  config_.readFile(childPath(directory, kJobConfFile));
  valid_ = config_.isLoaded();
  minimumVeltVersion_ = config_.get("minimum_velt_version");
  requiredVeltVersion_ = config_.get("required_velt_version");
  if (!versionAllows(minimumVeltVersion_, false) || !versionAllows(requiredVeltVersion_, true)) valid_ = false;
  readKeys();
  return valid_;
}

ZtString ZtJobConfig::either(const char* specific, const char* portable) const {
  const ZtString& v = config_.get(specific);
  return v.empty() ? config_.get(portable) : v;
}

void ZtJobConfig::readKeys() {
  const ZtConfig& c = config_;
  callbackLibrary_ = resolvePath(c.get("callback_library"));
  guiIcon_ = resolvePath(c.get("gui_icon"));
  jobDisplayLibrary_ = resolvePath(either("gui_job_display_library_winnt", "gui_job_display_library"));
  jobDisplayBinding_ = either("gui_binding_winnt", "gui_job_display_binding");
  subjobDisplayLibrary_ = resolvePath(either("gui_subjob_display_library_winnt", "gui_subjob_display_library"));
  subjobDisplayBinding_ = either("gui_binding_winnt", "gui_subjob_display_binding");
  submitGuiLibrary_ = resolvePath(either("gui_submit_library_winnt", "gui_submit_library"));
  submitGuiBinding_ = either("gui_binding_winnt", "gui_submit_binding");
  submitBinding_ = c.get("submit_binding");
  submitLibrary_ = resolvePath(c.get("submit_library"));
  executeBinding_ = either("execute_binding_winnt", "execute_binding");
  executeLibrary_ = resolvePath(either("execute_library_winnt", "execute_library"));
  displayBinding_ = c.get("display_binding");
  displayLibrary_ = resolvePath(c.get("display_library"));
  parentType_ = c.get("parent_type");
  detail_ = c.get("detail");
  version_ = c.get("version");
  shortDetail_ = c.get("short_detail");

  jobPriority_ = c.get("job_priority");
  jobCluster_ = c.get("job_cluster");
  jobRequirements_ = c.get("job_requirements");
  jobRestrictions_ = c.get("job_restrictions");
  jobReservations_ = c.get("job_reservations");
  jobKind_ = c.get("job_kind");
  jobLabel_ = c.get("job_label");
  jobAccount_ = c.get("job_account");
  jobHosts_ = c.get("job_hosts");
  jobGroups_ = c.get("job_groups");
  jobFlags_ = c.get("job_flags");
  jobCpus_ = c.get("job_cpus");
  jobName_ = c.get("job_name");
  jobStatus_ = c.get("job_status");
}

ZtString ZtJobConfig::get(const ZtString& key, bool asPath) const {
  const ZtString& v = config_.get(key);
  return asPath ? resolvePath(v) : v;
}

ZtString ZtJobConfig::resolvePath(const ZtString& value) const {
  if (value.empty() || directory_.empty() || ZtPath(value).isAbsolute()) return value;
  return childPath(directory_, value);
}

namespace {

// Appends name to out; false, after the line, when out cannot grow.
bool appendName(ZtStringList& out, const char* p, int n) {
  ZtString* name = new ZtString(p, n);
  if (out.append(name)) return true;
  delete name;
  ztLogError("the list of names cannot grow - job types not searched whole.");
  return false;
}

}  // namespace

bool ztSplitSearchPath(const ZtString& searchPath, ZtStringList& out) {
  const char* p = searchPath.c_str();
  int n = searchPath.length();
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    if (i < n && p[i] != ZtJobConfig::kSearchPathSeparator) continue;
    if (i > start && !appendName(out, p + start, i - start)) return false;
    start = i + 1;
  }
  return true;
}

bool listJobTypes(const ZtString& searchPath, ZtStringList& out) {
  ZtStringList dirs;
  if (!ztSplitSearchPath(searchPath, dirs)) return false;
  for (int i = 0; i < dirs.count(); ++i) {
    const ZtString& dir = *dirs.at(i);
    if (!ZtDir::isDirectory(dir)) continue;
    ZtDir listing(dir);
    for (int e = 0; e < listing.count(); ++e) {
      const ZtString& name = *listing.entry(e);
      if (!ZtJobConfig::isSafeTypeName(name)) continue;
      ZtString path = childPath(dir, name);
      if (!ZtDir::isDirectory(path)) continue;
      ZtJobConfig type(name, path);
      if (type.isValid() && !appendName(out, name.c_str(), name.length())) return false;
    }
  }
  return true;
}

int ztjobtypeavailable(const ZtString& text, ZtStringList& out) try {
  int before = out.count();
  if (!listJobTypes(ZtJobConfig::searchPath(text), out)) return -1;
  return out.count() - before;
} catch (...) {
  return ztOperationFailed(-1);
}

bool loadCallbacks(ZtCallbackList& list, const ZtString& path) {
  if (!fileExists(path)) return false;
  ZtConfigFile file(path, "default");
  ZtStringList names;
  file.sectionNames(names);
  for (int i = 0; i < names.count(); ++i) {
    const ZtConfig* section = file.getSection(*names.at(i));
    if (!section) continue;
    ZtCallback* cb = new ZtCallback;
    cb->setLanguageName(section->get("language"));
    cb->setCode(section->get("code"));
    const ZtString& max = section->get("max");
    if (!max.empty()) cb->setMax(max.toInt());
    if (!list.append(cb)) {
      delete cb;
      ztLogError("the callback list cannot grow - callbacks of " + std::string(path.c_str()) + " not loaded whole.");
      return false;
    }
  }
  return true;
}
