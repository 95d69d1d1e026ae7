/*
 * Keeps an 80x25 copy of the caller's screen and sends the bytes for each change through the sink,
 * in plain text, ANSI or AVATAR form. Colour is lazy: set_attr records the wanted value in attr_,
 * and the next text or clear compares it with sent_attr_, what the terminal last got, and sends
 * the difference. Rectangle operations change the cells first and then call redraw, which replays
 * them through move_to and text. Cursor fields are 0-based inside, while the public coordinates
 * are 1-based.
 */
#include "platform/door/output.h"

#include <cstdio>

namespace wray::door {
namespace {

// ANSI colour numbers in PC colour order (blue and red swap places).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void Output::reset() {
  for (auto& r : cells_)
    for (auto& c : r) c = Cell{};
  row_ = col_ = 0;
  attr_ = 7;
  // Nothing is sent here. The unknown colour makes the next coloured output state its attribute in
  // full.
  sent_attr_ = -1;
}

// Builds the shortest colour change between two attributes. From 0x07 to 0x1F it adds 1 for bright
// and 44 for blue background, giving ESC[1;44m; from 0x0F to 0x07 bright must go off, so it gives
// ESC[0m. Callers ask only when the two differ: equal values would leave the list empty, and ESC[m
// means reset.
std::string Output::attr_bytes(int from, int to) const {
  if (emu_ == Emulation::kAscii) return "";
  if (emu_ == Emulation::kAvatar) {
    std::string s = "\x16\x01";
    s += static_cast<char>(to & 0x7F);
    // The attribute byte carries seven bits, so flashing is switched on by a command of its own.
    if (to & 0x80) s += "\x16\x02";
    return s;
  }
  // ANSI: send only what changed; a bit that goes off needs a reset.
  bool reset = from < 0 || ((from & 0x08) && !(to & 0x08)) || ((from & 0x80) && !(to & 0x80));
  std::string p;
  auto add = [&p](int n) {
    if (!p.empty()) p += ';';
    p += std::to_string(n);
  };
  if (reset) add(0);
  // After a reset the terminal stands at grey on black, so the comparisons below start from that
  // instead of from the old colour.
  int base = reset ? 7 : from;
  if ((to & 0x08) && (reset || !(from & 0x08))) add(1);
  if ((to & 0x80) && (reset || !(from & 0x80))) add(5);
  if (reset || (base & 7) != (to & 7)) {
    if (!(reset && (to & 7) == 7)) add(30 + kAnsiColour[to & 7]);
  }
  int bg_from = reset ? 0 : (from >> 4) & 7;
  if (bg_from != ((to >> 4) & 7)) add(40 + kAnsiColour[(to >> 4) & 7]);
  return "\x1b[" + p + "m";
}

void Output::set_attr(int attr) {
  // The mask keeps the value in 0 to 255, so it can never equal the -1 that marks an unknown
  // colour.
  attr_ = attr & 0xFF;
}

void Output::line_feed() {
  // The column is left alone; returning to the left edge is the job of CR or of the wrap in put.
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  for (int r = 1; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) cells_[r - 1][c] = cells_[r][c];
  for (int c = 0; c < kCols; ++c) cells_[kRows - 1][c] = Cell{' ', 7};
}

void Output::put(unsigned char c) {
  switch (c) {
    case '\r': col_ = 0; return;
    case '\n': line_feed(); return;
    case '\b': if (col_ > 0) --col_; return;
    case 7: return;
    // From column 0 or 7 the cursor goes to 8. From 72 on the next stop would be 80, outside the
    // row, so it stays at 79.
    case '\t': col_ = col_ / 8 * 8 + 8; if (col_ >= kCols) col_ = kCols - 1; return;
    default: break;
  }
  cells_[row_][col_] = Cell{c, static_cast<std::uint8_t>(attr_)};
  // The wrap happens as soon as the last column is filled, so col_ remains a valid index between
  // calls.
  if (++col_ >= kCols) {
    col_ = 0;
    line_feed();
  }
}

void Output::text(const std::string& bytes) {
  if (bytes.empty()) return;
  // The colour has to reach the terminal before the characters it applies to.
  if (sent_attr_ != attr_) {
    send(attr_bytes(sent_attr_, attr_));
    sent_attr_ = attr_;
  }
  for (unsigned char c : bytes) put(c);
  send(bytes);
}

// Out-of-range positions are clamped before both uses, so the model and the terminal get the same
// place. A plain-text caller is sent nothing, and only the model's cursor moves.
void Output::move_to(int row, int col) {
  if (row < 1) row = 1;
  if (row > kRows) row = kRows;
  if (col < 1) col = 1;
  if (col > kCols) col = kCols;
  row_ = row - 1;
  col_ = col - 1;
  char buf[24];
  if (emu_ == Emulation::kAnsi) {
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, col);
    send(buf);
  } else if (emu_ == Emulation::kAvatar) {
    std::string s = "\x16\x08";
    s += static_cast<char>(row);
    s += static_cast<char>(col);
    send(s);
  }
}

void Output::clear_eol() {
  for (int c = col_; c < kCols; ++c) cells_[row_][c] = Cell{' ', static_cast<std::uint8_t>(attr_)};
  if (emu_ == Emulation::kAscii) return;
  // Erasing uses the terminal's current colour, so a pending change must go out first or the
  // blanks would differ from the model.
  if (sent_attr_ != attr_) {
    send(attr_bytes(sent_attr_, attr_));
    sent_attr_ = attr_;
  }
  send(emu_ == Emulation::kAnsi ? "\x1b[K" : "\x16\x07");
}

void Output::clear_screen() {
  for (auto& r : cells_)
    for (auto& c : r) c = Cell{' ', static_cast<std::uint8_t>(attr_)};
  row_ = col_ = 0;
  if (emu_ != Emulation::kAscii && sent_attr_ != attr_) {
    send(attr_bytes(sent_attr_, attr_));
    sent_attr_ = attr_;
  }
  // ESC[2J alone does not home the cursor on every terminal, so ESC[H follows to match the model's
  // position.
  send(emu_ == Emulation::kAnsi ? "\x1b[2J\x1b[H" : "\x0c");
}

unsigned char Output::char_at(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return 0;
  return cells_[row - 1][col - 1].ch;
}

int Output::attr_at(int row, int col) const {
  // -1 cannot be mistaken for an attribute, since 0 is a valid one.
  if (row < 1 || row > kRows || col < 1 || col > kCols) return -1;
  return cells_[row - 1][col - 1].attr;
}

std::string Output::row_text(int row) const {
  if (row < 1 || row > kRows) return "";
  std::string s;
  for (int c = 0; c < kCols; ++c) s += static_cast<char>(cells_[row - 1][c].ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The corners are used unchecked, so they must lie on the screen. Characters and attributes are
// stored in parallel, row by row, and restore reads them in that same order.
Output::Area Output::save(int left, int top, int right, int bottom) const {
  Area a{left, top, right, bottom, {}, {}};
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      a.chars += static_cast<char>(cells_[r - 1][c - 1].ch);
      a.attrs += static_cast<char>(cells_[r - 1][c - 1].attr);
    }
  return a;
}

void Output::restore(const Area& a) {
  std::size_t i = 0;
  for (int r = a.top; r <= a.bottom; ++r)
    for (int c = a.left; c <= a.right; ++c, ++i)
      cells_[r - 1][c - 1] = Cell{static_cast<unsigned char>(a.chars[i]),
                                  static_cast<std::uint8_t>(a.attrs[i])};
  redraw(a.left, a.top, a.right, a.bottom);
}

void Output::scroll(int left, int top, int right, int bottom, int distance) {
  int height = bottom - top + 1;
  for (int k = 0; k < height; ++k) {
    // The order protects rows not yet copied. For rows 1 to 5 and distance 2, row 1 takes 3, 2
    // takes 4, 3 takes 5, and 4 and 5 are blanked. With -2 it runs from the bottom: 5 takes 3, 4
    // takes 2, 3 takes 1.
    int r = distance >= 0 ? top + k : bottom - k;  // destination row
    int from = r + distance;
    for (int c = left; c <= right; ++c)
      cells_[r - 1][c - 1] = (from >= top && from <= bottom)
                                 ? cells_[from - 1][c - 1]
                                 : Cell{' ', static_cast<std::uint8_t>(attr_)};
  }
  redraw(left, top, right, bottom);
}

void Output::redraw(int left, int top, int right, int bottom) {
  if (emu_ == Emulation::kAscii) return;
  // Drawing goes through the normal cursor and colour, so both are noted here and put back at the
  // end. The colour returns only in attr_; the terminal receives it with the next output that
  // needs it.
  int row = row_ + 1, col = col_ + 1, attr = attr_;
  for (int r = top; r <= bottom; ++r) {
    // Each row is positioned anew, because the previous one may have ended short of, or wrapped
    // past, the right edge.
    move_to(r, left);
    for (int c = left; c <= right; ++c) {
      if (r == kRows && c == kCols) break;  // printing there would scroll the terminal
      const Cell cell = cells_[r - 1][c - 1];
      attr_ = cell.attr;
      text(std::string(1, static_cast<char>(cell.ch)));
    }
  }
  attr_ = attr;
  move_to(row, col);
}

}  // namespace wray::door
