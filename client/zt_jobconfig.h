#pragma once

#include "foundation/zt_base.h"
#include "foundation/zt_config.h"
#include "foundation/zt_list.h"
#include "foundation/zt_string.h"
#include "records/zt_callback.h"

// A job type: a directory of the type's name on the job-type search path,
// whose "job.conf" gives its version requirements, libraries and bindings,
// and the defaults that submission puts into the empty fields of a job.
class ZtJobConfig : public ZtBase {
 public:
  // Directories of a search path are separated by this.
  static constexpr char kSearchPathSeparator = ':';
  // The library version a type's version keys are compared with.
  static constexpr double kVeltVersion = 6.5;

  // Finds the type on the search path (searchPath()) and loads the first
  // directory of that name. A name that could leave the search directories
  // (it holds "/", "\" or "..", or starts with ".") is never looked up.
  explicit ZtJobConfig(const ZtString& typeName);
  // Loads that directory directly.
  ZtJobConfig(const ZtString& typeName, const ZtString& directory);
  ZtJobConfig(const ZtJobConfig&) = delete;
  ZtJobConfig& operator=(const ZtJobConfig&) = delete;

  int typeId() const override { return 76; }

  // The job-type search path: ZTPATH, then extra (when not empty), then
  // worker_template_path of the client configuration and built-in defaults
  // 302 and 112.
  static ZtString searchPath(const ZtString& extra = ZtString());
  // Whether a type name is a plain directory name.
  static bool isSafeTypeName(const ZtString& name);

  // Looks for a subdirectory named like the type in each directory of the
  // search path, in order, and loads the first one found. False when none was.
  bool find(const ZtString& searchPath);
  // Reads directory/job.conf; valid when it was read and the version keys allow it.
  bool load(const ZtString& directory);

  bool isValid() const { return valid_; }
  const ZtString& typeName() const { return typeName_; }
  const ZtString& directory() const { return directory_; }
  const ZtConfig& config() const { return config_; }

  // The raw value of any key of job.conf, resolved against the type
  // directory when asPath is set.
  ZtString get(const ZtString& key, bool asPath) const;
  // A relative path is put below the type directory; others are unchanged.
  ZtString resolvePath(const ZtString& value) const;

  const ZtString& minimumVeltVersion() const { return minimumVeltVersion_; }
  const ZtString& requiredVeltVersion() const { return requiredVeltVersion_; }
  const ZtString& callbackLibrary() const { return callbackLibrary_; }
  const ZtString& guiIcon() const { return guiIcon_; }
  const ZtString& jobDisplayLibrary() const { return jobDisplayLibrary_; }
  const ZtString& jobDisplayBinding() const { return jobDisplayBinding_; }
  const ZtString& subjobDisplayLibrary() const { return subjobDisplayLibrary_; }
  const ZtString& subjobDisplayBinding() const { return subjobDisplayBinding_; }
  const ZtString& submitGuiLibrary() const { return submitGuiLibrary_; }
  const ZtString& submitGuiBinding() const { return submitGuiBinding_; }
  const ZtString& submitBinding() const { return submitBinding_; }
  const ZtString& submitLibrary() const { return submitLibrary_; }
  const ZtString& executeBinding() const { return executeBinding_; }
  const ZtString& executeLibrary() const { return executeLibrary_; }
  const ZtString& displayBinding() const { return displayBinding_; }
  const ZtString& displayLibrary() const { return displayLibrary_; }
  const ZtString& parentType() const { return parentType_; }
  const ZtString& detail() const { return detail_; }
  const ZtString& version() const { return version_; }
  const ZtString& shortDetail() const { return shortDetail_; }

  const ZtString& jobPriority() const { return jobPriority_; }
  const ZtString& jobCluster() const { return jobCluster_; }
  const ZtString& jobRequirements() const { return jobRequirements_; }
  const ZtString& jobRestrictions() const { return jobRestrictions_; }
  const ZtString& jobReservations() const { return jobReservations_; }
  const ZtString& jobKind() const { return jobKind_; }
  const ZtString& jobLabel() const { return jobLabel_; }
  const ZtString& jobAccount() const { return jobAccount_; }
  const ZtString& jobHosts() const { return jobHosts_; }
  const ZtString& jobGroups() const { return jobGroups_; }
  const ZtString& jobFlags() const { return jobFlags_; }
  const ZtString& jobCpus() const { return jobCpus_; }
  const ZtString& jobName() const { return jobName_; }
  const ZtString& jobStatus() const { return jobStatus_; }

 private:
  void readKeys();
  // The value of the platform-specific key when it is not empty, else of its portable twin.
  ZtString either(const char* specific, const char* portable) const;

  ZtString typeName_;
  ZtString directory_;
  bool valid_ = false;
  ZtConfig config_;

  ZtString minimumVeltVersion_;
  ZtString requiredVeltVersion_;
  ZtString callbackLibrary_;
  ZtString guiIcon_;
  ZtString jobDisplayLibrary_;
  ZtString jobDisplayBinding_;
  ZtString subjobDisplayLibrary_;
  ZtString subjobDisplayBinding_;
  ZtString submitGuiLibrary_;
  ZtString submitGuiBinding_;
  ZtString submitBinding_;
  ZtString submitLibrary_;
  ZtString executeBinding_;
  ZtString executeLibrary_;
  ZtString displayBinding_;
  ZtString displayLibrary_;
  ZtString parentType_;
  ZtString detail_;
  ZtString version_;
  ZtString shortDetail_;

  ZtString jobPriority_;
  ZtString jobCluster_;
  ZtString jobRequirements_;
  ZtString jobRestrictions_;
  ZtString jobReservations_;
  ZtString jobKind_;
  ZtString jobLabel_;
  ZtString jobAccount_;
  ZtString jobHosts_;
  ZtString jobGroups_;
  ZtString jobFlags_;
  ZtString jobCpus_;
  ZtString jobName_;
  ZtString jobStatus_;
};

// Cuts a search path into its directories; empty pieces are dropped. False,
// after the line, when out cannot grow.
bool ztSplitSearchPath(const ZtString& searchPath, ZtStringList& out);

// Appends the names of the valid job types found in the directories of the
// search path; names that begin with "." are skipped. False, after the line,
// when out cannot grow.
bool listJobTypes(const ZtString& searchPath, ZtStringList& out);
// listJobTypes on the job-type search path with text inserted after ZTPATH;
// the number of names it appended, -1 when out cannot take them all.
int ztjobtypeavailable(const ZtString& text, ZtStringList& out);

// Reads a callbacks file (sections; settings before the first header go to
// "default"): each section gives one callback with its "language" (a name),
// "code" and "max". False when the file cannot be read.
bool loadCallbacks(ZtCallbackList& list, const ZtString& path);
