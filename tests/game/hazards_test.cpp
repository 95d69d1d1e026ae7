// The hazard pass and the hit rules on small quest maps: which monsters
// show, when they hurt, and how the hands crawl.
#include "game/hazards.h"

#include <gtest/gtest.h>

#include "game/encounter_fixture.h"

namespace wray::game {
namespace {

constexpr char kCorner[] = "\xBF";
const std::string kZombie = "\x99", kPiranha = "\xE0", kSpikes = "\x1E", kHand = "\xE3",
                  kHarpy = "\x0E";

// Steps the clock until it stands at `phase` (rising).
void clock_to(Game& g, int phase) {
  g.stage.hazard_phase = phase;
  g.stage.hazard_phase_prev = phase > 0 ? phase - 1 : 0;
  g.run.hazard_falling = 0;
}

// One row of a quest map with its phase digits; every cell in zone 0.
void load_row(EncounterFixture& f, const std::string& row, const std::string& digits) {
  f.load(kStageQuest, {std::string(row.size(), ' ') + kCorner, row + " "},
         {std::string(row.size() + 1, '0'), std::string(row.size() + 1, '0')},
         {std::string(row.size() + 1, ' '), digits + " "});
}

TEST(Hazards, SpikedWallsHurtWhenClosed) {
  struct Case {
    int phase;
    int potions;
  } const cases[] = {{3, 3}, {4, 2}, {5, 2}, {0, 3}};
  for (const Case& c : cases) {
    EncounterFixture f;
    load_row(f, " " + kSpikes, " 4");
    f.place(1, 0);
    clock_to(f.g(), c.phase);
    f.move(kEast);
    EXPECT_EQ(f.col(), 1) << c.phase;  // accepted, hurt or not
    EXPECT_EQ(f.g().stage.potion_count, c.potions) << c.phase;
  }
}

TEST(Hazards, LurkersHurtOnTheirPhasesAndTimedMonstersOnTheirDigit) {
  struct Case {
    std::string symbol;
    char digit;
    int phase;
    bool hurts;
  } const cases[] = {
      {kHarpy, '5', 1, true},  {kHarpy, '5', 2, false}, {kHarpy, '2', 4, true},
      {kHarpy, '4', 4, false}, {kZombie, '3', 3, true}, {kZombie, '3', 2, false},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    load_row(f, " " + c.symbol, std::string(" ") + c.digit);
    f.place(1, 0);
    clock_to(f.g(), c.phase);
    f.move(kEast);
    EXPECT_EQ(f.g().stage.potion_count, c.hurts ? 2 : 3) << c.digit << " at " << c.phase;
  }
}

// A zombie of digit 1 under the player: the clock brings it up in the
// pass; the next turn hurts unless it takes the player elsewhere.
TEST(Hazards, AMonsterComingUpOnThePlayersSquare) {
  struct Case {
    const char* what;
    int direction;  // of the next turn, after its clock step
    int potions;
  } const cases[] = {
      {"stays (out of bounds north)", kNorth, 2},
      {"moves away east", kEast, 3},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    // On the map's top row, so that north is out of bounds: a standing turn.
    f.load(kStageQuest, {kZombie + "  " + kCorner}, {"0000"}, {"1   "});
    f.place(0, 0);
    clock_to(f.g(), 0);
    hazard_turn(f.g());  // to 1: the zombie appears on the player
    EXPECT_EQ(f.g().stage.hazard_on_player, 1) << c.what;
    EXPECT_EQ(f.shown(0, 0), 153) << c.what;
    hazard_turn(f.g());  // to 2: it has gone again
    f.move(c.direction);
    EXPECT_EQ(f.g().stage.potion_count, c.potions) << c.what;
  }
}

TEST(Hazards, APiranhaThatIsAwayShowsAsWater) {
  EncounterFixture f;
  load_row(f, "  " + kPiranha + kZombie, "  11");
  f.place(1, 0);
  clock_to(f.g(), 0);
  hazard_turn(f.g());
  EXPECT_EQ(f.shown(1, 2), 224);
  EXPECT_EQ(f.shown(1, 3), 153);
  hazard_turn(f.g());  // just gone
  EXPECT_EQ(f.shown(1, 2), '~');
  EXPECT_EQ(f.door().attr_at(kMapTop + 1, kMapLeft + 3), 9);
  EXPECT_EQ(f.shown(1, 3), ' ');
}

TEST(Hazards, AfterAUsedDoorEveryMonsterAwayIsErased) {
  for (int force : {0, 1}) {
    EncounterFixture f;
    load_row(f, "  " + kZombie, "  4");
    f.place(1, 0);
    f.g().run.force_erase = force;
    clock_to(f.g(), 1);
    // Something left on the monster's square from before.
    door_set_cursor(kMapTop + 1, kMapLeft + 3);
    door_printf("?");
    hazard_pass(f.g());
    EXPECT_EQ(f.shown(1, 2), force ? ' ' : '?') << force;
  }
}

TEST(Hazards, OnlyTheFirstFiveHandsCrawl) {
  EncounterFixture f;
  // Seven hands with room on every side, the player far from them.
  const std::string hands = " " + kHand + " " + kHand + " " + kHand + " " + kHand + " " + kHand +
                            " " + kHand + " " + kHand + "  ";
  const std::string blank(hands.size(), ' ');
  const std::string zones(hands.size() + 1, '0');
  f.load(kStageQuest, {blank + kCorner, blank + " ", hands + " ", blank + " ", blank + " "},
         {zones, zones, zones, zones, zones}, {});
  f.place(4, 0);
  hazard_pass(f.g());
  int moved = 0;
  for (int h = 0; h < 7; ++h) {
    const bool still = f.cell(2, 1 + 2 * h).symbol == 227;
    if (h >= 5) {
      EXPECT_TRUE(still) << "hand " << h;
    }
    moved += !still;
  }
  EXPECT_EQ(moved, 5);
  int hands_now = 0;
  for (const MapCell& c : f.g().stage.map.cells) hands_now += c.symbol == 227;
  EXPECT_EQ(hands_now, 7);
}

TEST(Hazards, AHandReachingThePlayerStrikesAndIsSpent) {
  EncounterFixture f;
  // A hand with walls on three sides: its only way is onto the player.
  // (Hands keep out of the map's two rightmost columns.)
  f.load(kStageQuest, {std::string("#####") + kCorner, "#" + kHand + "    ", "######"},
         {"000000", "000000", "000000"}, {});
  f.place(1, 2);
  for (int second = 0; second < 60 && f.cell(1, 1).symbol == 227; ++second) {
    f.door().clock().set_local(2024, 6, 15, 12, 0, second);
    hazard_pass(f.g());
  }
  EXPECT_EQ(f.g().stage.potion_count, 2);
  EXPECT_EQ(f.cell(1, 1).symbol, ' ');
  EXPECT_EQ(f.cell(1, 2).symbol, ' ');  // the hand is spent on the player
  EXPECT_EQ(f.door().row(18), "");      // a blank hurt: no monster named
}

// Zone 1 lies behind a door (/) that opens it; its zombie is shown only
// while the player is in zone 1, stands in the door, or is below the map.
TEST(Hazards, ThePassDrawsThePlayersZoneAndTheZoneBehindTheDoor) {
  struct Case {
    const char* where;
    int r, c;  // the player's map square; r 14 is below the map's bounds
    bool drawn;
  } const cases[] = {
      {"in zone 0", 1, 0, false},
      {"in the door", 1, 1, true},
      {"in zone 1", 1, 3, true},
      {"below the map", 14, 0, true},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    f.load(kStageQuest, {std::string("     ") + kCorner, " /" + kZombie + "   "}, {"000000", "001111"},
           {"      ", " 11   "});
    for (MapCell& cell : f.g().stage.map.cells) cell.state = kCellVisible;  // all revealed
    f.place(c.r, c.c);
    clock_to(f.g(), 1);
    hazard_pass(f.g());
    EXPECT_EQ(f.shown(1, 2) == 153, c.drawn) << c.where;
  }
}

}  // namespace
}  // namespace wray::game
