// Lists big enough to be read on several threads read exactly as one thread
// reads them: the same elements, the same values, the same refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zt_list.h"
#include "foundation/zt_list_read.h"
#include "job_test_util.h"
#include "record_test_util.h"
#include "records/zt_job.h"
#include "records/zt_work.h"

namespace {

// A record that notes whether it was made by a list read on several threads.
class Probe : public ZtPack {
  ZT_RECORD(ZtPack, 979, "probe")
  template <class F>
  void fields(F& f) {
    f(1, "n", n);
    f(2, "pad", pad);
  }
  static void* operator new(size_t n) {
    (ztReadingInParallel() ? madeShared : madeAlone) = true;
    return ZtBase::operator new(n);
  }
  static void operator delete(void* p, size_t n) noexcept { ZtBase::operator delete(p, n); }
  int n = -1;
  ZtString pad;
  static std::atomic<bool> madeShared, madeAlone;
};
std::atomic<bool> Probe::madeShared{false}, Probe::madeAlone{false};

class ProbeList : public ZtList<Probe> {
  ZT_RECORD_TYPE(980, "probe_list")
};

}  // namespace

ZT_RECORD_DEFINE(Probe)

namespace {

// The size from which lists are read on several threads, for one scope.
class ParallelReadFrom {
 public:
  explicit ParallelReadFrom(int64_t bytes) { ztSetParallelReadBytes(bytes); }
  ~ParallelReadFrom() { ztSetParallelReadBytes(kZtParallelReadBytes); }
  ParallelReadFrom(const ParallelReadFrom&) = delete;
  ParallelReadFrom& operator=(const ParallelReadFrom&) = delete;
};

struct Outcome {
  int result;
  int count;
  Bytes again;  // the list packed after reading
};

// Reads doc into a fresh list, on several threads or on this one alone.
template <class L>
Outcome readWith(const Bytes& doc, bool alone) {
  ParallelReadFrom from(alone ? 0 : 1);
  L list;
  testing::internal::CaptureStderr();
  const int result = unpackBytes(list, doc);
  testing::internal::GetCapturedStderr();
  return {result, list.count(), packed(list)};
}

template <class L>
void expectSameAsAlone(const Bytes& doc, int expectedResult) {
  ASSERT_GE(doc.size(), size_t(kZtParallelReadBytes) + 64) << "too small to be shared";
  Outcome shared = readWith<L>(doc, false);
  Outcome alone = readWith<L>(doc, true);
  EXPECT_EQ(shared.result, expectedResult);
  EXPECT_EQ(alone.result, expectedResult);
  // What a refused document left in the list is no reading of it.
  if (expectedResult == kZtUnpackTooLarge) return;
  EXPECT_EQ(shared.count, alone.count);
  EXPECT_TRUE(shared.again == alone.again) << "the lists read differ";
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A job body by hand: its id and name.
Bytes jobBody(int id) { return cat({intField(1, id), stringField(8, "job" + std::to_string(id))}); }

// A document of a list holding `jobs` jobs of about 1 KiB each, with `extra`
// fields placed after job number `at`.
Bytes jobsAround(int jobs, int at, const Bytes& extra) {
  Bytes d = cat({be(1), intField(1, jobs)});
  const std::string pad(1000, 'p');
  for (int i = 0; i < jobs; ++i) {
    append(d, objectField(10, 1, cat({jobBody(i), stringField(15, pad)})));
    if (i == at) append(d, extra);
  }
  return d;
}

// A job whose n children are empty jobs of 12 bytes apiece.
Bytes withChildren(int id, int n) {
  Bytes children = intField(1, n);
  for (int k = 0; k < n; ++k) append(children, objectField(10, 1, {}));
  return objectField(10, 1, cat({intField(1, id), objectField(10, 5, children)}));
}

// Jobs that make far more than 16 bytes a byte of them: past any budget.
Bytes heavyJobs() {
  Bytes heavy;
  for (int k = 0; k < 20; ++k) append(heavy, withChildren(k, 5000));
  return heavy;
}

}  // namespace

TEST(ParallelRead, ABigListOfJobsReadsBackWhole) {
  ZtJobList jobs;
  for (int i = 0; i < 3200; ++i) jobs.append(new ZtJob(jobsample::make(i * 1000, 1)));
  const Bytes doc = packed(jobs);
  ASSERT_GE(doc.size(), size_t(kZtParallelReadBytes));
  ZtJobList back;
  fromBytes(back, doc);
  ASSERT_EQ(back.count(), 3200);
  for (int i = 0; i < 3200; ++i) jobsample::expectJob(*back.at(i), i * 1000, 1);
  EXPECT_TRUE(packed(back) == doc);
}

TEST(ParallelRead, OddBodiesReadAsOneThreadReadsThem) {
  // A body whose count and damaged count run past its end.
  const Bytes damaged = objectField(10, 1, cat({intField(1, 7), header(8, 3), be(1 << 30)}));
  const struct {
    const char* what;
    Bytes extra;
    int result;
  } rows[] = {
      {"fields that cannot be elements", cat({charField(10, 'x'), stringField(10, "text"), intField(2, 3)}),
       kZtUnpackOk},
      {"an element under another tag", objectField(11, 1, jobBody(-1)), kZtUnpackOk},
      {"an element whose fields are cut short", damaged, kZtUnpackOk},
      {"a record of another type ends the body", objectField(10, 14, jobBody(-2)), kZtUnpackOk},
      {"an element nested too deep", objectField(10, 1, [] {
         Bytes body = intField(1, 0);
         for (int g = 0; g < kZtMaxNesting + 5; ++g) body = cat({intField(1, g), objectField(10, 5,
                                                              cat({intField(1, 1), objectField(10, 1, body)}))});
         return body;
       }()),
       kZtUnpackTooDeep},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    expectSameAsAlone<ZtJobList>(jobsAround(4500, 2000, row.extra), row.result);
  }
}

TEST(ParallelRead, ListsPastTheirBudgetAreRefusedOnEveryThread) {
  // Light elements with, in the middle, elements that each make 5,000 empty
  // jobs of their children: far past 16 bytes a byte.
  expectSameAsAlone<ZtJobList>(jobsAround(4500, 2000, heavyJobs()), kZtUnpackTooLarge);
  // A single smaller one fits beside the light ones, well within the budget.
  expectSameAsAlone<ZtJobList>(jobsAround(4500, 2000, withChildren(1, 2000)), kZtUnpackOk);
}

// The reading threads make the elements they read; those a refusal kept them
// from are made all the same, as one thread makes them before it reads.
TEST(ParallelRead, ARefusedListHoldsAnElementInEveryPlace) {
  ZtJobList list;
  testing::internal::CaptureStderr();
  EXPECT_EQ(unpackBytes(list, jobsAround(4500, 2000, heavyJobs())), kZtUnpackTooLarge);
  testing::internal::GetCapturedStderr();
  ASSERT_GT(list.count(), 2000);
  int missing = 0;
  for (int i = 0; i < list.count(); ++i)
    if (!list.at(i)) ++missing;
  EXPECT_EQ(missing, 0);
}

TEST(ParallelRead, WorkListsToo) {
  ZtWorkList works;
  for (int i = 0; i < 60000; ++i) works.append(jobsample::work(i, i % 7));
  const Bytes doc = packed(works);
  expectSameAsAlone<ZtWorkList>(doc, kZtUnpackOk);
  ZtWorkList back;
  fromBytes(back, doc);
  EXPECT_EQ(back.count(), 60000);
}

TEST(ParallelRead, ListsAreSharedFromTheSetSizeOnly) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one thread is all there is here";
  ASSERT_EQ(ztParallelReadBytes(), kZtParallelReadBytes) << "4 MiB unless set";
  // 6,000 probes of about 1 KiB.
  Bytes doc = cat({be(1), intField(1, 6000)});
  for (int i = 0; i < 6000; ++i)
    append(doc, objectField(10, Probe::kTypeId, cat({intField(1, i), stringField(2, std::string(1000, 'p'))})));
  const int64_t size = static_cast<int64_t>(doc.size());
  const struct {
    const char* what;
    int64_t from;
    bool shared;
  } rows[] = {
      {"by default", kZtParallelReadBytes, true},
      {"never", 0, false},
      {"never either", -5, false},
      {"from the whole document on", size, false},
      {"from half of it on", size / 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ParallelReadFrom from(row.from);
    Probe::madeShared = Probe::madeAlone = false;
    ProbeList list;
    ASSERT_EQ(unpackBytes(list, doc), kZtUnpackOk);
    ASSERT_EQ(list.count(), 6000);
    EXPECT_EQ(list.at(5999)->n, 5999);
    EXPECT_EQ(Probe::madeShared.load(), row.shared);
    EXPECT_EQ(Probe::madeAlone.load(), !row.shared);
  }
}
