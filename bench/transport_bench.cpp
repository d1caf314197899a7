// A round trip of a job list through a loopback peer over the library's own
// connection, at 1,000, 10,000 and 100,000 jobs, each iteration timed beside
// zlib's own compress and uncompress on the same bytes, with the ratio of the
// two and the cost per job; the 10,000-job round trip split into its phases
// (pack, compress, send, receive, decompress, unpack); zlib alone; and the
// whole client exchange with a daemon that answers with the list it received.
//
//   build-rel/bench/transport_bench --benchmark_filter=LoopbackRoundTrip
//       --benchmark_repetitions=5
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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
    }
    ::close(fd);
  }
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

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

  double pack = 0, compress = 0, send = 0, receive = 0, decompress = 0, unpack = 0;
  std::vector<uint8_t> echoed;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    c.message.pack();
    pack += msSince(t);

    t = std::chrono::steady_clock::now();
    int zsize = 0;
    ZtBytes z = compressBuffer(c.message.buffer(), c.message.bufferLength(), zsize);
    compress += msSince(t);

    uint8_t head[9] = {0x02};
    for (int i = 0; i < 4; ++i) {
      head[1 + i] = static_cast<uint8_t>((uint32_t(zsize) >> (24 - 8 * i)) & 0xFF);
      head[5 + i] = static_cast<uint8_t>((uint32_t(c.message.bufferLength()) >> (24 - 8 * i)) & 0xFF);
    }
    t = std::chrono::steady_clock::now();
    bool sent = sendAll(fd, head, 9) && sendAll(fd, z.get(), size_t(zsize));
    send += msSince(t);

    t = std::chrono::steady_clock::now();
    uint8_t back[9];
    echoed.resize(size_t(zsize));
    bool got = readAll(fd, back, 9) && readAll(fd, echoed.data(), echoed.size());
    receive += msSince(t);
    if (!sent || !got) {
      state.SkipWithError("loopback exchange failed");
      break;
    }

    t = std::chrono::steady_clock::now();
    ZtBytes plain = decompressBuffer(echoed.data(), zsize, c.message.bufferLength());
    decompress += msSince(t);

    t = std::chrono::steady_clock::now();
    ZtMessage reply;
    reply.unpack(plain.get(), c.message.bufferLength());
    unpack += msSince(t);
    benchmark::DoNotOptimize(reply.content());
  }
  ::close(fd);
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["pack_ms"] = benchmark::Counter(pack, avg);
  state.counters["compress_ms"] = benchmark::Counter(compress, avg);
  state.counters["send_ms"] = benchmark::Counter(send, avg);
  state.counters["receive_ms"] = benchmark::Counter(receive, avg);
  state.counters["decompress_ms"] = benchmark::Counter(decompress, avg);
  state.counters["unpack_ms"] = benchmark::Counter(unpack, avg);
  state.counters["packed_bytes"] = static_cast<double>(c.packed.size());
  state.counters["compressed_bytes"] = static_cast<double>(c.compressedSize());
}
BENCHMARK(BM_RoundTripPhases)->Unit(benchmark::kMillisecond);

// zlib's one-call compress at the default level and uncompress of its own
// stream, on the bytes given; the time of both, in milliseconds.
double zlibAloneMs(const std::vector<uint8_t>& packed, std::vector<uint8_t>& z, std::vector<uint8_t>& back,
                   uLongf* zsize) {
  z.resize(compressBound(packed.size()));
  back.resize(packed.size());
  auto t = std::chrono::steady_clock::now();
  *zsize = z.size();
  int c = ::compress(z.data(), zsize, packed.data(), packed.size());
  uLongf n = back.size();
  int u = ::uncompress(back.data(), &n, z.data(), *zsize);
  double ms = msSince(t);
  if (c != Z_OK || u != Z_OK || n != packed.size()) return -1;
  return ms;
}

// The loopback round trip as a caller has it: pack, send one frame over a
// ZtConnection, receive the echoed frame, unpack; beside it, in the same
// iteration, zlib alone on the same bytes. The time shown is the round trip's.
// ratio: round trip / zlib alone; frame_ratio: the frame's send and receive
// alone (no packing) / zlib alone; us_per_job: the round trip per job.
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
  double roundTrip = 0, frame = 0, zlib = 0;
  int64_t wireBytes = 0;
  uLongf zlibBytes = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    c.message.pack();
    auto f = std::chrono::steady_clock::now();
    int sent = conn.send(c.message.buffer(), c.message.bufferLength());
    int length = 0;
    ZtBytes data = conn.receive(length);
    const double frameMs = msSince(f);
    ZtMessage reply;
    const bool unpacked = sent > 0 && data && reply.unpackReceived(data.get(), length);
    const double ms = msSince(t);
    benchmark::DoNotOptimize(reply.content());
    if (!unpacked) {
      const std::string why = sent <= 0 ? "send failed: " : data ? "reply not unpacked" : "receive failed: ";
      state.SkipWithError((why + (sent <= 0 || !data ? conn.error().message().c_str() : "")).c_str());
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    roundTrip += ms;
    frame += frameMs;
    wireBytes = sent;
    const double zlibMs = zlibAloneMs(c.packed, z, back, &zlibBytes);
    if (zlibMs < 0) {
      state.SkipWithError("zlib alone failed");
      break;
    }
    zlib += zlibMs;
  }
  if (zlib <= 0) return;
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["roundtrip_ms"] = benchmark::Counter(roundTrip, avg);
  state.counters["frame_ms"] = benchmark::Counter(frame, avg);
  state.counters["zlib_ms"] = benchmark::Counter(zlib, avg);
  state.counters["ratio"] = roundTrip / zlib;
  state.counters["frame_ratio"] = frame / zlib;
  state.counters["us_per_job"] = benchmark::Counter(roundTrip * 1000.0 / jobs, avg);
  state.counters["packed_bytes"] = static_cast<double>(c.packed.size());
  state.counters["wire_bytes"] = static_cast<double>(wireBytes);
  state.counters["zlib_bytes"] = static_cast<double>(zlibBytes);
}
BENCHMARK(BM_LoopbackRoundTrip)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ClientConverse)->Unit(benchmark::kMillisecond);

}  // namespace
