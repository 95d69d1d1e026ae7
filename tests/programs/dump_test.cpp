// wraydump, under tools/render_ansi.py's pictures and layout checks: the
// bytes it writes are those the door sends an ANSI caller, and its report
// is what the door's own parser and screen model make of them.
#include <gtest/gtest.h>

#include <string>

#include "platform/door/ansi_parser.h"
#include "platform/door/screen.h"
#include "support/run_program.h"
#include "support/tempdir.h"

namespace wray {
namespace {

std::string report_line(const std::string& report, const std::string& key) {
  const std::size_t at = report.find(key);
  if (at == std::string::npos) return "(no " + key + ")";
  return report.substr(at, report.find('\n', at) - at);
}

TEST(Dump, ArtIsSentAsItIsAndItsLayoutReadByTheDoorsScreenModel) {
  struct Case {
    const char* what;
    std::string file;
    std::string sent;  // the bytes an ANSI caller gets
    const char* rows, *cols, *overflow;
  };
  const std::string sauce = "\x1aSAUCE00 a title that is no screen text";
  const Case cases[] = {
      {"text placed by a cursor move", "\x1b[2;5Hfine\r\n", "\x1b[2;5Hfine\r\n", "drawn-rows 2",
       "drawn-cols 5 6 7 8", "overflow-rows"},
      {"a line past column 80 wraps onto the next row", std::string(85, '#') + "\r\n",
       std::string(85, '#') + "\r\n", "drawn-rows 1 2", "drawn-cols 1 2 3 4 5", "overflow-rows 1"},
      {"an 80-column line ends exactly at the edge", std::string(80, '=') + "\r\nx", std::string(80, '=') + "\r\nx",
       "drawn-rows 1 3", "drawn-cols 1 2 3", "overflow-rows"},
      {"nothing after the end-of-file mark is sent or drawn", "\x1b[3;1H\x1b[44m  \x1b[0m" + sauce,
       "\x1b[3;1H\x1b[44m  \x1b[0m", "drawn-rows 3", "drawn-cols 1 2", "overflow-rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    dir.write("art.ans", c.file);
    const test::ProgramRun run = test::run_program(WRAY_DUMP, {"ansi", dir.file("art.ans"), dir.file("out.ans")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dir.read("out.ans"), c.sent);
    EXPECT_EQ(report_line(run.out, "drawn-rows"), c.rows);
    EXPECT_EQ(report_line(run.out, "drawn-cols").rfind(c.cols, 0), 0u) << report_line(run.out, "drawn-cols");
    EXPECT_EQ(report_line(run.out, "overflow-rows"), c.overflow);
  }
}

// A captured session that deleted a line: the redraw holds the screen the
// caller was left with, in bytes a picture drawer without line insert and
// delete follows (cursor moves, colours, text).
TEST(Dump, TheRedrawShowsTheScreenALineDeleteLeft) {
  test::TempDir dir;
  dir.write("chat.ans", "line1\r\nline2\r\nline3\r\n\x1b[1;1H\x1b[1MX");
  const test::ProgramRun run =
      test::run_program(WRAY_DUMP, {"ansi", dir.file("chat.ans"), dir.file("out.ans"), "--redraw"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(report_line(run.out, "drawn-rows"), "drawn-rows 1 2");
  const std::string redraw = dir.read("out.ans");
  for (const char* dropped : {"\x1b[1M", "\x1b[M", "\x1b[L", "line1"})
    EXPECT_EQ(redraw.find(dropped), std::string::npos) << dropped;
  door::Screen screen;
  door::ScreenOps ops(screen);
  door::AnsiInterpreter ansi(ops);
  ansi.feed(redraw);
  EXPECT_EQ(screen.row_text(1), "Xine2");
  EXPECT_EQ(screen.row_text(2), "line3");
  EXPECT_EQ(screen.row_text(3), "");
}

// A map as the game draws it: the frame, the quest's name on its top edge,
// the symbols in the game's colours; --zones greys the hidden cells.
TEST(Dump, AMapIsTheGamesOwnDrawing) {
  test::TempDir dir;
  const std::string map = std::string(WRAY_SOURCE_DIR) + "/content/maps/quest-03.map";
  door::Screen shown[2];
  for (int zones = 0; zones < 2; ++zones) {
    std::vector<std::string> args = {"map", map, dir.file("map.ans")};
    if (zones) args.push_back("--zones");
    const test::ProgramRun run = test::run_program(WRAY_DUMP, args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(report_line(run.out, "map"), "map 14 51");
    door::ScreenOps ops(shown[zones]);
    door::AnsiInterpreter ansi(ops);
    ansi.feed(dir.read("map.ans"));
  }
  const door::Screen& plain = shown[0];
  EXPECT_EQ(plain.row_text(1).substr(0, 16), "\xDA Gallows Green ") << plain.row_text(1);
  EXPECT_EQ(plain.cell(16, 1).ch, 0xC0);   // the frame's lower left corner
  EXPECT_EQ(plain.cell(16, 54).ch, 0xD9);  // and its right one at column 54
  int greyed = 0, hidden = 0;
  for (int r = 2; r <= 15; ++r)
    for (int c = 3; c <= 53; ++c) {
      const door::Cell a = plain.cell(r, c), b = shown[1].cell(r, c);
      if (a.ch == ' ' && b.ch != ' ') ++hidden;
      if (b.ch != ' ' && b.attr == 0x08 && a.attr != 0x08) ++greyed;
    }
  EXPECT_GT(hidden, 0) << "the map hides cells at the start";
  EXPECT_EQ(greyed, hidden) << "every hidden cell shows in dark grey with --zones";
}

}  // namespace
}  // namespace wray
