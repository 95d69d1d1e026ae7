// What a caller receives for screen operations:
//  - a full-screen redraw of colourful text, and of a screen whose every
//    cell changes colour, for ANSI and AVATAR callers, against the shortest
//    form: the characters alone (the text rows with line ends, as a plain
//    ASCII caller gets them), the clear screen, and for each colour change
//    the shortest sequence that makes it;
//  - a cursor move to where the cursor already stands (nothing to send);
//  - writes to the connection per screen operation (one each);
//  - a new line on a full chat screen (rows 1-23 scrolled up, the line and
//    the prompt written), against the line's own characters.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "app/resets.h"
#include "app/startup.h"
#include "platform/door/ansi_parser.h"
#include "platform/door/display.h"
#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"

using namespace wray::door;
using namespace wray::bench;

namespace {

constexpr const char kBench[] = "redraw";

// A screen as the game fills it: words in changing colours on black, a few
// coloured bars, blank ends of lines.
Screen colourful_text() {
  std::mt19937 rng(1996);
  const char* words[] = {"the", "Murkdelve", "gold", "quest", "pit", "of", "Wraylen",
                         "monster", "a", "chest", "door", "HP:", "42", "\xDB\xDB\xDB"};
  Screen s;
  for (int row = 1; row <= kRows; ++row) {
    s.set_cursor(row, 1);
    int width = 40 + static_cast<int>(rng() % 41);
    while (s.row() == row && s.col() + 10 < width) {
      bool bar = rng() % 10 == 0;
      s.set_attr(static_cast<std::uint8_t>(bar ? 0x10 * (1 + rng() % 7) + 15 : 1 + rng() % 15));
      s.print(words[rng() % (sizeof words / sizeof *words)]);
      s.print(" ");
    }
  }
  return s;
}

// Every cell a different colour from its neighbour: the worst case.
Screen every_cell_coloured() {
  Screen s;
  for (int i = 0; i < kRows * kCols - 1; ++i) {
    s.set_attr(static_cast<std::uint8_t>(i % 2 ? 0x1E : 0x4F));
    s.print("#");
  }
  return s;
}

// The shortest ANSI colour sequence from one attribute to another: only
// what changed, or a reset and what differs from the default, whichever is
// shorter (brightness and flashing can only be cleared by a reset).
int shortest_ansi(std::uint8_t from, std::uint8_t to) {
  auto params = [](std::uint8_t known, std::uint8_t want) {
    int n = 0, chars = 0;
    auto add = [&](int length) { ++n, chars += length; };
    if ((want & 0x08) && !(known & 0x08)) add(1);
    if ((want & 0x80) && !(known & 0x80)) add(1);
    if ((want & 7) != (known & 7)) add(2);
    if ((want & 0x70) != (known & 0x70)) add(2);
    return std::make_pair(n, chars);
  };
  auto length = [](std::pair<int, int> p) { return 3 + p.second + std::max(0, p.first - 1); };
  auto reset = params(0x07, to);
  int via_reset = length({reset.first + 1, reset.second + 1});
  if (from & ~to & 0x88) return via_reset;
  return std::min(length(params(from, to)), via_reset);
}

// AVATAR's colour command: ^V^A attr, and ^V^B after it for flashing;
// flashing added alone is ^V^B.
int avatar_change(std::uint8_t from, std::uint8_t to) {
  if (from == to) return 0;
  if ((to & 0x80) && (from | 0x80) == to) return 2;
  return (to & 0x80) ? 5 : 3;
}

int colour_change(Terminal t, std::uint8_t from, std::uint8_t to) {
  if (from == to) return 0;
  return t == Terminal::kAnsi ? shortest_ansi(from, to) : avatar_change(from, to);
}

int digits(int n) { return n >= 10 ? 2 : 1; }

// An absolute move: ESC[row;colH (ESC[rowH in column 1, ESC[H home), or ^V^H row col.
int absolute_move(Terminal t, int row, int col) {
  if (t == Terminal::kAvatar) return 4;
  if (row == 1 && col == 1) return 3;
  return col == 1 ? 3 + digits(row) : 4 + digits(row) + digits(col);
}

// Moving right n columns over blanks: ESC[nC (ESC[C for one), or ^V^F per column.
int forward(Terminal t, int n) {
  if (n <= 0) return 0;
  if (t == Terminal::kAvatar) return 2 * n;
  return n == 1 ? 3 : 3 + digits(n);
}

bool blank(const Cell& c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 255) && (c.attr & 0x70) == 0; }

// The shortest string that draws `screen` after a clear screen, found by a
// search over every way to draw each row: a glyph printed in its colour
// after the shortest colour change, a run of one glyph in one colour as one
// AVATAR repeat, blanks printed as spaces (one by one, or as one AVATAR
// repeat) in a colour on black or passed
// over with the shortest cursor jump (forward, or absolute), rows reached by
// CR LF, line feeds, the wrap after column 80 or an absolute move; then the
// cursor and colour set as the screen has them. Cell 25,80 is never drawn.
int shortest_redraw(const Screen& screen, Terminal t) {
  constexpr int kAttrs = 256;
  constexpr int kInf = 1 << 28;
  const int clear = t == Terminal::kAnsi ? 7 : 1;  // ESC[2J ESC[H, or ^L
  const std::uint8_t cleared_attr = t == Terminal::kAnsi ? 0x07 : 0x03;
  // best[col][attr]: least bytes with the cursor at col (81: wrapped) of the
  // current row and the terminal in attr, every cell before col drawn.
  std::vector<std::array<int, kAttrs>> best(kCols + 2);
  auto reset = [&] { for (auto& a : best) a.fill(kInf); };
  // exit[attr][col]: the same at the end of the last row that had anything.
  std::vector<std::array<int, kAttrs>> exit_cost(kCols + 2);
  for (auto& a : exit_cost) a.fill(kInf);
  exit_cost[1][cleared_attr] = clear;
  int exit_row = 1;
  for (int row = 1; row <= kRows; ++row) {
    const int last_col = row == kRows ? kCols - 1 : kCols;
    int last = last_col;
    while (last >= 1 && blank(screen.cell(row, last))) --last;
    if (last < 1) continue;
    int first = 1;
    while (blank(screen.cell(row, first))) ++first;
    reset();
    // Entering the row from the last one's end.
    for (int col = 1; col <= kCols + 1; ++col)
      for (int a = 0; a < kAttrs; ++a) {
        const int base = exit_cost[col][a];
        if (base >= kInf) continue;
        for (int to = 1; to <= first; ++to) {
          int move = absolute_move(t, row, to);
          if (row == exit_row) {
            if (col <= to) move = std::min(move, forward(t, to - col));
          } else {
            const int down = col == kCols + 1 ? row - exit_row - 1 : row - exit_row;
            const int cr = col == kCols + 1 || col == 1 ? 0 : 1;
            move = std::min(move, cr + down + forward(t, to - 1));
          }
          best[to][a] = std::min(best[to][a], base + move);
        }
      }
    for (int col = 1; col <= last; ++col)
      for (int a = 0; a < kAttrs; ++a) {
        const int here = best[col][a];
        if (here >= kInf) continue;
        const Cell& c = screen.cell(row, col);
        const bool sendable_repeat = t == Terminal::kAvatar;
        // One glyph in its own colour (a blank also as a space in any colour on black).
        auto relax = [&](int to, int attr, int cost) {
          if (here + cost < best[to][attr]) best[to][attr] = here + cost;
        };
        const bool avatar_command = t == Terminal::kAvatar && (c.ch == 0x16 || c.ch == 0x19);
        relax(col + 1, c.attr, colour_change(t, static_cast<std::uint8_t>(a), c.attr) + (avatar_command ? 3 : 1));
        if (blank(c) && (a & 0x70) == 0) relax(col + 1, a, 1);
        // A run of the same cell as one repeat.
        if (sendable_repeat) {
          int end = col;
          while (end < last && screen.cell(row, end + 1) == c) ++end;
          for (int to = col + 2; to <= end; ++to)
            relax(to + 1, c.attr, colour_change(t, static_cast<std::uint8_t>(a), c.attr) + 3);
        }
        // Passing over blanks, or printing them as one repeat of spaces in
        // a colour on black.
        if (blank(c)) {
          for (int to = col + 1; to <= last + 1 && blank(screen.cell(row, to - 1)); ++to) {
            relax(to, a, std::min(forward(t, to - col), absolute_move(t, row, to)));
            if (sendable_repeat && (a & 0x70) == 0 && to - col >= 3) relax(to, a, 3);
          }
        }
      }
    for (auto& e : exit_cost) e.fill(kInf);
    for (int a = 0; a < kAttrs; ++a) exit_cost[last + 1][a] = best[last + 1][a];
    exit_row = row;
  }
  // The cursor and colour as the screen has them.
  int total = kInf;
  for (int col = 1; col <= kCols + 1; ++col)
    for (int a = 0; a < kAttrs; ++a) {
      if (exit_cost[col][a] >= kInf) continue;
      const bool there = exit_row == screen.row() && col == screen.col();
      const int move = there ? 0 : exit_row == screen.row() && col < screen.col()
                                       ? std::min(forward(t, screen.col() - col), absolute_move(t, screen.row(), screen.col()))
                                       : absolute_move(t, screen.row(), screen.col());
      total = std::min(total, exit_cost[col][a] + move +
                                  colour_change(t, static_cast<std::uint8_t>(a), screen.attr()));
    }
  return total;
}

void redraw_figures(const char* name, const Screen& screen) {
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    Encoder e(t);
    std::string out;
    e.redraw(screen, out);
    const int bound = shortest_redraw(screen, t);
    std::string figure = std::string(name) + (t == Terminal::kAnsi ? ", ANSI" : ", AVATAR") + ": bytes";
    figure_ratio(kBench, figure.c_str(), static_cast<double>(out.size()), bound, 1.1);
  }
}

// A chat screen full of lines in two colours takes one more: the area
// scrolls, the sender and text are written on row 22 and the prompt on 23.
void chat_line_figures() {
  const std::string line = "Bo: twenty characters ok";
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    Display d;
    std::string sent;
    d.set_remote_terminal(t);
    d.set_remote_sink([&](std::string_view bytes) { sent.append(bytes); });
    for (int row = 1; row <= 22; ++row) {
      d.set_cursor(row, 1);
      d.set_attr(row % 2 ? 0x0D : 0x0B);
      d.write_text("Al: a chat line of some forty characters, " + std::to_string(row));
    }
    sent.clear();
    d.scroll(1, 1, 80, 23, 1, 0);
    d.set_cursor(22, 1);
    d.set_attr(0x0D);
    d.write_text(line);
    d.set_cursor(23, 1);
    d.set_attr(0x0B);
    d.write_text(">");
    std::string figure = std::string("new line on a full chat screen, ") +
                         (t == Terminal::kAnsi ? "ANSI" : "AVATAR") + ": bytes";
    figure_ratio(kBench, figure.c_str(), static_cast<double>(sent.size()),
                 static_cast<double>(line.size() + 1), 3.0);
  }
}

// Writes to the connection for each of a list of screen operations.
void write_figures() {
  Display d;
  int writes = 0;
  std::string sent;
  d.set_remote_sink([&](std::string_view bytes) {
    ++writes;
    sent.append(bytes);
  });
  d.set_remote_terminal(Terminal::kAnsi);
  ColourNames names;
  struct Op {
    const char* name;
    std::function<void()> run;
  };
  const Op ops[] = {
      {"clear screen", [&] { d.clear_screen(); }},
      {"text with line ends", [&] { d.write_text("The Murkdelve waits.\r\nGold: 42\r\n"); }},
      {"colour text", [&] { d.write_colour_text("`2Dan `0was gobbled by a `8Skeleton`2.", names); }},
      {"ANSI art", [&] { d.write_emu("\x1b[1;33mHello\x1b[0m \x1b[5;1Hthere\x1b[K"); }},
      {"window", [&] { d.window_create(10, 5, 50, 12, "Bag", 0x1F, 0x1E, 0x17); }},
      {"window removed", [&] { d.window_remove(1); }},
      {"scroll", [&] { d.scroll(1, 2, 80, 20, 1, 0); }},
      {"full redraw", [&] { d.redraw(); }},
  };
  int most = 0;
  for (const Op& op : ops) {
    writes = 0;
    op.run();
    most = std::max(most, writes);
  }
  figure_limit(kBench, "most writes to the connection for one screen operation", most, 1, 1);
  d.set_cursor(7, 9);
  sent.clear();
  d.set_cursor(7, 9);
  d.write_text("x");
  figure_limit(kBench, "cursor bytes for a move to where the cursor stands", static_cast<double>(sent.size() - 1),
               0, 0);
}

// An art file of the game as the caller's screen shows it.
Screen art_screen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Screen s;
  ScreenOps ops(s);
  AnsiInterpreter ansi(ops);
  ansi.feed(bytes);
  return s;
}

// A caller typing keys a moment apart; once they are used up the screen as
// it stands is kept and the line drops.
class SnapshotLine : public ScriptedConnection {
 public:
  SnapshotLine(const std::vector<std::string>& keys, Screen& shot) : left_(keys.size()), shot_(shot) {
    for (const std::string& k : keys) pause_ms(300).keys(k);
  }
  ReadStatus read(std::string& out, int timeout_ms) override {
    if (left_ == 0) {
      if (!taken_) shot_ = state().out.screen();
      taken_ = true;
      return ReadStatus::kClosed;
    }
    const ReadStatus r = ScriptedConnection::read(out, timeout_ms);
    if (r == ReadStatus::kData) --left_;
    return r;
  }

 private:
  std::size_t left_;
  Screen& shot_;
  bool taken_ = false;
};

// The game's own screen after a new caller typed `keys`, in a game
// directory of its own copied from the shipped one.
Screen game_screen(const std::string& shipped, const std::vector<std::string>& keys) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/wrayredraw.XXXXXX";
  Screen shot;
  if (!::mkdtemp(tmpl)) return shot;
  const std::string dir = tmpl;
  for (const auto& e : fs::directory_iterator(shipped))
    if (e.path().filename() != "wray")
      fs::copy(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::recursive);
  fs::create_directories(dir + "/chat");
  std::ofstream(dir + "/DOOR32.SYS", std::ios::binary)
      << "1\r\n0\r\n38400\r\nBench BBS 1.0\r\n1\r\nRedraw Caller\r\nredraw\r\n20\r\n45\r\n1\r\n1\r\n";
  std::string setup = "Line 2\r\n\r\nLine 4\r\nchat/\r\nLine 6\r\n\r\n";
  for (int i = 7; i <= 15; ++i) setup += "label\r\n";
  std::ofstream(dir + "/SETUP.FIL", std::ios::binary) << setup << dir << "/DOOR32.SYS\r\n";
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  {
    wray::reset_all_modules();
    HarnessOptions later;
    later.start = false;
    DoorHarness door(later);
    use_connection(std::make_unique<SnapshotLine>(keys, shot), false);
    std::string program = dir + "/wray";
    std::vector<char*> argv{program.data(), const_cast<char*>("door"), const_cast<char*>("1")};
    std::fflush(stdout);
    wray::app::run_program(static_cast<int>(argv.size()), argv.data());
    wray::reset_all_modules();
  }
  if (cwd[0] && ::chdir(cwd) != 0) std::perror("chdir");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  redraw_figures("colourful text", colourful_text());
  redraw_figures("every cell coloured", every_cell_coloured());
  if (argc > 1) {
    const std::string game = argv[1];
    for (const char* art : {"GAME.ANS", "WRAYLEN.ANS", "DRACULA.ANS"})
      redraw_figures((std::string("art ") + art).c_str(), art_screen(game + "/" + art));
    const std::vector<std::string> to_dungeon{"\r", "\r", "\r", "M", "y", "Redro\r", "m\r", "\r", "\r", "\r"};
    const Screen dungeon = game_screen(game, to_dungeon);
    std::vector<std::string> to_chat = to_dungeon;
    for (const char* k : {"!", "H", "ello, everybody down here!\r", "A", "nother line for the chat\r"})
      to_chat.push_back(k);
    const Screen chat = game_screen(game, to_chat);
    if (dungeon.row_text(8).empty() || chat.row_text(2).empty())
      run_invalid(kBench, "the game's screens were not reached");
    redraw_figures("dungeon with its panel", dungeon);
    redraw_figures("chat screen", chat);
  }
  write_figures();
  chat_line_figures();
  return exit_status();
}
