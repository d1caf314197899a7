// Parsing a 10,000-line configuration file, as a single section and as a
// sectioned file with parents and references.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/zt_config.h"
#include "foundation/zt_configfile.h"

namespace {

constexpr int kLines = 10000;

// Plain key = value lines with comments, quoted and braced values.
std::string flatText() {
  std::string t;
  for (int i = 0; i < kLines; ++i) {
    std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: t += "# setting " + n + "\n"; break;
      case 1: t += "key" + n + " = value" + n + "\n"; break;
      case 2: t += "path" + n + " = \"/mnt/proj/shot " + n + "/frame.exr\"  # quoted\n"; break;
      // A braced value spans two lines. The extra ++i counts the second one, so the text still has
      // exactly kLines lines.
      case 3: t += "script" + n + " = {line one\n"; ++i; t += "line two " + n + "}\n"; break;
      default: t += "flag" + n + " = 'on'\n"; break;
    }
  }
  return t;
}

// 100 sections of 99 settings; each section names the previous as its parent
// and refers to keys of its own and of the base section.
std::string sectionedText() {
  std::string t = "[base]\nroot = /mnt/proj\n";
  // Starts at 2 for the two lines of the base section above.
  int lines = 2;
  // A full section takes 99 lines, its header and 98 settings. The 9,998 lines left after base
  // give shot0 to shot99 in full and a shot100 cut off after 97 settings by the line check in the
  // inner loop.
  for (int s = 0; lines < kLines; ++s) {
    std::string sec = "shot" + std::to_string(s);
    t += "[" + sec + "]";
    // The parents form one long chain: shot100 has 100 ancestors, and shot0 has none. base is
    // nobody's parent and is reached only by reference.
    if (s > 0) t += " : shot" + std::to_string(s - 1);
    t += "\n";
    ++lines;
    for (int k = 0; k < 98 && lines < kLines; ++k, ++lines) {
      std::string key = "k" + std::to_string(k);
      if (k % 3 == 0) {
        t += key + " = $base.root/" + sec + "/" + key + "\n";
      } else if (k % 3 == 1) {
        // Refers to k0, whose own value refers to base.root, so resolving it takes two steps.
        t += key + " = \"${self.k0} " + key + "\"\n";
      } else {
        t += key + " = plain" + std::to_string(k) + "\n";
      }
    }
  }
  return t;
}

// Returns the path of a new file holding the text; the caller removes it.
std::string writeTemp(const std::string& text) {
  char path[] = "/tmp/zt-config-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  // mkstemp has created the file under a unique name. The descriptor is not needed, as the stream
  // below opens the file by its path.
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before anyone reads it.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_ConfigFromText(benchmark::State& state) {
  ZtString text(flatText().c_str());
  for (auto _ : state) {
    // A new object for each pass, so no pass finds settings left by the last one; its destruction
    // is timed too.
    ZtConfig c;
    c.fromText(text);
    benchmark::DoNotOptimize(c.count());
  }
  state.SetBytesProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_ConfigFromText)->Unit(benchmark::kMillisecond);

void BM_ConfigReadFile(benchmark::State& state) {
  // Written once before the loop and removed after it, so neither is timed.
  std::string path = writeTemp(flatText());
  for (auto _ : state) {
    ZtConfig c(path.c_str());
    benchmark::DoNotOptimize(c.count());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_ConfigReadFile)->Unit(benchmark::kMillisecond);

void BM_ConfigFileParse(benchmark::State& state) {
  ZtString text(sectionedText().c_str());
  for (auto _ : state) {
    ZtConfigFile f;
    f.parse(text);
    benchmark::DoNotOptimize(f.sectionCount());
  }
  state.SetBytesProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_ConfigFileParse)->Unit(benchmark::kMillisecond);

void BM_ConfigFileRead(benchmark::State& state) {
  std::string path = writeTemp(sectionedText());
  for (auto _ : state) {
    ZtConfigFile f(path.c_str(), "default");
    benchmark::DoNotOptimize(f.sectionCount());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_ConfigFileRead)->Unit(benchmark::kMillisecond);

}  // namespace
