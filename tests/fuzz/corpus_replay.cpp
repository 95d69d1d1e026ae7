// Feeds every kept fuzz input (tests/fuzz/corpus/<reader>/*) to the same
// entry functions the fuzzers use, in the normal and sanitizer builds, so an
// input that once found a fault keeps guarding against it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "feed.h"

namespace {

// The folder name serves both as the subdirectory under the corpus root and as the label in the
// summary, so it must match the directory whose inputs suit the feed function.
struct Reader {
  const char* folder;
  void (*feed)(const std::uint8_t*, std::size_t);
};

const Reader kReaders[] = {
    {"dbf", wray::fuzz::feed_dbf}, {"fpt", wray::fuzz::feed_fpt}, {"cdx", wray::fuzz::feed_cdx}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  int failures = 0;
  for (const Reader& reader : kReaders) {
    std::filesystem::path dir = std::filesystem::path(argv[1]) / reader.folder;
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    // With the error code form, a directory that can't be opened yields no entries instead of
    // throwing, so a missing folder ends up in the empty check below.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    // An empty folder counts as a failure; otherwise a mistyped corpus path would replay nothing
    // and still pass.
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no kept inputs\n", dir.c_str());
      ++failures;
      continue;
    }
    for (const auto& path : inputs) {
      std::ifstream in(path, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto start = std::chrono::steady_clock::now();
      reader.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The time is looked at only after feed returns. A slow input is counted and the replay goes
      // on, so one run lists them all.
      if (seconds > 10) {
        std::fprintf(stderr, "%s: %.1f s for one input\n", path.c_str(), seconds);
        ++failures;
      }
    }
    std::printf("%s: %zu inputs replayed\n", reader.folder, inputs.size());
  }
  return failures == 0 ? 0 : 1;
}
