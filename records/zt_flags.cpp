#include "records/zt_flags.h"

#include "foundation/zt_list.h"
#include "foundation/zt_tokenizer.h"
#include "records/zt_names.h"

namespace {

// In the order the names are written (not bit order).
const ZtNameCode kJobFlags[] = {
    {1, "uninterruptible"},
    {2, "memory_hard_limit"},
    {4, "grid"},
    {64, "thrifty"},
    {32, "expand"},
    {8, "auto_mount"},
    {16, "export_environment"},
    {256, "host_list"},
    {512, "elite"},
    {1024, "mail"},
    {2048, "disable_windows_job_object"},
    {4096, "disable_cpu_limit"},
    {8192, "disable_auto_complete"},
    {16384, "auto_wrangling"},
    {32768, "p_agenda"},
    {65536, "migrate_on_frame_retry"},
    {131072, "convert_path"},
    {262144, "enable_windows_job_object"},
    {1, "uninterruptable"},  // read only: an old spelling
};
constexpr int kJobFlagsWritten = 18;

const ZtNameCode kHostFlags[] = {
    {2, "dynamic"},     {1, "dedicated"},   {4, "auto_mount"},     {8, "remove_logs"},       {16, "load_profile"},
    {64, "rotate_logs"}, {32, "ssl"},       {128, "enable_winbind"}, {256, "disable_quickboot"},
};

const ZtNameCode kClientFlags[] = {
    {64, "ssl"},
    {128, "restrict_domain"},
};

ZtString write(const ZtNameCode* table, int count, int flags) {
  ZtString out;
  for (int i = 0; i < count; ++i) {
    if (!(flags & table[i].code)) continue;
    if (!out.empty()) out.appendChar(',');
    out.append(table[i].name);
  }
  if (out.empty()) out = "0";
  return out;
}

template <int N>
int read(const ZtNameCode (&table)[N], const ZtString& text) {
  // A plain number is the bit set itself.
  if (text.isInteger()) return text.toInt();
  ZtStringList items;
  splitQuotedList(text, items);
  int flags = 0;
  items.forEach([&](const ZtString& item) { flags |= ztCodeOfName(table, item, 0); });
  return flags;
}

}  // namespace

ZtString jobFlagsToString(int flags) { return write(kJobFlags, kJobFlagsWritten, flags); }

int jobFlagsFromString(const ZtString& text) { return read(kJobFlags, text); }

ZtString hostFlagsToString(int flags) {
  return write(kHostFlags, static_cast<int>(sizeof kHostFlags / sizeof kHostFlags[0]), flags);
}

int clientFlagsFromString(const ZtString& text) { return read(kClientFlags, text); }
