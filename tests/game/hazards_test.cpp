// The hazard pass and the hit rules on small quest maps: which monsters
// show, when they hurt, and how the hands crawl.
#include "game/hazards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/map_draw.h"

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


// The pass changes the state and returns what changed; it draws nothing
// until the turn shows the step.
TEST(HazardStep, EachMonsterInScopeChangesByItsFamilysRule) {
  using Kind = HazardChange::Kind;
  struct Case {
    const char* what;
    std::string symbol;
    char digit;
    int phase, prev;
    std::optional<Kind> change;
  } const cases[] = {
      {"a zombie comes out", kZombie, '1', 1, 0, Kind::kShown},
      {"a zombie has just gone", kZombie, '1', 2, 1, Kind::kHidden},
      {"a zombie still away", kZombie, '3', 1, 0, std::nullopt},
      {"a piranha dives", kPiranha, '1', 2, 1, Kind::kUnderWater},
      {"a wall closes", kSpikes, '1', 1, 0, Kind::kClosed},
      {"a wall opens", kSpikes, '2', 1, 2, Kind::kHidden},
      {"a harpy on its phase", kHarpy, '2', 0, 1, Kind::kShown},
      {"a harpy off its phase", kHarpy, '2', 1, 0, Kind::kHidden},
      {"a harpy of no rhythm", kHarpy, '4', 4, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    EncounterFixture f;
    load_row(f, "  " + c.symbol, std::string("  ") + c.digit);
    f.place(1, 0);
    f.g().stage.hazard_phase = c.phase;
    f.g().stage.hazard_phase_prev = c.prev;
    f.door().clear_sent();
    const HazardStep step = step_hazards(f.g());
    EXPECT_EQ(f.door().sent(), "") << c.what;  // state only
    if (!c.change) {
      EXPECT_TRUE(step.changes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(step.changes.size(), 1u) << c.what;
    EXPECT_EQ(step.changes[0].kind, *c.change) << c.what;
    EXPECT_EQ(step.changes[0].index, f.g().stage.map.width + 2) << c.what;
    EXPECT_EQ(step.fatal_hit(), nullptr) << c.what;
  }
}

// A hand walled in on three sides, the player on its only way out; the
// seconds are tried until the hand's draw sends it onto the player.
struct WalledHand {
  EncounterFixture f;
  WalledHand() {
    f.load(kStageQuest, {std::string("#####") + kCorner, "#" + kHand + "    ", "######"},
           {"000000", "000000", "000000"}, {});
    f.place(1, 2);
  }
  HazardStep step_until_it_crawls() {
    for (int second = 0; second < 60; ++second) {
      f.door().clock().set_local(2024, 6, 15, 12, 0, second);
      HazardStep step = step_hazards(f.g());
      if (!step.changes.empty() && step.changes[0].kind == HazardChange::Kind::kHandLeft) return step;
    }
    return {};
  }
};

TEST(HazardStep, AHandReachingThePlayerIsAHitOfTheStepShownAfterIt) {
  using Kind = HazardChange::Kind;
  WalledHand w;
  EncounterFixture& f = w.f;
  f.door().clear_sent();
  const HazardStep step = w.step_until_it_crawls();
  const int from = f.g().stage.map.width + 1, to = from + 1;
  ASSERT_EQ(step.changes.size(), 3u);
  EXPECT_EQ(step.changes[0].kind, Kind::kHandLeft);
  EXPECT_EQ(step.changes[0].index, from);
  EXPECT_EQ(step.changes[1].kind, Kind::kHandCame);
  EXPECT_EQ(step.changes[1].index, to);
  EXPECT_EQ(step.changes[2].kind, Kind::kHit);
  const Hit& hit = step.changes[2].hit;
  EXPECT_FALSE(hit.fatal);
  EXPECT_EQ(hit.by, kBlank);  // a spent hand names no monster
  EXPECT_EQ(hit.potions_left, 2);
  // The state has changed; the screen has not.
  EXPECT_EQ(f.g().stage.potion_count, 2);
  EXPECT_EQ(f.g().run.health_lost, 1);
  EXPECT_EQ(f.cell(1, 1).symbol, ' ');
  EXPECT_EQ(f.cell(1, 2).symbol, ' ');
  EXPECT_EQ(f.door().sent(), "");
  show_hazards(f.g(), step);
  EXPECT_EQ(f.shown(1, 1), ' ');
  EXPECT_NE(f.shown(1, 2), ' ');  // the hurt mark on the player
  EXPECT_NE(f.door().row(17), "");  // the hurt line
  EXPECT_EQ(f.door().row(18), "");  // no monster named
  EXPECT_EQ(f.door().row(7).substr(55), "Potions:           2/3");
}

// With one potion left a hand's hit is fatal: the pass ends there, so a
// monster that would have come out is not in the step, and the potion stays.
TEST(HazardStep, AFatalHitEndsTheStep) {
  WalledHand w;
  EncounterFixture& f = w.f;
  f.g().stage.potion_count = 1;
  MapCell& zombie = f.cell(1, 4);
  zombie.symbol = 153;
  zombie.link = '0';
  const HazardStep step = w.step_until_it_crawls();
  ASSERT_NE(step.fatal_hit(), nullptr);
  EXPECT_EQ(step.changes.back().kind, HazardChange::Kind::kHit);
  EXPECT_EQ(step.changes.size(), 3u);  // the zombie out at 0 is not there
  EXPECT_EQ(f.g().stage.potion_count, 1);
  EXPECT_EQ(f.g().run.health_lost, 0);
}

// Drawing a screen changes no state: the hands stay where they are and the
// potions as they were, however often the map and the panel are drawn.
TEST(HazardStep, DrawingTheScreenLeavesHandsAndPotionsAsTheyWere) {
  WalledHand w;
  EncounterFixture& f = w.f;
  const std::vector<MapCell> cells = f.g().stage.map.cells;
  std::string first;
  for (int time = 0; time < 2; ++time) {
    f.door().clear_sent();
    for (int second = 0; second < 60; second += 7) {
      f.door().clock().set_local(2024, 6, 15, 12, 0, second);
      draw_map_cells(f.g());
      show_hazards(f.g(), HazardStep{});
      draw_over_map(f.g());
    }
    if (time == 0) first = f.door().sent();
  }
  EXPECT_EQ(f.door().sent(), first);
  EXPECT_EQ(f.shown(1, 1), 227);
  EXPECT_EQ(f.g().stage.potion_count, 3);
  EXPECT_EQ(f.g().run.health_lost, 0);
  ASSERT_EQ(f.g().stage.map.cells.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(f.g().stage.map.cells[i].symbol, cells[i].symbol) << i;
}
}  // namespace
}  // namespace wray::game
