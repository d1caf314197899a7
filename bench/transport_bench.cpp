// A round trip of a job list through a loopback peer over the library's own
// connection, at 1,000, 10,000 and 100,000 jobs, each iteration timed beside
// zlib's own compress and uncompress on the same bytes, with the ratio of the
// two and the cost per job; the 10,000-job round trip split into its phases
// (pack, compress, send, receive, decompress, unpack, free); zlib alone; and the
// whole client exchange with a daemon that answers with the list it received.
//
// Frames are compressed and big lists read on several threads, so where the
// library works, the time is given twice: on the clock (the "Time" column and
// the *_ms counters) and as the CPU time of every thread of the process (the
// "CPU" column and the *_cpu counters), the loopback peer's included.
//
//   build-rel/bench/transport_bench --benchmark_filter=LoopbackRoundTrip
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_jobs.h"
#include "records/zt_job.h"
#include "transport/zt_client.h"
#include "transport/zt_connection.h"
#include "transport/zt_message.h"
#include "transport/zt_server.h"

namespace {

using zt_bench::kJobs;

// The jobs of the other benchmarks, as a queue listing returns them.
ZtJobList* makeList(int jobs) {
  ZtJobList* list = new ZtJobList();
  for (int i = 0; i < jobs; ++i) list->append(zt_bench::realisticJob(i));
  return list;
}

// The request and its bytes at each stage.
struct Corpus {
  ZtMessage message{100};
  std::vector<uint8_t> packed;
  std::vector<uint8_t> frame;  // marker, lengths, zlib data

  explicit Corpus(int jobs) {
    message.setContent(makeList(jobs));
    message.setUser("bench");
    message.setVeltDomain("farm");
    message.pack();
    packed.assign(message.buffer(), message.buffer() + message.bufferLength());
    int zsize = 0;
    ZtBytes z = compressBuffer(packed.data(), static_cast<int>(packed.size()), zsize);
    frame.push_back(0x02);
    for (int v : {zsize, static_cast<int>(packed.size())})
      for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>((uint32_t(v) >> shift) & 0xFF));
    frame.insert(frame.end(), z.get(), z.get() + zsize);
  }
  int compressedSize() const { return static_cast<int>(frame.size()) - 9; }
  const uint8_t* compressed() const { return frame.data() + 9; }
};

// One corpus per size, made on first use and kept for the run.
Corpus& corpus(int jobs = kJobs) {
  static std::map<int, std::unique_ptr<Corpus>> made;
  std::unique_ptr<Corpus>& c = made[jobs];
  if (!c) c.reset(new Corpus(jobs));
  return *c;
}

bool sendAll(int fd, const uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool readAll(int fd, uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, 5000) <= 0) return false;
    ssize_t r = ::recv(fd, p + done, n - done, 0);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A loopback peer that sends every frame it reads straight back.
class EchoPeer {
 public:
  EchoPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener_, 1);
    socklen_t len = sizeof sa;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~EchoPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // The CPU time the peer's thread had taken when it last sent a frame back,
  // in milliseconds.
  double cpuMs() const { return cpuMs_.load(); }

 private:
  void run() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return;
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::vector<uint8_t> buf;
    while (!stop_) {
      uint8_t head[9];
      if (!readAll(fd, head, 9)) break;
      uint32_t zlen = (uint32_t(head[1]) << 24) | (uint32_t(head[2]) << 16) | (uint32_t(head[3]) << 8) | head[4];
      if (zlen > (64u << 20)) break;
      buf.resize(zlen);
      if (!readAll(fd, buf.data(), zlen)) break;
      if (!sendAll(fd, head, 9) || !sendAll(fd, buf.data(), zlen)) break;
      cpuMs_ = threadCpuSeconds() * 1000.0;
    }
    ::close(fd);
  }
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<double> cpuMs_{0};
  std::thread thread_;
};

// A moment on the clock and in the CPU time of the whole process.
struct Stamp {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }();
};

// Milliseconds on the clock and of CPU, summed over the iterations.
struct Spent {
  double ms = 0;
  double cpu = 0;
  void add(const Stamp& from) {
    const Stamp to;
    ms += std::chrono::duration<double, std::milli>(to.wall - from.wall).count();
    cpu += (to.cpu - from.cpu) * 1000.0;
  }
  // As counters name_ms and name_cpu, per iteration.
  void report(benchmark::State& state, const std::string& name) const {
    state.counters[name + "_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    state.counters[name + "_cpu"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  }
};

// Every phase of one round trip, each timed on its own.
void BM_RoundTripPhases(benchmark::State& state) {
  Corpus& c = corpus();
  EchoPeer peer;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(peer.port()));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    state.SkipWithError("no loopback peer");
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  Spent pack, compress, send, receive, decompress, unpack, freeing;
  std::vector<uint8_t> echoed;
  for (auto _ : state) {
    Stamp t;
    c.message.pack();
    pack.add(t);

    t = Stamp();
    int zsize = 0;
    ZtBytes z = compressBuffer(c.message.buffer(), c.message.bufferLength(), zsize);
    compress.add(t);

    uint8_t head[9] = {0x02};
    for (int i = 0; i < 4; ++i) {
      head[1 + i] = static_cast<uint8_t>((uint32_t(zsize) >> (24 - 8 * i)) & 0xFF);
      head[5 + i] = static_cast<uint8_t>((uint32_t(c.message.bufferLength()) >> (24 - 8 * i)) & 0xFF);
    }
    t = Stamp();
    bool sent = sendAll(fd, head, 9) && sendAll(fd, z.get(), size_t(zsize));
    send.add(t);

    t = Stamp();
    uint8_t back[9];
    echoed.resize(size_t(zsize));
    bool got = readAll(fd, back, 9) && readAll(fd, echoed.data(), echoed.size());
    receive.add(t);
    if (!sent || !got) {
      state.SkipWithError("loopback exchange failed");
      break;
    }

    t = Stamp();
    ZtBytes plain = decompressBuffer(echoed.data(), zsize, c.message.bufferLength());
    decompress.add(t);

    {
      ZtMessage reply;
      t = Stamp();
      reply.unpack(plain.get(), c.message.bufferLength());
      unpack.add(t);
      benchmark::DoNotOptimize(reply.content());
      t = Stamp();
    }
    plain.reset();
    freeing.add(t);
  }
  ::close(fd);
  pack.report(state, "pack");
  compress.report(state, "compress");
  send.report(state, "send");
  receive.report(state, "receive");
  decompress.report(state, "decompress");
  unpack.report(state, "unpack");
  freeing.report(state, "free");
  state.counters["packed_bytes"] = static_cast<double>(c.packed.size());
  state.counters["compressed_bytes"] = static_cast<double>(c.compressedSize());
}
BENCHMARK(BM_RoundTripPhases)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// zlib's one-call compress at the default level and uncompress of its own
// stream, on the bytes given, added to spent; false when it fails.
bool zlibAlone(const std::vector<uint8_t>& packed, std::vector<uint8_t>& z, std::vector<uint8_t>& back, uLongf* zsize,
               Spent& spent) {
  z.resize(compressBound(packed.size()));
  back.resize(packed.size());
  const Stamp t;
  *zsize = z.size();
  int c = ::compress(z.data(), zsize, packed.data(), packed.size());
  uLongf n = back.size();
  int u = ::uncompress(back.data(), &n, z.data(), *zsize);
  spent.add(t);
  return c == Z_OK && u == Z_OK && n == packed.size();
}

// The loopback round trip as a caller has it: pack, send one frame over a
// ZtConnection, receive the echoed frame, unpack, free the list received;
// beside it, in the same iteration but outside the benchmark's time, zlib
// alone on the same bytes. Time and CPU are the round trip's.
// ratio / cpu_ratio: round trip / zlib alone on the clock / in CPU time;
// frame_ratio: the frame's send and receive alone (no packing) / zlib alone,
// on the clock; us_per_job / cpu_us_per_job: the round trip per job; peer_cpu:
// the CPU time of the echoing peer's thread, part of the round trip's.
void BM_LoopbackRoundTrip(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  Corpus& c = corpus(jobs);
  EchoPeer peer;
  ZtConnection conn("127.0.0.1", peer.port(), kZtTcp, 30000);
  if (!conn.isActive()) {
    state.SkipWithError("no loopback peer");
    return;
  }
  std::vector<uint8_t> z, back;
  Spent roundTrip, frame, zlib;
  int64_t wireBytes = 0;
  uLongf zlibBytes = 0;
  const double peerFrom = peer.cpuMs();
  for (auto _ : state) {
    const Stamp t;
    c.message.pack();
    const Stamp f;
    int sent = conn.send(c.message.buffer(), c.message.bufferLength());
    int length = 0;
    ZtBytes data = conn.receive(length);
    frame.add(f);
    const bool received = data != nullptr;
    bool unpacked = false;
    {
      ZtMessage reply;
      unpacked = sent > 0 && received && reply.unpackReceived(data.get(), length);
      benchmark::DoNotOptimize(reply.content());
      data.reset();
    }
    roundTrip.add(t);
    if (!unpacked) {
      const std::string why = sent <= 0 ? "send failed: " : received ? "reply not unpacked" : "receive failed: ";
      state.SkipWithError((why + (sent <= 0 || !received ? conn.error().message().c_str() : "")).c_str());
      break;
    }
    wireBytes = sent;
    state.PauseTiming();
    const bool zlibDone = zlibAlone(c.packed, z, back, &zlibBytes, zlib);
    state.ResumeTiming();
    if (!zlibDone) {
      state.SkipWithError("zlib alone failed");
      break;
    }
  }
  if (zlib.ms <= 0 || zlib.cpu <= 0) return;
  const auto avg = benchmark::Counter::kAvgIterations;
  roundTrip.report(state, "roundtrip");
  frame.report(state, "frame");
  zlib.report(state, "zlib");
  state.counters["ratio"] = roundTrip.ms / zlib.ms;
  state.counters["cpu_ratio"] = roundTrip.cpu / zlib.cpu;
  state.counters["frame_ratio"] = frame.ms / zlib.ms;
  state.counters["us_per_job"] = benchmark::Counter(roundTrip.ms * 1000.0 / jobs, avg);
  state.counters["cpu_us_per_job"] = benchmark::Counter(roundTrip.cpu * 1000.0 / jobs, avg);
  state.counters["peer_cpu"] = benchmark::Counter(peer.cpuMs() - peerFrom, avg);
  state.counters["packed_bytes"] = static_cast<double>(c.packed.size());
  state.counters["wire_bytes"] = static_cast<double>(wireBytes);
  state.counters["zlib_bytes"] = static_cast<double>(zlibBytes);
}
BENCHMARK(BM_LoopbackRoundTrip)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// zlib alone on the same bytes, as the library's wrappers call it.
void BM_ZlibCompress(benchmark::State& state) {
  Corpus& c = corpus();
  std::vector<uint8_t> out(compressBound(c.packed.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    ::compress(out.data(), &size, c.packed.data(), c.packed.size());
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.packed.size()));
}
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
  Corpus& c = corpus();
  std::vector<uint8_t> out(c.packed.size());
  for (auto _ : state) {
    uLongf size = out.size();
    ::uncompress(out.data(), &size, c.compressed(), uLong(c.compressedSize()));
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.packed.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// A daemon that answers with the content it received.
class EchoDaemon : public ZtDaemon {
 protected:
  void dispatch(int tag, ZtMessage& request, ZtMessage& reply) override {
    ZtPack* content = request.releaseContent();
    reply.setTag(tag + 1);
    reply.setContent(content);
  }
};

// The whole exchange: stamp, pack, compress, send; the daemon reads, unpacks,
// packs and sends the list back; receive, decompress and unpack.
void BM_ClientConverse(benchmark::State& state) {
  Corpus& c = corpus();
  EchoDaemon daemon;
  if (daemon.listen(kZtTcp, 0, ZtAddress(0x7F000001u)) < 0) {
    state.SkipWithError("no loopback daemon");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) daemon.serve(50);
  });
  ZtClient client;
  const ZtString host("127.0.0.1");
  for (auto _ : state) {
    ZtMessage reply;
    if (!client.converse(host, daemon.port(0), c.message, reply)) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(reply.content());
  }
  stop = true;
  server.join();
}
BENCHMARK(BM_ClientConverse)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
