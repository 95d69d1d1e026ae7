#include "game/pit_fall.h"

#include <cstdio>
#include <string>

#include "frame/ticks.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray {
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

}  // namespace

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

}  // namespace wray
