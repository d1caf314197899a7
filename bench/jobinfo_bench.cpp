// ztjobinfo of 10,000 jobs end to end against the scripted peer on loopback,
// beside the bare client exchange that carries the same request and brings
// the same reply bytes back, and both in turn in one loop with their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench_jobs.h"
#include "client/zt_query_ops.h"
#include "support/zt_peer_process.h"
#include "transport/zt_client.h"
#include "transport/zt_message.h"

namespace {

using zt_bench::kJobs;

// The peer answers every job query with the 10,000 jobs; zt.conf in its
// folder names it as the supervisor.
struct Farm {
  zttest::PeerProcess peer;
  bool ok = false;

  Farm() {
    ZtJobList copy;
    if (!copy.copyFrom(zt_bench::jobs()) || !copy.toXml()) return;
    peer.writeFile("jobs.xml", std::string(reinterpret_cast<const char*>(copy.buffer()),
                                           static_cast<size_t>(copy.bufferLength())));
    ok = peer.start("reply 100 tag=1 content=jobs.xml\n", {"--lifetime", "3600"});
    if (!ok) return;
    peer.writeFile("zt.conf", "supervisor_host = " + peer.hostPort() + "\n");
    setenv("ZT_TEST_CONFIG_DIR", peer.folder().c_str(), 1);
    unsetenv("ZT_SUPERVISOR");
    unsetenv("ZT_DOMAIN");
    unsetenv("ZT_DIR");
  }
};

Farm& farm() {
  static Farm f;
  return f;
}

bool jobInfo() {
  ZtQuery query;
  ZtJobList out;
  return ztjobinfo(query, out) && out.count() == kJobs;
}

bool transport(ZtClient& client) {
  static const ZtString host("127.0.0.1");
  ZtQuery query;
  ZtMessage request(100);
  request.lendContent(&query);
  ZtMessage reply;
  if (!client.converse(host, farm().peer.port(), request, reply)) return false;
  const ZtPack* c = reply.content();
  return c && c->typeId() == ZtJobList::kTypeId && static_cast<const ZtJobList*>(c)->count() == kJobs;
}

void BM_JobInfo(benchmark::State& state) {
  if (!farm().ok) return state.SkipWithError(farm().peer.error().c_str());
  for (auto _ : state)
    if (!jobInfo()) return state.SkipWithError("jobs lost");
}
BENCHMARK(BM_JobInfo)->Unit(benchmark::kMillisecond);

void BM_TransportRoundTrip(benchmark::State& state) {
  if (!farm().ok) return state.SkipWithError(farm().peer.error().c_str());
  ZtClient client;
  for (auto _ : state)
    if (!transport(client)) return state.SkipWithError("jobs lost");
}
BENCHMARK(BM_TransportRoundTrip)->Unit(benchmark::kMillisecond);

double msOf(bool (*f)(ZtClient&), ZtClient& client, bool& ok) {
  auto t = std::chrono::steady_clock::now();
  ok = f(client) && ok;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Both in turn, so that the machine's load falls on each alike.
void BM_JobInfoOverTransport(benchmark::State& state) {
  if (!farm().ok) return state.SkipWithError(farm().peer.error().c_str());
  ZtClient client;
  double op = 0, bare = 0;
  bool ok = true;
  for (auto _ : state) {
    bare += msOf(transport, client, ok);
    op += msOf([](ZtClient&) { return jobInfo(); }, client, ok);
    if (!ok) return state.SkipWithError("jobs lost");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["transport_ms"] = bare / n;
  state.counters["jobinfo_ms"] = op / n;
  state.counters["ratio"] = bare > 0 ? op / bare : 0;
}
BENCHMARK(BM_JobInfoOverTransport)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
