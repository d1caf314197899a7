// Converting a listing of 10,000 jobs to Python dicts and those dicts back to
// jobs, beside json.loads of the same jobs as JSON text in the same
// interpreter.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_jobs.h"
#include "python/zt_conv.h"

namespace {

using zt_bench::kJobs;

// The listing with a package in every job, as submitted jobs carry one.
const ZtJobList& listing() {
  static ZtJobList* list = [] {
    ZtJobList* l = new ZtJobList;
    // A deep copy, because the shared list is const and the loop below replaces each job's data.
    if (!l->copyFrom(zt_bench::jobs())) std::abort();
    for (int i = 0; i < l->count(); ++i) {
      ZtJob* j = l->at(i);
      // Takes the shot number from the index as realisticJob() does, so job 301 gets shot1 in both
      // its name and its package.
      ZtString package("(=(cmd=nuke -x /projects/show/seq010/shot");
      package.appendInt(i % 300);
      package += "/comp.nk)(frames=1-40)(threads=8))";
      j->setData(package);
    }
    return l;
  }();
  return *list;
}

// Takes no arguments so that it can be passed to ztPyGuard(). The callers test the guarded result
// for null and release the list themselves.
PyObject* jobDicts() {
  return pyListOf(listing(), [](const ZtJob& j) { return jobToDict(j); });
}

void jobsToDicts(benchmark::State& state) {
  for (auto _ : state) {
    PyObject* list = ztPyGuard(jobDicts);
    // PyList_GET_SIZE does no checking of its own, so null has to be ruled out first.
    if (!list || PyList_GET_SIZE(list) != kJobs) state.SkipWithError("conversion failed");
    // Inside the loop, so freeing the dicts is part of the measured time; it accepts the null of a
    // failed conversion.
    Py_XDECREF(list);
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}

void dictsToJobs(benchmark::State& state) {
  // Made once before the loop, so only the way back to jobs is timed.
  ZtPyRef dicts(ztPyGuard(jobDicts));
  if (!dicts) {
    PyErr_Print();
    state.SkipWithError("conversion failed");
    return;
  }
  for (auto _ : state) {
    int made = 0;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(dicts.get()); ++i) {
      // A borrowed reference: the list keeps the dict alive, and it must not be released here.
      PyObject* d = PyList_GET_ITEM(dicts.get(), i);
      try {
        std::unique_ptr<ZtJob> job = dictToJob(d);
        if (job) ++made;
        benchmark::DoNotOptimize(job.get());
      } catch (const ZtPyRaised&) {
        // Clears the Python error so that it does not linger into the next conversion. The failed
        // job shows up as made falling short of kJobs.
        PyErr_Clear();
      }
    }
    if (made != kJobs) state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}

void jsonLoads(benchmark::State& state) {
  ZtPyRef json(PyImport_ImportModule("json"));
  ZtPyRef dicts(ztPyGuard(jobDicts));
  ZtPyRef text(json ? PyObject_CallMethod(json.get(), const_cast<char*>("dumps"), const_cast<char*>("O"),
                                          dicts.get())
                    : nullptr);
  // Looked up once here, so the loop times the call and not the attribute lookup.
  ZtPyRef loads(json ? PyObject_GetAttrString(json.get(), "loads") : nullptr);
  if (!text || !loads) {
    PyErr_Print();
    state.SkipWithError("json unavailable");
    return;
  }
  for (auto _ : state) {
    PyObject* list = PyObject_CallFunctionObjArgs(loads.get(), text.get(), nullptr);
    if (!list || PyList_GET_SIZE(list) != kJobs) state.SkipWithError("json.loads failed");
    Py_XDECREF(list);
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
  // The rate is over the JSON text; the dict benchmarks have no such text and report items alone.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PyString_GET_SIZE(text.get())));
}

}  // namespace

BENCHMARK(jobsToDicts)->Unit(benchmark::kMillisecond);
BENCHMARK(dictsToJobs)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonLoads)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  Py_Initialize();
  // Needs the running interpreter and comes before any conversion. On failure the program ends
  // with status 1 and runs no benchmark.
  if (!ztPyMakeKeys()) {
    PyErr_Print();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes last, when the Python references held by the benchmark functions have been released.
  Py_Finalize();
  return 0;
}
