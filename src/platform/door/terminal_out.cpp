#include "platform/door/terminal_out.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/os/cp437.h"

namespace wray::door {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kAvatarLead = '\x16';   // ^V: an AVATAR command follows
constexpr char kAvatarRepeat = '\x19'; // ^Y char count
constexpr char kFormFeed = '\x0c';
// PC colour number -> ANSI colour number (PC has blue and red swapped).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kBright = 0x08;
constexpr std::uint8_t kFlashing = 0x80;

// The bright bit (0x08) and the flashing bit (0x80) are left out of both colours: 0x9E gives
// foreground 6 and background 1.
int foreground(std::uint8_t attr) { return attr & 7; }
int background(std::uint8_t attr) { return (attr >> 4) & 7; }

// A cell that looks like a blank cell of a freshly cleared screen.
// A cell's byte as it can go on the line: NUL shows as a blank, and bytes a
// terminal would act on (never printed by the display) as '?'.
std::uint8_t sendable_glyph(std::uint8_t ch) {
  if (ch == 0) return ' ';
  return is_screen_control(ch) || ch == 0x1B ? '?' : ch;
}

// The foreground is ignored because it does not show on an empty glyph; byte 255 is also blank in
// code page 437.
bool blank_cell(const Cell& c) {
  return (c.ch == ' ' || c.ch == 0 || c.ch == 255) && background(c.attr) == 0;
}

std::string ansi_cup(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string ansi_count(int n, char final) {
  return std::string("\x1b[") + (n > 1 ? std::to_string(n) : "") + final;
}

std::string avatar_goto(int row, int col) {
  return {kAvatarLead, '\x08', static_cast<char>(row), static_cast<char>(col)};
}

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void append_utf8(char32_t u, std::string& out) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

const std::array<std::string, 256>& utf8_table() {
  // Built on the first call and kept for the life of the program, so the views that cp437_to_utf8
  // returns stay valid.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    // Byte 0 has no glyph; it shows as a blank.
    t[0] = " ";
    for (int i = 1; i < 256; ++i) append_utf8(os::cp437_glyph(static_cast<unsigned char>(i)), t[i]);
    return t;
  }();
  return table;
}

}  // namespace

std::string_view cp437_to_utf8(std::uint8_t c) { return utf8_table()[c]; }

bool locale_is_utf8() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    // The first variable that is set and not empty decides alone: LC_ALL=C gives false even with
    // LANG=en_US.UTF-8.
    if (v && *v) return strcasestr(v, "utf-8") || strcasestr(v, "utf8");
  }
  return false;
}

void Encoder::set_terminal(Terminal terminal, bool utf8) {
  terminal_ = terminal;
  utf8_ = utf8;
  forget();
}

void Encoder::text(std::string_view glyphs, std::string& out) {
  if (terminal_ == Terminal::kAvatar) {
    avatar_text(glyphs, out);
  } else {
    plain_text(glyphs, out);
  }
}

void Encoder::plain_text(std::string_view glyphs, std::string& out) {
  if (!utf8_) {
    out += glyphs;
    return;
  }
  for (unsigned char c : glyphs) out += cp437_to_utf8(c);
}

// Runs of four or more equal glyphs go as one repeat command.
void Encoder::avatar_text(std::string_view glyphs, std::string& out) {
  for (std::size_t i = 0; i < glyphs.size();) {
    char c = glyphs[i];
    std::size_t run = 1;
    while (i + run < glyphs.size() && glyphs[i + run] == c && run < 255) ++run;
    // A repeat takes three bytes, so it saves something from four glyphs on; the two command bytes
    // go this way even singly. The count must fit one byte, hence the limit of 255: 300 equal
    // glyphs go as 255 and then 45.
    if (run >= 4 || c == kAvatarLead || c == kAvatarRepeat) {
      out += {kAvatarRepeat, c, static_cast<char>(run)};
    } else {
      out.append(run, c);
    }
    i += run;
  }
}

void Encoder::wrapped(std::string& out) {
  // Takes a terminal still held in column 80 to column 1 of the next row, where redraw_row and
  // draw_rect assume the cursor is. Both stop at column 79 on row 25, so this line feed does not
  // scroll their screen.
  if (pending_wrap_ && terminal_ != Terminal::kAscii) out += "\r\n";
}

void Encoder::control(std::uint8_t c, std::string& out) {
  if (c == 7 || c == 8 || c == 9 || c == 10 || c == 13) out.push_back(static_cast<char>(c));
}

void Encoder::attr(std::uint8_t attr, std::string& out) {
  if (known_attr_ == attr) return;
  if (terminal_ == Terminal::kAnsi) ansi_attr(attr, out);
  if (terminal_ == Terminal::kAvatar) avatar_attr(attr, out);
  known_attr_ = attr;
}

void Encoder::ansi_attr(std::uint8_t attr, std::string& out) {
  std::string params;
  auto add = [&params](const std::string& p) { params += (params.empty() ? "" : ";") + p; };
  auto known = static_cast<std::uint8_t>(known_attr_);
  // The codes below can add brightness or flashing but not remove them, so losing either starts
  // again from 0, as does an unknown colour (-1). From 0x07 to 0x1F sends ESC[1;44m: brightness is
  // added, foreground 7 stays, and PC blue 1 is ANSI 4.
  bool full = known_attr_ < 0 || (known & ~attr & (kBright | kFlashing)) != 0;
  if (full) {
    params = "0";
    known = kDefaultAttr;
  }
  if ((attr & kBright) && !(known & kBright)) add("1");
  if ((attr & kFlashing) && !(known & kFlashing)) add("5");
  if (foreground(attr) != foreground(known)) add("3" + std::to_string(kAnsiColour[foreground(attr)]));
  if (background(attr) != background(known)) add("4" + std::to_string(kAnsiColour[background(attr)]));
  out += std::string(1, kEsc) + "[" + params + "m";
}

// ^V^A takes the colour without flashing; ^V^B adds flashing.
void Encoder::avatar_attr(std::uint8_t attr, std::string& out) {
  // From 0x07 to 0x87 just ^V^B is sent. Other changes send ^V^A first, which drops flashing, so
  // ^V^B has to come after it.
  bool only_flashing_added = known_attr_ >= 0 && (known_attr_ | kFlashing) == attr;
  if (!only_flashing_added) out += {kAvatarLead, '\x01', static_cast<char>(attr & 0x7F)};
  if (attr & kFlashing) out += {kAvatarLead, '\x02'};
}

void Encoder::cursor(int row, int col, std::string& out) {
  if (terminal_ == Terminal::kAnsi) out += ansi_cup(row, col);
  if (terminal_ == Terminal::kAvatar) out += avatar_goto(row, col);
}

void Encoder::clear_eol(std::string& out) {
  if (terminal_ == Terminal::kAnsi) out += "\x1b[K";
  if (terminal_ == Terminal::kAvatar) out += {kAvatarLead, '\x07'};
}

void Encoder::clear_screen(std::uint8_t colour, std::string& out) {
  switch (terminal_) {
    case Terminal::kAscii:
      out.push_back(kFormFeed);
      break;
    case Terminal::kAnsi:
      attr(colour, out);
      out += "\x1b[2J\x1b[H";
      break;
    case Terminal::kAvatar:
      out.push_back(kFormFeed);
      // Without this, attr would compare with the colour from before the clear and could skip a
      // change the terminal needs.
      known_attr_ = 3;  // what ^L leaves
      if (background(colour) != 0) {  // ^L blanks in black: paint each line
        attr(colour, out);
        for (int row = 1; row <= kRows; ++row) {
          out += avatar_goto(row, 1);
          clear_eol(out);
        }
        out += avatar_goto(1, 1);
      }
      break;
  }
}

void Encoder::scroll_rows(int top, int bottom, int distance, std::string& out) {
  const int lines = std::abs(distance);
  if (terminal_ == Terminal::kAvatar) {
    out += {kAvatarLead, distance > 0 ? '\x0a' : '\x0b', static_cast<char>(lines),
            static_cast<char>(top), '\x01', static_cast<char>(bottom), static_cast<char>(kCols)};
    return;
  }
  if (terminal_ != Terminal::kAnsi) return;
  // Deleting lines pulls up everything below, inserting pushes it down: a
  // delete and an insert at the region's two edges keep the rows below it.
  const int far_edge = bottom - lines + 1;
  auto at = [&](int row, char op) { out += ansi_cup(row, 1) + ansi_count(lines, op); };
  if (distance > 0) {
    at(top, 'M');
    if (bottom < kRows) at(far_edge, 'L');
  } else {
    if (bottom < kRows) at(far_edge, 'M');
    at(top, 'L');
  }
}

void Encoder::move(int from_row, int from_col, int to_row, int to_col, std::string& out) {
  if (from_row == to_row && from_col == to_col) return;
  bool ansi = terminal_ == Terminal::kAnsi;
  // The absolute move is the fallback and stays unless another way is strictly shorter. On ANSI,
  // 5,10 to 5,12 takes ESC[2C (4 bytes) over ESC[5;12H (7 bytes). On AVATAR a step costs two bytes
  // and a jump four, so two steps to the right no longer win.
  std::string best = ansi ? ansi_cup(to_row, to_col) : avatar_goto(to_row, to_col);
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  auto forward = [ansi](int n) {
    return n <= 0 ? std::string() : ansi ? ansi_count(n, 'C') : repeated("\x16\x06", n);
  };
  if (from_row > 0 && from_row == to_row) {
    if (to_col > from_col) consider(forward(to_col - from_col));
    if (to_col < from_col) {
      consider("\r" + forward(to_col - 1));
      consider(ansi ? ansi_count(from_col - to_col, 'D') : repeated("\x16\x05", from_col - to_col));
    }
  } else if (from_row > 0 && to_row > from_row) {
    // Line feeds are taken to keep the column, so a carriage return goes first unless the cursor
    // is in column 1 already. From 5,10 to 6,1 this makes two bytes.
    consider((from_col > 1 ? "\r" : "") + std::string(to_row - from_row, '\n') +
             forward(to_col - 1));
  }
  out += best;
}

void Encoder::draw_cells(const Screen& screen, int row, int from, int to, std::string& out) {
  std::string run;
  for (int col = from; col <= to; ++col) {
    const Cell& c = screen.cell(row, col);
    if (c.attr != known_attr_) {
      // The glyphs collected so far belong to the old colour and must go out before attr changes
      // it.
      text(run, out);
      run.clear();
      attr(c.attr, out);
    }
    run.push_back(static_cast<char>(sendable_glyph(c.ch)));
  }
  text(run, out);
  if (to == kCols) wrapped(out);
}

void Encoder::redraw(const Screen& screen, std::string& out) {
  if (terminal_ == Terminal::kAscii) return ascii_redraw(screen, out);
  // Start from a screen blanked in black: blank cells then need no bytes.
  std::uint8_t clear_colour = kDefaultAttr;
  // Reusing the terminal's present colour, when its background is black, makes the attr call in
  // clear_screen send nothing.
  if (terminal_ == Terminal::kAnsi && known_attr_ >= 0 && background(known_attr_) == 0)
    clear_colour = static_cast<std::uint8_t>(known_attr_);
  clear_screen(clear_colour, out);
  int cur_row = 1, cur_col = 1;
  for (int row = 1; row <= kRows; ++row) redraw_row(screen, row, cur_row, cur_col, out);
  move(cur_row, cur_col, screen.row(), screen.col(), out);
  attr(screen.attr(), out);
}

// One row onto the freshly cleared screen: runs of blanks are passed over,
// or printed over where that is shorter than moving; the rest is drawn.
void Encoder::redraw_row(const Screen& screen, int row, int& cur_row, int& cur_col,
                         std::string& out) {
  // Trailing blanks are cut off here, so a blank run met below has a drawn cell after it, and
  // printing it never fills column 80.
  int last = row == kRows ? kCols - 1 : kCols;
  while (last >= 1 && blank_cell(screen.cell(row, last))) --last;
  for (int col = 1; col <= last;) {
    int end = col;
    if (blank_cell(screen.cell(row, col))) {
      while (end < last && blank_cell(screen.cell(row, end + 1))) ++end;
      // Spaces show the background, so they are printed only in black. On ANSI three spaces still
      // beat the four bytes of ESC[3C; a longer run is left alone, and the move before the next
      // drawn run jumps over it. The cursor must already stand at the run, or the spaces would
      // land elsewhere.
      bool in_black = known_attr_ >= 0 && background(known_attr_) == 0;
      bool short_run = terminal_ == Terminal::kAvatar || end - col < 3;  // AVATAR repeats
      if (in_black && short_run && cur_row == row && cur_col == col) {
        text(std::string(end - col + 1, ' '), out);
        cur_col = end + 1;
      }
    } else {
      while (end < last && !blank_cell(screen.cell(row, end + 1))) ++end;
      move(cur_row, cur_col, row, col, out);
      draw_cells(screen, row, col, end, out);
      cur_row = end == kCols ? row + 1 : row;
      cur_col = end == kCols ? 1 : end + 1;
    }
    col = end + 1;
  }
}

void Encoder::redraw_rect(const Screen& screen, const Rect& rect, std::string& out) {
  redraw_rects(screen, {rect}, out);
}

void Encoder::redraw_rects(const Screen& screen, const std::vector<Rect>& rects,
                           std::string& out) {
  if (terminal_ == Terminal::kAscii) return;
  // -1 marks the cursor as unknown, so the first move is absolute; later rectangles start from
  // where the one before left it.
  int cur_row = -1, cur_col = -1;
  for (const Rect& rect : rects)
    if (rect.valid()) draw_rect(screen, rect, cur_row, cur_col, out);
  move(cur_row, cur_col, screen.row(), screen.col(), out);
  attr(screen.attr(), out);
}

// Where a row's blank tail of one colour starts inside a rectangle, when one
// clear-to-end-of-line is worth sending for it; past 80 when not. The tail
// may run on past the rectangle's right edge: those cells are blank in that
// colour already. On row 25 any such tail is cleared, so that its last cell
// is blank too.
static int clearable_tail(const Screen& screen, int row, const Rect& rect) {
  const Cell last = screen.cell(row, kCols);
  if (last.ch != ' ') return kCols + 1;
  int from = kCols;
  while (from > rect.left && screen.cell(row, from - 1) == last) --from;
  // Only cells inside the rectangle count as gain. For columns 10 to 40, a tail from 30 clears 11
  // of them and is taken; one from 39 clears 2 and gives 81.
  int cleared_inside = rect.right - from + 1;
  bool worth_it = cleared_inside >= 3 || (row == kRows && rect.right == kCols);
  return worth_it ? from : kCols + 1;
}

void Encoder::draw_rect(const Screen& screen, const Rect& rect, int& cur_row, int& cur_col,
                        std::string& out) {
  for (int row = rect.top; row <= rect.bottom; ++row) {
    int tail = clearable_tail(screen, row, rect);
    // A tail of 81 leaves the right edge as the end. A row that is all tail gives an end left of
    // the rectangle, so nothing is printed and the clear does the whole row.
    int end = std::min(rect.right, tail - 1);
    if (row == kRows) end = std::min(end, kCols - 1);  // printing 25,80 would scroll
    if (end >= rect.left) {
      move(cur_row, cur_col, row, rect.left, out);
      draw_cells(screen, row, rect.left, end, out);
      cur_row = end == kCols ? row + 1 : row;
      cur_col = end == kCols ? 1 : end + 1;
    }
    if (tail <= kCols) {
      move(cur_row, cur_col, row, tail, out);
      // The tail's cells all equal the one in column 80, so its colour serves for the clear, which
      // leaves the cursor at the tail's start.
      attr(screen.attr_at(row, kCols), out);
      clear_eol(out);
      cur_row = row;
      cur_col = tail;
    }
  }
}

void Encoder::ascii_redraw(const Screen& screen, std::string& out) {
  out.push_back(kFormFeed);
  // Empty rows at the bottom are dropped and the last row sent gets no CR LF, so a full screen
  // does not scroll. An empty screen is just the form feed.
  int last = kRows;
  while (last >= 1 && screen.row_text(last).empty()) --last;
  for (int row = 1; row <= last; ++row) {
    std::string line = screen.row_text(row);
    for (char& c : line) c = static_cast<char>(sendable_glyph(static_cast<std::uint8_t>(c)));
    plain_text(line, out);
    if (row < last) out += "\r\n";
  }
}

}  // namespace wray::door
