// The hazard pass: each turn the clock moves, the hands crawl, and the
// monsters in the player's zones are out or away by their family's rule.
// The pass changes the state and lists what changed; the screen is drawn
// from the list, so a pass and its drawing are two steps of the turn.
#include "game/hazards.h"

#include <optional>
#include <vector>

#include "frame/screen.h"
#include "game/encounters.h"
#include "game/hazard_clock.h"
#include "game/map.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/random.h"
#include "game/roaming.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

using Kind = HazardChange::Kind;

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

// The rule of each family: what the clock makes of a monster in scope;
// nothing when the screen is left as it is.
std::optional<Kind> timed_rule(Game& g, int index, const MapCell& cell, int d) {
  StageState& s = g.stage;
  const ScreenPos at = position_of(g, index);
  if (timed_active(d, s.hazard_phase)) {
    if (at == player_pos(g)) {
      s.hazard_on_player = 1;
      s.hazard_row = at.row;
      s.hazard_col = at.col;
    }
    return Kind::kShown;
  }
  if (g.run.force_erase == 1 || s.hazard_phase_prev == d || at == prev_pos(g))
    return cell.symbol == kPiranha ? Kind::kUnderWater : Kind::kHidden;
  return std::nullopt;
}

std::optional<Kind> lurker_rule(const Game& g, int d) {
  if (!lurker_digit(d)) return std::nullopt;
  return lurker_shown(d, g.stage.hazard_phase) ? Kind::kShown : Kind::kHidden;
}

Kind wall_rule(const Game& g, int d) {
  return wall_closed(d, g.stage.hazard_phase) ? Kind::kClosed : Kind::kHidden;
}

// One hand at `index` tries to crawl; the index it ends on.
int crawl(Game& g, int index, HazardStep& step) {
  GameMap& map = g.stage.map;
  const int steps[] = {1, map.width, -1, -map.width};
  for (int tries = 0; tries < kHandTries; ++tries) {
    reseed_random();
    const int target = index + steps[random_upto(4) - 1];
    if (!map.holds(target) || map.symbol_at(target) != kBlank ||
        screen_col(target, map.width) > map.width)
      continue;
    map.cells[index].symbol = kBlank;
    step.changes.push_back({Kind::kHandLeft, index});
    MapCell& lands = map.cells[target];
    lands.symbol = kHand;
    lands.fg = kHandAttr;
    step.changes.push_back({Kind::kHandCame, target});
    if (position_of(g, target) == player_pos(g)) {
      // The hand is spent on the player; the hit names no monster (the
      // cell it came from is blank now), so it brings no news.
      lands.symbol = kBlank;
      step.changes.push_back({Kind::kHit, target, take_hit(g, kBlank, 1)});
    }
    return target;
  }
  return index;
}

// The first part of every pass on the quest level: up to five hands in
// scope crawl one square each, in reading order.
void move_hands(Game& g, HazardStep& step) {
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
    if (considered++ < kHandsMovedAPass) moved[moved_count++] = crawl(g, i, step);
    if (step.fatal_hit()) return;
  }
}

void show_glyph(ScreenPos p, int attr, unsigned char glyph) {
  door_set_cursor(p.row, p.col);
  door_set_attrib(attr);
  door_putch(static_cast<char>(glyph));
}

void show_change(const Game& g, const HazardChange& change) {
  const ScreenPos at = position_of(g, change.index);
  const MapCell& cell = g.stage.map.cells[change.index];
  switch (change.kind) {
    case Kind::kHandLeft:
    case Kind::kHidden: erase_at(at.row, at.col); break;
    case Kind::kHandCame: show_glyph(at, kHandAttr, kHand); break;
    case Kind::kHit: show_hit(g, change.hit); break;
    case Kind::kShown: show_glyph(at, cell.fg + 16 * cell.bg, cell.symbol); break;
    case Kind::kClosed:
      show_glyph(at, cell.fg + 16 * cell.bg, cell.symbol);
      door_set_attrib(kAfterWallAttr);
      break;
    case Kind::kUnderWater: show_glyph(at, kWaterColour, '~'); break;
  }
}

// The door the player stands in opens its zone: every cell of the zone
// behind it that is not used up becomes visible, and the door is used. The
// cells that show something, in reading order.
std::vector<int> open_zone(Game& g) {
  StageState& s = g.stage;
  std::vector<int> shown;
  const MapCell* door = s.map.at(s.cell_index);
  if (!door) return shown;
  const unsigned char target = door->link;
  for (int i = 0; i < s.map.cell_count(); ++i) {
    MapCell& cell = s.map.cells[i];
    if (cell.zone != target || cell.state == kCellUsedUp) continue;
    cell.state = kCellVisible;
    if (cell.symbol != kBlank) shown.push_back(i);
  }
  s.cell_index = screen_to_index(s.pos_row, s.pos_col, s.map.width);
  if (MapCell* here = s.map.at(s.cell_index)) here->state = kCellDoorUsed;
  return shown;
}

}  // namespace

const Hit* HazardStep::fatal_hit() const {
  if (changes.empty() || changes.back().kind != Kind::kHit || !changes.back().hit.fatal) return nullptr;
  return &changes.back().hit;
}

bool hazard_out(Hazard family, int digit, int phase) {
  switch (family) {
    case Hazard::kTimed: return timed_active(digit, phase);
    case Hazard::kSpikes: return wall_closed(digit, phase);
    case Hazard::kLurker: return lurker_shown(digit, phase);
    case Hazard::kNone: break;
  }
  return false;
}

HazardStep step_hazards(Game& g) {
  HazardStep step;
  move_hands(g, step);
  if (step.fatal_hit()) return step;
  const PlayerZone pz = player_zone(g);
  const GameMap& map = g.stage.map;
  for (int i = 0; i < map.cell_count(); ++i) {
    const MapCell& cell = map.cells[i];
    if (cell.state != kCellVisible || !in_scope(g, pz, cell)) continue;
    const int d = phase_digit(cell, g.on_quest_level());
    std::optional<Kind> kind;
    switch (hazard_of(cell.symbol)) {
      case Hazard::kTimed: kind = timed_rule(g, i, cell, d); break;
      case Hazard::kLurker: kind = lurker_rule(g, d); break;
      case Hazard::kSpikes: kind = wall_rule(g, d); break;
      case Hazard::kNone: break;
    }
    if (kind) step.changes.push_back({*kind, i});
  }
  return step;
}

void show_hazards(const Game& g, const HazardStep& step) {
  for (const HazardChange& change : step.changes) show_change(g, change);
}

void hazard_pass(Game& g) {
  const HazardStep step = step_hazards(g);
  show_hazards(g, step);
  if (const Hit* hit = step.fatal_hit()) end_by_hit(*hit);
}

void hazard_turn(Game& g) {
  StageState& s = g.stage;
  advance_hazard_clock(s.hazard_phase, s.hazard_phase_prev, g.run.hazard_falling);
  hazard_pass(g);
}

void redraw_game(Game& g) {
  set_fg(kLightCyan);
  clear_game_screen();
  if (g.on_quest_level() && g.run.monster_art_due == 1) {
    monster_screen(g);
    g.run.monster_art_due = 2;
    // The map draws only its non-blank cells: the art would show through
    // every blank of it.
    clear_game_screen();
  }
  draw_map_cells(g);
  if (g.on_quest_level()) hazard_pass(g);
  draw_over_map(g);
}

void reveal_zone(Game& g) {
  for (int index : open_zone(g)) draw_cell_at(g, index);
  hazard_pass(g);
  draw_player(g);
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
