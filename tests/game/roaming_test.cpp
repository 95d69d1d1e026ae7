// The roaming figure of the entry level, and the random placement of items.
#include "game/roaming.h"

#include <gtest/gtest.h>

#include "frame/modules.h"
#include "game/map.h"
#include "game/map_view.h"
#include "game/movement.h"
#include "game/quests.h"
#include "game/talk_fixture.h"

namespace wray::game {
namespace {

class Roaming : public test::TalkFixture {
 protected:
  // An entry map with `blanks` blank cells where the figure may stand (the
  // first columns of row 1) and walls everywhere else.
  Game& entry_map(const std::string& row1) {
    Game& g = game();
    g.run.game_stage = kStageEntry;
    const std::string item = "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n" + row1 +
                             "\r\n\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9X";
    g.stage.map = read_map({item, "", ""}, false, 0);
    return g;
  }
};

TEST_F(Roaming, AppearsWithItsTextsAndOpensThePitWhenItMeetsThePlayer) {
  // One square the figure may take: (3,4). The player stands on it.
  Game& g = entry_map("\xB3 ####\xB3\xB3");
  g.stage.pos_row = 3;
  g.stage.pos_col = 4;
  door.line().keys("y").pause_ms(1).keys("y");
  EXPECT_EQ(door.run([&] { roaming_figure_turn(g); }), std::nullopt);
  const std::string& sent = door.sent();
  const std::size_t appears = sent.find("Something stirs in the dark");
  const std::size_t finds = sent.find("sniffs you all over");
  ASSERT_NE(appears, std::string::npos);
  ASSERT_NE(finds, std::string::npos);
  EXPECT_LT(appears, finds);
  EXPECT_NE(sent.find("It shuffles about, looking for you."), std::string::npos);
  EXPECT_NE(sent.find("The pit / is open!"), std::string::npos);
  EXPECT_EQ(g.run.pit_open, 1);
  EXPECT_EQ(g.run.roamer_met, 1);
  EXPECT_EQ(g.run.roamer_row, 3);
  EXPECT_EQ(g.run.roamer_col, 4);
  // After the meeting it neither moves nor speaks again.
  door.clear_sent();
  EXPECT_EQ(door.run([&] { roaming_figure_turn(g); }), std::nullopt);
  EXPECT_EQ(door.sent(), "");
}

TEST_F(Roaming, AMapWithoutRoomOnlyDelaysTheFigure) {
  Game& g = entry_map("\xB3######\xB3");
  g.stage.pos_row = 3;
  g.stage.pos_col = 4;
  EXPECT_EQ(door.run([&] { roaming_figure_turn(g); }), std::nullopt);
  EXPECT_EQ(g.run.roamer_row, 0);
  EXPECT_EQ(g.run.pit_open, 0);
}

TEST_F(Roaming, ItemsLandOnlyOnBlanksLeftOfTheLastColumns) {
  // Row 1 has blanks in every column; items may take columns 1 to 4 only
  // (cell 0 is never chosen, and no item lands in the two rightmost map
  // columns).
  Game& g = entry_map("\xB3      \xB3");
  place_items(g, 'o', 14, 10);
  int placed = 0;
  for (int i = 0; i < g.stage.map.cell_count(); ++i) {
    if (g.stage.map.cells[i].symbol != 'o') continue;
    ++placed;
    const int col = i % 8;
    EXPECT_GE(col, 1);
    EXPECT_LE(col, 4);
    EXPECT_EQ(g.stage.map.cells[i].fg, 14);
  }
  EXPECT_EQ(placed, 4);  // a crowded map receives fewer than asked for
}

TEST_F(Roaming, NoItemIsPlacedOnTheSquareAStageIsEnteredOn) {
  // Walls but for two blanks on map row 6 (screen row 8): the square the
  // quest level's first step lands on, or where the bonus level starts, and
  // one more square beside it.
  struct Case {
    int stage, entrance_col, other_col;
  } const cases[] = {{kStageQuest, kEntranceCol + 1, kEntranceCol + 3},
                     {kStageBonus, kBonusStartCol, kBonusStartCol + 2}};
  for (const Case& c : cases) {
    for (int second = 0; second < 6; ++second) {
      door.clock().set_local(2024, 6, 15, 12, 0, second);
      Game& g = game();
      g.run.game_stage = c.stage;
      std::string row6 = "\xB3######";
      row6[c.entrance_col - kMapLeft - 1] = ' ';
      row6[c.other_col - kMapLeft - 1] = ' ';
      std::string item = "\xDA\xC4\xC4\xC4\xC4\xC4\xBF";
      for (int r = 1; r <= 7; ++r) item += "\r\n" + (r == 6 ? row6 : std::string("\xB3######"));
      item += "X";
      const std::string zones = std::string(7, '0');
      std::string zone_text = zones;
      for (int r = 1; r <= 7; ++r) zone_text += "\r\n" + zones;
      g.stage = StageState{};
      g.stage.map = read_map({item, zone_text, ""}, c.stage == kStageQuest, 0);
      g.stage.entrance_cell = screen_to_index(kEntranceRow, c.entrance_col, g.stage.map.width);
      place_items(g, 'o', 14, 2);
      const MapCell* entrance = g.stage.map.at(g.stage.entrance_cell);
      const MapCell* other = g.stage.map.at(screen_to_index(kEntranceRow, c.other_col, g.stage.map.width));
      ASSERT_TRUE(entrance && other);
      EXPECT_EQ(entrance->symbol, ' ') << "stage " << c.stage << ", second " << second;
      EXPECT_EQ(other->symbol, 'o') << "stage " << c.stage << ", second " << second;
    }
  }
}

TEST_F(Roaming, TheSquareKeptFreeIsTheOneTheCallerIsPutOn) {
  // The shipped quest and bonus levels: after the load, the first step from
  // the quest level's entrance, whatever the key, and the bonus level's
  // start both stand on the stage's entrance cell, which holds no item.
  for (int stage : {kStageQuest, kStageBonus}) {
    Game& g = game();
    g.run.game_stage = stage;
    ASSERT_EQ(door.run([&] { end_run_on_failure(load_stage(g, stage)); }), std::nullopt);
    ASSERT_TRUE(g.stage.map.holds(g.stage.entrance_cell)) << stage;
    EXPECT_EQ(g.stage.map.cells[g.stage.entrance_cell].symbol, ' ') << stage;
    if (stage == kStageQuest) {
      g.stage.pos_row += 1;  // a key south: the first step lands on the entrance cell anyway
      ASSERT_EQ(door.run([&] { move_step(g); }), std::nullopt);
    }
    EXPECT_EQ(screen_to_index(g.stage.pos_row, g.stage.pos_col, g.stage.map.width), g.stage.entrance_cell)
        << stage;
  }
}


// The figure's step changes the state and says what it did; the screen
// shows it afterwards, with the texts and their prompts.
TEST_F(Roaming, TheStepIsStateOnlyAndTheScreenShowsItAfter) {
  Game& g = entry_map("\xB3 ####\xB3\xB3");
  g.stage.pos_row = 3;
  g.stage.pos_col = 4;
  door.clear_sent();
  RoamerStep step;
  EXPECT_EQ(door.run([&] { step = step_roamer(g); }), std::nullopt);
  EXPECT_EQ(door.sent(), "");
  EXPECT_TRUE(step.moved);
  EXPECT_TRUE(step.first);
  EXPECT_TRUE(step.met);
  EXPECT_EQ(step.to, (ScreenPos{3, 4}));
  EXPECT_EQ(g.run.pit_open, 1);  // open before a line is shown
  EXPECT_EQ(g.run.roamer_met, 1);
  door.line().keys("y").pause_ms(1).keys("y");
  EXPECT_EQ(door.run([&] { show_roamer_step(step); }), std::nullopt);
  EXPECT_NE(door.sent().find("Something stirs in the dark"), std::string::npos);
  EXPECT_NE(door.sent().find("The pit / is open!"), std::string::npos);
  // A step that finds no square changes nothing and shows nothing.
  Game& walled = entry_map("\xB3######\xB3");
  walled.run = RunState{};
  walled.run.game_stage = kStageEntry;
  const RoamerStep none = step_roamer(walled);
  EXPECT_FALSE(none.moved || none.met);
  EXPECT_EQ(walled.run.roamer_row, 0);
}
}  // namespace
}  // namespace wray::game
