// The small-block pool itself (reached directly, so these run under the
// sanitizers too, where the library's own blocks come from the heap).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/zt_alloc.h"
#include "foundation/zt_xmldoc.h"
#include "support/zt_test_asan.h"

extern char** environ;

namespace {

constexpr int64_t kChunk = 64 << 10;
// What one live thread may keep of empty chunks: its spares and the chunk it
// carves from.
constexpr int64_t kSpareAllowance = (16 + 1) * kChunk;

struct Held {
  unsigned char* p;
  size_t n;
  unsigned char mark;
};

Held take(size_t n, unsigned char mark) {
  auto* p = static_cast<unsigned char*>(ztPoolAllocate(n));
  std::memset(p, mark, n);
  return {p, n, mark};
}

bool intact(const Held& h) {
  for (size_t i = 0; i < h.n; ++i)
    if (h.p[i] != h.mark) return false;
  return true;
}

void give(const Held& h) { ztPoolRelease(h.p, h.n); }

}  // namespace

TEST(ZtPool, EverySizeClassBoundaryGivesDistinctAlignedBlocks) {
  const size_t sizes[] = {0,   1,   15,  16,   17,   31,   32,   33,   63,   64,     65,
                          255, 256, 257, 511,  512,  513,  575,  576,  577,  3104,   4095,
                          4096, 4097, 1 << 20};
  for (size_t n : sizes) {
    std::vector<Held> blocks;
    for (int k = 0; k < 50; ++k) blocks.push_back(take(n, static_cast<unsigned char>(k + 1)));
    for (const Held& h : blocks) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(h.p) % 16, 0u) << n;
      EXPECT_TRUE(intact(h)) << "size " << n << " overlaps another block";
    }
    // A zero-byte request still gets a block of its own.
    for (size_t k = 1; k < blocks.size(); ++k) EXPECT_NE(blocks[k].p, blocks[k - 1].p) << n;
    for (const Held& h : blocks) give(h);
  }
}

// Under AddressSanitizer and ThreadSanitizer a request the heap cannot meet
// ends the program instead of raising (and a limit on the address space
// leaves their runtimes without room).
#if !defined(ZT_TEST_ASAN) && !defined(ZT_TEST_TSAN)
TEST(ZtPool, HugeRequestsRaiseBadAlloc) {
  EXPECT_THROW(ztPoolAllocate(SIZE_MAX / 2), std::bad_alloc);
  ztPoolRelease(nullptr, 64);  // nothing to free
}

// A process out of address space gets std::bad_alloc for a small block too,
// once no chunk can be had.
TEST(ZtPool, NoChunkLeftRaisesBadAlloc) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    if (pages <= 0) _exit(2);
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    try {
      for (int k = 0; k < 4000000; ++k) ztPoolAllocate(64);  // 256 MB: past the room
    } catch (const std::bad_alloc&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no bad_alloc, 2: the limit could not be set";
}
#endif

TEST(ZtPool, ChunksGoBackOnceTheirBlocksAreFree) {
  const int64_t before = ztPoolChunkBytes();
  std::thread([before] {
    for (int round = 0; round < 2; ++round) {
      std::vector<void*> blocks;
      for (int k = 0; k < 200000; ++k) blocks.push_back(ztPoolAllocate(48));
      EXPECT_GE(ztPoolChunkBytes() - before, int64_t(200000) * 48);
      // Freed out of order: every chunk empties only at the end.
      for (size_t k = 0; k < blocks.size(); k += 2) ztPoolRelease(blocks[k], 48);
      for (size_t k = 1; k < blocks.size(); k += 2) ztPoolRelease(blocks[k], 48);
      EXPECT_LE(ztPoolChunkBytes() - before, kSpareAllowance) << "round " << round;
    }
  }).join();
  EXPECT_EQ(ztPoolChunkBytes(), before) << "an ended thread keeps no empty chunks";
}

// Blocks outlive the thread that made them: they stay good, another thread
// frees them, and their chunks go with the last of them.
TEST(ZtPool, BlocksOfAnEndedThreadStayGoodAndAreFreedElsewhere) {
  const int64_t before = ztPoolChunkBytes();
  std::vector<Held> orphans;
  std::thread([&orphans] {
    for (int k = 0; k < 30000; ++k) orphans.push_back(take(16 + k % 200, static_cast<unsigned char>(k % 250 + 1)));
  }).join();
  EXPECT_GT(ztPoolChunkBytes(), before);

  // A new thread takes over the ended thread's chunks; what it makes must
  // not land on a block still in use, and it frees half of the old blocks.
  std::thread([&orphans] {
    std::vector<Held> fresh;
    for (int k = 0; k < 30000; ++k) fresh.push_back(take(16 + k % 200, 0xEE));
    for (const Held& h : fresh) give(h);
    for (size_t k = 0; k < orphans.size(); k += 2) {
      EXPECT_TRUE(intact(orphans[k])) << k;
      give(orphans[k]);
    }
  }).join();

  for (size_t k = 1; k < orphans.size(); k += 2) {
    EXPECT_TRUE(intact(orphans[k])) << k;
    give(orphans[k]);
  }
  EXPECT_EQ(ztPoolChunkBytes(), before);
}

namespace {

// Frees its blocks when the thread's destructors run, after the pool's own
// cache of the thread is gone, and makes one more block then.
struct FreedAtThreadExit {
  std::vector<Held> blocks;
  ~FreedAtThreadExit() {
    for (const Held& h : blocks) {
      EXPECT_TRUE(intact(h));
      give(h);
    }
    give(take(40, 1));
  }
};

}  // namespace

TEST(ZtPool, FreesAfterTheThreadsCacheIsGoneStillWork) {
  const int64_t before = ztPoolChunkBytes();
  std::thread([] {
    // Made before the thread's first block, so destroyed after its cache.
    static thread_local FreedAtThreadExit late;
    for (int k = 0; k < 5000; ++k) late.blocks.push_back(take(24 + k % 300, static_cast<unsigned char>(k % 200 + 1)));
  }).join();
  EXPECT_EQ(ztPoolChunkBytes(), before);
}

// Threads make blocks, swap them through one queue and free each other's
// while their own are freed elsewhere. They come in waves that overlap: a
// thread may start on the cache of one that just ended while others are
// still freeing into it.
TEST(ZtPool, ThreadsFreeEachOthersBlocks) {
  const int64_t before = ztPoolChunkBytes();
  constexpr int kWaves = 6;
  constexpr int kThreadsPerWave = 4;
  constexpr int kPerThread = 8000;
  std::mutex lock;
  std::deque<Held> queue;
  std::atomic<int> damaged{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto work = [&](int t) {
    uint32_t seed = 12345u + static_cast<uint32_t>(t);
    for (int k = 0; k < kPerThread && std::chrono::steady_clock::now() < deadline; ++k) {
      seed = seed * 1103515245u + 12345u;
      Held mine = take((seed >> 8) % 600, static_cast<unsigned char>(t % 5 * 50 + k % 50 + 1));
      Held theirs{nullptr, 0, 0};
      {
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(mine);
        if (queue.size() > 64) {
          theirs = queue.front();
          queue.pop_front();
        }
      }
      if (theirs.p) {
        if (!intact(theirs)) ++damaged;
        give(theirs);
      }
    }
  };
  std::vector<std::thread> running;
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<std::thread> next;
    for (int t = 0; t < kThreadsPerWave; ++t) next.emplace_back(work, wave * kThreadsPerWave + t);
    for (std::thread& th : running) th.join();
    running = std::move(next);
  }
  for (std::thread& th : running) th.join();
  for (const Held& h : queue) {
    if (!intact(h)) ++damaged;
    give(h);
  }
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_EQ(ztPoolChunkBytes(), before);
}

namespace {

constexpr size_t kHeldSize = 48;
// What a thread holds back of one chunk's blocks before handing them over.
constexpr int kHeldChain = 32;

int64_t chunkBytesSeenElsewhere() {
  int64_t bytes = 0;
  std::thread([&bytes] { bytes = ztPoolChunkBytes(); }).join();
  return bytes;
}

uintptr_t chunkAddress(const void* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunk - 1); }

// `count` chunks of kHeldSize blocks, each with `live` blocks left in use,
// made by a thread that has ended since: its cache takes in every block
// handed over at once.
std::vector<std::vector<void*>> chunksOfAnEndedThread(int count, int live) {
  std::vector<std::vector<void*>> chunks;
  std::thread([&] {
    std::vector<void*> all;
    for (int k = 0; k < 12000; ++k) all.push_back(ztPoolAllocate(kHeldSize));
    // Only chunks all of whose blocks are ours: nothing else keeps them.
    std::vector<std::pair<uintptr_t, std::vector<void*>>> byChunk;
    for (void* p : all) {
      if (byChunk.empty() || byChunk.back().first != chunkAddress(p)) byChunk.push_back({chunkAddress(p), {}});
      byChunk.back().second.push_back(p);
    }
    const size_t whole = (kChunk - 128) / kHeldSize;
    for (auto& [address, blocks] : byChunk) {
      (void)address;
      if (blocks.size() == whole && static_cast<int>(chunks.size()) < count) {
        chunks.push_back(std::vector<void*>(blocks.begin(), blocks.begin() + live));
        for (size_t k = live; k < blocks.size(); ++k) ztPoolRelease(blocks[k], kHeldSize);
      } else {
        for (void* p : blocks) ztPoolRelease(p, kHeldSize);
      }
    }
  }).join();
  return chunks;
}

void releaseAll(const std::vector<void*>& blocks) {
  for (void* p : blocks) ztPoolRelease(p, kHeldSize);
}

}  // namespace

// Blocks freed into another thread's chunk are held back a little; the
// chunk goes back once they are handed over, whichever way that comes.
TEST(ZtPool, HeldBackFreesAreHandedOverAtAChunkChange) {
  auto chunks = chunksOfAnEndedThread(2, 10);
  ASSERT_EQ(chunks.size(), 2u);
  const int64_t before = chunkBytesSeenElsewhere();
  releaseAll(chunks[0]);
  EXPECT_EQ(chunkBytesSeenElsewhere(), before) << "the last blocks of the chunk are held back";
  ztPoolRelease(chunks[1][0], kHeldSize);
  EXPECT_EQ(chunkBytesSeenElsewhere(), before - kChunk) << "a free into another chunk hands them over";
  chunks[1].erase(chunks[1].begin());
  releaseAll(chunks[1]);
  ztPoolHandOverFrees();
  EXPECT_EQ(chunkBytesSeenElsewhere(), before - 2 * kChunk);
}

TEST(ZtPool, HeldBackFreesAreHandedOverAtTheBound) {
  auto chunks = chunksOfAnEndedThread(1, kHeldChain);
  ASSERT_EQ(chunks.size(), 1u);
  const int64_t before = chunkBytesSeenElsewhere();
  for (int k = 0; k < kHeldChain - 1; ++k) ztPoolRelease(chunks[0][k], kHeldSize);
  EXPECT_EQ(chunkBytesSeenElsewhere(), before);
  ztPoolRelease(chunks[0].back(), kHeldSize);
  EXPECT_EQ(chunkBytesSeenElsewhere(), before - kChunk) << "a full chain goes over by itself";
}

TEST(ZtPool, HeldBackFreesAreHandedOverAtThreadEndOrWhenAsked) {
  auto chunks = chunksOfAnEndedThread(2, 5);
  ASSERT_EQ(chunks.size(), 2u);
  const int64_t before = chunkBytesSeenElsewhere();
  std::thread([&] { releaseAll(chunks[0]); }).join();
  EXPECT_EQ(chunkBytesSeenElsewhere(), before - kChunk) << "an ending thread hands over what it held";
  std::thread([&] {
    releaseAll(chunks[1]);
    EXPECT_EQ(chunkBytesSeenElsewhere(), before - kChunk);
    ztPoolHandOverFrees();
    EXPECT_EQ(chunkBytesSeenElsewhere(), before - 2 * kChunk);
  }).join();
}

// Frees of the blocks of many threads, spread over every size class, on one
// thread while the threads still run and after they ended: every chunk goes.
TEST(ZtPool, HeldBackFreesOfManyThreadsAllGoBack) {
  const int64_t before = chunkBytesSeenElsewhere();
  std::vector<Held> blocks;
  std::mutex lock;
  std::atomic<int> ready{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Held> mine;
      for (int k = 0; k < 6000; ++k) mine.push_back(take((k * 37 + t) % 4097, static_cast<unsigned char>(k % 200 + 1)));
      {
        std::lock_guard<std::mutex> hold(lock);
        blocks.insert(blocks.end(), mine.begin(), mine.end());
      }
      ++ready;
      // Alive, and allocating, while the first half is freed elsewhere.
      while (!done.load()) ztPoolRelease(ztPoolAllocate(64), 64);
    });
  }
  while (ready.load() < 4) std::this_thread::yield();
  const size_t half = blocks.size() / 2;
  for (size_t k = 0; k < half; ++k) {
    EXPECT_TRUE(intact(blocks[k]));
    give(blocks[k]);
  }
  done = true;
  for (std::thread& th : threads) th.join();
  for (size_t k = half; k < blocks.size(); ++k) {
    EXPECT_TRUE(intact(blocks[k]));
    give(blocks[k]);
  }
  EXPECT_EQ(ztPoolChunkBytes(), before);
}

// ---- the books ----

namespace {

// The room a request of n bytes takes in its size class.
int64_t classBytes(size_t n) {
  if (n <= 512) return n == 0 ? 16 : static_cast<int64_t>((n + 15) / 16 * 16);
  return static_cast<int64_t>(512 + (n - 512 + 63) / 64 * 64);
}

struct Count {
  int64_t blocks;
  int64_t bytes;
};

Count inUse() {
  const ZtPoolBooks books = ztPoolBooks();
  EXPECT_EQ(books.faults, 0) << books.fault;
  return {books.blocksInUse, books.bytesInUse};
}

}  // namespace

// A block is in use from its making to its free, wherever it is freed: by its
// own thread, by another one (held back, or handed over and not yet taken in
// by its owner), or after its thread ended.
TEST(ZtPoolBooks, EveryBlockIsInUseUntilItIsFreed) {
  const Count before = inUse();
  std::vector<Held> mine, ended, live;
  int64_t bytes = 0;
  for (int k = 0; k < 500; ++k) {
    mine.push_back(take(static_cast<size_t>(k * 7 % 900), 1));
    bytes += classBytes(mine.back().n);
  }
  std::thread([&] {
    for (int k = 0; k < 3000; ++k) ended.push_back(take(40 + k % 700, 2));
  }).join();
  for (const Held& h : ended) bytes += classBytes(h.n);
  // A thread that made its blocks and waits, taking nothing back meanwhile.
  std::mutex lock;
  std::condition_variable wake;
  bool made = false, go = false;
  std::thread owner([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (int k = 0; k < 200; ++k) live.push_back(take(64, 3));
    made = true;
    wake.notify_all();
    wake.wait(hold, [&] { return go; });
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return made; });
  }
  bytes += 200 * 64;
  Count now = inUse();
  EXPECT_EQ(now.blocks - before.blocks, 500 + 3000 + 200);
  EXPECT_EQ(now.bytes - before.bytes, bytes);

  for (size_t k = 0; k < 1000; ++k) give(ended[k]);
  for (const Held& h : live) give(h);
  now = inUse();
  EXPECT_EQ(now.blocks - before.blocks, 500 + 2000) << "frees held back or handed over are not in use";
  {
    std::lock_guard<std::mutex> hold(lock);
    go = true;
  }
  wake.notify_all();
  owner.join();
  for (size_t k = 1000; k < ended.size(); ++k) give(ended[k]);
  for (const Held& h : mine) give(h);
  now = inUse();
  EXPECT_EQ(now.blocks, before.blocks);
  EXPECT_EQ(now.bytes, before.bytes);
}

// A block freed twice in a row is caught at the second free, on its own
// thread and on another one.
TEST(ZtPoolBooks, ABlockFreedTwiceInARowEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* p = ztPoolAllocate(40);
        ztPoolRelease(p, 40);
        ztPoolRelease(p, 40);
      },
      "zt pool: a block freed twice");
  EXPECT_DEATH(
      {
        void* p = nullptr;
        std::thread([&p] { p = ztPoolAllocate(40); }).join();
        ztPoolRelease(p, 40);
        ztPoolRelease(p, 40);
      },
      "zt pool: a block freed twice");
}

#if ZT_POOL
// Each run on its own by the test below, and ends as a test program ends.
TEST(ZtPoolBooksAtExit, DISABLED_LeavesABlockInUse) { (void)ztPoolAllocate(100); }

TEST(ZtPoolBooksAtExit, DISABLED_FreesABlockTwice) {
  // Two more blocks stay, so that the counts alone do not give it away.
  void* a = ztPoolAllocate(80);
  void* b = ztPoolAllocate(80);
  (void)ztPoolAllocate(80);
  (void)ztPoolAllocate(80);
  ztPoolRelease(a, 80);
  ztPoolRelease(b, 80);
  ztPoolRelease(a, 80);
}

TEST(ZtPoolBooksAtExit, DISABLED_FreesWhatItMakes) {
  std::vector<Held> blocks;
  std::thread([&blocks] {
    for (int k = 0; k < 5000; ++k) blocks.push_back(take(static_cast<size_t>(k % 4000), 5));
  }).join();
  for (const Held& h : blocks) give(h);
  struct Kept {
    Held h;
    ~Kept() { give(h); }
  };
  static thread_local Kept lastOfTheThread{take(30, 6)};
  static Kept lastOfTheProgram{take(3000, 7)};
}

namespace {

// Runs this program with only that test of ZtPoolBooksAtExit; its exit
// status, and its error stream in errors.
int runAlone(const std::string& test, std::string& errors) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  char pattern[] = "/tmp/zt-books-XXXXXX";
  const int out = mkstemp(pattern);
  if (out < 0) return -1;
  unlink(pattern);
  const std::string filter = "--gtest_filter=ZtPoolBooksAtExit." + test;
  char disabled[] = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv = {self, const_cast<char*>(filter.c_str()), disabled, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child) {
    close(out);
    return -1;
  }
  std::ifstream in("/proc/self/fd/" + std::to_string(out));
  std::stringstream text;
  text << in.rdbuf();
  errors = text.str();
  close(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A test program fails when it ends with a block in use or the books do not
// balance; blocks of statics, of thread-local objects and of ended threads
// are all back by the time it checks.
TEST(ZtPoolBooks, AProgramThatEndsWithABlockInUseOrFreedTwiceFails) {
  const struct {
    const char* test;
    int status;
    const char* says;
  } rows[] = {
      {"DISABLED_LeavesABlockInUse", 1, "zt pool: 1 block(s) of 112 bytes still in use at exit"},
      {"DISABLED_FreesABlockTwice", 1,
       "zt pool: the books of 1 chunk(s) do not balance at exit: a block on the free stack twice"},
      {"DISABLED_FreesWhatItMakes", 0, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.test);
    std::string errors;
    EXPECT_EQ(runAlone(row.test, errors), row.status) << errors;
    if (row.says) {
      EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors.find("zt pool:"), std::string::npos) << errors;
    }
  }
}
#endif

// ---- huge pages ----

namespace {

// Whether the mapping that holds p was asked for huge pages.
bool askedForHugePages(const void* p) {
  std::ifstream maps("/proc/self/smaps");
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2) {
      inside = at >= start && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return false;
}

bool systemHasHugePages() {
  struct stat st;
  return stat("/sys/kernel/mm/transparent_hugepage/enabled", &st) == 0;
}

// A fresh mapping of n bytes whose start lies on a huge-page bound.
struct Mapping {
  explicit Mapping(size_t n) : size(n + kZtHugePage) {
    raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const uintptr_t a = reinterpret_cast<uintptr_t>(raw);
    at = reinterpret_cast<char*>((a + kZtHugePage - 1) & ~uintptr_t(kZtHugePage - 1));
  }
  ~Mapping() { munmap(raw, size); }
  size_t size;
  void* raw;
  char* at;
};

// A node tree whose one node takes more than a huge page.
const ZtXmlNode* bigNode(ZtXmlDoc& doc, const std::vector<std::string>& names) {
  if (!doc.open()) return nullptr;
  for (const std::string& name : names) {
    doc.addText("1", 1, true);
    if (!doc.addValue(name.data(), static_cast<int>(name.size()), true)) return nullptr;
    doc.clearText();
  }
  return doc.close();
}

}  // namespace

TEST(HugePages, BigBuffersAskForThemUnlessTurnedOff) {
  ASSERT_TRUE(ztHugePages()) << "on unless turned off";
  const size_t n = 2 * kZtHugePage;
  ztSetHugePages(false);
  {
    Mapping m(n);
    ztAskForHugePages(m.at, n);
    EXPECT_FALSE(askedForHugePages(m.at));
  }
  std::vector<std::string> names;
  for (int i = 0; i < 120000; ++i) names.push_back("e" + std::to_string(i));
  {
    ZtReadBudget budget(int64_t(1) << 30, 1);
    ZtXmlDoc doc(budget);
    const ZtXmlNode* node = bigNode(doc, names);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(askedForHugePages(node)) << "the XML node tree";
  }
  ztSetHugePages(true);
  if (!systemHasHugePages()) GTEST_SKIP() << "no transparent huge pages here";
  {
    Mapping m(n);
    ztAskForHugePages(m.at, n);
    EXPECT_TRUE(askedForHugePages(m.at));
  }
  {
    ZtReadBudget budget(int64_t(1) << 30, 1);
    ZtXmlDoc doc(budget);
    const ZtXmlNode* node = bigNode(doc, names);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % kZtHugePage, 0u) << "the big block lies on a huge-page bound";
    EXPECT_TRUE(askedForHugePages(node)) << "the XML node tree";
  }
}
