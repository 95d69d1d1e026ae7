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
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "bench_report.h"
#include "platform/door/display.h"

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

// The characters, the clear screen and the shortest colour changes along
// the cells the characters come from (blank cells on black need no colour).
int shortest_redraw(const Screen& screen, Terminal t, int& chars) {
  Encoder plain(Terminal::kAscii);
  std::string text;
  plain.redraw(screen, text);
  chars = static_cast<int>(text.size()) - 1;  // the form feed left out
  int bytes = chars + (t == Terminal::kAnsi ? 7 : 1);  // ESC[2J ESC[H, or ^L
  std::uint8_t known = t == Terminal::kAnsi ? 0x07 : 0x03;  // what the clear leaves
  auto change = [&](std::uint8_t to) {
    if (to == known) return;
    bytes += t == Terminal::kAnsi ? shortest_ansi(known, to) : 3;
    known = to;
  };
  for (int row = 1; row <= kRows; ++row) {
    int length = static_cast<int>(screen.row_text(row).size());
    for (int col = 1; col <= length; ++col) {
      const Cell& c = screen.cell(row, col);
      if ((c.ch == ' ' || c.ch == 0) && (c.attr & 0x70) == 0) continue;
      change(c.attr);
    }
  }
  change(screen.attr());
  return bytes;
}

void redraw_figures(const char* name, const Screen& screen) {
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    Encoder e(t);
    std::string out;
    e.redraw(screen, out);
    int chars = 0;
    int bound = shortest_redraw(screen, t, chars);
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

}  // namespace

int main() {
  redraw_figures("colourful text", colourful_text());
  redraw_figures("every cell coloured", every_cell_coloured());
  write_figures();
  chat_line_figures();
  return exit_status();
}
