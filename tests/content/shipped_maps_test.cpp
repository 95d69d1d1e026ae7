// Every shipped map passes the map checker, and the quest table gets each of
// its records exactly once.
#include <gtest/gtest.h>

#include "content/content_files.h"
#include "content/map_checker.h"

namespace wray::content {
namespace {

// Parse errors are reported as test failures here, yet the map still joins the result, so the
// calling test goes on to check the remaining files.
std::vector<MapSource> shipped_maps() {
  std::vector<MapSource> maps;
  for (const std::string& file : files_ending(content_dir() + "/maps", ".map")) {
    std::vector<std::string> errors;
    maps.push_back(parse_map(read_file(file), file, errors));
    for (const auto& e : errors) ADD_FAILURE() << e;
  }
  return maps;
}

TEST(ShippedMaps, EveryRecordOnce) {
  std::map<long, std::string> by_number;
  for (const MapSource& m : shipped_maps()) {
    // emplace leaves an existing entry alone, so on a repeated number it->second still names the
    // first file and the message shows both.
    auto [it, fresh] = by_number.emplace(m.number, m.file);
    EXPECT_TRUE(fresh) << "record " << m.number << " in " << m.file << " and " << it->second;
  }
  std::vector<long> want;
  for (long n = 1; n <= 26; ++n) want.push_back(n);
  for (long n = 51; n <= 54; ++n) want.push_back(n);
  for (long n = 91; n <= 97; ++n) want.push_back(n);
  std::vector<long> have;
  // The map iterates in ascending key order, the order in which want is filled, so comparing the
  // vectors reveals a missing record as well as an extra one. want holds 26 + 4 + 7 = 37 numbers.
  for (const auto& [n, file] : by_number) have.push_back(n);
  EXPECT_EQ(have, want);
}

TEST(ShippedMaps, PassTheChecker) {
  for (const MapSource& m : shipped_maps()) {
    for (const auto& p : check_structure(m)) ADD_FAILURE() << m.file << ": " << p;
    for (const auto& p : check_room(m)) ADD_FAILURE() << m.file << ": " << p;
    for (const auto& p : check_play(m)) ADD_FAILURE() << m.file << ": " << p;
  }
}

TEST(ShippedMaps, QuestNamesAreDistinct) {
  std::set<std::string> names;
  for (const MapSource& m : shipped_maps()) {
    if (stage_of(m.number) == Stage::kQuest) {
      // Only quest maps are compared, so a name may recur in another stage.
      EXPECT_TRUE(names.insert(m.name).second) << m.name;
    }
  }
}

}  // namespace
}  // namespace wray::content
