#include <gtest/gtest.h>

#include "records/zt_flags.h"

TEST(Flags, WritingNamesInTheirFixedOrder) {
  const struct {
    int flags;
    const char* job;
    const char* host;
  } table[] = {
      {0, "0", "0"},
      {97, "uninterruptible,thrifty,expand", "dedicated,rotate_logs,ssl"},
      {128, "0", "enable_winbind"},
      {3, "uninterruptible,memory_hard_limit", "dynamic,dedicated"},
      {96, "thrifty,expand", "rotate_logs,ssl"},
      {512, "elite", "0"},
      {0x7FFFFFFF,
       "uninterruptible,memory_hard_limit,grid,thrifty,expand,auto_mount,export_environment,host_list,elite,mail,"
       "disable_windows_job_object,disable_cpu_limit,disable_auto_complete,auto_wrangling,p_agenda,"
       "migrate_on_frame_retry,convert_path,enable_windows_job_object",
       "dynamic,dedicated,auto_mount,remove_logs,load_profile,rotate_logs,ssl,enable_winbind,disable_quickboot"},
  };
  for (const auto& row : table) {
    EXPECT_STREQ(jobFlagsToString(row.flags).c_str(), row.job) << row.flags;
    EXPECT_STREQ(hostFlagsToString(row.flags).c_str(), row.host) << row.flags;
  }
}

TEST(Flags, ReadingNamesOrNumbers) {
  const struct {
    const char* text;
    int job;
    int client;
  } table[] = {
      {"grid, mail", 1028, 0},
      {"uninterruptable", 1, 0},
      {"uninterruptible,uninterruptable", 1, 0},
      {"Grid", 0, 0},
      {"12", 12, 12},
      {"-3", -3, -3},
      {"+3", 0, 0},
      {"-", 0, 0},
      {"grid,grid", 4, 0},
      {"ssl,restrict_domain", 0, 192},
      {"ssl", 0, 64},
      {"", 0, 0},
      {"nonsense, auto_mount", 8, 0},
      {"99999999999", 2147483647, 2147483647},
  };
  for (const auto& row : table) {
    EXPECT_EQ(jobFlagsFromString(row.text), row.job) << row.text;
    EXPECT_EQ(clientFlagsFromString(row.text), row.client) << row.text;
  }
}

TEST(Flags, NamedBitsSurviveARoundTrip) {
  for (int flags : {0, 1, 97, 0x7FFFF, 0x7FFFF | 128 | (1 << 20)}) {
    EXPECT_EQ(jobFlagsFromString(jobFlagsToString(flags)), flags & 0x7FF7F) << flags;
  }
}
