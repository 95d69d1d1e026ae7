// Feeds every kept fuzz input (fuzz/corpus/<feed>/*) to the same feed its
// libFuzzer target uses, in the normal and sanitizer builds, so an input
// that once found a fault keeps guarding against it. Usage: replay CORPUS_DIR [FEED]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "feeds.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [FEED]\n", argv[0]);
    return 2;
  }
  int failures = 0;
  for (const wray::fuzz::Feed& feed : wray::fuzz::kFeeds) {
    if (argc == 3 && std::strcmp(argv[2], feed.name) != 0) continue;
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / feed.name;
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no kept inputs\n", dir.c_str());
      ++failures;
      continue;
    }
    for (const auto& path : inputs) {
      const std::string bytes = wray::fuzz::read_file(path);
      const auto start = std::chrono::steady_clock::now();
      const bool held = feed.fn(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!held) {
        std::fprintf(stderr, "%s: an invariant broke\n", path.c_str());
        ++failures;
      }
      if (seconds > 10) {
        std::fprintf(stderr, "%s: %.1f s for one input\n", path.c_str(), seconds);
        ++failures;
      }
    }
    std::printf("%s: %zu inputs replayed\n", feed.name, inputs.size());
  }
  return failures == 0 ? 0 : 1;
}
