#include "platform/door/screen.h"

#include <gtest/gtest.h>

namespace wray::door {
namespace {

TEST(Screen, CursorFollowsControlsAsABbsTerminal) {
  struct Case {
    int row, col;
    std::string bytes;
    int want_row, want_col;
  };
  // Tab stops lie at columns 1, 9, 17 and so on, so column 10 goes to 17. From 79 the next stop
  // would be 81, off the screen, and the cursor halts at 80.
  const Case cases[] = {
      {1, 1, "abc", 1, 4},
      {1, 1, "abc\r", 1, 1},
      {1, 5, "\n", 2, 5},             // line feed keeps the column
      {1, 1, "\b", 1, 1},             // backspace stops at column 1
      {1, 5, "\b\b", 1, 3},
      {1, 1, "\t", 1, 9},
      {1, 9, "\t", 1, 17},
      {1, 10, "\t", 1, 17},
      {1, 79, "\t", 1, 80},
      {1, 80, "\t", 1, 80},
      {1, 78, "abc", 2, 1},           // printing in column 80 moves on at once
      {1, 79, "abc", 2, 2},
      {1, 80, "x", 2, 1},
      {3, 4, "\x07", 3, 4},           // bell: nothing moves
      {3, 4, std::string("\0", 1), 3, 4},
      {7, 7, "\f", 1, 1},             // form feed clears
  };
  for (const Case& c : cases) {
    Screen s;
    s.set_cursor(c.row, c.col);
    s.write(c.bytes);
    EXPECT_EQ(s.row(), c.want_row) << c.bytes;
    EXPECT_EQ(s.col(), c.want_col) << c.bytes;
  }
}

TEST(Screen, BottomLineScrollsInTheCurrentColour) {
  Screen s;
  s.write("top");
  s.set_cursor(25, 1);
  s.write("last");
  // Set before the line feed because the row that scrolls in at the bottom takes the colour
  // current at that moment.
  s.set_attr(0x1E);
  s.write("\r\n");
  EXPECT_EQ(s.row(), 25);
  // "top" has left the screen and "last" has moved from row 25 to 24; row_text drops trailing
  // blanks, so an empty row reads as "".
  EXPECT_EQ(s.row_text(1), "");
  EXPECT_EQ(s.row_text(24), "last");
  EXPECT_EQ(s.attr_at(25, 40), 0x1E);

  s.set_cursor(25, 80);  // printing the bottom-right cell scrolls
  s.write("Z");
  EXPECT_EQ(s.row_text(24), std::string(79, ' ') + "Z");
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.col(), 1);
}

TEST(Screen, ClearsUseTheCurrentColour) {
  Screen s;
  s.write("hello world");
  s.set_attr(0x47);
  // Column 6 is the blank after "hello". The clear includes the cursor's own cell, so column 5
  // keeps 0x07 while 6 to 80 take 0x47.
  s.set_cursor(1, 6);
  s.clear_eol();
  EXPECT_EQ(s.row_text(1), "hello");
  EXPECT_EQ(s.attr_at(1, 5), 0x07);
  EXPECT_EQ(s.attr_at(1, 6), 0x47);
  EXPECT_EQ(s.attr_at(1, 80), 0x47);
  EXPECT_EQ(s.col(), 6);
  s.set_attr(0x10);
  s.set_cursor(9, 9);
  s.clear();
  EXPECT_EQ(s.row_text(1), "");
  EXPECT_EQ(s.attr_at(25, 80), 0x10);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
}

TEST(Screen, CursorIsClampedToTheScreen) {
  Screen s;
  s.set_cursor(0, 0);
  // Row and column are packed into one number: 101 is row 1, column 1 and 2580 is row 25, column
  // 80. The last case, 140, shows that each coordinate is clamped by itself.
  EXPECT_EQ(s.row() * 100 + s.col(), 101);
  s.set_cursor(99, 99);
  EXPECT_EQ(s.row() * 100 + s.col(), 2580);
  s.set_cursor(-5, 40);
  EXPECT_EQ(s.row() * 100 + s.col(), 140);
}

// Rows 1-6 hold "1".."6"; a region of columns 1-3, rows 2-5 is scrolled.
TEST(Screen, RegionsScrollUpAndDown) {
  struct Case {
    int distance;
    bool keep;
    const char* rows;  // rows 1-6, column 1 of each ('.' blank)
  };
  // A positive distance moves rows up and a negative one down. Distance 1 turns rows 2-5 from 2345
  // into 345 and a blank; with keep the vacated row holds its old text, giving 3455. A distance
  // past the height, such as 9, blanks the whole region.
  const Case cases[] = {
      {1, false, "1345.6"},  {2, false, "145..6"}, {-1, false, "1.2346"},
      {-2, false, "1..236"}, {9, false, "1....6"}, {1, true, "134556"},
      {-1, true, "122346"},  {0, false, "123456"},
  };
  for (const Case& c : cases) {
    Screen s;
    for (int r = 1; r <= 6; ++r) {
      s.set_cursor(r, 1);
      // Five characters go out although the region is three wide, so column 4 can show that
      // scrolling stops at the right edge.
      s.write(std::string(1, static_cast<char>('0' + r)) + "xxxx");
    }
    s.set_attr(0x30);
    s.scroll(Rect{1, 2, 3, 5}, c.distance, c.keep);
    std::string got;
    for (int r = 1; r <= 6; ++r) got += s.cell(r, 1).ch == ' ' ? '.' : static_cast<char>(s.cell(r, 1).ch);
    EXPECT_EQ(got, c.rows) << c.distance;
    EXPECT_EQ(s.cell(3, 4).ch, 'x');  // outside the region: untouched
  }
}

TEST(Screen, SavedAreasRestoreExactly) {
  Screen s;
  s.set_attr(0x1F);
  s.write("abcdefgh");
  SavedArea area = s.save(Rect{2, 1, 4, 2});
  ASSERT_EQ(area.cells.size(), 6u);
  s.fill(Rect{1, 1, 80, 25}, '#', 0x40);
  s.restore(area);
  // One '#' in column 1, the three restored cells, then 76 more make up the 80 columns.
  EXPECT_EQ(s.row_text(1), "#bcd" + std::string(76, '#'));
  EXPECT_EQ(s.attr_at(1, 2), 0x1F);
  // This cell was never written, so it comes back as a blank in the starting colour 0x07, not in
  // the 0x1F set before the save.
  EXPECT_EQ(s.cell(2, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(s.attr_at(1, 5), 0x40);
  // A bad rectangle saves nothing and restores nothing.
  EXPECT_TRUE(s.save(Rect{0, 1, 3, 3}).cells.empty());
  s.restore(SavedArea{Rect{1, 1, 2, 2}, {}});
  EXPECT_EQ(s.cell(1, 1).ch, '#');
}

}  // namespace
}  // namespace wray::door

namespace wray::door {
namespace {

// A cell asked for off the screen is a fault of the caller: where
// invariants are checked it stops the program before a column past 80
// lands on the next row or a row past 25 outside the cells.
TEST(ScreenInvariants, ACellOffTheScreenIsCaught) {
  if (!kInvariantsChecked)
    GTEST_SKIP() << "invariants are compiled out in this build (NDEBUG); the Debug sanitizer build "
                    "of `make test` runs this test";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Screen s;
  EXPECT_DEATH(s.set_cell(1, kCols + 1, Cell{'x', 7}), "invariant broken: a cell off the 80x25 screen");
  EXPECT_DEATH(s.set_cell(0, 1, Cell{'x', 7}), "invariant broken: a cell off the 80x25 screen");
  EXPECT_DEATH(s.cell(kRows + 1, 1), "invariant broken: a cell off the 80x25 screen");
  // The corners themselves are on the screen.
  s.set_cell(kRows, kCols, Cell{'x', 7});
  EXPECT_EQ(s.cell(kRows, kCols).ch, 'x');
  EXPECT_EQ(s.cell(1, 1).ch, ' ');
}

}  // namespace
}  // namespace wray::door
