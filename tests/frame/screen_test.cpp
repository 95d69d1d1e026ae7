/*
 * Drives the colour, clearing, separator and popup calls through a DoorHarness and checks the
 * characters, attributes and cursor it ends up with. The remembered colour pair and the popup
 * handle are reached through screen_state(), not the harness, so they are reset before and after
 * each screen test. The file lookup at the end needs no door, just a temporary directory.
 */
#include "frame/screen.h"

#include <gtest/gtest.h>

#include "platform/door/door_testing.h"
#include "support/tempdir.h"

namespace wray {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_screen_state(); }
  void TearDown() override { reset_screen_state(); }
  // Rows 1 to 25 each hold their number.
  void fill_rows() {
    for (int r = 1; r <= 25; ++r) {
      door_set_cursor(r, 1);
      door_printf("row %d", r);
    }
  }
  door::DoorHarness door;
};

TEST_F(ScreenTest, ColoursKeepTheRememberedPair) {
  struct Step {
    bool foreground;
    int colour;
    // The background sits in the high four bits and the foreground in the low four: set_fg(3) on
    // background 15 gives 0xF3, and set_bg(0) then gives 0x03 because the 3 is remembered.
    int attr;  // sent to the door layer
  };
  // The pair starts as foreground 0 on background 15.
  const Step steps[] = {
      {true, 3, 0xF3}, {false, 0, 0x03}, {true, 14, 0x0E}, {false, 1, 0x1E},
      {true, 15, 0x1F}, {false, 0, 0x0F},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.colour);
    s.foreground ? set_fg(s.colour) : set_bg(s.colour);
    EXPECT_EQ(door.attr(), s.attr);
  }
  // A colour sequence in text changes the door's colour, not the pair.
  door_printf("`b r`red");
  EXPECT_EQ(screen_state().current_fg, 15);
  EXPECT_EQ(screen_state().current_bg, 0);
  set_bg(0);
  EXPECT_EQ(door.attr(), 0x0F);
}

TEST_F(ScreenTest, ClearRowsFromClearsThroughRow24) {
  struct Case {
    int from;
    int first_cleared;  // 25: none
  };
  // A start at 25 clears nothing, as no row from 1 to 24 meets r >= 25. The rows are filled again
  // for each case because the one before blanked some.
  const Case cases[] = {{1, 1}, {20, 20}, {24, 24}, {25, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    fill_rows();
    clear_rows_from(c.from);
    for (int r = 1; r <= 24; ++r) {
      EXPECT_EQ(door.row(r).empty(), r >= c.first_cleared) << "row " << r;
    }
    EXPECT_EQ(door.row(25), "row 25");
    if (c.from <= 24) {
      EXPECT_EQ(door.cursor_row(), 24);
      EXPECT_EQ(door.cursor_col(), 1);
    }
  }
}

TEST_F(ScreenTest, ClearLineAtKeepsTheCursorAndTheLineStart) {
  fill_rows();
  door_set_cursor(5, 1);
  door_printf("0123456789abcdef");
  // Column 11 holds the 'a', so the ten digits before it survive.
  clear_line_at(5, 11);
  EXPECT_EQ(door.row(5), "0123456789");
  EXPECT_EQ(door.cursor_row(), 5);
  EXPECT_EQ(door.cursor_col(), 11);
  EXPECT_EQ(door.row(6), "row 6");
}

TEST_F(ScreenTest, SeparatorLineIs77GreyCharacters) {
  set_bg(0);
  door_set_cursor(10, 2);
  separator_line();
  std::string expected;
  for (int i = 0; i < 77; ++i) expected += i % 2 ? '=' : '-';
  EXPECT_EQ(door.row(10), " " + expected);
  EXPECT_EQ(door.attr_at(10, 2), 0x07);
  EXPECT_EQ(door.cursor_row(), 10);  // no line break
  EXPECT_EQ(door.cursor_col(), 79);
}

TEST_F(ScreenTest, PopupFramesTheScreenForAnAnsiCaller) {
  set_bg(1);
  set_fg(14);
  open_popup();
  EXPECT_NE(screen_state().popup_handle, 0);
  // 15 is white on black; the remembered pair would have given 0x1E.
  EXPECT_EQ(door.attr(), 15);
  close_popup();
  EXPECT_EQ(screen_state().popup_handle, 0);
}

// Outside the fixture, whose harness is built with default options, so the resets are done by
// hand.
TEST(ScreenPlain, PopupOnAPlainTextCallerMakesNoWindowAndKeepsTheColour) {
  door::HarnessOptions plain;
  plain.ansi = false;
  door::DoorHarness door(plain);
  reset_screen_state();
  set_bg(0);
  set_fg(12);
  open_popup();
  EXPECT_EQ(screen_state().popup_handle, 0);
  EXPECT_EQ(door.attr(), 12);
  close_popup();
  reset_screen_state();
}

TEST(FileExists, NormalFilesMatchingThePattern) {
  test::TempDir dir;
  dir.write("GAME.ANS", "art");
  dir.write("sub/inner.txt", "x");
  // Case is ignored, a directory does not count, and *.TXT does not reach down to sub/inner.txt.
  const std::pair<std::string, bool> cases[] = {
      {"GAME.ANS", true}, {"game.ans", true}, {"*.ANS", true}, {"G?ME.*", true},
      {"*.TXT", false}, {"sub", false}, {"missing.fil", false},
  };
  for (const auto& [name, found] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(file_exists(dir.file(name)), found);
  }
}

}  // namespace
}  // namespace wray
