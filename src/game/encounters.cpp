#include "game/encounters.h"

#include <cstdint>

#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "frame/ticks.h"
#include "game/hazards.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/message_lines.h"
#include "game/panel.h"
#include "game/pit.h"
#include "game/quests.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray::game {
namespace {

using Applies = bool (*)(const Game& g, const MapCell& cell);
using Act = void (*)(Encounter& e);

struct CellRule {
  Applies applies;
  Act act;
};

constexpr int kBarrierWaitTicks = 3;

host::HostEarnings& gains() { return host::host_state().earnings; }

// The encounters' runs of lines.
constexpr MessageLine kChestKey[] = {{kWhite, 20, 412}};
constexpr MessageLine kChestKeyFairyLeaves[] = {{kSameColour, 21, 413}};
constexpr MessageLine kChestOpens[] = {
    {kLightMagenta, 17, 414, Wait::kDots}, {kLightMagenta, 18, 415, Wait::kDots}, {kLightMagenta, 19, 416}};
constexpr MessageLine kChestTakesTheFairy[] = {{kLightMagenta, 17, 414, Wait::kDots},
                                               {kLightMagenta, 18, 417, Wait::kDots},
                                               {kGrey, 19, 418, Wait::kDots},
                                               {kGrey, 20, 419}};
constexpr MessageLine kChestShut[] = {
    {kLightCyan, 17, 420, Wait::kDots}, {kCyan, kSameRow, 594}, {kLightCyan, 18, 421}};
constexpr MessageLine kPitShut[] = {{kLightMagenta, 17, 441, Wait::kKey}};
constexpr MessageLine kPitOpen[] = {{kLightMagenta, 17, 440, Wait::kDots}, {kSameColour, kSameRow, 596}};
constexpr MessageLine kHorseDrowns[] = {
    {kWhite, 17, 445, Wait::kDots}, {kGrey, 18, 446, Wait::kDots}, {kWhite, 19, 447}};

template <Role role>
bool is(const Game&, const MapCell& cell) {
  return role_of(cell.symbol) == role;
}
template <Role role>
bool on_quest_is(const Game& g, const MapCell& cell) {
  return g.on_quest_level() && role_of(cell.symbol) == role;
}
// Hazards of every family; the spook only on the quest level (elsewhere it
// is a wall).
bool is_hazard(const Game& g, const MapCell& cell) {
  return role_of(cell.symbol) == Role::kHazard && (cell.symbol != kSpook || g.on_quest_level());
}

template <int kind>
void take_item(Encounter& e) {
  take_as_item(e, kind);
}

// ƒ: a fairy on the entry and bonus levels, the chest key on the quest level.
void fairy_or_chest_key(Encounter& e) {
  if (!e.g.on_quest_level()) return take_as_item(e, 7);
  const bool fairy_leaves = gains().fairy == 1;
  e.cell.symbol = kBlank;
  e.g.stage.chest_key = 1;
  gains().fairy = 1;
  show_lines(kChestKey);
  if (fairy_leaves) show_lines(kChestKeyFairyLeaves);
}

// ░ on the quest level: the key opens it and wins the quest; a fairy tries
// and is lost; without either the chest stays shut.
void chest(Encounter& e) {
  if (e.g.stage.chest_key == 1) {
    set_fg(kLightMagenta);
    clear_rows_from(17);
    show_lines(kChestOpens);
    ready_prompt(23, 1);
    quest_won(e.g, kWonChest);
    return;
  }
  if (gains().fairy == 1) {
    show_lines(kChestTakesTheFairy);
    refuse_move(e);
    gains().fairy = 0;
    host::save_fairy_for_lord();
    return;
  }
  show_lines(kChestShut);
  refuse_move(e);
}

// π: the hand strikes and is gone.
void hand(Encounter& e) {
  const Hit hit = take_hit(e.g, e.cell.symbol, 1);
  e.cell.symbol = kBlank;
  show_hit(e.g, hit);
  if (hit.fatal) end_by_hit(hit);
}

// ♥: a Mandragora root, left where it lies by a player who carries all.
void potion(Encounter& e) {
  StageState& s = e.g.stage;
  if (s.potion_count >= kPotionMax) return;
  e.cell.symbol = kBlank;
  ++s.potion_count;
  show_potions(e.g);
}

void hazard(Encounter& e) { hazard_hit(e.g, e.cell); }

// /: the pit of the entry level, which leads down once the roaming figure
// has found the player; an open door on the other levels.
void pit_or_door(Encounter& e) {
  Game& g = e.g;
  if (!g.on_entry_level()) {
    if (e.cell.state != kCellDoorUsed) reveal_zone(g);
    else g.run.force_erase = 1;
    return;
  }
  if (g.run.pit_open != 1) return show_lines(kPitShut);
  show_lines(kPitOpen);
  ready_prompt(23, 1);
  clear_rows_from(17);
  pit_fall(g);
}

void door_key(Encounter& e) {
  if (e.cell.state == kCellUsedUp) return;
  e.cell.state = kCellUsedUp;
  e.g.stage.door_key = 1;
  set_fg(kMagenta);
  clear_rows_from(18);
  talk_rows(442, 19, 1);
}

void locked_door(Encounter& e) {
  Game& g = e.g;
  set_fg(kWhite);
  if (g.stage.door_key == 0) {
    talk_rows(444, 19, 1);
    refuse_move(e);
  } else if (e.cell.state != kCellDoorUsed) {
    talk_rows(443, 19, 1);
    g.stage.door_key = 2;
    reveal_zone(g);
  } else {
    g.run.force_erase = 1;
  }
}

void reach_captive(Encounter& e) { quest_won(e.g, kWonCaptive); }

void letter(Encounter& e) { take_letter(e.g, e.cell); }

// ~: a horse found on this level carries the player over; the player's own
// LORD horse drowns; without a horse there is no way across.
void water(Encounter& e) {
  Game& g = e.g;
  if (g.on_bonus_level()) return refuse_move(e);
  if (g.stage.water_pass == 1) return;
  if (gains().horse == 1) {
    show_lines(kHorseDrowns);
    refuse_move(e);
    gains().horse = 0;
    host::save_horse_for_lord();  // the loss reaches the LORD record at once
    return;
  }
  set_fg(kWhite);
  talk_rows(448, 20, 1);
  refuse_move(e);
}

void horse(Encounter& e) {
  Game& g = e.g;
  std::int16_t& horse = gains().horse;
  if (g.on_entry_level()) return;
  if (horse == 1) {
    talk_rows(449, 20, 1);
  } else if (g.on_bonus_level()) {
    horse = 1;
    talk_rows(450, 20, 1);
  } else if (e.cell.state != kCellUsedUp) {
    e.cell.state = kCellUsedUp;
    g.stage.water_pass = 1;
    set_fg(kWhite);
    talk_rows(450, 20, 1);
    horse = 1;
  }
}

// ≈ hurts and turns the player back, without the repeated-direction block:
// pressing into it again hurts again.
void barrier(Encounter& e) {
  Game& g = e.g;
  hurt_player(g, 1);
  wait_ticks(os::tick_count(), kBarrierWaitTicks);
  const ScreenPos p = index_to_screen(g.stage.cell_index, g.stage.map.width);
  door_set_cursor(p.row, p.col);
  door_set_attrib(e.cell.fg + 16 * e.cell.bg);
  door_putch(static_cast<char>(e.cell.symbol));
  g.run.move_accepted = 0;
}

// The rules in the order they are tried; the first that applies handles the
// cell. A cell no rule takes (walls, crates, footprints, the figure, and the
// chest off the quest level) is refused.
constexpr CellRule kRules[] = {
    {is<Role::kFloor>, take_item<1>},
    {is<Role::kGoldBag>, take_item<2>},
    {is<Role::kPirate>, take_item<3>},
    {is<Role::kGem>, take_item<4>},
    {is<Role::kStrength>, take_item<5>},
    {is<Role::kExperience>, take_item<6>},
    {is<Role::kFairy>, fairy_or_chest_key},
    {on_quest_is<Role::kChest>, chest},
    {is<Role::kSkeleton>, take_item<8>},
    {is<Role::kHand>, hand},
    {is<Role::kPotion>, potion},
    {is_hazard, hazard},
    {is<Role::kPitOrDoor>, pit_or_door},
    {is<Role::kDoorKey>, door_key},
    {is<Role::kLockedDoor>, locked_door},
    {is<Role::kCaptive>, reach_captive},
    {is<Role::kLetter>, letter},
    {is<Role::kWater>, water},
    {is<Role::kHorse>, horse},
    {is<Role::kBarrier>, barrier},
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
