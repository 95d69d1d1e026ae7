// The fuzz feeds replayed in every test run: the kept corpus, then inputs
// generated from the bytes that matter (Escape, CSI parts, line ends, NUL,
// IAC, high bytes), so a fault the fuzzers once found stays found.
#include "feeds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace wray::door {
namespace {

using Feed = bool (*)(const std::uint8_t*, std::size_t);

std::vector<std::string> corpus(const std::string& name) {
  std::vector<std::string> inputs;
  std::filesystem::path dir = std::filesystem::path(WRAY_SOURCE_DIR) / "fuzz/corpus" / name;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

std::vector<std::string> generated(unsigned seed, int count) {
  static const char kText[] = "\x1b[O;0123456789ABCDmHJK~`bw ry\r\n\t\b\x7f";
  static const char kBytes[] = "\0\xff\xfe\xfd\xfb\xfa\xf0\xe9\xb0";
  static const std::string kAlphabet =
      std::string(kText, sizeof kText - 1) + std::string(kBytes, sizeof kBytes - 1);
  std::mt19937 rng(seed);
  std::vector<std::string> inputs;
  for (int i = 0; i < count; ++i) {
    std::string s(rng() % 300, '\0');
    for (char& c : s) c = kAlphabet[rng() % kAlphabet.size()];
    inputs.push_back(s);
  }
  return inputs;
}

void replay(const char* name, Feed feed) {
  std::vector<std::string> inputs = corpus(name);
  ASSERT_FALSE(inputs.empty()) << name;
  for (const std::string& g : generated(7, 150)) inputs.push_back(g);
  for (const std::string& in : inputs)
    EXPECT_TRUE(feed(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()))
        << name << ": " << testing::PrintToString(in);
}

using fuzz::feed_door_input;
using fuzz::feed_drop_file;
using fuzz::feed_telnet;

TEST(DoorFeeds, CallerKeysThroughEveryPrompt) { replay("door_input", feed_door_input); }
TEST(DoorFeeds, DropFilesAndConfiguration) { replay("drop_file", feed_drop_file); }
TEST(DoorFeeds, TelnetBytesFromASocket) { replay("telnet", feed_telnet); }

}  // namespace
}  // namespace wray::door
