/*
 * Checks the bytes an Encoder sends to ANSI, AVATAR and ASCII terminals for colours, cursor moves,
 * clears, text and redraws. The table tests compare exact bytes, while most redraw tests decode
 * the output into a second Screen and compare what the eye would see. An Encoder remembers the
 * colour it believes the terminal has, so earlier calls, assume_attr and forget decide what a
 * later call sends.
 */
#include "platform/door/terminal_out.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/door/ansi_parser.h"
#include "platform/door/terminal_decode.h"

namespace wray::door {
namespace {

std::string attr_bytes(Terminal t, int from, int to) {
  Encoder e(t);
  std::string out;
  // A negative start leaves the encoder without a known colour, which makes it send the new one in
  // full.
  if (from >= 0) e.assume_attr(static_cast<std::uint8_t>(from));
  e.attr(static_cast<std::uint8_t>(to), out);
  return out;
}

TEST(TerminalOut, AnsiColourChangesSendOnlyWhatChanged) {
  struct Case {
    int from, to;
    const char* bytes;
  };
  // The low three bits are the foreground, 0x08 brightness, 0x70 the background and 0x80 flashing.
  // Brightness and flashing are taken away by a reset, after which whatever is still wanted must
  // be sent again: 0x1F to 0x17 gives 0 and then 44, and foreground 7 needs no code because the
  // reset already brings it.
  const Case cases[] = {
      {-1, 0x07, "\x1b[0m"},          // unknown: in full
      {-1, 0x9E, "\x1b[0;1;5;33;44m"},
      {0x07, 0x07, ""},
      {0x07, 0x0F, "\x1b[1m"},        // brightness added
      {0x07, 0x87, "\x1b[5m"},        // flashing added
      {0x07, 0x0C, "\x1b[1;31m"},
      {0x0C, 0x0E, "\x1b[33m"},       // PC brown is ANSI 3, red is 1
      {0x0F, 0x1F, "\x1b[44m"},       // PC blue is ANSI 4
      {0x1F, 0x0F, "\x1b[40m"},
      {0x0F, 0x07, "\x1b[0m"},        // brightness removed: full reset
      {0x1F, 0x17, "\x1b[0;44m"},
      {0x8C, 0x0C, "\x1b[0;1;31m"},   // flashing removed
      {0x02, 0x65, "\x1b[35;43m"},
  };
  for (const Case& c : cases) EXPECT_EQ(attr_bytes(Terminal::kAnsi, c.from, c.to), c.bytes) << c.to;
}

TEST(TerminalOut, AvatarColourChanges) {
  struct Case {
    int from, to;
    std::string bytes;
  };
  // ^V^A carries seven bits of colour, so 0x8C goes out as 0x0C followed by ^V^B for flashing.
  // Taking flashing away needs ^V^A even when the colour itself stays the same.
  const Case cases[] = {
      {-1, 0x1F, "\x16\x01\x1f"},
      {0x07, 0x07, ""},
      {0x07, 0x87, "\x16\x02"},                 // flashing added alone
      {0x87, 0x07, "\x16\x01\x07"},
      {0x07, 0x8C, "\x16\x01\x0c\x16\x02"},
      {0x87, 0x8C, "\x16\x01\x0c\x16\x02"},     // ^V^A clears flashing
      {0x03, 0x16, std::string("\x16\x01\x16")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attr_bytes(Terminal::kAvatar, c.from, c.to), c.bytes) << c.to;
  EXPECT_EQ(attr_bytes(Terminal::kAscii, -1, 0x1F), "");
}

TEST(TerminalOut, CursorAndClearsPerTerminal) {
  struct Case {
    Terminal t;
    std::string home, cup, eol, cls_black, cls_blue_head;
  };
  // AVATAR sends positions as raw bytes, 0x0c and 0x28 for row 12, column 40. Its form feed clears
  // in the terminal's own default colour, so a blue clear sets the colour afterwards and then
  // clears row by row; the expected head covers the first two rows.
  const Case cases[] = {
      {Terminal::kAnsi, "\x1b[H", "\x1b[12;40H", "\x1b[K", "\x1b[0m\x1b[2J\x1b[H",
       "\x1b[0;30;44m\x1b[2J\x1b[H"},
      {Terminal::kAvatar, "\x16\x08\x01\x01", "\x16\x08\x0c\x28", "\x16\x07", "\x0c",
       "\x0c\x16\x01\x10\x16\x08\x01\x01\x16\x07\x16\x08\x02\x01\x16\x07"},
      {Terminal::kAscii, "", "", "", "\x0c", "\x0c"},
  };
  for (const Case& c : cases) {
    Encoder e(c.t);
    std::string home, cup, eol, cls, blue;
    e.cursor(1, 1, home);
    e.cursor(12, 40, cup);
    e.clear_eol(eol);
    e.clear_screen(0x07, cls);
    // Drops the colour left by the first clear, so the blue one is sent in full, with its leading
    // 0.
    e.forget();
    e.clear_screen(0x10, blue);
    EXPECT_EQ(home, c.home);
    EXPECT_EQ(cup, c.cup);
    EXPECT_EQ(eol, c.eol);
    EXPECT_EQ(cls, c.cls_black);
    EXPECT_EQ(blue.substr(0, c.cls_blue_head.size()), c.cls_blue_head);
  }
  Encoder e(Terminal::kAnsi);
  std::string col1;
  e.cursor(7, 1, col1);
  // Column 1 is the ANSI default and is left out, just as home leaves out both numbers.
  EXPECT_EQ(col1, "\x1b[7H");
}

TEST(TerminalOut, AvatarRepeatsRunsAndGuardsItsCommandBytes) {
  struct Case {
    std::string glyphs, bytes;
  };
  // A repeat costs three bytes, so runs are packed from four characters on. The command bytes 0x16
  // and 0x19 are sent as repeats even when single, since the terminal would otherwise obey them.
  // The count is one byte, so 300 dashes split into 255 and 45. Some literals are cut in two to
  // keep a following 'a' or 'c' out of the hex escape.
  const Case cases[] = {
      {"aaa", "aaa"},
      {"aaaa", "\x19" "a\x04"},
      {"ab\xDB\xDB\xDB\xDB\xDB" "c", "ab\x19\xDB\x05" "c"},
      {"\x16", "\x19\x16\x01"},
      {"x\x19\x19y", "x\x19\x19\x02y"},
      {std::string(300, '-'), "\x19-\xff\x19-\x2d"},
  };
  for (const Case& c : cases) {
    Encoder e(Terminal::kAvatar);
    std::string out;
    e.text(c.glyphs, out);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(TerminalOut, Cp437GlyphsAsUtf8) {
  struct Case {
    int byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0, " "},      {1, "\u263A"}, {2, "\u263B"}, {3, "\u2665"}, {13, "\u266A"},
      {24, "\u2191"}, {27, "\u2190"}, {31, "\u25BC"}, {'A', "A"},   {127, "\u2302"},
      {0x80, "\u00C7"}, {0xB0, "\u2591"}, {0xC4, "\u2500"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
      {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp437_to_utf8(static_cast<std::uint8_t>(c.byte)), c.utf8) << c.byte;
  // The second argument turns on UTF-8 output, so each CP437 byte leaves as the character it
  // draws.
  Encoder e(Terminal::kAnsi, true);
  std::string out;
  e.text("\xC9\xCD\xBB\x02", out);
  EXPECT_EQ(out, "\u2554\u2550\u2557\u263B");
}

TEST(TerminalOut, PendingWrapTerminalIsKeptInStep) {
  Encoder bbs(Terminal::kAnsi), xterm(Terminal::kAnsi, true), ascii(Terminal::kAscii);
  // Such a terminal keeps its cursor in column 80 until the next character, while Screen moves on
  // at once. The CR LF puts the real cursor where the model already is.
  xterm.set_pending_wrap(true);
  ascii.set_pending_wrap(true);
  std::string a, b, c;
  bbs.wrapped(a);
  xterm.wrapped(b);
  ascii.wrapped(c);
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "\r\n");
  EXPECT_EQ(c, "");
}

// ---- redraws, checked by decoding what was sent ----

// A screen of coloured runs, blanks and odd glyphs (0x16, 0x19, arrows).
Screen colourful_screen(unsigned seed) {
  std::mt19937 rng(seed);
  // The explicit length keeps the final zero byte, which would otherwise end the string early.
  const std::string glyphs = std::string("\x01\x03\x16\x18\x19\x1a\x7f\xb0\xc4\xdb\xff\x00", 12) +
                             "     Aaz09#";
  Screen s;
  s.clear();
  // Stops after 1999 of the 2000 cells, because printing the bottom-right one would scroll the
  // screen.
  for (int cell = 0; cell < kRows * kCols - 1;) {
    s.set_attr(static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() & 0xFF : rng() & 0x0F));
    int run = static_cast<int>(rng() % 12) + 1;
    std::string text;
    for (int i = 0; i < run && cell < kRows * kCols - 1; ++i, ++cell)
      text.push_back(rng() % 4 == 0 ? ' ' : glyphs[rng() % glyphs.size()]);
    s.print(text);
  }
  s.set_cursor(static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1);
  s.set_attr(0x1B);
  return s;
}

TEST(TerminalOut, RedrawRebuildsTheScreen) {
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(seed);
      Screen want = colourful_screen(seed);
      Encoder e(t);
      // Odd seeds tell the encoder the colour that `got` really starts with, and even seeds leave
      // it unknown. A wrong assumption would make it omit codes the terminal needs.
      if (seed % 2) e.assume_attr(0x4E);  // whatever the terminal had before
      std::string out;
      e.redraw(want, out);
      Screen got;
      got.set_attr(0x4E);
      // Fills the terminal with '?' so that a cell the redraw fails to paint shows up in the
      // comparison.
      got.fill(Rect{}, '?', 0x4E);
      decode(t, out, got);
      expect_looks_the_same(got, want, Rect{});
      EXPECT_EQ(got.row(), want.row());
      EXPECT_EQ(got.col(), want.col());
      EXPECT_EQ(got.attr() & 0x7F, want.attr() & 0x7F);
    }
  }
}

TEST(TerminalOut, RectangleRedrawPaintsOnlyItsArea) {
  const Rect rects[] = {{1, 1, 80, 25}, {5, 3, 20, 6}, {60, 20, 80, 25}, {1, 25, 80, 25},
                        {40, 10, 40, 10}};
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    for (const Rect& r : rects) {
      Screen before = colourful_screen(7);
      Screen after = colourful_screen(8);
      // The expected picture is `before` with only the rectangle taken from `after`, plus the
      // cursor and colour of `after`.
      Screen want = before;
      want.restore(after.save(r));
      want.set_cursor(after.row(), after.col());
      want.set_attr(after.attr());
      // The terminal shows `before`; the model now holds `want`.
      Encoder e(t);
      std::string out;
      e.redraw(before, out);
      Screen got;
      decode(t, out, got);
      out.clear();
      e.redraw_rect(want, r, out);
      decode(t, out, got);
      // Compares the whole screen, not just the rectangle, to catch paint that lands outside it.
      expect_looks_the_same(got, want, Rect{});
      EXPECT_EQ(got.row() * 100 + got.col(), want.row() * 100 + want.col());
    }
  }
}

TEST(TerminalOut, AsciiRedrawSendsTheTextRows) {
  Screen s;
  s.write("first\r\n\r\n  third   ");
  s.set_cursor(1, 60);
  Encoder e(Terminal::kAscii);
  std::string out, rect;
  e.redraw(s, out);
  e.redraw_rect(s, Rect{1, 1, 10, 3}, rect);
  // Trailing blanks, the empty rows below and the cursor position are not sent. A rectangle gives
  // nothing at all, as plain text has no way to move the cursor there.
  EXPECT_EQ(out, "\x0c" "first\r\n\r\n  third");
  EXPECT_EQ(rect, "");
}

}  // namespace
}  // namespace wray::door
