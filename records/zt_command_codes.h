#pragma once

#include <string_view>

#include "records/zt_command.h"

// The codes a command's action may carry, each with what the client and the
// Python module need of it. Every user reads them from here, so that the
// code check, the methods and the API constants cannot disagree.

// What a code acts on, and so which ids its method gives back.
enum class ZtCommandTarget { kJobs, kWork, kNone };

struct ZtCommandCode {
  int code;
  // Its API constant name; empty where it has none.
  std::string_view constant;
  // The module method that sends it; empty where none does.
  std::string_view method;
  ZtCommandTarget target;
  // Not 0: the code goes as a bump command with this direction.
  int bump;
};

// In code order, which is also the order CONST compares the names in.
inline constexpr ZtCommandCode kZtCommandCodes[] = {
    {201, "ZT_COMMAND_REMOVE_JOB", "remove", ZtCommandTarget::kJobs, 0},
    {207, "ZT_COMMAND_KILL_JOB", "kill", ZtCommandTarget::kJobs, 0},
    {208, "", "interrupt", ZtCommandTarget::kJobs, 0},
    {209, "ZT_COMMAND_PREEMPT_JOB", "preempt", ZtCommandTarget::kJobs, 0},
    {210, "ZT_COMMAND_BLOCK_JOB", "block", ZtCommandTarget::kJobs, 0},
    {211, "ZT_COMMAND_MODIFY_JOB", "", ZtCommandTarget::kJobs, 0},
    {215, "ZT_COMMAND_UNBLOCK_JOB", "unblock", ZtCommandTarget::kJobs, 0},
    {216, "ZT_COMMAND_SUSPEND_JOB", "suspend", ZtCommandTarget::kJobs, 0},
    {217, "ZT_COMMAND_RESUME_JOB", "resume", ZtCommandTarget::kJobs, 0},
    {219, "ZT_COMMAND_REQUEUE_JOB", "requeue", ZtCommandTarget::kJobs, 0},
    {220, "ZT_COMMAND_RETRY_JOB", "retry", ZtCommandTarget::kJobs, 0},
    {221, "ZT_COMMAND_RESUBMIT_JOB", "", ZtCommandTarget::kJobs, 0},
    {223, "ZT_COMMAND_BUMP_JOB", "", ZtCommandTarget::kJobs, 0},
    {224, "ZT_COMMAND_MIGRATE_JOB", "migrate", ZtCommandTarget::kJobs, 0},
    {225, "ZT_COMMAND_SHOVE_JOB", "shove", ZtCommandTarget::kJobs, 0},
    {226, "ZT_COMMAND_FAIL_JOB", "", ZtCommandTarget::kJobs, 0},
    {227, "ZT_COMMAND_RETIRE_JOB", "retire", ZtCommandTarget::kJobs, 0},
    {231, "ZT_COMMAND_RESET_JOB", "reset", ZtCommandTarget::kJobs, 0},
    {290, "", "top", ZtCommandTarget::kJobs, ZtBumpCommand::kToTop},
    {291, "", "bottom", ZtCommandTarget::kJobs, ZtBumpCommand::kToBottom},
    {604, "ZT_COMMAND_RETRY_WORK", "retrywork", ZtCommandTarget::kWork, 0},
    {605, "ZT_COMMAND_KILL_WORK", "killwork", ZtCommandTarget::kWork, 0},
    {606, "ZT_COMMAND_INTERRUPT_WORK", "", ZtCommandTarget::kWork, 0},
    {607, "ZT_COMMAND_PREEMPT_WORK", "", ZtCommandTarget::kWork, 0},
    {608, "ZT_COMMAND_BLOCK_WORK", "blockwork", ZtCommandTarget::kWork, 0},
    {609, "ZT_COMMAND_MODIFY_WORK", "", ZtCommandTarget::kWork, 0},
    {610, "ZT_COMMAND_UNBLOCK_WORK", "unblockwork", ZtCommandTarget::kWork, 0},
    {611, "ZT_COMMAND_SUSPEND_WORK", "", ZtCommandTarget::kWork, 0},
    {612, "ZT_COMMAND_RESUME_WORK", "", ZtCommandTarget::kWork, 0},
    {613, "ZT_COMMAND_REQUEUE_WORK", "requeuework", ZtCommandTarget::kWork, 0},
    {614, "ZT_COMMAND_COMPLETE_WORK", "", ZtCommandTarget::kWork, 0},
    {615, "ZT_COMMAND_RETIRE_WORK", "retirework", ZtCommandTarget::kWork, 0},
    // Taken and sent as it is.
    {802, "", "", ZtCommandTarget::kNone, 0},
};

// The entry of code, or null when the command operation does not take it.
constexpr const ZtCommandCode* ztCommandOfCode(int code) {
  for (const ZtCommandCode& c : kZtCommandCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// The entry of the code that a module method sends; code 0 when none does.
constexpr ZtCommandCode ztCommandOfMethod(std::string_view method) {
  if (!method.empty())
    for (const ZtCommandCode& c : kZtCommandCodes)
      if (c.method == method) return c;
  return {0, "", "", ZtCommandTarget::kNone, 0};
}

// The code an API constant name stands for (whole text, case counts); 0 for
// any other text.
constexpr int ztCommandCodeNamed(std::string_view constant) {
  if (constant.empty()) return 0;
  for (const ZtCommandCode& c : kZtCommandCodes)
    if (c.constant == constant) return c.code;
  return 0;
}
