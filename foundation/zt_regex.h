#pragma once

#include "foundation/zt_list.h"
#include "foundation/zt_string.h"

// One pattern, compiled afresh for every match (PCRE2, 8-bit).
class ZtRegex {
 public:
  explicit ZtRegex(const ZtString& pattern) : pattern_(pattern) {}

  // True when the pattern matches the subject (one search from its first
  // byte; the pattern is not anchored unless it says so). On a match the captured
  // groups 1..n are appended to groups (an unset group as an empty text; the
  // whole match is not appended); when the pattern has more groups than the
  // 34 pairs of offsets hold, the match still counts and nothing is appended.
  // A pattern that does not compile gives false and error() says why.
  bool match(const ZtString& subject, ZtStringList& groups);

  const ZtString& pattern() const { return pattern_; }
  // The compiler's message for the last failed compile; empty after a good one.
  const ZtString& error() const { return error_; }
  // PCRE2 compile option bits; 0 unless set.
  int options() const { return options_; }
  void setOptions(int options) { options_ = options; }

 private:
  ZtString pattern_;
  ZtString error_;
  int options_ = 0;
};
