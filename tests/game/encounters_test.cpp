// The encounter rules on small literal maps: what each cell does to the
// player who enters it, and what it leaves behind.
#include "game/encounters.h"

#include <gtest/gtest.h>

#include "data/news.h"
#include "data/players.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "game/encounter_fixture.h"

namespace wray::game {
namespace {

constexpr char kCorner[] = "\xBF";
const std::string kHeart = "\x03", kPirate = "\xA8", kBarrier = "\xF7", kHand = "\xE3",
                  kKey = "\x14", kHorse = "\xEA", kChest = "\xB0", kFairy = "\x9F";

// A map of one open row under a top row of blanks, `width` wide.
std::vector<std::string> one_row(const std::string& row) {
  return {std::string(row.size(), ' ') + kCorner, row + " "};
}
std::vector<std::string> zeros(const std::string& row) {
  return {std::string(row.size() + 1, '0'), std::string(row.size() + 1, '0')};
}

TEST(Encounters, AFullPlayerLeavesTheRootWhereItLies) {
  EncounterFixture f;
  f.load(kStageQuest, one_row(" " + kHeart + kHeart), zeros("   "), {});
  f.place(1, 0);
  f.move(kEast);
  EXPECT_EQ(f.col(), 1);  // accepted either way
  EXPECT_EQ(f.cell(1, 1).symbol, 3);
  EXPECT_EQ(f.g().stage.potion_count, 3);
  f.g().stage.potion_count = 2;
  f.move(kEast);
  EXPECT_EQ(f.col(), 2);
  EXPECT_EQ(f.cell(1, 2).symbol, ' ');
  EXPECT_EQ(f.g().stage.potion_count, 3);
}

TEST(Encounters, ThePirateTakesOnlyWhatIsThere) {
  struct Case {
    const char* what;
    host::HostEarnings before;
  };
  host::HostEarnings nothing, little, plenty;
  little.gold = 9;
  little.charm = 4;
  plenty.gems = 2;
  plenty.attack = 1;
  plenty.defence = 1;
  plenty.charm = 7;
  plenty.gold = 30;
  const Case cases[] = {{"nothing", nothing}, {"little", little}, {"plenty", plenty}};
  for (const Case& c : cases) {
    for (int second = 0; second < 12; ++second) {  // twelve seconds, twelve draws
      EncounterFixture f;
      f.door().clock().set_local(2024, 6, 15, 12, 0, second);
      f.load(kStageQuest, one_row(" " + kPirate), zeros("  "), {});
      f.place(1, 0);
      f.gains() = c.before;
      f.move(kEast);
      const host::HostEarnings& a = f.gains();
      const host::HostEarnings& b = c.before;
      const int changes = (a.gems != b.gems) + (a.attack != b.attack) + (a.defence != b.defence) +
                          (a.charm != b.charm) + (a.gold != b.gold);
      const bool one_taken = (a.gems == b.gems - 1) || (a.attack == b.attack - 1) ||
                             (a.defence == b.defence - 1) || (a.charm == b.charm - 5) ||
                             (a.gold == b.gold - 10) || a.gold == 0;
      EXPECT_LE(changes, 1) << c.what << " second " << second;
      EXPECT_TRUE(one_taken) << c.what << " second " << second;
      EXPECT_GE(a.gems, 0);
      EXPECT_GE(a.charm, 0);
      EXPECT_GE(a.gold, 0);
      if (c.before.gold < 10 && c.before.gems == 0 && c.before.charm < 5) {
        EXPECT_EQ(a.gold, 0);
        EXPECT_EQ(f.door().row(19), "The Bloody Hook snatches all your gold and disappears.");
      }
      EXPECT_EQ(f.cell(1, 1).symbol, ' ');
    }
  }
}

TEST(Encounters, RescueNameLettersInAndOutOfOrder) {
  struct Case {
    const char* letters;
    long experience;
    int colour;  // of the slots on the panel
  } const cases[] = {
      {"ROZAZUDA", 8 * 20 + 25, 11},
      {"ORZAZUDA", 8 * 20, 4},
      {"ROZAZUAD", 8 * 20, 11},  // the last two out of order: the first six stay cyan
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    f.door().line().keys("\r").hold_open();  // the in-order bonus waits for a key
    f.load(kStageQuest, one_row(std::string(" ") + c.letters), zeros("         "), {});
    f.place(1, 0);
    for (int i = 0; i < 8; ++i) f.move(kEast);
    EXPECT_EQ(f.col(), 8) << c.letters;
    EXPECT_EQ(f.gains().experience, c.experience) << c.letters;
    EXPECT_EQ(f.door().row(8).substr(68), "ROZAZUDA") << c.letters;
    EXPECT_EQ(f.door().attr_at(8, 69), c.colour) << c.letters;
    EXPECT_EQ(f.cell(1, 3).state, kCellUsedUp) << c.letters;
    // A taken letter gives nothing more.
    f.move(kWest);
    EXPECT_EQ(f.gains().experience, c.experience) << c.letters;
  }
}

TEST(Encounters, TheBarrierHurtsAndRefusesEveryTime) {
  EncounterFixture f;
  f.load(kStageQuest, one_row(" " + kBarrier), zeros("  "), {});
  f.place(1, 0);
  for (int potions : {2, 1}) {
    f.move(kEast);
    EXPECT_EQ(f.col(), 0);
    EXPECT_EQ(f.g().stage.potion_count, potions);
    EXPECT_EQ(f.g().run.blocked_dir, 0);  // so the next press tries again
    EXPECT_EQ(f.shown(1, 1), 247);        // drawn again after the hit
  }
  EXPECT_EQ(f.g().run.health_lost, 1);
}

TEST(Encounters, AHandCostsAPotionAndIsGone) {
  EncounterFixture f;
  f.load(kStageQuest, one_row(" " + kHand), zeros("  "), {});
  f.place(1, 0);
  f.move(kEast);
  EXPECT_EQ(f.col(), 1);
  EXPECT_EQ(f.g().stage.potion_count, 2);
  EXPECT_EQ(f.cell(1, 1).symbol, ' ');
  EXPECT_EQ(f.g().run.skip_player_glyph, 0);  // used by this very move step
  EXPECT_NE(f.shown(1, 1), 2);                // no player glyph drawn after the hit
}

TEST(Encounters, FootprintsOnTheBonusLevelAndOnTheEntryLevelOnceThePitIsOpen) {
  struct Case {
    const char* what;
    int stage, pit_open;
    bool footprints;
  } const cases[] = {
      {"bonus level", kStageBonus, 0, true},
      {"entry level, pit open", kStageEntry, 1, true},
      {"entry level, pit closed", kStageEntry, 0, false},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    f.load(c.stage, one_row("  o "));
    f.g().run.pit_open = c.pit_open;
    f.place(1, 0);
    f.move(kEast);
    f.move(kEast);  // the gold bag
    EXPECT_EQ(f.col(), 2) << c.what;
    for (int col : {1, 2}) {
      EXPECT_EQ(f.cell(1, col).symbol, c.footprints ? 232 : ' ') << c.what << " " << col;
    }
    if (c.footprints) {
      EXPECT_EQ(f.cell(1, 1).fg, 9);
    }
    f.move(kWest);  // back over the path: refused on footprints
    EXPECT_EQ(f.col(), c.footprints ? 2 : 1) << c.what;
  }
}

TEST(Encounters, WaterWithTheCallersOwnHorseThenTheQuestHorse) {
  EncounterFixture f;
  f.load(kStageQuest, one_row("~ " + kHorse), zeros("   "), {});
  f.place(1, 1);
  f.gains().horse = 1;
  f.move(kWest);
  EXPECT_EQ(f.col(), 1);  // refused: the horse drowned
  EXPECT_EQ(f.gains().horse, 0);
  f.move(kEast);
  EXPECT_EQ(f.g().stage.water_pass, 1);
  EXPECT_EQ(f.gains().horse, 1);
  EXPECT_EQ(f.cell(1, 2).state, kCellUsedUp);
  f.move(kWest);
  f.move(kWest);
  EXPECT_EQ(f.col(), 0);  // across the water now
  // Without any horse the water stays shut; on the bonus level silently.
  EncounterFixture bonus;
  bonus.load(kStageBonus, one_row("~ "));
  bonus.place(1, 1);
  bonus.gains().horse = 1;
  bonus.move(kWest);
  EXPECT_EQ(bonus.col(), 1);
  EXPECT_EQ(bonus.gains().horse, 1);
}

TEST(Encounters, TheLockedDoorWantsTheKeyThenOpensItsZone) {
  EncounterFixture f;
  f.load(kStageQuest, {std::string("    ") + kCorner, kKey + " \\  "}, {"00000", "00011"},
         {"     ", "  1  "});
  f.place(1, 1);
  EXPECT_EQ(f.cell(1, 3).state, kCellHidden);
  f.move(kEast);
  EXPECT_EQ(f.col(), 1);  // locked
  f.move(kWest);
  EXPECT_EQ(f.g().stage.door_key, 1);
  EXPECT_EQ(f.cell(1, 0).state, kCellUsedUp);
  f.move(kEast);
  f.move(kEast);
  EXPECT_EQ(f.col(), 2);
  EXPECT_EQ(f.g().stage.door_key, 2);
  EXPECT_EQ(f.cell(1, 3).state, kCellVisible);
  EXPECT_EQ(f.cell(1, 2).state, kCellDoorUsed);
  // Through the used door again: monsters that are away are erased from now on.
  f.move(kEast);
  f.move(kWest);
  EXPECT_EQ(f.g().run.force_erase, 1);
}

TEST(Encounters, TheChestWithoutKeyWithAFairyAndTheFairyAsChestKey) {
  EncounterFixture f;
  f.load(kStageQuest, one_row(kChest + " " + kFairy), zeros("   "), {});
  f.place(1, 1);
  f.move(kWest);  // no key, no fairy
  EXPECT_EQ(f.col(), 1);
  f.gains().fairy = 1;
  f.move(0);      // a standing turn lifts the block of the refused direction
  f.move(kWest);  // the fairy tries the lock and is lost
  EXPECT_EQ(f.col(), 1);
  EXPECT_EQ(f.gains().fairy, 0);
  f.move(kEast);  // ƒ on the quest level is the chest key, and a fairy
  EXPECT_EQ(f.col(), 2);
  EXPECT_EQ(f.g().stage.chest_key, 1);
  EXPECT_EQ(f.gains().fairy, 1);
  EXPECT_EQ(f.cell(1, 2).symbol, ' ');
}

TEST(Encounters, TheFairyOffTheQuestLevel) {
  EncounterFixture f;
  f.load(kStageEntry, one_row(" " + kFairy));
  f.place(1, 0);
  f.move(kEast);
  EXPECT_EQ(f.gains().fairy, 1);
  EXPECT_EQ(f.cell(1, 1).symbol, ' ');
}

TEST(Encounters, TheClosedPitOnlyTalks) {
  EncounterFixture f;
  f.door().line().keys("\r").hold_open();
  f.load(kStageEntry, one_row(" /"));
  f.place(1, 0);
  f.move(kEast);
  EXPECT_EQ(f.col(), 1);  // the player stands on the pit
  EXPECT_EQ(f.g().run.game_stage, kStageEntry);
  EXPECT_EQ(f.cell(1, 1).symbol, '/');
}

TEST(Encounters, WallsCratesAndTheSpookOffTheQuestLevelRefuse) {
  for (const char* wall : {"\xB2", "\xFE", "#", "\xEF", "\x9A", "\xE8", "\x0F"}) {
    EncounterFixture f;
    f.load(kStageEntry, one_row(std::string(" ") + wall));
    f.place(1, 0);
    f.move(kEast);
    EXPECT_EQ(f.col(), 0) << int(static_cast<unsigned char>(*wall));
    EXPECT_EQ(f.g().run.blocked_dir, kEast);
  }
}

TEST(Hurt, EachMonsterHasItsLineAndTheThirdHitKills) {
  struct Case {
    const char* symbol;
    const char* line;  // row 18; "" where a numbered text speaks
  } const cases[] = {
      {"\xE0", "\"You have been shredded by the Piranha,\" moans The Wraylen."},
      {"*", "\"You have succumbed to the Will-O-Wisp's poisons!\" moans The Wraylen."},
      {"\x15", "\"The Rolling Blade has just sliced you to ribbons!\" moans The Wraylen."},
      {"\x0E", "\"The Harpy has just grumbled you to your doom!\" moans The Wraylen."},
      {"\x99", ""}, {"\xEE", ""}, {"\xEB", ""}, {"\x1E", ""}, {"\x9A", ""},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    // Lurkers of digit 2 are out at phase 0, as are the others of digit 0.
    const bool lurker = c.symbol[0] == '\x0E' || c.symbol[0] == '\x9A';
    const std::string digit = lurker ? "2" : "0";
    f.load(kStageQuest, one_row(std::string(" ") + c.symbol), zeros("  "), {"   ", " " + digit + " "});
    f.place(1, 0);
    f.move(kEast);
    EXPECT_EQ(f.g().stage.potion_count, 2) << c.symbol;
    if (*c.line) EXPECT_EQ(f.door().row(18), c.line);
    else EXPECT_NE(f.door().row(18), "") << int(static_cast<unsigned char>(*c.symbol));
  }
}

// The hit that finds the last potion ends the game, with the news line of
// the monster that struck; a hit that names no monster brings no news.
TEST(Hurt, TheLastPotionGoneTheGameEndsWithItsNews) {
  struct Case {
    const char* symbol;
    const char* news;
  } const cases[] = {
      {"\xE3", "`b r`The Severed Hand `b m`tickled `b c`Rayo `b m`silly in `b c`Pit."},
      {"\x99", "`b r`The Zombie `b m`ended `b c`Rayo's `b m`quest in `b c`Pit."},
      {"\x1E", "`b c`Rayo `b m`was crushed between the `b r`Spiked Walls `b m`at `b c`Pit."},
      {"\xE0", ""},  // the piranha
      {"\xF7", ""},  // the barrier
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    EXPECT_FALSE(data::open_run_tables(1).failed());  // the news table, made when missing
    visit_state().player_alias = "Rayo";
    data::news_buffer().clear();
    f.load(kStageQuest, one_row(std::string(" ") + c.symbol), zeros("  "), {"   ", " 0 "});
    f.g().stage.quest_name = "Pit";
    f.g().stage.potion_count = 1;
    f.place(1, 0);
    f.door().line().keys("\r\r\r\r\r\r");
    const std::optional<int> ended = f.door().run([&] { f.move(kEast); });
    EXPECT_TRUE(ended.has_value()) << c.news;  // the game is over
    EXPECT_EQ(data::news_buffer(), c.news);
  }
}

TEST(Encounters, TheSkeletonEndsTheGame) {
  EncounterFixture f;
  EXPECT_FALSE(data::open_run_tables(1).failed());  // the news table, made when missing
  visit_state().player_alias = "Rayo";
  f.load(kStageEntry, one_row(" \x9D"));
  f.place(1, 0);
  f.door().line().keys("y\r\r\r\r");
  const std::optional<int> ended = f.door().run([&] { f.move(kEast); });
  EXPECT_TRUE(ended.has_value());
  EXPECT_EQ(data::news_buffer(),
            "`m`Rayo `b m`was gobbled by a `gy`Skeleton `b m`in the `b c`Cemetery.");
}

// An item's line: the text, the printer's blank, then the number.
TEST(Encounters, ItemLinesHaveOneBlankBeforeTheirNumber) {
  struct Case {
    const char* item;
    const char* line_part;
  } const cases[] = {
      {"\x04", "Gems won so far: 1"},
      {"%", " won so far: 1."},
      {"\xF0", "Experience up by 5 for a total of "},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    f.load(kStageQuest, one_row(std::string(" ") + c.item), zeros("  "), {});
    f.place(1, 0);
    f.move(kEast);
    const std::string line = f.door().row(18);
    EXPECT_NE(line.find(c.line_part), std::string::npos) << line;
    EXPECT_EQ(line.find("  "), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace wray::game

namespace wray::game {
namespace {

// A pick-up changes the run's gains and says what happened; nothing reaches
// the screen until the turn shows it.
TEST(Pickups, ThePickUpChangesTheGainsFirstAndDrawsNothing) {
  using What = Pickup::What;
  struct Case {
    const char* what;
    int kind;
    host::HostEarnings before;
    What result;
    std::int32_t amount;
  };
  host::HostEarnings none, one_fairy;
  one_fairy.fairy = 1;
  const Case cases[] = {
      {"a gem", 4, none, What::kGem, 1},
      {"a fairy joins", 7, none, What::kFairyJoins, 0},
      {"a second fairy's trick begins", 7, one_fairy, What::kFairyTrick, 0},
      {"the experience", 6, none, What::kExperience, 5},
      {"the skeleton", 8, none, What::kSkeleton, 0},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    f.gains() = c.before;
    f.door().clear_sent();
    const Pickup p = take_pickup(c.kind);
    EXPECT_EQ(f.door().sent(), "") << c.what;
    EXPECT_EQ(p.what, c.result) << c.what;
    EXPECT_EQ(p.amount, c.amount) << c.what;
  }
  // The state is what the drawing shows afterwards.
  EncounterFixture f;
  const Pickup gem = take_pickup(4);
  EXPECT_EQ(f.gains().gems, 1);
  const Pickup fairy = take_pickup(7);
  EXPECT_EQ(f.gains().fairy, 1);
  EXPECT_EQ(fairy.what, Pickup::What::kFairyJoins);
  show_pickup(gem);
  EXPECT_NE(f.door().row(18).find("Gems won so far: 1"), std::string::npos);
}

// With nothing else to take the Bloody Hook takes all the gold: the gold is
// gone before the lines say so, and the panel shows the nought.
TEST(Pickups, TheHooksTakeIsStateThenLines) {
  EncounterFixture f;
  f.gains().gold = 9;
  f.door().clear_sent();
  const Pickup p = take_pickup(3);
  EXPECT_EQ(p.what, Pickup::What::kHookTakesAll);
  EXPECT_EQ(f.gains().gold, 0);
  EXPECT_EQ(f.door().sent(), "");
  show_pickup(p);
  EXPECT_EQ(f.door().row(19), "The Bloody Hook snatches all your gold and disappears.");
  EXPECT_EQ(f.door().row(5).substr(66), "          0");  // the panel's gold
}

}  // namespace
}  // namespace wray::game
