/*
 * Draws the status column at fixed screen positions, so single values can be rewritten without the
 * rest. draw_panel lays the box and panel_lines fills it, ending with the experience and gold
 * values. Potions and letters are not part of that path and need their own calls. show_letters
 * sets no colour and prints in the current one.
 */
#include "game/panel.h"

#include "data/players.h"
#include "data/player_record.h"
#include "frame/modules.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "host/host_state.h"
#include "platform/door/door.h"

namespace wray::game {

void draw_panel(Game& g) {
  set_fg(kLightCyan);
  door_draw_box(kPanelLeft, 1, kPanelRight, 16);
  // Column 55 is the box's left edge, so this text must follow the box or be drawn over.
  if (!run_values().igm_mode) talk_at(474, 9, 55);
  panel_lines(g);
}

void panel_lines(Game&) {
  const data::PlayerRecord caller = data::read_player();
  set_fg(kLightMagenta);
  door_set_cursor(2, 56);
  door_printf("%s", visit_state().player_alias.c_str());
  set_fg(kWhite);
  door_set_cursor(4, 56);
  door_printf("Experience:");
  door_set_cursor(5, 56);
  door_printf("Gold:");
  door_set_cursor(6, 56);
  door_printf("Quests/Tries:");
  set_fg(kLightMagenta);
  door_set_cursor(6, 71);
  door_printf("%3d/%3d", caller.quests, caller.tries);
  talk_at(475, 15, 56);
  show_experience();
  show_gold();
}

void show_experience() { show_experience(caller_experience()); }

void show_experience(std::int32_t shown) {
  set_fg(kLightMagenta);
  door_set_cursor(4, 67);
  // The space and ten places fill columns 67 to 77, overwriting a longer old number and stopping
  // short of the edge at 78.
  door_printf(" %10ld", static_cast<long>(shown));
}

void show_gold() {
  set_fg(kLightMagenta);
  door_set_cursor(5, 67);
  door_printf(" %10ld", static_cast<long>(host::host_state().earnings.gold));
}

void show_potions(Game& g) { show_potions(g, g.stage.potion_count); }

void show_potions(const Game& g, int count) {
  if (!g.on_quest_level()) return;
  set_fg(kYellow);
  door_set_cursor(7, 56);
  door_printf("Potions:           %1d/%1d", count, kPotionMax);
  door_set_cursor(8, 56);
  talk_words(601);
}

void show_letters(Game& g) {
  for (int s = 1; s <= 8; ++s) {
    // Slots 1 to 8 land on columns 69 to 76; a free slot is skipped, not blanked.
    if (!g.stage.letter_taken[s - 1]) continue;
    door_set_cursor(kLetterRow, kLetterCol + s);
    door_printf("%c", kRescueName[s - 1]);
  }
}

}  // namespace wray::game
