// Game screens outside the map: the entry menu's redraw, the status
// panel's lines, the game menu and the symbol legend.
#include <gtest/gtest.h>

#include "app/visit.h"
#include "frame/modules.h"
#include "frame/run_values.h"
#include "game/game.h"
#include "game/panel.h"
#include "game/play.h"
#include "game/talk_fixture.h"

namespace wray::test {
namespace {

using EntryMenu = TalkFixture;

// The sysop's chat over the entry menu redraws the screen in charge: before
// a game has started, that is the entry menu, not an empty map.
TEST_F(EntryMenu, ARedrawBeforeTheGameDrawsTheEntryMenu) {
  EXPECT_EQ(door.run([] { gamecall("redraw", 0); }), std::nullopt);
  EXPECT_EQ(door.row(19), "At the mouth of the Murkdelve a cold wind sniffs at your boots.");
  EXPECT_NE(door.row(22).find("[!] ZuzoDuze"), std::string::npos);
  EXPECT_EQ(door.char_at(1, 1), ' ');  // no map frame
}

}  // namespace
}  // namespace wray::test

namespace wray::test {
namespace {

using Panel = TalkFixture;

TEST_F(Panel, PotionsOnTheQuestLevelAndTheLettersTaken) {
  game::Game& g = game::game();
  g.run.game_stage = game::kStageQuest;
  g.stage.potion_count = 2;
  g.stage.letter_taken[0] = g.stage.letter_taken[2] = g.stage.letter_taken[7] = true;
  EXPECT_EQ(door.run([&] {
              game::show_potions(g);
              game::show_letters(g);
            }),
            std::nullopt);
  EXPECT_EQ(door.row(7).substr(55), "Potions:           2/3");
  EXPECT_EQ(door.char_at(8, 69), 'R');
  EXPECT_EQ(door.char_at(8, 70), ' ');
  EXPECT_EQ(door.char_at(8, 71), 'Z');
  EXPECT_EQ(door.char_at(8, 76), 'A');
  // Off the quest level there is no potion line.
  g.run.game_stage = game::kStageBonus;
  door_clr_scr();
  EXPECT_EQ(door.run([&] { game::show_potions(g); }), std::nullopt);
  EXPECT_EQ(door.row(7), "");
}

}  // namespace
}  // namespace wray::test

namespace wray::test {
namespace {

using Terminate = TalkFixture;

// Any answer but yes goes back to the game with the question's row cleared:
// nothing of the question may stay on the message lines.
TEST_F(Terminate, ANoLeavesNothingOfTheQuestion) {
  door.line().keys("n");
  EXPECT_EQ(door.run([] { game::terminate_character(); }), std::nullopt);
  EXPECT_NE(door.sent().find("Terminate your character?"), std::string::npos);
  for (int row = 17; row <= 23; ++row) EXPECT_EQ(door.row(row), "") << row;
}

}  // namespace
}  // namespace wray::test

namespace wray::test {
namespace {

using Legend = TalkFixture;

// M then K: the legend takes the rows the menu wrote, in and out of LORD
// (the menu has five rows outside LORD, six in it).
TEST_F(Legend, ReplacesEveryRowOfTheGameMenu) {
  for (bool igm : {false, true}) {
    run_values().igm_mode = igm;
    door_clr_scr();
    EXPECT_EQ(door.run([] {
                game::show_game_menu();
                game::show_legend();
              }),
              std::nullopt);
    EXPECT_EQ(door.char_at(17, 1), 0x01) << igm;  // ☺=CAPTIVE
    EXPECT_NE(door.row(19).find("\xE8=FOOTPRINT"), std::string::npos) << igm;  // the trail behind the caller
    EXPECT_NE(door.row(20).find("=STRENGTH"), std::string::npos) << igm;
    for (int row = 21; row <= 23; ++row) EXPECT_EQ(door.row(row), "") << "igm " << igm << ", row " << row;
  }
  run_values().igm_mode = false;
}

}  // namespace
}  // namespace wray::test
