// The Display: everything shown to the caller and on the sysop's local view.
// One screen model holds what both see; every operation changes the model and
// sends the bytes the caller's terminal (ANSI, AVATAR or plain ASCII) needs to
// one sink and the local view's (ANSI, UTF-8 in a UTF-8 locale) to another.
// Colour changes are sent lazily, just before something is drawn in them, and
// then only what changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/ansi_parser.h"
#include "platform/door/colour.h"
#include "platform/door/screen.h"
#include "platform/door/terminal_out.h"

namespace wray::door {

using OutputSink = std::function<void(std::string_view bytes)>;

// door_scroll flag: leave the uncovered rows as they were.
constexpr unsigned kScrollNoClear = 0x01;

// The box characters of frames and windows (code page 437 single line).
struct BoxChars {
  std::uint8_t top_left = 218, horizontal = 196, top_right = 191;
  std::uint8_t vertical = 179, bottom_left = 192, bottom_right = 217;
};

class Display {
 public:
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Blank model, colours forgotten, windows dropped; sinks and terminals kept.
  void reset();

  // The caller's terminal; utf8 sends glyphs as UTF-8 (ANSI only).
  void set_remote_terminal(Terminal terminal, bool utf8 = false);
  Terminal remote_terminal() const { return remote_.terminal(); }
  // True when the caller's terminal can move the cursor (ANSI or AVATAR).
  bool remote_has_screen_control() const { return remote_.terminal() != Terminal::kAscii; }
  void set_local_utf8(bool utf8);
  // Where the bytes go; an empty sink turns that side off.
  void set_remote_sink(OutputSink sink) { remote_sink_ = std::move(sink); }
  void set_local_sink(OutputSink sink) { local_sink_ = std::move(sink); }

  const Screen& screen() const { return screen_; }

  // Text with CR, LF, BS, TAB, BEL and FF acting as a terminal does; ANSI
  // escape sequences in it are interpreted, so the model stays true.
  void write_text(std::string_view bytes);
  // Text in the backtick colour language (see colour.h).
  void write_colour_text(std::string_view text, const ColourNames& names);
  // Text a caller typed: only its colour codes change the colour, every
  // other backtick shows (see colour.h).
  void write_typed_text(std::string_view text, const ColourNames& names);
  // ANSI text (art files, door_disp_emu); remote false shows it locally only.
  void write_emu(std::string_view ansi, bool remote = true);
  // Bytes sent to the caller as they are; with local_echo they are also
  // interpreted as ANSI into the model and the local view.
  void write_raw(std::string_view bytes, bool local_echo);
  // One character count times.
  void repeat(std::uint8_t ch, int count);

  void set_attr(std::uint8_t attr);
  std::uint8_t attr() const { return screen_.attr(); }
  // Row 1-25, column 1-80 (clamped). Ignored for a plain ASCII caller's
  // bytes, but the model follows.
  void set_cursor(int row, int col);
  void clear_eol();
  void clear_screen();
  // Rows of a rectangle moved up (distance > 0) or down (< 0), uncovered
  // rows blanked unless kScrollNoClear; nothing sent to a plain ASCII caller.
  void scroll(int left, int top, int right, int bottom, int distance, unsigned flags);

  // A frame in the current colour; false (nothing drawn) for a plain ASCII
  // caller or a box outside the screen.
  bool draw_box(int left, int top, int right, int bottom);
  // Saves the area, draws a frame with the title centred on its top edge
  // (cut to fit) and a blank inside, and puts the cursor at the inside's top
  // left; the colour stays as it was. Returns the handle, or 0 for a plain
  // ASCII caller or a box outside columns 1-80, rows 1-25 or under 3 by 3.
  int window_create(int left, int top, int right, int bottom, std::string_view title,
                    std::uint8_t frame_attr, std::uint8_t title_attr, std::uint8_t inside_attr);
  // Restores the area, cursor and colour saved by window_create; false for
  // an unknown handle.
  bool window_remove(int handle);

  // Draws the whole model again for the caller and the local view.
  void redraw();
  void redraw_local();
  void set_box_chars(const BoxChars& box) { box_ = box; }

 private:
  class Ops;  // TerminalOps onto this display, for the ANSI interpreter
  struct Window {
    SavedArea area;
    int row, col;
    std::uint8_t attr;
  };

  // Glyphs printed at the cursor, split where the line wraps.
  void print(std::string_view glyphs);
  void control(std::uint8_t c);
  void move_cursor(int row, int col);
  void erase_eol();
  void erase_screen();
  void clear_rect(const Rect& rect);
  void scroll_rect(const Rect& rect, int distance, bool keep_uncovered);
  // Runs f(encoder, output) for each side that is on.
  template <typename F>
  void each_terminal(F&& f);
  void draw_frame(const Rect& r, std::uint8_t attr);
  // Brings both terminals' colour to the model's.
  void sync_attr();
  void send();
  void redraw_rect(const Rect& rect);

  Screen screen_;
  Encoder remote_{Terminal::kAnsi};
  Encoder local_{Terminal::kAnsi};
  OutputSink remote_sink_, local_sink_;
  std::string remote_out_, local_out_;
  bool remote_muted_ = false;  // writing to the local view only
  // Whether each terminal's cursor is known to stand where the model's does
  // (after a move or a clear, and the text since): a move to where it
  // stands then sends nothing.
  bool remote_cursor_known_ = false, local_cursor_known_ = false;
  bool& cursor_known(const Encoder& e) { return &e == &remote_ ? remote_cursor_known_ : local_cursor_known_; }
  // Whether a terminal's cursor stands somewhere else (after a scroll): it
  // is placed again before the next text, control or erase, lazily, so a
  // move that follows anyway costs nothing twice.
  bool remote_cursor_lost_ = false, local_cursor_lost_ = false;
  bool& cursor_lost(const Encoder& e) { return &e == &remote_ ? remote_cursor_lost_ : local_cursor_lost_; }
  void place_lost_cursors();
  std::unique_ptr<Ops> ops_;
  std::unique_ptr<AnsiInterpreter> interpreter_;
  std::vector<std::unique_ptr<Window>> windows_;  // index + 1 is the handle
  BoxChars box_;
};

}  // namespace wray::door
