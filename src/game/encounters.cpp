#include "game/encounters.h"

#include "frame/screen.h"
#include "game/quests.h"

namespace wray::game {
namespace {

using Applies = bool (*)(const Game& g, const MapCell& cell);
using Act = void (*)(Encounter& e);

struct CellRule {
  Applies applies;
  Act act;
};

template <Role role>
bool is(const Game&, const MapCell& cell) {
  return role_of(cell.symbol) == role;
}

void take_floor(Encounter& e) { take_as_item(e, 1); }
void reach_captive(Encounter& e) { quest_won(e.g, kWonCaptive); }

// The rules in the order they are tried; the first that applies handles the
// cell. A cell no rule takes is refused.
constexpr CellRule kRules[] = {
    {is<Role::kFloor>, take_floor},
    {is<Role::kCaptive>, reach_captive},
};

}  // namespace

bool footprints_on(const Game& g) {
  return g.on_bonus_level() || (g.on_entry_level() && g.run.pit_open == 1);
}

void refuse_move(Encounter& e) {
  e.g.run.blocked_dir = e.kept_blocked_dir;
  e.g.run.move_accepted = 0;
}

void take_as_item(Encounter& e, int kind) {
  if (footprints_on(e.g)) {
    e.cell.symbol = kFootprint;
    e.cell.fg = kFootprintFg;
  } else {
    e.cell.symbol = kBlank;
  }
  e.g.run.move_accepted = 1;
  e.g.run.cell_handled = 1;
  if (kind > 1) pickup_item(e.g, kind);
}

int resolve_cell(Game& g) {
  MapCell* cell = g.stage.map.at(g.stage.cell_index);
  const int kept = g.run.blocked_dir;
  g.run.blocked_dir = 0;
  g.run.move_accepted = 1;
  g.run.cell_handled = 0;
  if (!cell) {  // outside the map: a wall
    g.run.blocked_dir = kept;
    g.run.move_accepted = 0;
    return 0;
  }
  Encounter e{g, *cell, kept};
  if (cell->symbol != kBlank) clear_rows_from(17);
  for (const CellRule& rule : kRules) {
    if (rule.applies(g, *cell)) {
      rule.act(e);
      return g.run.move_accepted;
    }
  }
  refuse_move(e);
  return g.run.move_accepted;
}

}  // namespace wray::game
