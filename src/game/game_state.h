// The dungeon game's state, grouped by how long it lives:
//
//   RunState    the whole program run (one visit): what survives a stage;
//   StageState  one stage (entry, quest or bonus level), replaced by a fresh
//               value at every stage load: `g.stage = StageState{}`.
//
// Only the dispatchers and game() touch the global; everything else takes
// the Game& it works on, so tests build a Game of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/symbols.h"

namespace wray::game {

// game_stage values.
enum : int {
  kStageEntry = 1,
  kStageQuest = 3,
  kStageBonus = 4,
  kStageChat = 10,  // while the shared chat screen runs
};

// A cell's state.
enum : std::uint8_t {
  kCellHidden = 0,
  kCellVisible = 1,
  kCellErased = 2,   // drawn like kCellUsedUp
  kCellUsedUp = 3,   // a taken key, letter or horse: drawn as blank
  kCellDoorUsed = 4, // a door that has opened its zone
};

struct MapCell {
  unsigned char symbol = kBlank;
  unsigned char zone = 0;  // quest level: the zone ('0' visible from the start)
  unsigned char link = 0;  // quest level: a door's zone, a hazard's phase digit
  std::uint8_t fg = 0;
  std::uint8_t bg = 0;
  std::uint8_t state = kCellHidden;
};

// A map as read from a quest record: cells in reading order.
struct GameMap {
  std::vector<MapCell> cells;  // cell_count cells (the end marker not included)
  int width = 0;               // map_width: cells per row
  int rescue_cell = -1;        // the last ☺; -1 on a map without a captive
  int figure_cell = 0;         // the first ☼ on the quest level, 0 none
  int figure_kind = 0;         // d_art: 1 spider1, 2 spider2, 3 skeleton, 4 tombs

  int cell_count() const { return static_cast<int>(cells.size()); }
  bool holds(int index) const { return index >= 0 && index < cell_count(); }
  // The cell, or nullptr outside the map (which every move treats as a wall).
  MapCell* at(int index) { return holds(index) ? &cells[index] : nullptr; }
  const MapCell* at(int index) const { return holds(index) ? &cells[index] : nullptr; }
  // The symbol, a wall byte outside the map.
  unsigned char symbol_at(int index) const { return holds(index) ? cells[index].symbol : 0; }
};

// What lives for the whole run.
struct RunState {
  int game_stage = 0;
  int quest_count = 0;        // quests in the P_CURQUEST rotation (26 once set)
  int blocked_dir = 0;        // direction of the last refused move; kept across stages
  int move_accepted = 0;      // result of the last resolve_cell
  int cell_handled = 0;
  int skip_player_glyph = 0;  // set by a survived hit: the next step leaves the glyph out
  int health_lost = 0;        // 1 after the first hit of the run
  int pit_open = 0;           // the roaming figure has met the player
  int force_erase = 0;        // a used door was entered again
  int pickup_colour = 1;      // colour step of item messages, 1 to 4
  int hazard_falling = 0;     // the hazard clock counts down
  int monster_art_due = 0;    // 1: the next quest-level redraw shows the monster screen
  // The roaming figure of the entry level: row 0 until it first appears.
  int roamer_row = 0, roamer_col = 0;
  int roamer_met = 0;
  // The pit fall's result, for the quest level's potions.
  std::int32_t fall_yards = 0;
  int mandragora_roots = 0;
};

// What a stage load starts afresh.
struct StageState {
  int quest_number = 0;    // the quest-table record played
  std::string quest_name;  // at most 40 characters
  GameMap map;
  // Screen positions of the player, after and before the move being made.
  int pos_row = 8, pos_col = 2;
  int prev_row = 8, prev_col = 2;
  int cell_index = 0;      // the cell cursor shared by drawing and encounters
  // The cell the stage is entered on (the quest level's first step, the
  // bonus level's start); no item is placed there. -1 on the entry level,
  // whose start is a blank chosen after the items.
  int entrance_cell = -1;
  // What the player carries on this stage.
  int potion_count = 3;
  int door_key = 0;        // 0 none, 1 found, 2 used on a locked door
  int water_pass = 0;      // the quest level's horse was found
  int chest_key = 0;
  int letter_order = 0;    // rescue-name slots filled in order; 9 out of order
  std::array<bool, 8> letter_taken{};
  // The hazard clock, 0 to 5, and its value before the last step.
  int hazard_phase = 0;
  int hazard_phase_prev = 0;
  // A timed monster came up on the player's square in the last pass.
  int hazard_on_player = 0, hazard_row = 0, hazard_col = 0;
};

inline constexpr int kPotionMax = 3;

struct Game {
  RunState run;
  StageState stage;

  bool on_entry_level() const { return run.game_stage == kStageEntry; }
  bool on_quest_level() const { return run.game_stage == kStageQuest; }
  bool on_bonus_level() const { return run.game_stage == kStageBonus; }
};

// The game of this process, and its reset (for tests and fixtures).
Game& game();
void reset_game();

}  // namespace wray::game
