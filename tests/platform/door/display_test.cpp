/*
 * Checks Display by comparing three things: the bytes sent to the caller, the bytes sent to the
 * local view, and the screen model it keeps. Most tests build a Captured, act on its display, and
 * compare take_remote() with exact bytes, so a change in how output is shortened shows up here
 * even if the picture stays the same. The scroll and random tests feed the bytes to a
 * TerminalDecoder instead and compare its screen with the model. Positions are often folded into
 * one number, row * 100 + column.
 */
#include "platform/door/display.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "platform/door/terminal_decode.h"

namespace wray::door {
namespace {

// A display with both sides captured.
struct Captured {
  Display display;
  std::string remote, local;
  // The sinks hold the address of this object, so it must stay where it was built while its
  // display is in use.
  explicit Captured(Terminal terminal) {
    display.set_remote_terminal(terminal);
    display.set_remote_sink([this](std::string_view b) { remote += b; });
    display.set_local_sink([this](std::string_view b) { local += b; });
  }
  // Empties the capture as it returns it, so the next check sees just the bytes sent since.
  std::string take_remote() { return std::exchange(remote, {}); }
  void colour(std::string_view text) { display.write_colour_text(text, short_colour_names()); }
};

std::string rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One screen of colourful text with a window over it, for each terminal: the
// bytes sent while drawing, for a full redraw, and for the window's removal.
struct ScreenCase {
  Terminal terminal;
  // 0 when the terminal gets no window; the test derives its other expectations from that.
  int handle;
  std::string drawing, redraw, removal;
};

std::vector<ScreenCase> screen_cases() {
  const std::string sp14(14, ' '), sp10(10, ' ');
  ScreenCase ansi{Terminal::kAnsi, 1, {}, {}, {}};
  // Colour codes carry changes alone. Bold is still on from the green 42, so the frame (0x1F)
  // needs just 37;44. The inside (0x17) has to drop bold, which takes a reset, and the reset loses
  // the blue background, so 44 is sent again. After the window is drawn the cursor goes to its
  // first inside cell and the earlier green returns.
  ansi.drawing =
      std::string("\x1b[0m\x1b[2J\x1b[H") +
      "\x1b[1;33mWraylen \x1b[0;36mof the \x1b[1;31mMurkdelve\r\n" +
      "\x1b[0mHP: \x1b[1;32m" "42\r\n" +
      // the window: frame, title, blank inside
      "\x1b[3;5H\x1b[37;44m\xDA" + rep("\xC4", 4) + "\x1b[33m Bag \x1b[37m" + rep("\xC4", 5) +
      "\xBF" +
      "\x1b[4;5H\xB3\x1b[0;44m" + sp14 + "\x1b[1m\xB3" +
      "\x1b[5;5H\xB3\x1b[0;44m" + sp14 + "\x1b[1m\xB3" +
      "\x1b[6;5H\xC0" + rep("\xC4", 14) + "\xD9" +
      "\x1b[4;6H\x1b[32;40m" +
      // text inside it
      "\x1b[37;44mGold";
  // A redraw starts from the model, not from the earlier bytes: Gold is now part of row 4, leaving
  // 10 of the 14 inside cells blank. The cursor ends at column 10, four past the first inside
  // column 6.
  ansi.redraw =
      std::string("\x1b[0m\x1b[2J\x1b[H") +
      "\x1b[1;33mWraylen \x1b[0;36mof the \x1b[1;31mMurkdelve" +
      "\r\n\x1b[0mHP: \x1b[1;32m" "42" +
      "\x1b[3;5H\x1b[37;44m\xDA" + rep("\xC4", 4) + "\x1b[33m Bag \x1b[37m" + rep("\xC4", 5) +
      "\xBF" +
      "\x1b[4;5H\xB3Gold\x1b[0;44m" + sp10 + "\x1b[1m\xB3" +
      "\x1b[5;5H\xB3\x1b[0;44m" + sp14 + "\x1b[1m\xB3" +
      "\x1b[6;5H\xC0" + rep("\xC4", 14) + "\xD9" +
      "\x1b[4;10H";
  // blank line ends go as one clear to the end of the line each
  ansi.removal = "\x1b[3;5H\x1b[0m\x1b[K\x1b[4;5H\x1b[K\x1b[5;5H\x1b[K\x1b[6;5H\x1b[K"
                 "\x1b[3H\x1b[1;32m";

  ScreenCase avatar{Terminal::kAvatar, 1, {}, {}, {}};
  // Colours go as whole attribute bytes here, so no reset is needed between them. Runs are sent as
  // a character and a count: 0xC4 with 0x04 matches the four line cells of the ANSI case. The
  // literal is split between \x0a and 42 because a hex escape would take the digits as its own.
  avatar.drawing =
      std::string("\x0c") +
      "\x16\x01\x0e" "Wraylen \x16\x01\x03" "of the \x16\x01\x0c" "Murkdelve\r\n" +
      "\x16\x01\x07" "HP: \x16\x01\x0a" "42\r\n" +
      "\x16\x08\x03\x05\x16\x01\x1f\xDA\x19\xC4\x04\x16\x01\x1e Bag \x16\x01\x1f\x19\xC4\x05\xBF" +
      "\x16\x08\x04\x05\xB3\x16\x01\x17\x19 \x0e\x16\x01\x1f\xB3" +
      "\x16\x08\x05\x05\xB3\x16\x01\x17\x19 \x0e\x16\x01\x1f\xB3" +
      "\x16\x08\x06\x05\xC0\x19\xC4\x0e\xD9" +
      "\x16\x08\x04\x06\x16\x01\x0a" +
      "\x16\x01\x1fGold";
  avatar.redraw =
      std::string("\x0c") +
      "\x16\x01\x0e" "Wraylen \x16\x01\x03" "of the \x16\x01\x0c" "Murkdelve" +
      "\r\n\x16\x01\x07" "HP: \x16\x01\x0a" "42" +
      "\x16\x08\x03\x05\x16\x01\x1f\xDA\x19\xC4\x04\x16\x01\x1e Bag \x16\x01\x1f\x19\xC4\x05\xBF" +
      "\x16\x08\x04\x05\xB3Gold\x16\x01\x17\x19 \x0a\x16\x01\x1f\xB3" +
      "\x16\x08\x05\x05\xB3\x16\x01\x17\x19 \x0e\x16\x01\x1f\xB3" +
      "\x16\x08\x06\x05\xC0\x19\xC4\x0e\xD9" +
      "\x16\x08\x04\x0a";
  // As in the ANSI case, the four rows are cleared from column 5 on, then the cursor goes back to
  // row 3, column 1 and the colour to 0x0A, as they were before the window.
  avatar.removal = std::string("\x16\x08\x03\x05\x16\x01\x07\x16\x07") +
                   "\x16\x08\x04\x05\x16\x07\x16\x08\x05\x05\x16\x07\x16\x08\x06\x05\x16\x07" +
                   "\x16\x08\x03\x01\x16\x01\x0a";

  // A plain ASCII caller gets the text only, and no window.
  ScreenCase ascii{Terminal::kAscii, 0, {}, {}, {}};
  // With no window to move the cursor, Gold lands at the start of row 3.
  ascii.drawing = "\x0cWraylen of the Murkdelve\r\nHP: 42\r\nGold";
  ascii.redraw = "\x0cWraylen of the Murkdelve\r\nHP: 42\r\nGold";
  ascii.removal = "";
  return {ansi, avatar, ascii};
}

TEST(Display, ColourfulScreenAndWindowForEachTerminal) {
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(static_cast<int>(c.terminal));
    Captured d(c.terminal);
    d.display.clear_screen();
    d.colour("`b y`Wraylen `c`of the `b r`Murkdelve\r\n");
    d.colour("`gy`HP: `b g`42\r\n");
    // Windows, boxes and scrolls take left, top, right, bottom, while set_cursor takes row,
    // column. This one covers columns 5 to 20 of rows 3 to 6; the colours are for frame, title and
    // inside.
    int handle = d.display.window_create(5, 3, 20, 6, "Bag", 0x1F, 0x1E, 0x17);
    EXPECT_EQ(handle, c.handle);
    d.colour("`b w bl`Gold");
    EXPECT_EQ(d.take_remote(), c.drawing);
    d.display.redraw();
    EXPECT_EQ(d.take_remote(), c.redraw);
    EXPECT_EQ(d.display.window_remove(handle), c.handle != 0);
    EXPECT_EQ(d.take_remote(), c.removal);

    const Screen& s = d.display.screen();
    EXPECT_EQ(s.row_text(1), "Wraylen of the Murkdelve");
    // "Wraylen of the " fills 15 columns, so column 16 holds the bright red M.
    EXPECT_EQ(s.attr_at(1, 16), 0x0C);
    EXPECT_EQ(s.row_text(3), c.handle ? "" : "Gold");
    EXPECT_EQ(s.row(), 3);
    EXPECT_EQ(s.col(), c.handle ? 1 : 5);
    // Removing the window brings back the colour from before it was opened. Without one, the
    // bright white on blue set for Gold stays.
    EXPECT_EQ(s.attr(), c.handle ? 0x0A : 0x1F);
  }
}

// A cursor move to where the caller's cursor already stands sends nothing;
// after raw bytes, or text that reached column 80 (terminals differ on
// where that leaves the cursor), the move is sent again.
TEST(Display, CursorMovesAreSentOnlyWhereTheCursorIsNotAlready) {
  Captured c(Terminal::kAnsi);
  c.display.clear_screen();
  c.display.set_cursor(7, 9);
  c.take_remote();
  c.display.set_cursor(7, 9);
  EXPECT_EQ(c.take_remote(), "");
  c.display.write_text("ab");
  c.display.set_cursor(7, 11);
  EXPECT_EQ(c.take_remote(), "ab") << "text moved it there";
  c.display.set_cursor(1, 1);
  EXPECT_EQ(c.take_remote(), "\x1b[H");
  // With false the model does not follow these bytes: it still has the cursor at 1,1, yet the move
  // there must go out again.
  c.display.write_raw("\x1b[5;5H", false);
  c.display.set_cursor(1, 1);
  EXPECT_EQ(c.take_remote(), "\x1b[5;5H\x1b[H");
  c.display.set_cursor(3, 75);
  // Six characters from column 75 end exactly in column 80. The model may place the cursor at the
  // start of row 4 by then, but the move must still be sent.
  c.display.write_text("123456");
  c.take_remote();
  c.display.set_cursor(4, 1);
  EXPECT_EQ(c.take_remote(), "\x1b[4H");
}

TEST(Display, BoxIsAFrameInTheCurrentColour) {
  Captured d(Terminal::kAnsi);
  d.display.set_attr(0x0B);
  d.display.set_cursor(5, 5);
  d.take_remote();
  EXPECT_TRUE(d.display.draw_box(1, 1, 3, 3));
  // The blank middle cell is stepped over with a cursor move, not printed, so what the caller has
  // inside the box survives. The cursor then returns to 5,5.
  EXPECT_EQ(d.take_remote(),
            "\x1b[H\x1b[0;1;36m\xDA\xC4\xBF\r\n\xB3\x1b[C\xB3\r\n\xC0\xC4\xD9\x1b[5;5H");
  const Screen& s = d.display.screen();
  EXPECT_EQ(s.row_text(2), "\xB3 \xB3");
  EXPECT_EQ(s.attr_at(3, 3), 0x0B);
  EXPECT_EQ(s.attr_at(2, 2), 0x07);  // the inside is left alone
  EXPECT_EQ(s.row() * 100 + s.col(), 505);
}

TEST(Display, BoxesAndWindowsOutsideTheScreenOrOnAsciiAreRefused) {
  struct Case {
    Terminal terminal;
    int left, top, right, bottom;
    bool box, window;
  };
  const Case cases[] = {
      {Terminal::kAnsi, 1, 1, 80, 25, true, true},
      {Terminal::kAvatar, 1, 1, 80, 23, true, true},
      {Terminal::kAscii, 1, 1, 80, 23, false, false},
      {Terminal::kAnsi, 0, 1, 10, 10, false, false},
      {Terminal::kAnsi, 1, 0, 10, 10, false, false},
      {Terminal::kAnsi, 1, 1, 81, 10, false, false},
      {Terminal::kAnsi, 1, 1, 10, 26, false, false},
      {Terminal::kAnsi, 5, 5, 7, 7, true, true},     // 3 by 3: the smallest window
      {Terminal::kAnsi, 5, 5, 6, 7, true, false},    // 2 wide
      {Terminal::kAnsi, 5, 5, 7, 6, true, false},    // 2 high
      {Terminal::kAnsi, 5, 5, 5, 9, false, false},   // a line is no box
      {Terminal::kAnsi, 9, 5, 5, 9, false, false},   // left and right swapped
  };
  for (const Case& c : cases) {
    // Packs the four edges into one number to name the failing case: 5, 5, 7, 7 shows as 5050707.
    SCOPED_TRACE(c.left * 1000000 + c.top * 10000 + c.right * 100 + c.bottom);
    Captured d(c.terminal);
    EXPECT_EQ(d.display.draw_box(c.left, c.top, c.right, c.bottom), c.box);
    // A refused call must not send even one byte, neither a colour nor a cursor move.
    EXPECT_EQ(d.remote.empty(), !c.box);
    // A second display, so that the bytes of the box do not count for the window.
    Captured w(c.terminal);
    int handle = w.display.window_create(c.left, c.top, c.right, c.bottom, "T", 1, 2, 3);
    EXPECT_EQ(handle != 0, c.window);
    EXPECT_EQ(w.remote.empty(), !c.window);
    if (!c.window) {
      // The case with top 0 has no such row to read, so row 1 is checked instead.
      EXPECT_EQ(w.display.screen().row_text(std::max(1, c.top)), "");
    }
  }
}

TEST(Display, WindowsRestoreWhatTheyCovered) {
  Captured d(Terminal::kAnsi);
  for (int row = 1; row <= 25; ++row) {
    // Rows differ in both colour and text, so a cell put back in the wrong row or with the wrong
    // colour is noticed.
    d.display.set_attr(static_cast<std::uint8_t>(row));
    d.display.set_cursor(row, 1);
    d.colour("line " + std::to_string(row) + " of the screen underneath");
  }
  d.display.set_cursor(24, 7);
  d.display.set_attr(0x4E);
  // A copy, not a reference: the model changes below and is compared with this state at the end.
  const Screen before = d.display.screen();
  int outer = d.display.window_create(1, 1, 80, 23, "", 0, 15, 15);
  int inner = d.display.window_create(10, 5, 40, 12, "A long title for a small window", 0x1F,
                                      0x1E, 0x17);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 2);
  // The frame spans columns 10 to 40, 31 cells: corner, one line cell, a blank, 24 title
  // characters, a blank, two line cells, corner. The title's last word does not fit.
  EXPECT_EQ(d.display.screen().row_text(5).substr(9, 31),
            "\xDA\xC4 A long title for a small \xC4\xC4\xBF");
  // The cursor waits in the first inside cell, row 6, column 11.
  EXPECT_EQ(d.display.screen().row() * 100 + d.display.screen().col(), 611);
  // Handle 3 was not given out, and 0 is the value for a refused window; both must be turned down
  // without touching the screen.
  EXPECT_FALSE(d.display.window_remove(3));
  EXPECT_FALSE(d.display.window_remove(0));
  EXPECT_TRUE(d.display.window_remove(inner));
  EXPECT_FALSE(d.display.window_remove(inner));  // once only
  // Removing the inner window freed handle 2, and the next window takes it while handle 1 is still
  // in use.
  EXPECT_EQ(d.display.window_create(30, 10, 50, 20, "again", 1, 2, 3), 2);  // handle reused
  EXPECT_TRUE(d.display.window_remove(2));
  EXPECT_TRUE(d.display.window_remove(outer));
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(d.display.screen().cell(row, col), before.cell(row, col)) << row << "," << col;
  // Row 24, column 7 and colour 0x4E date from before the outer window, so the saved cursor and
  // colour survive the nesting too.
  EXPECT_EQ(d.display.screen().row() * 100 + d.display.screen().col(), 2407);
  EXPECT_EQ(d.display.attr(), 0x4E);
}

// Whole rows scroll on the terminal itself: a few bytes instead of the rows
// drawn again, and the terminal shows what the model holds, the rows outside
// the region (rows 24 and 25 under a chat area) untouched.
TEST(Display, WholeRowsScrollOnTheTerminalForAFewBytes) {
  struct Case {
    // A positive distance moves the rows up and uncovers the bottom of the region; a negative one
    // moves them down and uncovers the top.
    int top, bottom, distance;
  } const cases[] = {{1, 23, 1}, {1, 23, 2}, {1, 23, -1}, {5, 25, 3}, {2, 20, -4}, {1, 25, 1}};
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(t == Terminal::kAnsi ? "ANSI " : "AVATAR ") + std::to_string(c.top) +
                   "-" + std::to_string(c.bottom) + " by " + std::to_string(c.distance));
      TerminalDecoder term(t);
      Display d;
      d.set_remote_terminal(t);
      d.set_remote_sink([&term](std::string_view b) { term.feed(b); });
      std::string sent;
      for (int row = 1; row <= kRows; ++row) {
        d.set_cursor(row, 1);
        d.set_attr(static_cast<std::uint8_t>(row % 2 ? 0x1E : 0x0C));
        // Each row has its own number and its own letter, from b in row 1 to z in row 25, so a row
        // that is one line off cannot pass for its neighbour.
        d.write_text("row " + std::to_string(row) + std::string(60, static_cast<char>('a' + row)));
      }
      d.set_attr(0x4F);  // the uncovered rows take it
      d.set_cursor(12, 7);
      // The sink is replaced after the rows are filled in, so that sent leaves their bytes out,
      // while the decoder keeps receiving everything.
      d.set_remote_sink([&](std::string_view b) { term.feed(b), sent += b; });
      d.scroll(1, c.top, 80, c.bottom, c.distance, 0);
      // A row's text is at least 65 characters, so this limit rules out sending even one row
      // again.
      EXPECT_LE(sent.size(), 28u) << "not drawn again";
      d.write_text("X");  // where the cursor stood before the scroll
      expect_looks_the_same(term.screen, d.screen(), Rect{});
      // The X went to row 12, column 7, which leaves the cursor in column 8: the scroll must bring
      // the cursor back on the caller's side as well.
      EXPECT_EQ(term.screen.row() * 100 + term.screen.col(), 1208);
      const int uncovered = c.distance > 0 ? c.bottom : c.top;
      EXPECT_EQ(d.screen().row_text(uncovered), "");
      EXPECT_EQ(d.screen().attr_at(uncovered, 1), 0x4F);
    }
  }
}

TEST(Display, ScrollMovesTheRegionForScreenTerminalsOnly) {
  for (Terminal t : {Terminal::kAnsi, Terminal::kAscii}) {
    Captured d(t);
    d.display.write_text("one\r\ntwo\r\nthree\r\nfour");
    d.take_remote();
    // The region stops at column 79, so it is not made of whole rows and the terminal's own
    // scrolling does not serve: the changed rows are sent instead.
    d.display.scroll(1, 1, 79, 3, 2, 0);
    EXPECT_EQ(d.display.screen().row_text(1), "three");
    EXPECT_EQ(d.display.screen().row_text(2), "");
    EXPECT_EQ(d.display.screen().row_text(4), "four");
    // Row 1 is written anew, rows 2 and 3 are cleared, and a last line feed plus four steps right
    // returns the cursor to row 4, column 5, after "four". An ASCII caller gets nothing although
    // the model has moved.
    EXPECT_EQ(d.take_remote(), t == Terminal::kAnsi
                                   ? "\x1b[Hthree\x1b[K\r\n\x1b[K\n\x1b[K\n\x1b[4C"
                                   : "");
    // Rows 1 and 2 move down to 2 and 3. Without the clear, row 1 keeps its old text, so "three"
    // stands in both rows.
    d.display.scroll(1, 1, 79, 3, -1, kScrollNoClear);
    EXPECT_EQ(d.display.screen().row_text(1), "three");
    EXPECT_EQ(d.display.screen().row_text(2), "three");
    d.display.scroll(0, 1, 79, 3, 1, 0);  // outside the screen: nothing
    EXPECT_EQ(d.display.screen().row_text(1), "three");
  }
}

TEST(Display, RawBytesAndEmulatedTextReachTheRightSides) {
  Captured d(Terminal::kAnsi);
  // With true the bytes also pass through the model, which re-encodes them for the local view;
  // there the first colour starts with a reset.
  d.display.write_raw("\x1b[1;31mraw", true);
  EXPECT_EQ(d.take_remote(), "\x1b[1;31mraw");     // as given
  EXPECT_EQ(d.local, "\x1b[0;1;31mraw");           // through the model
  EXPECT_EQ(d.display.screen().row_text(1), "raw");
  d.display.write_text("!");                       // the caller already has the colour
  EXPECT_EQ(d.take_remote(), "!");

  d.local.clear();
  d.display.write_raw("\x1b[2Jhidden", false);
  EXPECT_EQ(d.take_remote(), "\x1b[2Jhidden");
  EXPECT_EQ(d.local, "");
  // The caller's screen was cleared behind the model's back, so the model still holds the old
  // text.
  EXPECT_EQ(d.display.screen().row_text(1), "raw!");
  d.display.write_text("?");                       // colour unknown now: sent in full
  EXPECT_EQ(d.take_remote(), "\x1b[0;1;31m?");

  d.local.clear();
  // The mirror of write_raw with false: the local side and the model change, the caller gets
  // nothing. The bright red is already in force, so the local view needs just the new background.
  d.display.write_emu("\x1b[2;1H\x1b[44mlocal", false);
  EXPECT_EQ(d.take_remote(), "");
  EXPECT_EQ(d.local, "\x1b[2H\x1b[44mlocal");
  EXPECT_EQ(d.display.screen().row_text(2), "local");
}

TEST(Display, AnsiInTextIsReEncodedForEachTerminal) {
  struct Case {
    Terminal terminal;
    std::string bytes;
  };
  const Case cases[] = {
      {Terminal::kAnsi, "\x1b[0;1;31mX\x1b[3;4HY\x1b[K"},
      {Terminal::kAvatar, "\x16\x01\x0cX\x16\x08\x03\x04Y\x16\x07"},
      {Terminal::kAscii, "XY"},
  };
  for (const Case& c : cases) {
    Captured d(c.terminal);
    d.display.write_text("\x1b[1;31mX\x1b[3;4HY");
    // The unfinished sequence has to be kept until the next write; otherwise the K would be
    // printed as a letter instead of clearing to the end of the line.
    d.display.write_text("\x1b[");  // a sequence cut between two writes
    d.display.write_text("K");
    EXPECT_EQ(d.remote, c.bytes);
    // The model follows the cursor move for the ASCII caller too, though that caller is sent a
    // bare XY.
    EXPECT_EQ(d.display.screen().row_text(3), "   Y");
  }
}

TEST(Display, RepeatSendsTheCharacterCountTimes) {
  struct Case {
    Terminal terminal;
    std::string bytes;
  };
  const Case cases[] = {
      {Terminal::kAnsi, "\x1b[0;34;44m" + std::string(10, '\xDB')},
      {Terminal::kAvatar, "\x16\x01\x11\x19\xDB\x0a"},
  };
  for (const Case& c : cases) {
    Captured d(c.terminal);
    d.display.set_attr(0x11);
    // 219 is 0xDB. ANSI gets ten copies of it, AVATAR one run with the count 0x0a. The zero and
    // negative counts after it must add no bytes.
    d.display.repeat(219, 10);
    d.display.repeat('x', 0);
    d.display.repeat('x', -3);
    EXPECT_EQ(d.remote, c.bytes);
    EXPECT_EQ(d.display.screen().row_text(1), std::string(10, '\xDB'));
  }
  Captured d(Terminal::kAnsi);
  // Control characters act when repeated: three line feeds take the cursor from row 1 to row 4.
  d.display.repeat('\n', 3);
  EXPECT_EQ(d.display.screen().row(), 4);
}

TEST(Display, LocalViewIsUtf8AndWrapsLikeXterm) {
  Captured d(Terminal::kAnsi);
  d.display.set_local_utf8(true);
  d.display.write_text(std::string(79, '-') + "\xBB" + "x");
  EXPECT_EQ(d.remote, "\x1b[0m" + std::string(79, '-') + "\xBB" + "x");
  // The caller gets byte 0xBB as it is, the local view the matching UTF-8 character. xterm holds
  // the cursor in column 80 until another character comes, so the line break is written out before
  // the x to keep both in step.
  EXPECT_EQ(d.local, "\x1b[0m" + std::string(79, '-') + "\u2557\r\nx");
  EXPECT_EQ(d.display.screen().row() * 100 + d.display.screen().col(), 202);
}

TEST(Display, LineFeedAtTheBottomScrollsInTheCurrentColour) {
  Captured d(Terminal::kAnsi);
  d.display.set_cursor(25, 1);
  d.display.set_attr(0x1F);
  d.take_remote();
  d.display.write_text("\r\n");
  // A terminal may fill the row that scrolls in with its current background, so the colour has to
  // be in force before the line feed. The carriage return does not depend on it and goes first.
  EXPECT_EQ(d.remote, "\r\x1b[0;1;44m\n");  // the colour before the line feed
  EXPECT_EQ(d.display.screen().attr_at(25, 1), 0x1F);
}

// Random operations of every kind, garbage text among them; the bytes sent to
// an ANSI or AVATAR caller, read back as that terminal would, must show what
// the model holds.
TEST(Display, CallersScreenFollowsTheModelThroughRandomOperations) {
  // Case 11 picks from these 15 by index 0 to 14; change its upper bound along with the list.
  const char* escapes[] = {"\x1b[1;33m", "\x1b[0;44m", "\x1b[K", "\x1b[2K", "\x1b[1K", "\x1b[J",
                           "\x1b[1J", "\x1b[5;9H", "\x1b[3A", "\x1b[12C", "\x1b[s", "\x1b[u",
                           "\x1b[7m", "\x1b[5m", "\x1b[H"};
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    // Fixed seeds make a failing run repeatable, and the trace names the one to look at.
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(seed);
      std::mt19937 rng(seed);
      // Both ends are included, and hi must not be below lo. The calls below keep to that by
      // choosing the second edge from the first one upwards.
      auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
      TerminalDecoder term(t);
      Display d;
      d.set_remote_terminal(t);
      d.set_remote_sink([&term](std::string_view b) { term.feed(b); });
      std::vector<int> windows;
      for (int step = 0; step < 300; ++step) {
        // A new kind of step needs a higher upper bound here, or it is not reached.
        switch (pick(0, 13)) {
          case 0: {
            std::string text;
            for (int i = pick(1, 30); i > 0; --i)
              text.push_back(static_cast<char>(pick(0, 9) == 0 ? '\n' : pick(0, 9) == 0 ? '\r'
                                                             : pick(32, 255)));
            d.write_text(text);
            break;
          }
          case 1: d.write_colour_text("`b y`gold `c bl`sea`` `f r`!", short_colour_names()); break;
          // Rows 0 and 26 and columns 0 and 81 lie just outside the screen, so bad positions are
          // tried as well.
          case 2: d.set_cursor(pick(0, 26), pick(0, 81)); break;
          case 3: d.set_attr(static_cast<std::uint8_t>(pick(0, 255))); break;
          case 4: d.clear_eol(); break;
          case 5:
            // Clears in about one of six such steps, so that text and windows have time to pile up
            // between clears.
            if (pick(0, 5) == 0) d.clear_screen();
            break;
          case 6: {
            int top = pick(1, 24), left = pick(1, 80);
            d.scroll(left, top, pick(left, 80), pick(top, 24), pick(-3, 3), pick(0, 1));
            break;
          }
          case 7: {
            // Edges of 0 and 81 are allowed here, so some boxes are refused; caller and model must
            // then still agree.
            int top = pick(0, 24), left = pick(0, 80);
            d.draw_box(left, top, pick(left, 81), pick(top, 24));
            break;
          }
          case 8: {
            // These ranges leave room for the smallest window, 3 by 3: left is at most 78 and the
            // right edge at least left + 2, which stays within 80.
            int top = pick(1, 22), left = pick(1, 78);
            int h = d.window_create(left, top, pick(left + 2, 80), pick(top + 2, 24), "Win",
                                    static_cast<std::uint8_t>(pick(0, 255)), 0x1E, 0x17);
            if (h) windows.push_back(h);
            break;
          }
          case 9:
            if (!windows.empty()) {
              // Takes the window opened last, so windows close in the reverse of their opening
              // order.
              d.window_remove(windows.back());
              windows.pop_back();
            }
            break;
          // Counts up to 90 run past the 80 columns and so wrap, and the character may be a
          // control code.
          case 10: d.repeat(static_cast<std::uint8_t>(pick(0, 255)), pick(0, 90)); break;
          case 11: d.write_text(escapes[pick(0, 14)]); break;
          case 12: d.write_text(std::string(pick(1, 3), '\t') + "\b"); break;
          case 13: {  // garbage, escape-heavy; sequences may run on into the next write
            std::string junk;
            for (int i = pick(1, 40); i > 0; --i) {
              // Escape, bracket, semicolon and digit get one chance in six each and an arbitrary
              // byte two, so many strings begin like real sequences and then break off.
              int k = pick(0, 5);
              junk.push_back(k == 0 ? '\x1b' : k == 1 ? '[' : k == 2 ? ';'
                             : k == 3 ? static_cast<char>(pick('0', '9'))
                                      : static_cast<char>(pick(0, 255)));
            }
            d.write_text(junk);
            break;
          }
        }
      }
      expect_looks_the_same(term.screen, d.screen(), Rect{});
      // The cursors must agree too, since a wrong one would misplace whatever is written next.
      EXPECT_EQ(term.screen.row() * 100 + term.screen.col(),
                d.screen().row() * 100 + d.screen().col());
      // A redraw sends the whole model again, which must give the same picture as the 300 small
      // updates did.
      d.redraw();
      expect_looks_the_same(term.screen, d.screen(), Rect{});
    }
  }
}

// A sink that ends the visit (as a failed write does) may have the clean-up
// print again: nothing is sent twice and the later text still goes out.
TEST(Display, SinkMayThrowAndPrintAgain) {
  Display d;
  std::string sent;
  bool fail = true;
  d.set_remote_sink([&](std::string_view b) {
    sent += b;
    if (fail) {
      // Cleared before the nested write, which calls this same sink again; otherwise that call
      // would throw as well.
      fail = false;
      d.write_text("bye");
      throw std::runtime_error("hang-up");
    }
  });
  EXPECT_THROW(d.write_text("hello"), std::runtime_error);
  d.write_text("!");
  // The first call receives the colour reset and hello together, the nested one bye, and then the
  // exception leaves write_text. The later write adds just the exclamation mark: hello counts as
  // sent although its sink threw.
  EXPECT_EQ(sent, "\x1b[0mhellobye!");
}

}  // namespace
}  // namespace wray::door
