// The stages and their maps from the quest table, and what a won quest pays.
#pragma once

#include <cstdint>

#include "frame/outcome.h"
#include "game/game_state.h"

namespace wray::game {

// Quest-table records each stage loads.
inline constexpr int kEntryMapBase = 90;   // 91 to 97
inline constexpr int kEntryMaps = 7;
inline constexpr int kBonusMapBase = 50;   // 51 to 54
inline constexpr int kBonusMaps = 4;
inline constexpr int kPrivilegedQuest = 26;

// What each stage scatters on random blank cells at its load, in order.
struct Placement {
  unsigned char symbol;
  int colour;
  int count;  // -1: the Mandragora roots the pit fall earned (0 to 3)
};

inline constexpr Placement kEntryItems[] = {
    {157, 7, 5}, {239, 15, 20}, {6, 2, 10}, {4, 1, 2}, {'o', 14, 10}};
inline constexpr Placement kQuestItems[] = {
    {4, 1, 2}, {'o', 14, 25}, {3, 12, -1}, {240, 6, 1}, {'%', 6, 2}, {168, 12, 5}};
inline constexpr Placement kBonusItems[] = {{157, 6, 3}, {239, 15, 5}, {6, 2, 5},   {4, 1, 4},
                                     {'o', 14, 25}, {240, 6, 1}, {'%', 6, 2}, {159, 13, 2},
                                     {234, 6, 2}};

// Loads stage `stage` (1, 3 or 4) from the quest table: the map, its name,
// the placed items, the start position, and draws the game. A quest record
// the game cannot play (or a quest table that cannot be read) is reported
// with a message and a log line and stops the visit.
Outcome load_stage(Game& g, int stage);

enum WonKind : int { kWonCaptive = 1, kWonChest = 2 };
// The quest is won: experience, gold, news, then the bonus level for a
// player never hurt on this run, or the end of the game.
void quest_won(Game& g, int kind);

enum GoldKind : int { kGoldBag = 1, kGoldRescue = 2, kGoldChest = 3 };
// Random gold of the kind added to the run's gains and shown at the cursor;
// take_gold_reward draws and adds it, show_gold_reward shows it.
void gold_reward(Game& g, int kind);
std::int32_t take_gold_reward(int kind);
void show_gold_reward(int kind, std::int32_t gold);

// Adds to the caller's P_EXPER and to the run's gains; refresh 1 redraws
// the experience line of the panel.
void add_experience(std::int32_t amount, int refresh);

}  // namespace wray::game
