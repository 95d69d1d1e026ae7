#include "game/pit_fall.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "frame/ticks.h"
#include "game/pit.h"
#include "game/play.h"
#include "game/quests.h"
#include "game/random.h"
#include "host/host_state.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray::game {
namespace {

// Attributes and glyphs of the shaft.
constexpr int kFallScreenAttr = 143;  // flashing white on black
constexpr int kShaftAttr = 17;        // blue on blue
constexpr int kPlayerAttr = 31;       // white on blue
constexpr int kTrailAttr = 25;        // light blue on blue
constexpr int kHitAttr = 135;
constexpr char kWallGlyph = static_cast<char>(157);    // ¥
constexpr char kShaftGlyph = static_cast<char>(219);   // █
constexpr char kPlayerGlyph = 2;                       // ☻
constexpr char kTrailGlyph = static_cast<char>(178);   // ▓

// The cursor moved along the line by a two-digit count (+ right, - left).
void cursor_along(int columns) {
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "\x1b[%02d%c", columns < 0 ? -columns : columns,
                columns < 0 ? 'D' : 'C');
  door_disp_emu(sequence, true);
}

void draw_line(const FallShaft& s) {
  if (s.left - 1 > 0) cursor_along(s.left - 1);
  const int wall = fall_wall_attr(s.wall_step);
  door_set_attrib(wall);
  door_putch(kWallGlyph);
  door_set_attrib(kShaftAttr);
  door_repeat(kShaftGlyph, s.player - s.left - 1);
  door_set_attrib(kPlayerAttr);
  door_putch(kPlayerGlyph);
  door_set_attrib(kShaftAttr);
  door_repeat(kShaftGlyph, s.right - s.player - 1);
  door_set_attrib(wall);
  door_putch(kWallGlyph);
}

// Every key the caller has typed since the last line: one column per 4 or 6.
int take_steering() {
  int steer = 0;
  for (int key; (key = door_get_key(false)) != 0;) {
    if (key == '4') --steer;
    else if (key == '6') ++steer;
  }
  return steer;
}

// Back onto the player glyph, the trail left there, and the screen scrolls.
void draw_trail(int back) {
  cursor_along(-back);
  door_set_attrib(kPlayerAttr);
  door_set_attrib(kTrailAttr);
  door_putch(kTrailGlyph);
  door_set_attrib(kFallScreenAttr);
  door_printf("\r\n");
}

// The title art from the top of a screen that does not pause.
void show_title_art() {
  door_control().page_pausing = false;
  door_set_cursor(1, 1);
  door_send_file(build_path("WRAYLEN.ANS", kGameDir));
}

}  // namespace

void show_fall_introduction() {
  clear_rows_from(1);
  set_fg(kLightBlue);
  talk_at(451, 1, 1);
  set_fg(kGrey);
  talk_at(452, 2, 1);
  show_title_art();
  set_fg(kLightMagenta);
  talk_at(453, 3, 1);
  ready_prompt(22, 1);
}

void show_fall_pay_out(long yards) {
  // The shaft's last line stands on row 25, which no screen of the game
  // clears: it goes now, or it stays under every map to come.
  set_bg(kBlack);
  door_set_cursor(25, 1);
  door_clear_to_eol();
  set_bg(kBlue);
  clear_rows_from(1);
  show_title_art();
  set_fg(kLightRed);
  door_set_cursor(1, 53);
  door_printf("       ");
  door_set_cursor(2, 1);
  set_fg(kLightMagenta);
  const int roots = mandragora_roots_for(yards);
  const bool whole = yards >= kFallLinesMost;
  talk_at(whole ? 454 : 455, 3, 1);
  const int r = whole ? 6 : 5;
  door_set_cursor(r, 1);
  door_printf("You plunged %ld yards!", yards);
  door_set_cursor(r + 1, 1);
  door_printf("You earned %d Mandragora Root", roots);
  door_set_cursor(r + 2, 1);
  door_printf("healing potions.");
  door_set_cursor(r + 3, 1);
  door_printf("Experience Earned: %ld", yards);
  door_set_cursor(r + 4, 1);
  door_printf("Bonus Gold Earned: %ld", yards);
  talk_at(457, r + 6, 1);
  set_fg(kGrey);
  talk_at(452, r + 7, 1);
  set_fg(kLightCyan);
  talk_at(458, r + 8, 1);
  set_fg(kLightCyan);
  talk_at(477, r + 12, 1);
  ready_prompt(22, 1);
  set_bg(kBlack);
}

long run_fall(const FallDraw& draw) {
  door_set_attrib(kFallScreenAttr);
  door_clr_scr();
  door_set_attrib(15);
  FallShaft s;
  for (;;) {
    const long start = os::tick_count();
    draw_line(s);
    const int back = s.right - s.player + 1;
    if (advance_shaft(s, take_steering(), draw)) {
      door_set_attrib(kHitAttr);
      return s.lines;
    }
    wait_ticks(start, 0);  // until the count moves on (or midnight resets it)
    if (++s.lines == kFallLinesMost) return s.lines;
    draw_trail(back);
  }
}

void pay_out_fall(Game& g, long yards) {
  g.run.fall_yards = static_cast<std::int32_t>(yards);
  g.run.mandragora_roots = mandragora_roots_for(yards);
  add_experience(static_cast<std::int32_t>(yards), 0);
  host::host_state().earnings.gold += static_cast<std::int32_t>(yards);
  show_fall_pay_out(yards);
}

void pit_fall(Game& g) {
  show_fall_introduction();
  reseed_random();
  pay_out_fall(g, run_fall([] { return random_upto(100) - 1; }));
  data::flush_players();
  g.run.game_stage = kStageQuest;
  end_run_on_failure(start_stage(g));  // the encounter that fell cannot be handed it
}

}  // namespace wray::game
