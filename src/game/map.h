// Reading a quest record's texts into a map. Pure: no screen, no tables.
//
// A map text is rows of code-page-437 symbols separated by CR LF, a ┐
// ending the first row (which gives the width) and an X after the last cell.
// On the quest level a zone text and a link text laid out byte for byte like
// the map give each cell its zone and link.
#pragma once

#include <string>
#include <string_view>

#include "game/game_state.h"

namespace wray::game {

struct MapTexts {
  std::string_view item;   // d_item
  std::string_view zones;  // d_quest, quest level only
  std::string_view links;  // d_zap, quest level only
};

// What is wrong with a record's map text, or "" when the game can play it:
// the end marker present and not first, a ┐ ending the first row, rows of
// equal width, at most kMapTextBytes bytes. Zone and link texts shorter than
// the map read as 0 where they end.
std::string map_record_fault(const MapTexts& texts);

// Reads the cells up to the end marker (at most kMapTextBytes bytes of each
// text). On the quest level `figure_kind` is the record's d_art; cells are
// visible where their zone is '0'. Elsewhere every cell is visible and zone
// and link are 0.
GameMap read_map(const MapTexts& texts, bool quest_level, int figure_kind);

// What breaks the rules of a map just read from a record map_record_fault
// passed, or "": a width of 1 to kMaxMapColumns ending with the corner,
// whole rows and at most kMaxMapRows of them, no end marker or line break
// as a cell, the captive and figure cells inside the map and holding
// them, and each cell's zone, link and state as the level reads them.
std::string map_fault(const GameMap& map, bool quest_level);

// A hazard cell's phase digit: its link as a decimal digit on the quest
// level, 0 for a link that is no digit and on the other levels.
int phase_digit(const MapCell& cell, bool quest_level);

}  // namespace wray::game
