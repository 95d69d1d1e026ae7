#include "game/movement.h"

#include "frame/modules.h"
#include "game/map_draw.h"
#include "game/map_view.h"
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

template <int direction>
void move_in() { move_player(game(), direction); }

void move_south(CallValue code) {
  if (code == kSouthwest || code == kSouth || code == kSoutheast) move_player(game(), code);
}

}  // namespace

void move_player(Game& g, int direction) {
  const MoveRule* m = rule_for(direction);
  if (!m) return;
  if (m->clears_ouch) gamecall("clearouch", 0);
  if (direction != g.run.blocked_dir && inside_bounds(g, *m)) {
    g.stage.pos_row += m->d_row;
    g.stage.pos_col += m->d_col;
    g.run.blocked_dir = direction;
  }
  gamecall("move", 0);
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
  if (questcall("doquest", 0) == 1) {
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
    roamcall("blueguy", 0);
  }
  s.cell_index = screen_to_index(s.pos_row, s.pos_col, s.map.width);
}

}  // namespace wray::game

namespace wray {

CallValue movecall(std::string_view word, CallValue value) {
  using namespace game;
  static constexpr CallWord kWords[] = {
      {"north", plain<move_in<kNorth>>},
      {"south", with_value<move_south>},
      {"east", plain<move_in<kEast>>},
      {"west", plain<move_in<kWest>>},
      {"northwest", plain<move_in<kNorthwest>>},
      {"northeast", plain<move_in<kNortheast>>},
  };
  return dispatch(kWords, word, value);
}

}  // namespace wray
