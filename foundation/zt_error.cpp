#include "foundation/zt_error.h"

ZT_RECORD_DEFINE(ZtMacro)
ZT_RECORD_DEFINE(ZtError)

namespace {

struct MessageEntry {
  int number;
  const char* text;
};

// Shared with the peers: these texts travel as numbers.
const MessageEntry kMessages[] = {
    {1, "unable to establish key exchange"},
    {2, "openssl error: $ERROR"},
    {3, "couldn't use nonactive connection"},
    {4, "unable to compress input data"},
    {5, "tcp send socket timed out"},
    {6, "couldn't imprint connection"},
    {7, "couldn't write compressed length to header"},
    {8, "couldn't write length to header"},
    {9, "raw tcp send socket timed out"},
    {10, "couldn't open udp socket"},
    {11, "udp bind fail: $ERROR"},
    {12, "unable to resolve host name"},
    {13, "udp send fail: $ERROR"},
    {14, "unable to allocate memory for network connection"},
    {15, "tcp receive socket timed out"},
    {16, "blank message"},
    {17, "tcp receive fail: $ERROR"},
    {18, "tcp comm version doesn't match - version: $VERSION"},
    {19, "couldn't read tcp comm length: $ERROR"},
    {20, "no data in comm"},
    {21, "unable to uncompress data"},
    {22, "openssl tcp send socket timed out"},
    {23, "openssl tcp receive fail: $ERROR"},
    {24, "openssl tcp comm version doesn't match - version: $VERSION"},
    {25, "couldn't read openssl tcp comm length: $ERROR"},
    {26, "no data in comm"},
    {27, "couldn't allocate enough memory for udp buffer"},
    {28, "udp receive socket timed out"},
    {30, "blank message"},
    {31, "udp comm version doesn't match - version: $VERSION"},
    {32, "host name unspecified"},
    {33, "unable to set send socket timeout"},
    {34, "unable to set receive socket timeout"},
    {35, "unable to connect to host"},
    {37, "unable to connect to host: $ERROR"},
    {38, "couldn't open tcp socket"},
    {39, "couldn't locate entry for udp protocol."},
    {40, "couldn't locate entry for tcp protocol."},
    // The library's own: a frame longer than the receiving side allows.
    {42, "tcp comm length over the limit - length: $SIZE, limit: $LIMIT"},
    {1039, "select fail: $ERROR"},
    {1040, "problem accepting connection"},
    {1041, "couldn't open udp socket"},
    {1042, "unable to determine local host name"},
    {1043, "couldn't open tcp socket"},
    {1044, "unable to set send socket timeout"},
    {1045, "unable to set receive socket timeout"},
    {1046, "unable to obtain socket info - $ERROR"},
    {1047, "unable to listen on socket"},
    {1048, "udp bind fail: $ERROR"},
    {1049, "openssl tcp bind fail: $ERROR"},
    {1050, "tcp bind fail: $ERROR"},
    {1051, "connection rejected - too many connections"},
    {2051, "unspecifed error"},
    {2052, "ERROR: data returned blank"},
    {2054, "access denied"},
    {3055, "message invalid"},
    {3056, "no jobs specifed to submit."},
    {3057, "supervisor not accepting jobs."},
    {3058, "job submission denied - no authorization."},
    {3059, "job submission denied - no password."},
    {3060, "job submission denied - $ERROR"},
    {3061, "couldn't find host(s)."},
    {3063, "couldn't find jobs(s)."},
    {3064, "job submission denied - must be administrator to use elite job flag."},
    {3065,
     "log file too large >$SIZE bytes and has been truncated. please refer to job log directory located on the "
     "supervisor for the entire file."},
    {3066, "job submission denied - must be administrator to submit high priority jobs."},
    {4062, "Unable to launch job."},
    {4063, "Job data corrupt."},
    {4064, "Worker auto-mount disabled."},
    {4065, "Worker unable to satisfy requirements."},
    {4066, "Worker no cpus available."},
    {4067, "Account doesn't exist."},
    {4068, "Worker already processing new job."},
    {4069, "job not assigned."},
    {4070, "Unable to login to windows."},
    {4071, "Drive is already mounted on this host."},
    {4072, "Worker received duplicate job."},
    {100000, "$ERROR"},
    {100001, "general error"},
};

bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void ZtMacro::define(const ZtString& name, const ZtString& value) {
  values_.insertOrRegrow(new ZtString(value), new ZtString(name));
}

void ZtMacro::assign(const ZtMacro& other) {
  if (&other != this) values_.copyFrom(other.values_);
}

ZtString ZtMacro::expand(const ZtString& text) const {
  ZtString out;
  const char* s = text.c_str();
  int n = text.length();
  int i = 0;
  while (i < n) {
    if (s[i] != '$') {
      int start = i;
      while (i < n && s[i] != '$') ++i;
      out.appendBytes(s + start, i - start);
      continue;
    }
    ++i;
    int nameStart, nameEnd;
    if (i < n && s[i] == '(') {
      nameStart = ++i;
      while (i < n && s[i] != ')') ++i;
      nameEnd = i;
      if (i < n) ++i;  // the ')'
    } else {
      nameStart = i;
      while (i < n && isNameByte(s[i])) ++i;
      nameEnd = i;
    }
    const ZtString* v = values_.find(ZtString(s + nameStart, nameEnd - nameStart));
    if (v) out += *v;
  }
  return out;
}

void ZtError::assign(const ZtError& other) {
  if (&other == this) return;
  number_ = other.number_;
  values_.assign(other.values_);
}

const char* ZtError::messageTemplate(int number) {
  for (const MessageEntry& e : kMessages)
    if (e.number == number) return e.text;
  return "general error";
}

ZtString ZtError::message() const { return values_.expand(messageTemplate(number_)); }
