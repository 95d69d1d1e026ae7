// The game loop's keys on a literal map, and gamecall's words.
#include "game/play.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/players.h"
#include "frame/modules.h"
#include "frame/screen.h"
#include "game/game.h"
#include "game/map.h"
#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"
#include "support/reply_line.h"

namespace wray::game {
namespace {

// Blanks all round the player's square (4,5), inside a frame.
const std::string kItem =
    "\xDA\xC4\xC4\xC4\xC4\xBF\r\n\xB3    \xB3\r\n\xB3    \xB3\r\n\xB3    \xB3\r\n\xC0\xC4\xC4\xC4\xC4\xD9X";

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_game();
    reset_screen_state();
    reset_visit_state();
  }
  void TearDown() override { reset_game(); }

  // Plays the keys at `stage` from (4,5) until the caller hangs up, on
  // `line` when one is given.
  Game& play(int stage, const std::string& keys, test::ReplyLine* line = nullptr) {
    Game& g = game();
    g.run.game_stage = stage;
    g.run.roamer_met = 1;  // the roaming figure keeps out of the way
    g.stage.map = read_map({kItem, std::string(kItem.size(), '0'), ""}, stage == kStageQuest, 0);
    g.stage.pos_row = g.stage.prev_row = 4;
    g.stage.pos_col = g.stage.prev_col = 5;
    door.reset();  // a new caller's line for every play
    door::HarnessOptions later;
    later.start = !line;
    door = std::make_unique<door::DoorHarness>(later);
    door::ScriptedConnection& keys_on = line ? *line : door->line();
    for (char key : keys) keys_on.pause_ms(1).keys(std::string(1, key));
    if (line) {
      door::use_connection(std::unique_ptr<door::Connection>(line));
      door->start();
    }
    EXPECT_EQ(door->run([&] { play_loop(g); }), kExitCarrierLost);
    return g;
  }
  std::unique_ptr<door::DoorHarness> door = std::make_unique<door::DoorHarness>();
};

TEST_F(Loop, KeysMoveByTheLevelsRules) {
  struct Case {
    const char* what;
    int stage;
    const char* keys;
    int row, col;
  };
  const Case cases[] = {
      {"east", kStageEntry, "6", 4, 6},
      {"north", kStageEntry, "8", 3, 5},
      {"west", kStageEntry, "4", 4, 4},
      {"south", kStageEntry, "2", 5, 5},
      {"diagonals on the entry level", kStageEntry, "9", 3, 6},
      {"southwest", kStageEntry, "1", 5, 4},
      {"diagonals stand on the quest level", kStageQuest, "7", 4, 5},
      {"west stands on the bonus level", kStageBonus, "4", 4, 5},
      {"east moves on the bonus level", kStageBonus, "6", 4, 6},
      {"5, space and unknown letters stand", kStageEntry, "5 x\r", 4, 5},
      {"LORD keys outside LORD do nothing", kStageEntry, "VvPp", 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Game& g = play(c.stage, c.keys);
    EXPECT_EQ(g.stage.pos_row, c.row);
    EXPECT_EQ(g.stage.pos_col, c.col);
  }
}

// V and P outside LORD, and } and { below level 2, do nothing at all: no
// turn passes (the hazard clock steps only at the loop's start), while an
// unknown key passes one.
TEST_F(Loop, KeysWhoseConditionFailsPassNoTurn) {
  EXPECT_EQ(play(kStageEntry, "VvPp}{").stage.hazard_phase, 1);
  SetUp();
  EXPECT_EQ(play(kStageEntry, "x").stage.hazard_phase, 2);
}

TEST_F(Loop, StandingOnTheBonusLevelLeavesAFootprint) {
  // A standing turn resolves the player's own square again.
  Game& g = play(kStageBonus, "5");
  EXPECT_EQ(g.stage.map.symbol_at(g.stage.cell_index), kFootprint);
}

// Each key's reply reaches the caller in one write: the moves, a redraw of
// the whole screen, a standing turn.
TEST_F(Loop, EveryKeysReplyIsOneWrite) {
  const std::string keys = "66R45";
  auto* line = new test::ReplyLine;  // owned by the door layer once in use
  Game& g = play(kStageEntry, keys, line);
  EXPECT_EQ(g.stage.pos_col, 6);
  ASSERT_EQ(line->writes_at_key.size(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ(line->writes_after_key(k), 1u) << "key " << keys[k];
  }
  // The redraw's one reply holds the whole map: its frame's four corners.
  const std::string& redraw = line->replies.at(line->writes_at_key[2]);
  for (char corner : {'\xDA', '\xBF', '\xC0', '\xD9'})
    EXPECT_NE(redraw.find(corner), std::string::npos) << static_cast<int>(corner);
}

TEST_F(Loop, QuestCountersMoveOnOnlyAfterTheQuestLevel) {
  Game& g = game();
  g.run.quest_count = 26;
  g.run.game_stage = kStageEntry;
  gamecall("advancequest", 0);  // no table open: nothing to change, no fault
  EXPECT_EQ(gamecall("setgold", 41), 42);
  EXPECT_EQ(gamecall("assignbutton", 0), 1);
  EXPECT_EQ(g.run.quest_count, 26);
}

TEST_F(Loop, AnUnknownGameWordIsReported) {
  door->line().keys("\r");
  EXPECT_EQ(door->run([] { EXPECT_EQ(gamecall("fly", 7), 8); }), std::nullopt);
  EXPECT_EQ(door->row(1), "GAMECALL WITH NOTHING! fly");
}

TEST_F(Loop, NodesThatDoNotFitAreStoredAs99) {
  EXPECT_EQ(stored_node(0), 98);
  EXPECT_EQ(stored_node(7), 7);
  EXPECT_EQ(stored_node(99), 99);
  EXPECT_EQ(stored_node(120), 99);
  EXPECT_TRUE(visit_state().node_clamp_logged);
}

}  // namespace
}  // namespace wray::game
