// What every host-link test stands on: a LORD directory and a game directory
// in a fresh temporary folder, the door layer started with a scripted caller
// and its log written to the game directory, and LORD records built from the
// record layout, their unused bytes filled with a pattern so that any byte
// the program disturbs shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/lord_record.h"
#include "platform/door/door_testing.h"
#include "support/tempdir.h"

namespace wray::test {

struct PlayerFields {
  std::string name;
  int sex = 0;
  int experience = 0;
  int level = 1;
  int online = 0;
};

// A record with every byte set from the seed, then the given fields.
host::LordPlayer make_player(const PlayerFields& fields, unsigned seed);
std::string player_dat(const std::vector<host::LordPlayer>& records);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string lord_path(const std::string& name) const { return dir.file("lord/" + name); }
  std::string game_path(const std::string& name) const { return dir.file("game/" + name); }
  std::string read_lord(const std::string& name) const { return dir.read("lord/" + name); }
  void write_lord(const std::string& name, const std::string& bytes) const {
    dir.write("lord/" + name, bytes);
  }
  // The door layer's log so far.
  std::string door_log() const { return dir.read("game/GAME3.LOG"); }
  std::optional<int> run(const std::function<void()>& fn) { return door->run(fn); }
  // The screen's rows, one per line (readable after the visit ended, when
  // the caller's line is gone).
  std::string screen_text() const;
  // A fresh door layer, as for a new visit.
  void restart_door();

  TempDir dir;
  std::unique_ptr<door::DoorHarness> door;
};

}  // namespace wray::test
