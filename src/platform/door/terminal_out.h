// Encoders: the bytes a terminal must receive for each screen operation.
//
// ANSI      ANSI.SYS / BBS codes: ESC[...m colours, ESC[r;cH, ESC[K, ESC[2J.
//           A colour change sends only what changed: ESC[1m when brightness
//           is added, ESC[5m when flashing is added, 3x/4x for a changed
//           foreground/background; a bit to clear needs the full ESC[0;...m.
// AVATAR    level 0 (AVT/0): ^V^A attr, ^V^B flashing on, ^V^G clear to end
//           of line, ^V^H row col, ^L clear screen (which makes the colour 3),
//           ^Y char count repeat; of level 0+ the area scrolls, ^V^J up and
//           ^V^K down, each with lines, top, left, bottom, right. Glyphs 0x16 and 0x19, which would start a
//           command, are sent as a one-character repeat.
// ASCII     plain text: colours, cursor moves and line clears send nothing;
//           a clear screen is a form feed (FF, 0x0C).
//
// Text bytes are code page 437; an encoder for a UTF-8 terminal (the sysop's
// local view in a UTF-8 locale) sends each glyph as UTF-8 instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/screen.h"

namespace wray::door {

enum class Terminal { kAscii, kAnsi, kAvatar };

// UTF-8 of a code page 437 byte shown as a glyph (bytes 1-31 and 127 as their
// pictures, 0 as a blank).
std::string_view cp437_to_utf8(std::uint8_t c);
// True when the locale's character set is UTF-8, as the C library would pick
// it: the first of LC_ALL, LC_CTYPE and LANG that is set.
bool locale_is_utf8();

class Encoder {
 public:
  explicit Encoder(Terminal terminal = Terminal::kAnsi, bool utf8 = false)
      : terminal_(terminal), utf8_(utf8) {}

  Terminal terminal() const { return terminal_; }
  bool utf8() const { return utf8_; }
  // A terminal that holds the cursor in column 80 after printing there (as
  // xterm does) instead of moving on to the next line (as BBS terminals do).
  void set_pending_wrap(bool on) { pending_wrap_ = on; }
  // Switching terminal forgets the colour the terminal has.
  void set_terminal(Terminal terminal, bool utf8);
  // The terminal's colour is unknown: the next colour is sent in full.
  void forget() { known_attr_ = -1; }
  int known_attr() const { return known_attr_; }
  // The terminal was put in this colour by bytes sent around the encoder.
  void assume_attr(std::uint8_t attr) { known_attr_ = attr; }

  // Each operation appends the bytes to send to out.
  void text(std::string_view glyphs, std::string& out);
  // After text that ended in column 80: keeps a pending-wrap terminal in step.
  void wrapped(std::string& out);
  // CR, LF, BS, TAB and BEL are sent as they are; NUL and others nothing.
  void control(std::uint8_t c, std::string& out);
  void attr(std::uint8_t attr, std::string& out);
  void cursor(int row, int col, std::string& out);
  void clear_eol(std::string& out);
  // Blanks the screen in the given colour, cursor home.
  void clear_screen(std::uint8_t attr, std::string& out);
  // Rows top to bottom (whole width) moved up (distance > 0) or down by
  // fewer rows than they are, the uncovered rows blanked in the terminal's
  // colour; the cursor is left somewhere. ANSI: line delete and insert (DL,
  // IL) at the region's edges, which leave the rows outside it as they
  // were; AVATAR: the scroll-area codes of level 0+ (^V^J up, ^V^K down).
  // Nothing on a plain ASCII terminal.
  void scroll_rows(int top, int bottom, int distance, std::string& out);

  // The whole screen drawn from nothing, then the cursor and colour set as
  // the screen has them. Cell 25,80 is left out: printing there scrolls a
  // BBS terminal.
  void redraw(const Screen& screen, std::string& out);
  // One rectangle drawn over what the terminal shows, then cursor and colour
  // set as the screen has them. Nothing on a plain ASCII terminal.
  void redraw_rect(const Screen& screen, const Rect& rect, std::string& out);
  // Several rectangles in turn, with one cursor and colour set at the end.
  void redraw_rects(const Screen& screen, const std::vector<Rect>& rects, std::string& out);

 private:
  void ansi_attr(std::uint8_t attr, std::string& out);
  void avatar_attr(std::uint8_t attr, std::string& out);
  void avatar_text(std::string_view glyphs, std::string& out);
  void plain_text(std::string_view glyphs, std::string& out);
  // The shortest bytes from one cursor position to another (a from_row
  // below 1 means the terminal's cursor is unknown: an absolute move).
  void move(int from_row, int from_col, int to_row, int to_col, std::string& out);
  void ascii_redraw(const Screen& screen, std::string& out);
  void redraw_row(const Screen& screen, int row, int& cur_row, int& cur_col, std::string& out);
  // Draws one rectangle; cur_row/cur_col track the terminal's cursor.
  void draw_rect(const Screen& screen, const Rect& rect, int& cur_row, int& cur_col,
                 std::string& out);
  // Cells from..to of a row, from the cursor already placed at `from`.
  void draw_cells(const Screen& screen, int row, int from, int to, std::string& out);

  Terminal terminal_;
  bool utf8_;
  bool pending_wrap_ = false;
  int known_attr_ = -1;
};

}  // namespace wray::door
