#include "game/movement.h"

#include "frame/screen.h"
#include "game/encounters.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/roaming.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

struct MoveRule {
  int direction;
  int d_row, d_col;
  bool clears_ouch;  // north, east and west erase the last hurt message first
};

constexpr MoveRule kMoves[] = {
    {kNorth, -1, 0, true},     {kSouth, 1, 0, false},     {kSouthwest, 1, -1, false},
    {kSoutheast, 1, 1, false}, {kEast, 0, 1, true},       {kWest, 0, -1, true},
    {kNorthwest, -1, -1, false}, {kNortheast, -1, 1, false},
};

const MoveRule* rule_for(int direction) {
  for (const MoveRule& m : kMoves)
    if (m.direction == direction) return &m;
  return nullptr;
}

// The fixed bounds: rows 2 to 15, columns 2 to the map's width + 1.
bool inside_bounds(const Game& g, const MoveRule& m) {
  const StageState& s = g.stage;
  if (m.d_row < 0 && s.pos_row == kTopRow) return false;
  if (m.d_row > 0 && s.pos_row == kBottomRow) return false;
  if (m.d_col < 0 && s.pos_col == kLeftCol) return false;
  if (m.d_col > 0 && s.pos_col == s.map.width + 1) return false;
  return true;
}

}  // namespace

void clear_hurt_line(const Game& g) {
  if (g.on_quest_level()) clear_line_at(17, 1);
}

void move_player(Game& g, int direction) {
  const MoveRule* m = rule_for(direction);
  if (!m) return;
  if (m->clears_ouch) clear_hurt_line(g);
  if (direction != g.run.blocked_dir && inside_bounds(g, *m)) {
    g.stage.pos_row += m->d_row;
    g.stage.pos_col += m->d_col;
    g.run.blocked_dir = direction;
  }
  move_step(g);
}

void move_step(Game& g) {
  StageState& s = g.stage;
  if (s.prev_col == kEntranceCol) {
    // Leaving the entrance square: whatever key was pressed, the first step
    // lands on row 8, column 3.
    door_set_cursor(kEntranceRow, kEntranceCol);
    door_printf(" ");
    s.pos_row = s.prev_row = kEntranceRow;
    s.pos_col = s.prev_col = kEntranceCol + 1;
  }
  const int previous = screen_to_index(s.prev_row, s.prev_col, s.map.width);
  s.cell_index = screen_to_index(s.pos_row, s.pos_col, s.map.width);
  // The cell may end the stage (the pit, a won quest): from here on the
  // stage, its map and positions may be the next stage's.
  if (resolve_cell(g) == 1) {
    s.cell_index = previous;
    draw_cell(g);
    s.prev_row = s.pos_row;
    s.prev_col = s.pos_col;
  } else {
    s.pos_row = s.prev_row;
    s.pos_col = s.prev_col;
  }
  if (g.run.skip_player_glyph == 1) {
    g.run.skip_player_glyph = 0;
  } else {
    draw_player(g);
  }
  s.cell_index = screen_to_index(s.pos_row, s.pos_col, s.map.width);
}

}  // namespace wray::game
