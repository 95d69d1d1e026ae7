// The status panel right of the map: the caller's alias, experience, the
// gold of this run, quests and tries, potions and the rescue-name letters.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace wray::game {

inline constexpr int kPanelLeft = 55, kPanelRight = 78;
inline constexpr int kLetterRow = 8;
inline constexpr int kLetterCol = 68;  // slot s is printed at column 68 + s

void draw_panel(Game& g);
void panel_lines(Game& g);
void show_experience();
// The experience line with `shown` (a value the caller had a moment ago).
void show_experience(std::int32_t shown);
void show_gold();
void show_potions(Game& g);
// The potion line with `count` (a hit shows what it left).
void show_potions(const Game& g, int count);
void show_letters(Game& g);

}  // namespace wray::game
