// Test helpers: what a terminal makes of the bytes sent to it, read back
// into a screen, and a comparison of two screens as the eye sees them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/door/ansi_parser.h"
#include "platform/door/screen.h"
#include "platform/door/terminal_out.h"

namespace wray::door {

// Reads AVATAR level 0 bytes (and the area scrolls of level 0+) into a
// screen, as an AVATAR terminal would.
inline void avatar_decode(std::string_view bytes, Screen& s) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    auto arg = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes.at(i + k)); };
    if (b == 0x0C) {
      s.set_attr(3);
      s.clear();
    } else if (b == 0x19) {
      s.print(std::string(arg(2), static_cast<char>(arg(1))));
      i += 2;
    } else if (b == 0x16) {
      std::uint8_t cmd = arg(1);
      ++i;
      if (cmd == 1) s.set_attr(arg(1) & 0x7F), ++i;
      if (cmd == 2) s.set_attr(s.attr() | 0x80);
      if (cmd == 3) s.set_cursor(s.row() - 1, s.col());
      if (cmd == 4) s.set_cursor(s.row() + 1, s.col());
      if (cmd == 5) s.set_cursor(s.row(), s.col() - 1);
      if (cmd == 6) s.set_cursor(s.row(), s.col() + 1);
      if (cmd == 7) s.clear_eol();
      if (cmd == 8) s.set_cursor(arg(1), arg(2)), i += 2;
      if (cmd == 10 || cmd == 11) {  // level 0+: lines, top, left, bottom, right
        const int lines = cmd == 10 ? arg(1) : -arg(1);
        s.scroll(Rect{arg(3), arg(2), arg(5), arg(4)}, lines);
        i += 5;
      }
    } else if (is_screen_control(b)) {
      s.control(b);
    } else {
      s.print(std::string_view(&bytes[i], 1));
    }
  }
}

inline void decode(Terminal t, std::string_view bytes, Screen& s) {
  if (t == Terminal::kAvatar) return avatar_decode(bytes, s);
  ScreenOps ops(s);
  AnsiInterpreter interpreter(ops);
  interpreter.feed(bytes);
}

// A terminal fed in pieces, as the bytes arrive.
struct TerminalDecoder {
  Terminal terminal;
  Screen screen;
  ScreenOps ops{screen};
  AnsiInterpreter ansi{ops};
  explicit TerminalDecoder(Terminal t) : terminal(t) {}
  void feed(std::string_view bytes) {
    if (terminal == Terminal::kAvatar) return avatar_decode(bytes, screen);
    ansi.feed(bytes);
  }
};

inline bool blank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Same to the eye: blanks differ only in foreground or flashing.
inline void expect_looks_the_same(const Screen& got, const Screen& want, const Rect& area) {
  for (int r = area.top; r <= area.bottom; ++r)
    for (int c = area.left; c <= area.right; ++c) {
      if (r == kRows && c == kCols) continue;  // never printed: it would scroll
      const Cell& g = got.cell(r, c);
      const Cell& w = want.cell(r, c);
      bool same = blank(g.ch) && blank(w.ch) ? (g.attr & 0x70) == (w.attr & 0x70) : g == w;
      ASSERT_TRUE(same) << "row " << r << " col " << c << ": got " << int(g.ch) << "/"
                        << int(g.attr) << " want " << int(w.ch) << "/" << int(w.attr);
    }
}

}  // namespace wray::door
