// The player's eight moves and the move step that resolves the cell entered.
#pragma once

#include "game/game_state.h"

namespace wray::game {

// Direction codes: the keypad digits.
enum Direction : int {
  kSouthwest = 1, kSouth = 2, kSoutheast = 3, kWest = 4,
  kEast = 6, kNorthwest = 7, kNorth = 8, kNortheast = 9,
};

// Tries the move in `direction` within the bounds and the repeated-direction
// block, then runs the move step (which resolves the cell).
void move_player(Game& g, int direction);
// On the quest level, erases the last hurt message (row 17).
void clear_hurt_line(const Game& g);
// The move step: the cell at the new position is resolved; the player
// stands there or goes back. With unchanged positions, a standing turn.
void move_step(Game& g);

}  // namespace wray::game
