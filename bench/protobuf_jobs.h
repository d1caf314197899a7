/*
 * Walks the packed bytes of a job list and sets the values on Protocol Buffers messages through
 * reflection, matching each tag to a field number. toProtobuf() packs the list and hands each job
 * to fillMessage(), which recurses into nested records and leaves lists and hashes to
 * fillRepeated() and single values to setScalar(). forEachField() does the reading for all of
 * them. A field that has no counterpart or does not fit its type aborts the process, so no
 * benchmark runs on a half-converted job.
 */
#pragma once

// The benchmark jobs as Protocol Buffers messages (bench_jobs.proto), filled
// from their packed form field by field, so that both hold the same values.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_jobs.pb.h"
#include "foundation/zt_pack.h"
#include "records/zt_job.h"

namespace zt_bench {

namespace pb = google::protobuf;

[[noreturn]] inline void conversionFailed(const pb::Message& m, int tag, const char* why) {
  std::fprintf(stderr, "cannot convert field %d of %s: %s\n", tag, m.GetDescriptor()->name().c_str(), why);
  std::abort();
}

// One decoded field. body points into the packed buffer and is not a copy, so it is valid only
// while that buffer lives. length stays 0 for numbers, and value stays 0 for strings and records.
struct WireField {
  short tag;
  short kind;
  int32_t value;        // an int, char or bool
  const uint8_t* body;  // a string's bytes or a record's fields
  int length;
};

// Calls f for each field of a body of fields.
template <class F>
void forEachField(const uint8_t* p, int n, F&& f) {
  // A field starts with a two-byte tag and a two-byte kind. The string abc takes 4 + 4 + 3 = 11
  // bytes: these, its length and its text.
  while (n >= 4) {
    WireField w{readNetworkInt16(p), readNetworkInt16(p + 2), 0, nullptr, 0};
    p += 4;
    n -= 4;
    int header = 0;
    switch (w.kind) {
      case kZtKindInt: header = 4; break;
      case kZtKindChar:
      case kZtKindBool: header = 1; break;
      case kZtKindString: header = 4; break;
      case kZtKindObject: header = 8; break;
      // The size of an unknown kind is unknown too, so the walk could not find the next field.
      default: std::abort();
    }
    if (n < header) std::abort();
    if (w.kind == kZtKindInt) w.value = readNetworkInt32(p);
    if (w.kind == kZtKindChar || w.kind == kZtKindBool) w.value = *p;
    // The length is the last four bytes of the header: at offset 0 for a string, at offset 4 for a
    // record.
    if (w.kind == kZtKindString || w.kind == kZtKindObject) w.length = readNetworkInt32(p + header - 4);
    p += header;
    n -= header;
    // Checked against what is left after the header, so body never reaches past the end.
    if (w.length < 0 || w.length > n) std::abort();
    w.body = p;
    p += w.length;
    n -= w.length;
    f(w);
  }
}

// Declared early because fillRepeated() and fillMessage() call each other.
inline void fillMessage(const uint8_t* p, int n, pb::Message& m);

inline void setScalar(pb::Message& m, const pb::FieldDescriptor* fd, const WireField& w) {
  const pb::Reflection* r = m.GetReflection();
  if (w.kind == kZtKindString) {
    if (fd->type() != pb::FieldDescriptor::TYPE_BYTES) conversionFailed(m, w.tag, "not bytes");
    // Built from pointer and length, so zero bytes inside the text are kept.
    std::string s(reinterpret_cast<const char*>(w.body), static_cast<size_t>(w.length));
    if (fd->is_repeated()) {
      r->AddString(&m, fd, s);
    } else {
      r->SetString(&m, fd, s);
    }
  } else if (fd->type() == pb::FieldDescriptor::TYPE_UINT32) {
    // A negative value wraps: -1 becomes 4294967295.
    r->SetUInt32(&m, fd, static_cast<uint32_t>(w.value));
  } else if (fd->type() == pb::FieldDescriptor::TYPE_INT32) {
    r->SetInt32(&m, fd, w.value);
  } else {
    conversionFailed(m, w.tag, "not a number");
  }
}

// Fills a repeated field from a list or a hash record.
inline void fillRepeated(pb::Message& m, const pb::FieldDescriptor* fd, const WireField& list) {
  const pb::Reflection* r = m.GetReflection();
  pb::Message* pair = nullptr;
  forEachField(list.body, list.length, [&](const WireField& e) {
    if (e.tag == 1 && e.kind == kZtKindInt) return;  // the count
    if (fd->type() == pb::FieldDescriptor::TYPE_BYTES) {
      setScalar(m, fd, e);
    } else if (fd->message_type()->name() == "Pair") {
      // Tag 10 opens a new Pair and fills its field 1; a string with another tag fills field 2 of
      // the same Pair. pair is therefore kept across calls, and a second part with no first one
      // aborts.
      if (e.tag == 10) pair = r->AddMessage(&m, fd);
      if (!pair || e.kind != kZtKindString) conversionFailed(m, list.tag, "not a string hash");
      const pb::FieldDescriptor* part = pair->GetDescriptor()->FindFieldByNumber(e.tag == 10 ? 1 : 2);
      setScalar(*pair, part, e);
    } else {
      if (e.kind != kZtKindObject) conversionFailed(m, list.tag, "not a record list");
      fillMessage(e.body, e.length, *r->AddMessage(&m, fd));
    }
  });
}

inline void fillMessage(const uint8_t* p, int n, pb::Message& m) {
  const pb::Descriptor* d = m.GetDescriptor();
  // The tally counts from 0, which is no field number.
  int shift = d->name() == "Tally" ? 1 : 0;
  forEachField(p, n, [&](const WireField& w) {
    // Tags serve as field numbers, except that a Tally's are moved up by one: tag 0 is field 1.
    const pb::FieldDescriptor* fd = d->FindFieldByNumber(w.tag + shift);
    if (!fd) conversionFailed(m, w.tag, "no such field");
    if (w.kind != kZtKindObject) {
      setScalar(m, fd, w);
    } else if (fd->is_repeated()) {
      fillRepeated(m, fd, w);
    } else if (fd->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
      fillMessage(w.body, w.length, *m.GetReflection()->MutableMessage(&m, fd));
    } else {
      // A record of one value is that value.
      int values = 0;
      forEachField(w.body, w.length, [&](const WireField& v) {
        setScalar(m, fd, v);
        ++values;
      });
      // None would leave the field unset, and a second would have overwritten the first.
      if (values != 1) conversionFailed(m, w.tag, "not a record of one value");
    }
  });
}

// The list's jobs with the values they hold.
inline void toProtobuf(ZtJobList& jobs, zt_bench_pb::JobList& out) {
  if (!jobs.packFields()) std::abort();
  forEachField(jobs.buffer(), jobs.bufferLength(), [&](const WireField& w) {
    // Jobs carry tag 10; the list's other fields are passed over.
    if (w.tag == 10) fillMessage(w.body, w.length, *out.add_jobs());
  });
  // Only now, since the fields passed to the lambda point into this buffer.
  jobs.freeBuffer();
  if (out.jobs_size() != jobs.count()) std::abort();
}

}  // namespace zt_bench
