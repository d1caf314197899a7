#pragma once

#include <cstdint>
#include <string>

#include "foundation/zt_address.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"

class ZtConfig;

// What one parse of configuration text may store: settings (one key in one
// section; a line given to many sections and every key copied from a parent
// count once per section) and the memory they take, each text counted with
// its string object, buffer and slots. Bounds both, so a short text cannot
// fill many sections with many keys.
class ZtSettingBudget {
 public:
  static constexpr int64_t kMaxSettings = 200000;
  static constexpr int64_t kMaxBytes = int64_t(128) << 20;

  // Charges storing key = value where old is the value it replaces (null for
  // a new setting); false, with why saying which bound, when storing it would
  // pass a bound (nothing is charged then).
  bool admit(const ZtString* old, const ZtString& key, const ZtString& value, std::string& why);
  int64_t settings() const { return settings_; }
  int64_t bytes() const { return bytes_; }

 private:
  int64_t settings_ = 0;
  int64_t bytes_ = 0;
};

// One set of settings: keys with text values in the order they were first
// set. Read from key = value lines, sent by supervisors and workers with the
// sender's address, and used as one section of a sectioned file.
class ZtConfig final : public ZtPack {
  ZT_RECORD(ZtPack, 50, "config")
  template <class F>
  void fields(F& f) {
    f(1, "address", address_);
    f(3, "optionlist", optionList_);
    f(0, "options", options_);
    f(2, "name", name_);
  }

  ZtConfig() = default;
  explicit ZtConfig(const ZtString& path) { readFile(path); }
  ZtConfig(const ZtConfig& other) : ZtPack() { assign(other); }
  ZtConfig& operator=(const ZtConfig& other) {
    assign(other);
    return *this;
  }
  // Address, name and options; the key order too, rebuilt from the options
  // when the source has none.
  void assign(const ZtConfig& other);
  void copyFrom(const ZtConfig& other) { assign(other); }

  // Reads and parses a whole file. A file that cannot be read leaves the
  // settings as they were and the loaded flag false.
  void readFile(const ZtString& path);
  void fromText(const ZtString& text);
  bool isLoaded() const { return loaded_; }

  // The value, or an empty text when the key is absent.
  const ZtString& get(const ZtString& key) const;
  bool has(const ZtString& key) const { return options_.find(key) != nullptr; }
  // A new key goes to the end of the order; an existing one keeps its place.
  void set(const ZtString& key, const ZtString& value);
  // set() when the budget admits it; else false with why, and nothing set.
  bool setWithin(ZtSettingBudget& budget, const ZtString& key, const ZtString& value, std::string& why);
  // Appends copies of the keys in their order.
  void keys(ZtStringList& out) const;
  int count() const { return options_.count(); }

  const ZtString& name() const { return name_; }
  void setName(const ZtString& name) { name_ = name; }
  ZtAddress& address() { return address_; }
  const ZtAddress& address() const { return address_; }
  const ZtStringList& optionList() const { return optionList_; }
  const ZtStringHash& options() const { return options_; }

  // Writes the settings as configuration text shaped by a template. False
  // when some value cannot be written so that it reads back to the same
  // bytes (it holds CR, or a line break with unbalanced braces, or both
  // kinds of quote and unbalanced braces); that value is still written.
  bool fillTemplate(ZtString& out, const ZtString& templateText) const;
  // The form a value is written in; false when no form reads back intact.
  static bool formatValue(const ZtString& value, ZtString& out);

  // The line a filled template puts before the settings it had no place for.
  static const char* const kNotInTemplate;

 private:
  // set() once the key was looked up: existing is its value, or null.
  void store(ZtString* existing, const ZtString& key, const ZtString& value);
  void parse();
  // False when the budget refused the line (reported); nothing more is read.
  bool parseKeyLine(ZtSettingBudget& budget);
  ZtString readValue();
  void skipLine();

  ZtAddress address_;
  ZtStringList optionList_;
  ZtStringHash options_;
  ZtString name_;

  ZtString text_;
  int pos_ = 0;
  bool loaded_ = false;
  ZtString empty_;
};

class ZtConfigList final : public ZtList<ZtConfig> {
  ZT_RECORD_TYPE(51, "config_list")
  ~ZtConfigList() override;
};

// Only ever read into an existing member: type 51 on the wire is a list.
class ZtConfigHash final : public ZtHash<ZtConfig> {
  ZT_RECORD_TYPE(51, "config_list")
  ~ZtConfigHash() override;
};

// A record with no packed form; only the record factory makes them.
class ZtOption final : public ZtPack {
  ZT_RECORD_TYPE(53, "option")
  void packBinary(ZtBinWriter&) const override {}
  void unpackBinary(ZtBinReader&) override {}
  void packXml(ZtXmlWriter&) const override {}
  void unpackXml(ZtXmlReader&) override {}

  void copyFrom(const ZtOption& other) {
    id = other.id;
    name = other.name;
    value = other.value;
    flag = other.flag;
  }

  int id = 0;
  ZtString name;
  ZtString value;
  bool flag = false;
};

class ZtOptionList final : public ZtList<ZtOption> {
  ZT_RECORD_TYPE(54, "option_list")
  ~ZtOptionList() override;
};

// Made in zt_config.cpp, where the destructors of the lists and hashes above put
// their virtual tables too.
ZT_RECORD_EXTERN(ZtConfig)
ZT_CONTAINER_EXTERN(ZtList<ZtConfig>)
ZT_CONTAINER_EXTERN(ZtHash<ZtConfig>)
ZT_CONTAINER_EXTERN(ZtList<ZtOption>)
