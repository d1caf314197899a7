// Runs a fuzz target's entry once on every file of the folders and files
// named on the command line, so that a corpus replays as a test without
// libFuzzer. A fault aborts through the sanitizers; no input at all fails.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool replay(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of its own, so that reading past the input shows.
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  static uint8_t none = 0;
  uint8_t* p = data.empty() ? &none : data.data();
  LLVMFuzzerTestOneInput(p, data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    std::vector<std::string> files;
    if (std::filesystem::is_directory(argv[i], ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(argv[i]);
    }
    for (const std::string& f : files) {
      if (replay(f))
        ++replayed;
      else
        ok = false;
    }
  }
  std::fprintf(stderr, "%d inputs replayed\n", replayed);
  return ok && replayed > 0 ? 0 : 1;
}
