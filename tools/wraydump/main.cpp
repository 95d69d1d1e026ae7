// wraydump: the bytes the door sends a caller for an art file or a map,
// and the layout of what they draw, read by the door layer's own parser
// and screen model. tools/render_ansi.py draws its pictures from these
// bytes (with ansilove) and runs its layout checks on the report.
//
//   wraydump ansi FILE OUT [--redraw]   an art or help file (or bytes a
//                                       caller received), as the door sends it
//   wraydump map FILE.map OUT [--zones] [--redraw]
//                                       a map as the game draws it in its frame
//
// FILE may be the built code-page-437 bytes or a UTF-8 source of content/.
// OUT receives the code-page-437 ANSI bytes an ANSI caller receives; with
// --redraw instead the bytes the door sends to draw the caller's resulting
// screen afresh (cursor moves, colours and text only: what a picture
// drawer that knows no line insert or delete can follow). The report goes
// to standard output, one line each:
//
//   drawn-rows R...     rows with a character or a background drawn
//   drawn-cols C...     columns the same
//   overflow-rows R...  rows a line runs past column 80 on (art files)
//   map ROWS COLS       the map's size (maps)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "game/game_state.h"
#include "game/map.h"
#include "game/hazards.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "map_source.h"
#include "platform/door/ansi_parser.h"
#include "platform/door/door_testing.h"
#include "platform/door/screen.h"
#include "platform/door/terminal_out.h"
#include "platform/os/dosfs.h"
#include "program_info.h"
#include "source_text.h"

namespace wray {
namespace {

constexpr const char kUsage[] =
    "usage: wraydump ansi FILE OUT [--redraw]\n"
    "       wraydump map FILE.map OUT [--zones] [--redraw]\n"
    "       wraydump --help | --version\n"
    "Writes to OUT the code-page-437 ANSI bytes the door sends an ANSI caller for\n"
    "an art file or a map, and prints the rows and columns they draw.\n";

// A source of content/ is UTF-8 with some character past ASCII; built
// files are code page 437.
bool is_utf8_source(const std::string& bytes) {
  bool wide = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    int more = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || i + more >= bytes.size() + 0) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += more;
    wide = true;
  }
  return wide;
}

bool fail(const std::string& what) {
  std::fprintf(stderr, "wraydump: %s\n", what.c_str());
  return false;
}

bool read_cp437(const std::string& file, std::string& out) {
  std::string bytes;
  if (!os::read_file(file, bytes)) return fail(file + ": cannot be read");
  if (!is_utf8_source(bytes)) {
    out = bytes;
    return true;
  }
  gen::Errors errors;
  const gen::SourceText text = gen::decode_source(file, bytes, true, errors);
  for (const gen::SourceError& e : errors) std::fprintf(stderr, "%s\n", gen::describe(e).c_str());
  out = gen::text_file_bytes(text);
  return errors.empty();
}

// A screen model that also notes each row a line runs past column 80 on:
// a glyph printed right after one in column 80, with no line end or
// cursor move between.
class OverflowWatch : public door::ScreenOps {
 public:
  explicit OverflowWatch(door::Screen& screen) : door::ScreenOps(screen), screen_(screen) {}
  void print(std::string_view glyphs) override {
    for (char c : glyphs) {
      if (after_last_column_) overflow_.insert(screen_.row() - 1 < 1 ? 1 : screen_.row() - 1);
      after_last_column_ = screen_.col() == door::kCols;
      door::ScreenOps::print(std::string_view(&c, 1));
    }
  }
  void control(std::uint8_t c) override { after_last_column_ = false; door::ScreenOps::control(c); }
  void set_cursor(int row, int col) override { after_last_column_ = false; door::ScreenOps::set_cursor(row, col); }
  const std::set<int>& overflow() const { return overflow_; }

 private:
  door::Screen& screen_;
  bool after_last_column_ = false;
  std::set<int> overflow_;
};

void print_set(const char* label, const std::set<int>& values) {
  std::printf("%s", label);
  for (int v : values) std::printf(" %d", v);
  std::printf("\n");
}

// What a screen shows: the rows and columns with a glyph or a background.
template <typename CellAt>
void report_drawn(CellAt cell_at) {
  std::set<int> rows, cols;
  for (int r = 1; r <= door::kRows; ++r)
    for (int c = 1; c <= door::kCols; ++c) {
      const door::Cell cell = cell_at(r, c);
      if ((cell.ch != ' ' && cell.ch != 0) || (cell.attr & 0x70) != 0) {
        rows.insert(r);
        cols.insert(c);
      }
    }
  print_set("drawn-rows", rows);
  print_set("drawn-cols", cols);
}

bool write_out(const std::string& out, const std::string& bytes) {
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) return fail(out + ": cannot be written");
  return true;
}

// What the door sends: the bytes as they went to the caller, or the door's
// redraw of the screen they left on the caller's terminal.
bool write_sent(const std::string& out, const std::string& sent, bool redraw) {
  if (!redraw) return write_out(out, sent);
  door::Screen screen;
  door::ScreenOps ops(screen);
  door::AnsiInterpreter ansi(ops);
  ansi.feed(sent);
  std::string bytes;
  door::Encoder(door::Terminal::kAnsi).redraw(screen, bytes);
  return write_out(out, bytes);
}

// The door started for an ANSI caller whose screen the harness keeps.
struct Caller {
  door::DoorHarness door;
  Caller() { door_control().page_pausing = false; door.clear_sent(); }
};

bool dump_ansi(const std::string& file, const std::string& out, bool redraw) {
  std::string bytes;
  if (!read_cp437(file, bytes)) return false;
  const std::string shown = out + ".cp437";
  if (!write_out(shown, bytes)) return false;
  Caller caller;
  caller.door.run([&] { door_send_file(shown); });
  os::remove_file(shown);
  if (!write_sent(out, caller.door.sent(), redraw)) return false;

  door::Screen screen;
  OverflowWatch watch(screen);
  door::AnsiInterpreter ansi(watch);
  const std::size_t eof = bytes.find('\x1a');
  ansi.feed(std::string_view(bytes).substr(0, eof));
  report_drawn([&](int r, int c) { return screen.cell(r, c); });
  print_set("overflow-rows", watch.overflow());
  return true;
}

// The cells a quest level hides at its start (zone other than 0), drawn
// over the map in dark grey so that a map writer sees the zones.
void mark_hidden_cells(const game::Game& g) {
  const game::GameMap& map = g.stage.map;
  for (int i = 0; i < map.cell_count(); ++i) {
    const game::MapCell& cell = map.cells[i];
    if (cell.zone == '0' || cell.zone == 0 || cell.symbol == game::kBlank) continue;
    const game::ScreenPos p = game::index_to_screen(i, map.width);
    door_set_cursor(p.row, p.col);
    door_set_attrib(0x08);
    door_putch(static_cast<char>(cell.symbol));
  }
  door_set_attrib(0x07);
}

int stage_of(int number) {
  if (gen::is_quest_level(number)) return game::kStageQuest;
  if (number >= 51 && number <= 54) return game::kStageBonus;
  return game::kStageEntry;
}

bool dump_map(const std::string& file, const std::string& out, bool zones, bool redraw) {
  std::string bytes;
  if (!os::read_file(file, bytes)) return fail(file + ": cannot be read");
  gen::Errors errors;
  const gen::SourceText text = gen::decode_source(file, bytes, false, errors);
  gen::QuestBook book;
  if (errors.empty()) gen::parse_map_source(text, book, errors);
  for (const gen::SourceError& e : errors) std::fprintf(stderr, "%s\n", gen::describe(e).c_str());
  if (!errors.empty() || book.maps.empty()) return false;
  const gen::QuestMap& q = book.maps.begin()->second;

  Caller caller;
  game::Game& g = game::game();
  g.run.game_stage = stage_of(q.number);
  const bool quest_level = g.on_quest_level();
  g.stage.map = game::read_map({q.map_text, q.zone_text, q.link_text}, quest_level, q.art);
  g.stage.quest_name = q.name;
  caller.door.run([&] {
    game::redraw_game(g);
    if (zones) mark_hidden_cells(g);
  });
  if (!write_sent(out, caller.door.sent(), redraw)) return false;
  report_drawn([&](int r, int c) {
    return door::Cell{caller.door.char_at(r, c), static_cast<std::uint8_t>(caller.door.attr_at(r, c))};
  });
  const int rows = q.map_text.empty() ? 0 : static_cast<int>(g.stage.map.cell_count() / std::max(1, g.stage.map.width));
  std::printf("map %d %d\n", rows, g.stage.map.width);
  return true;
}

int run(int argc, char** argv) {
  switch (find_standard_option(argc, argv)) {
    case StandardOption::kHelp: std::fputs(kUsage, stdout); return 0;
    case StandardOption::kVersion: print_version("wraydump"); return 0;
    case StandardOption::kNone: break;
  }
  const std::string kind = argc > 1 ? argv[1] : "";
  bool zones = false, redraw = false, known = argc >= 4;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--redraw") == 0) redraw = true;
    else if (kind == "map" && std::strcmp(argv[i], "--zones") == 0) zones = true;
    else known = false;
  }
  if (known && kind == "ansi") return dump_ansi(argv[2], argv[3], redraw) ? 0 : 1;
  if (known && kind == "map") return dump_map(argv[2], argv[3], zones, redraw) ? 0 : 1;
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

}  // namespace
}  // namespace wray

int main(int argc, char** argv) { return wray::run(argc, argv); }
