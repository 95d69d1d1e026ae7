// For tests of game screens that print numbered texts: the shipped tables in
// a temporary game directory, the talk table open, a scripted caller and a
// fresh game.
#pragma once

#include <gtest/gtest.h>

#include "data/players.h"
#include "data/tables.h"
#include "frame/paths.h"
#include "frame/screen.h"
#include "game/game_state.h"
#include "platform/door/door_testing.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray::test {

class TalkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(copy_shipped_tables(dir.path()));
    reset_path_settings();
    path_settings().game_dir = dir.path() + "/";
    data::reset_tables();
    table_lib_init(data::tables().settings);
    data::set_door_run_settings(data::tables().settings, true);
    EXPECT_FALSE(data::open_talk().failed());
    game::reset_game();
    reset_visit_state();
    reset_screen_state();
  }
  void TearDown() override {
    data::reset_tables();
    reset_path_settings();
    game::reset_game();
    reset_visit_state();
  }

  TempDir dir;
  door::DoorHarness door;
};

}  // namespace wray::test
