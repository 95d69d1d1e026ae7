// The hazard pass: each turn the clock moves, the hands crawl, and the
// monsters in the player's zones are drawn or erased by their family's rule.
#include "game/hazards.h"

#include "game/encounters.h"
#include "game/hazard_clock.h"
#include "game/map.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/random.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

constexpr int kHandsMovedAPass = 5;
constexpr int kHandTries = 9;
constexpr int kHandAttr = 12;
constexpr int kWaterColour = 9;  // where a piranha dived
constexpr int kAfterWallAttr = 15;

ScreenPos position_of(const Game& g, int index) { return index_to_screen(index, g.stage.map.width); }
ScreenPos player_pos(const Game& g) { return {g.stage.pos_row, g.stage.pos_col}; }
ScreenPos prev_pos(const Game& g) { return {g.stage.prev_row, g.stage.prev_col}; }

// The zone and link of the player's own cell, against which scope is judged.
struct PlayerZone {
  unsigned char zone = 0, link = 0;
};

PlayerZone player_zone(const Game& g) {
  const ScreenPos p = player_pos(g);
  const MapCell* cell = g.stage.map.at(screen_to_index(p.row, p.col, g.stage.map.width));
  return cell ? PlayerZone{cell->zone, cell->link} : PlayerZone{};
}

// Below the map every cell is in scope; else the player's zone and the one
// the player's cell (a door) leads to.
bool in_scope(const Game& g, const PlayerZone& pz, const MapCell& cell) {
  return g.stage.pos_row > kBottomRow || cell.zone == pz.zone || cell.zone == pz.link;
}

void show(int index, const Game& g, const MapCell& cell) {
  const ScreenPos p = position_of(g, index);
  door_set_cursor(p.row, p.col);
  door_set_attrib(cell.fg + 16 * cell.bg);
  door_putch(static_cast<char>(cell.symbol));
}

void hide(int index, const Game& g) {
  const ScreenPos p = position_of(g, index);
  erase_at(p.row, p.col);
}

void timed_rule(Game& g, int index, const MapCell& cell, int d) {
  StageState& s = g.stage;
  const ScreenPos at = position_of(g, index);
  if (timed_active(d, s.hazard_phase)) {
    show(index, g, cell);
    if (at == player_pos(g)) {
      s.hazard_on_player = 1;
      s.hazard_row = at.row;
      s.hazard_col = at.col;
    }
  } else if (g.run.force_erase == 1 || s.hazard_phase_prev == d || at == prev_pos(g)) {
    if (cell.symbol == kPiranha) {  // dived back under the water
      door_set_cursor(at.row, at.col);
      door_set_attrib(kWaterColour);
      door_putch('~');
    } else {
      hide(index, g);
    }
  }
}

void lurker_rule(Game& g, int index, const MapCell& cell, int d) {
  if (!lurker_digit(d)) return;
  if (lurker_shown(d, g.stage.hazard_phase)) show(index, g, cell);
  else hide(index, g);
}

void wall_rule(Game& g, int index, const MapCell& cell, int d) {
  if (wall_closed(d, g.stage.hazard_phase)) {
    show(index, g, cell);
    door_set_attrib(kAfterWallAttr);
  } else {
    hide(index, g);
  }
}

// One hand at `index` tries to crawl; the index it ends on.
int crawl(Game& g, int index) {
  GameMap& map = g.stage.map;
  const int steps[] = {1, map.width, -1, -map.width};
  for (int tries = 0; tries < kHandTries; ++tries) {
    reseed_random();
    const int target = index + steps[random_upto(4) - 1];
    if (!map.holds(target) || map.symbol_at(target) != kBlank ||
        screen_col(target, map.width) > map.width)
      continue;
    map.cells[index].symbol = kBlank;
    hide(index, g);
    MapCell& lands = map.cells[target];
    lands.symbol = kHand;
    lands.fg = kHandAttr;
    const ScreenPos p = position_of(g, target);
    door_set_cursor(p.row, p.col);
    door_set_attrib(kHandAttr);
    door_putch(static_cast<char>(kHand));
    if (p == player_pos(g)) {
      // The hand is spent on the player; the hit names no monster (its
      // cell is blank now), so it brings no news.
      const int kept = g.stage.cell_index;
      g.stage.cell_index = index;
      lands.symbol = kBlank;
      hurt_player(g, 1);
      g.stage.cell_index = kept;
    }
    return target;
  }
  return index;
}

}  // namespace

bool hazard_out(Hazard family, int digit, int phase) {
  switch (family) {
    case Hazard::kTimed: return timed_active(digit, phase);
    case Hazard::kSpikes: return wall_closed(digit, phase);
    case Hazard::kLurker: return lurker_shown(digit, phase);
    case Hazard::kNone: break;
  }
  return false;
}

void hazard_turn(Game& g) {
  StageState& s = g.stage;
  advance_hazard_clock(s.hazard_phase, s.hazard_phase_prev, g.run.hazard_falling);
  hazard_pass(g);
}

void move_hands(Game& g) {
  if (!g.on_quest_level()) return;
  const PlayerZone pz = player_zone(g);
  int moved[kHandsMovedAPass];
  int moved_count = 0, considered = 0;
  GameMap& map = g.stage.map;
  for (int i = 0; i < map.cell_count(); ++i) {
    const MapCell& cell = map.cells[i];
    if (cell.state != kCellVisible || cell.symbol != kHand || !in_scope(g, pz, cell)) continue;
    bool already = false;
    for (int k = 0; k < moved_count; ++k) already |= moved[k] == i;
    if (already) continue;
    if (considered++ < kHandsMovedAPass) moved[moved_count++] = crawl(g, i);
  }
}

void hazard_pass(Game& g) {
  move_hands(g);
  const PlayerZone pz = player_zone(g);
  GameMap& map = g.stage.map;
  for (int i = 0; i < map.cell_count(); ++i) {
    const MapCell& cell = map.cells[i];
    if (cell.state != kCellVisible || !in_scope(g, pz, cell)) continue;
    const int d = phase_digit(cell, g.on_quest_level());
    switch (hazard_of(cell.symbol)) {
      case Hazard::kTimed: timed_rule(g, i, cell, d); break;
      case Hazard::kLurker: lurker_rule(g, i, cell, d); break;
      case Hazard::kSpikes: wall_rule(g, i, cell, d); break;
      case Hazard::kNone: break;
    }
  }
}

void hazard_hit(Game& g, MapCell& cell) {
  StageState& s = g.stage;
  const Hazard family = hazard_of(cell.symbol);
  const int d = phase_digit(cell, g.on_quest_level());
  bool hurts = hazard_out(family, d, s.hazard_phase);
  if (family == Hazard::kTimed) {
    // A monster that came up on this square last pass strikes the player
    // still standing there.
    hurts = hurts || (s.hazard_phase_prev == d && s.hazard_on_player == 1 &&
                      prev_pos(g) == ScreenPos{s.hazard_row, s.hazard_col});
    if (hurts) hurt_player(g, 1);
    s.hazard_on_player = 0;
  } else if (hurts) {
    hurt_player(g, 1);
  }
  g.run.move_accepted = 1;
}

}  // namespace wray::game
