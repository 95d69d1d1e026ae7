// The smallest door that does a dungeon node's job for a move key: the
// benchmarks' floor for a caller's key. It reads keys from standard input
// (a pseudo-terminal put in raw mode), keeps an 80x25 screen model of the
// map it was given, moves a marker east (6) and west (4) on it where the
// cell is free, and writes the reply (the old cell, the new one, the
// cursor back on the prompt row) in one write.
//
//   bench_smallest_door <screen file>
//
// The screen file holds 25 rows of 80 code page 437 bytes (the dungeon's
// screen as a node shows it); the marker starts on the first byte 2 in it.
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 25, kCols = 80;
constexpr char kMarker = '\x02';

struct Screen {
  std::array<std::array<char, kCols>, kRows> cells{};
  int row = 0, col = 0;  // the marker, 0-based
};

bool load(const char* path, Screen& s) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < static_cast<std::size_t>(kRows * kCols)) return false;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      s.cells[r][c] = bytes[r * kCols + c];
      if (s.cells[r][c] == kMarker) s.row = r, s.col = c;
    }
  return true;
}

void cursor(std::string& out, int row, int col) {
  char b[16];
  int n = std::snprintf(b, sizeof b, "\x1b[%d;%dH", row + 1, col + 1);
  out.append(b, static_cast<std::size_t>(n));
}

// The reply to one key: what changed on the model, then the prompt's place.
std::string step(Screen& s, int dx) {
  std::string out;
  const int to = s.col + dx;
  if (to >= 0 && to < kCols && s.cells[s.row][to] == ' ') {
    s.cells[s.row][s.col] = ' ';
    cursor(out, s.row, s.col);
    out += "\x1b[37m ";
    s.col = to;
    s.cells[s.row][s.col] = kMarker;
    cursor(out, s.row, s.col);
  } else {
    cursor(out, s.row, s.col);
  }
  out += "\x1b[36m";
  out += kMarker;
  out += "\x1b[22H";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Screen screen;
  if (argc < 2 || !load(argv[1], screen)) {
    std::fprintf(stderr, "usage: %s <screen file of 25 rows of 80 bytes>\n", argv[0]);
    return 2;
  }
  termios t;
  if (::tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    ::tcsetattr(0, TCSANOW, &t);
  }
  const std::string ready = "\x1b[22H";
  std::string first = "\x1b[2J";  // the map, then the prompt's place
  for (int r = 0; r < kRows; ++r) {
    cursor(first, r, 0);
    first.append(screen.cells[r].data(), r + 1 == kRows ? kCols - 1 : kCols);
  }
  first += ready;
  if (::write(1, first.data(), first.size()) < 0) return 1;
  char keys[64];
  for (;;) {
    ssize_t n = ::read(0, keys, sizeof keys);
    if (n <= 0) return 0;
    std::string reply;
    for (ssize_t i = 0; i < n; ++i) {
      if (keys[i] == '6') reply += step(screen, 1);
      else if (keys[i] == '4') reply += step(screen, -1);
      else reply += ready;
    }
    if (::write(1, reply.data(), reply.size()) < 0) return 0;
  }
}
