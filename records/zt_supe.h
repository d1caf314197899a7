#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_config.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "records/zt_access.h"
#include "records/zt_command.h"
#include "records/zt_host.h"
#include "records/zt_job.h"

// The content of the supervisor discovery broadcast: which domain and region
// the sender looks for.
class ZtDomain final : public ZtPack {
  ZT_RECORD(ZtPack, 62, "domain")
  template <class F>
  void fields(F& f) {
    f(1, "name", name_);
    f(2, "id", id_);
    f(3, "region", region_);
  }

  ZtDomain() = default;
  ZtDomain(const ZtString& name, const ZtString& region) : name_(name), region_(region) {}
  ZtDomain(const ZtDomain&) = default;
  ZtDomain& operator=(const ZtDomain&) = default;
  void copyFrom(const ZtDomain& other) { *this = other; }

  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  const ZtString& region() const { return region_; }
  void setRegion(const ZtString& v) { region_ = v; }

 private:
  ZtString name_;
  int id_ = -1;
  ZtString region_;
};

// One supervisor of a group as its peers see it.
class ZtSupe final : public ZtPack {
  ZT_RECORD(ZtPack, 172, "supe")
  template <class F>
  void fields(F& f) {
    f(1, "name", name_);
    f(2, "address", address_);
    f(3, "state", state_);
    f(4, "flags", flags_);
    f(5, "id", id_);
    f(6, "lastsync", lastSync_);
    f(7, "total", total_);
    f(8, "domain", domain_);
    f(9, "region", region_);
  }

  ZtSupe() = default;
  ZtSupe(const ZtSupe&) = default;
  ZtSupe& operator=(const ZtSupe&) = default;
  void copyFrom(const ZtSupe& other) { *this = other; }

  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  const ZtAddress& address() const { return address_; }
  void setAddress(const ZtAddress& v) { address_ = v; }
  const ZtState& state() const { return state_; }
  void setState(const ZtState& v) { state_ = v; }
  int flags() const { return flags_; }
  void setFlags(int v) { flags_ = v; }
  int id() const { return id_; }
  void setId(int v) { id_ = v; }
  const ZtTime& lastSync() const { return lastSync_; }
  void setLastSync(const ZtTime& v) { lastSync_ = v; }
  int total() const { return total_; }
  void setTotal(int v) { total_ = v; }
  const ZtString& domain() const { return domain_; }
  void setDomain(const ZtString& v) { domain_ = v; }
  const ZtString& region() const { return region_; }
  void setRegion(const ZtString& v) { region_ = v; }

 private:
  ZtString name_;
  ZtAddress address_;
  ZtState state_;
  int flags_ = 0;
  int id_ = -1;
  ZtTime lastSync_;
  int total_ = 0;
  ZtString domain_;
  ZtString region_;
};

class ZtSupeList final : public ZtList<ZtSupe> {
  ZT_RECORD_TYPE(173, "supe_list")
  ~ZtSupeList() override;
};

// A stored user credential inside a supervisor snapshot.
class ZtPassword final : public ZtPack {
  ZT_RECORD(ZtPack, 182, "password")
  template <class F>
  void fields(F& f) {
    f(1, "user", user_);
    f(2, "domain", domain_);
    f(3, "password", password_);
    f(4, "verified", verified_);
    f(5, "valid", valid_);
    f(6, "lastupdate", lastUpdate_);
  }

  ZtPassword() = default;
  ZtPassword(const ZtPassword&) = default;
  ZtPassword& operator=(const ZtPassword&) = default;
  void copyFrom(const ZtPassword& other) { *this = other; }

  const ZtString& user() const { return user_; }
  void setUser(const ZtString& v) { user_ = v; }
  const ZtString& domain() const { return domain_; }
  void setDomain(const ZtString& v) { domain_ = v; }
  const ZtString& password() const { return password_; }
  void setPassword(const ZtString& v) { password_.assign(v); }
  int verified() const { return verified_; }
  void setVerified(int v) { verified_ = v; }
  int valid() const { return valid_; }
  void setValid(int v) { valid_ = v; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }

 private:
  ZtString user_;
  ZtString domain_;
  // Wiped whenever its buffer goes, however it was set, copied or read.
  ZtSecretString password_;
  int verified_ = 0;
  int valid_ = 0;
  ZtTime lastUpdate_;
};

class ZtPasswordList final : public ZtList<ZtPassword> {
  ZT_RECORD_TYPE(183, "password_list")
  ~ZtPasswordList() override;
};

// One load sample of a host.
class ZtHostStats final : public ZtPack {
  ZT_RECORD(ZtPack, 181, "host_stats")
  template <class F>
  void fields(F& f) {
    f(1, "mac_address", macAddress_);
    f(2, "user_load", userLoad_);
    f(3, "system_load", systemLoad_);
    f(4, "user_memory", userMemory_);
    f(5, "system_memory", systemMemory_);
    f(6, "user_swap", userSwap_);
    f(7, "system_swap", systemSwap_);
  }

  ZtHostStats() = default;
  ZtHostStats(const ZtHostStats&) = default;
  ZtHostStats& operator=(const ZtHostStats&) = default;
  void copyFrom(const ZtHostStats& other) { *this = other; }

  const ZtMacAddress& macAddress() const { return macAddress_; }
  void setMacAddress(const ZtMacAddress& v) { macAddress_ = v; }
  int userLoad() const { return userLoad_; }
  void setUserLoad(int v) { userLoad_ = v; }
  int systemLoad() const { return systemLoad_; }
  void setSystemLoad(int v) { systemLoad_ = v; }
  int userMemory() const { return userMemory_; }
  void setUserMemory(int v) { userMemory_ = v; }
  int systemMemory() const { return systemMemory_; }
  void setSystemMemory(int v) { systemMemory_ = v; }
  int userSwap() const { return userSwap_; }
  void setUserSwap(int v) { userSwap_ = v; }
  int systemSwap() const { return systemSwap_; }
  void setSystemSwap(int v) { systemSwap_ = v; }

 private:
  ZtMacAddress macAddress_;
  int userLoad_ = 0;
  int systemLoad_ = 0;
  int userMemory_ = 0;
  int systemMemory_ = 0;
  int userSwap_ = 0;
  int systemSwap_ = 0;
};

// A supervisor's state snapshot, sent to its peers for replication.
class ZtSync final : public ZtPack {
  ZT_RECORD(ZtPack, 171, "sync")
  template <class F>
  void fields(F& f) {
    f(1, "jobs", jobs_);
    f(2, "hosts", hosts_);
    f(10, "last_update", lastUpdate_);
    f(11, "jobids", jobIds_);
    f(12, "server_id", serverId_);
    f(14, "max_jobid", maxJobId_);
    f(15, "content", content_);
    f(16, "hostconfigs", hostConfigs_);
    f(17, "access", access_);
    f(18, "group_access", groupAccess_);
    f(20, "passwords", passwords_);
    f(21, "mode", mode_);
  }

  ZtSync() = default;
  // Only ever filled from received data; a snapshot is not copied.
  ZtSync(const ZtSync&) = delete;
  ZtSync& operator=(const ZtSync&) = delete;

  ZtJobList& jobs() { return jobs_; }
  const ZtJobList& jobs() const { return jobs_; }
  ZtHostList& hosts() { return hosts_; }
  const ZtHostList& hosts() const { return hosts_; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }
  ZtJobIdHash& jobIds() { return jobIds_; }
  const ZtJobIdHash& jobIds() const { return jobIds_; }
  int serverId() const { return serverId_; }
  void setServerId(int v) { serverId_ = v; }
  int maxJobId() const { return maxJobId_; }
  void setMaxJobId(int v) { maxJobId_ = v; }
  int content() const { return content_; }
  void setContent(int v) { content_ = v; }
  ZtConfigList& hostConfigs() { return hostConfigs_; }
  const ZtConfigList& hostConfigs() const { return hostConfigs_; }
  ZtAccessList& access() { return access_; }
  const ZtAccessList& access() const { return access_; }
  ZtGroupAccessList& groupAccess() { return groupAccess_; }
  const ZtGroupAccessList& groupAccess() const { return groupAccess_; }
  ZtPasswordList& passwords() { return passwords_; }
  const ZtPasswordList& passwords() const { return passwords_; }
  int mode() const { return mode_; }
  void setMode(int v) { mode_ = v; }

 private:
  ZtJobList jobs_;
  ZtHostList hosts_;
  ZtTime lastUpdate_;
  ZtJobIdHash jobIds_;
  int serverId_ = 0;
  int maxJobId_ = 0;
  int content_ = 0;
  ZtConfigList hostConfigs_;
  ZtAccessList access_;
  ZtGroupAccessList groupAccess_;
  ZtPasswordList passwords_;
  int mode_ = 0;
};

// Made in zt_supe.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtDomain)
ZT_RECORD_EXTERN(ZtSupe)
ZT_RECORD_EXTERN(ZtPassword)
ZT_RECORD_EXTERN(ZtHostStats)
ZT_RECORD_EXTERN(ZtSync)
ZT_CONTAINER_EXTERN(ZtList<ZtSupe>)
ZT_CONTAINER_EXTERN(ZtList<ZtPassword>)
