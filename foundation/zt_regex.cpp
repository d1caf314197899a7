/*
 * Compiles the stored pattern, runs one search and turns the captured offsets into new strings for
 * the caller's list. The compiled code and match data live only within the call; of its results,
 * just the error text stays in the object.
 */
#include "foundation/zt_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>

namespace {

// Offset pairs of one match: the whole match and up to 33 groups.
constexpr uint32_t kOffsetPairs = 34;

}  // namespace

bool ZtRegex::match(const ZtString& subject, ZtStringList& groups) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.c_str()),
                                 static_cast<PCRE2_SIZE>(pattern_.length()), static_cast<uint32_t>(options_),
                                 &code, &offset, nullptr);
  if (!re) {
    PCRE2_UCHAR message[256];
    int n = pcre2_get_error_message(code, message, sizeof message);
    if (n > 0) {
      error_.setBytes(message, n);
    } else {
      char fallback[64];
      std::snprintf(fallback, sizeof fallback, "pattern error %d", code);
      error_ = fallback;
    }
    return false;
  }
  error_.clear();

  pcre2_match_data* data = pcre2_match_data_create(kOffsetPairs, nullptr);
  // Failure here returns false with error_ already cleared, so an empty error does not prove that
  // a search ran.
  if (!data) {
    pcre2_code_free(re);
    return false;
  }
  int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject.c_str()),
                       static_cast<PCRE2_SIZE>(subject.length()), 0, 0, data, nullptr);
  // PCRE2 returns one more than the highest group set, so trailing unset groups add nothing:
  // (a)|(b) on "a" gives 2 and appends one text.
  if (rc > 1) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    for (int g = 1; g < rc; ++g) {
      PCRE2_SIZE start = ov[2 * g], end = ov[2 * g + 1];
      ZtString* text = new ZtString();
      if (start != PCRE2_UNSET && end >= start) text->setBytes(subject.c_str() + start, static_cast<int>(end - start));
      if (!groups.append(text)) delete text;
    }
  }
  pcre2_match_data_free(data);
  pcre2_code_free(re);
  return rc >= 0;
}
