// Bytes a caller receives for a full-screen redraw of colourful text, against
// the lower bound of the characters alone (the text rows with line ends), for
// ANSI and AVATAR callers, plus the time one redraw takes to encode.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "platform/door/display.h"

using namespace wray::door;

namespace {

// A screen as the game fills it: words in changing colours on black, a few
// coloured bars, a frame, blank ends of lines.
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

void report(const char* name, const Screen& screen) {
  // The characters alone: the text rows with line ends, as a plain ASCII
  // caller gets them (the form feed left out).
  Encoder plain(Terminal::kAscii);
  std::string text;
  plain.redraw(screen, text);
  int chars = static_cast<int>(text.size()) - 1;
  for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
    Encoder e(t);
    std::string out;
    e.redraw(screen, out);
    const int rounds = 2000;
    auto start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    for (int i = 0; i < rounds; ++i) {
      Encoder fresh(t);
      std::string bytes;
      fresh.redraw(screen, bytes);
      total += bytes.size();
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count() / rounds;
    std::printf("%-22s %-6s chars %5d  sent %6zu  ratio %.2f  (%.1f us per redraw, %zu)\n", name,
                t == Terminal::kAnsi ? "ANSI" : "AVATAR", chars, out.size(),
                static_cast<double>(out.size()) / chars, us, total / rounds);
  }
}

}  // namespace

int main() {
  report("colourful text", colourful_text());
  report("every cell coloured", every_cell_coloured());
  return 0;
}
