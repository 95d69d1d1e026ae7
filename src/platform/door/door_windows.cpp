// Frames, windows and scrolling regions: drawn into the screen model and sent
// to callers whose terminal can place the cursor (ANSI or AVATAR).
#include <map>

#include "platform/door/door.h"
#include "platform/door/door_state.h"

namespace wray {
namespace door {
namespace {

// Single-line box characters of code page 437.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0',
               kBottomRight = '\xD9', kHorizontal = '\xC4', kVertical = '\xB3';

// Screen areas covered by open windows, by handle. Handles count up from 1, which leaves 0 to
// report failure.
struct Windows {
  int next = 1;
  std::map<int, Output::Area> saved;
};
Windows g_windows;

bool can_place_cursor() { return state().out.emulation() != Emulation::kAscii; }

// Coordinates are 1-based and inclusive on an 80 by 25 screen; a single cell passes.
bool in_screen(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= 80 && bottom <= 25 && left <= right && top <= bottom;
}

// Draws in the current attribute. width counts the cells between the corners: left 10 and right 20
// give 9.
void frame(int left, int top, int right, int bottom) {
  Output& o = state().out;
  int width = right - left - 1;
  o.move_to(top, left);
  o.text(kTopLeft + std::string(width > 0 ? width : 0, kHorizontal) + kTopRight);
  for (int r = top + 1; r < bottom; ++r) {
    o.move_to(r, left);
    o.text(std::string(1, kVertical));
    o.move_to(r, right);
    o.text(std::string(1, kVertical));
  }
  o.move_to(bottom, left);
  o.text(kBottomLeft + std::string(width > 0 ? width : 0, kHorizontal));
  // Writing the cell at row 25, column 80 can make a terminal wrap and scroll, so a frame reaching
  // it goes without that corner.
  if (bottom < 25 || right < 80) o.text(std::string(1, kBottomRight));
}

}  // namespace

// Forgets the saved areas without redrawing them and restarts the handles at 1, so an old handle
// may then name a new window.
void reset_windows() { g_windows = Windows{}; }

}  // namespace door

void door_draw_box(int left, int top, int right, int bottom) {
  door::ensure_started();
  if (!door::can_place_cursor() || !door::in_screen(left, top, right, bottom)) return;
  door::frame(left, top, right, bottom);
}

// Returns 0 when nothing was drawn. Both differences must be at least 2, which leaves one cell
// inside the frame.
int door_window_create(int left, int top, int right, int bottom, const std::string& title,
                       int frame_attr, int title_attr, int inside_attr) {
  door::ensure_started();
  if (!door::can_place_cursor() || !door::in_screen(left, top, right, bottom) ||
      right - left < 2 || bottom - top < 2)
    return 0;
  door::Output& o = door::state().out;
  int old_attr = o.attr();
  int handle = door::g_windows.next++;
  // Must come before any drawing, as this is what door_window_remove puts back.
  door::g_windows.saved[handle] = o.save(left, top, right, bottom);
  o.set_attr(frame_attr);
  door::frame(left, top, right, bottom);
  o.set_attr(inside_attr);
  for (int r = top + 1; r < bottom; ++r) {
    o.move_to(r, left + 1);
    o.text(std::string(static_cast<std::size_t>(right - left - 1), ' '));
  }
  if (!title.empty()) {
    std::string t = " " + title + " ";
    int room = right - left - 1;
    if (static_cast<int>(t.size()) > room) t.resize(static_cast<std::size_t>(room));
    // Centres the title in the top edge. With left 10 and right 30, room is 19; "Help" with its
    // blanks takes 6, so it starts at column 11 + 13 / 2 = 17.
    o.move_to(top, left + 1 + (room - static_cast<int>(t.size())) / 2);
    o.set_attr(title_attr);
    o.text(t);
  }
  o.set_attr(old_attr);
  o.move_to(top + 1, left + 1);
  return handle;
}

// Unknown or already removed handles are ignored. Overlapping windows need removing newest first,
// since each saved area holds what was there when its window opened.
void door_window_remove(int handle) {
  door::ensure_started();
  auto it = door::g_windows.saved.find(handle);
  if (it == door::g_windows.saved.end()) return;
  door::state().out.restore(it->second);
  door::g_windows.saved.erase(it);
}

// A distance of 0 does nothing, and flags has no effect.
void door_scroll(int left, int top, int right, int bottom, int distance, int flags) {
  door::ensure_started();
  (void)flags;
  if (!door::can_place_cursor() || !door::in_screen(left, top, right, bottom) || distance == 0)
    return;
  door::state().out.scroll(left, top, right, bottom, distance);
}

}  // namespace wray
