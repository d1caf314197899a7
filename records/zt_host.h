#pragma once

#include "foundation/zt_address.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "foundation/zt_time.h"
#include "records/zt_subjob.h"

// A host's state code with its name.
class ZtState final : public ZtPack {
  ZT_RECORD(ZtPack, 8, "state")
  template <class F>
  void fields(F& f) {
    f(1, "value", value_);
  }

  static constexpr int kNone = 0;
  static constexpr int kActive = 1;
  static constexpr int kPanic = 2;
  static constexpr int kDown = 257;

  ZtState() = default;
  explicit ZtState(int code) : value_(code) {}
  ZtState(const ZtState&) = default;
  ZtState& operator=(const ZtState&) = default;

  int value() const { return value_; }
  void setValue(int code) { value_ = code; }
  // "none" for 0 and for every code without a name.
  ZtString name() const { return nameOf(value_); }
  static const char* nameOf(int code);

 private:
  int value_ = kNone;
};

// The supervisor's record of one worker host. The text fields are carried as
// the supervisor wrote them.
class ZtHost final : public ZtPack {
  ZT_RECORD(ZtPack, 9, "host")
  template <class F>
  void fields(F& f) {
    f(2, "name", name_);
    f(3, "address", address_);
    f(5, "cluster", cluster_);
    f(6, "state", state_);
    f(7, "resources", resources_);
    f(12, "flags", flags_);
    f(13, "properties", properties_);
    f(14, "stats", stats_);
    f(15, "restrictions", restrictions_);
    f(16, "groups", groups_);
    f(17, "subjobs", subjobs_);
    f(18, "locks", locks_);
    f(19, "reason", reason_);
    f(20, "description", description_);
    f(21, "mac_address", macAddress_);
    f(22, "job_types", jobTypes_);
    f(23, "last_update", lastUpdate_);
  }

  ZtHost() = default;

  // The flag bits as their names ("0" when none has a name).
  ZtString flagsString() const;

  const ZtString& name() const { return name_; }
  void setName(const ZtString& v) { name_ = v; }
  const ZtString& cluster() const { return cluster_; }
  void setCluster(const ZtString& v) { cluster_ = v; }
  const ZtString& description() const { return description_; }
  void setDescription(const ZtString& v) { description_ = v; }
  const ZtState& state() const { return state_; }
  void setState(const ZtState& v) { state_ = v; }
  const ZtString& resources() const { return resources_; }
  void setResources(const ZtString& v) { resources_ = v; }
  const ZtString& restrictions() const { return restrictions_; }
  void setRestrictions(const ZtString& v) { restrictions_ = v; }
  const ZtString& stats() const { return stats_; }
  void setStats(const ZtString& v) { stats_ = v; }
  const ZtString& reason() const { return reason_; }
  void setReason(const ZtString& v) { reason_ = v; }
  const ZtString& properties() const { return properties_; }
  void setProperties(const ZtString& v) { properties_ = v; }
  const ZtString& groups() const { return groups_; }
  void setGroups(const ZtString& v) { groups_ = v; }
  const ZtString& locks() const { return locks_; }
  void setLocks(const ZtString& v) { locks_ = v; }
  const ZtAddress& address() const { return address_; }
  void setAddress(const ZtAddress& v) { address_ = v; }
  const ZtMacAddress& macAddress() const { return macAddress_; }
  void setMacAddress(const ZtMacAddress& v) { macAddress_ = v; }
  int flags() const { return flags_; }
  void setFlags(int v) { flags_ = v; }
  ZtSubjobList& subjobs() { return subjobs_; }
  const ZtSubjobList& subjobs() const { return subjobs_; }
  const ZtString& jobTypes() const { return jobTypes_; }
  void setJobTypes(const ZtString& v) { jobTypes_ = v; }
  const ZtTime& lastUpdate() const { return lastUpdate_; }
  void setLastUpdate(const ZtTime& v) { lastUpdate_ = v; }

 private:
  ZtString name_;
  ZtString cluster_;
  ZtString description_;
  ZtState state_;
  ZtString resources_;
  ZtString restrictions_;
  ZtString stats_;
  ZtString reason_;
  ZtString properties_;
  ZtString groups_;
  ZtString locks_;
  ZtAddress address_;
  ZtMacAddress macAddress_;
  int flags_ = 0;
  ZtSubjobList subjobs_;
  ZtString jobTypes_;
  ZtTime lastUpdate_;
};

class ZtHostList final : public ZtList<ZtHost> {
  ZT_RECORD_TYPE(12, "host_list")
  ~ZtHostList() override;
};

// A host name or dotted address with a port (0 for none) and an id. A text
// given whole stays whole: "sup:50010" is a host of that name, port 0.
class ZtHostname final : public ZtPack {
  ZT_RECORD(ZtPack, 63, "host_name")
  template <class F>
  void fields(F& f) {
    f(1, "host", host_);
    f(2, "port", port_);
    f(3, "id", id_);
  }

  ZtHostname() = default;
  explicit ZtHostname(const ZtString& host) : host_(host) {}
  ZtHostname(const ZtHostname&) = default;
  ZtHostname& operator=(const ZtHostname&) = default;

  // The host, then ":" and the port when there is one.
  ZtString toString() const;

  const ZtString& host() const { return host_; }
  void setHost(const ZtString& v) { host_ = v; }
  int port() const { return port_; }
  void setPort(int v) { port_ = v; }
  int id() const { return id_; }
  void setId(int v) { id_ = v; }

 private:
  ZtString host_;
  int port_ = 0;
  int id_ = -1;
};

class ZtHostnameList final : public ZtList<ZtHostname> {
  ZT_RECORD_TYPE(64, "host_name_list")
  ~ZtHostnameList() override;
};

// Made in zt_host.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtState)
ZT_RECORD_EXTERN(ZtHost)
ZT_RECORD_EXTERN(ZtHostname)
ZT_CONTAINER_EXTERN(ZtList<ZtHost>)
ZT_CONTAINER_EXTERN(ZtList<ZtHostname>)
