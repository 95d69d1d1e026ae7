// The door layer's output path: every operation updates the screen model and
// sends the caller's terminal the bytes that do the same there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace wray::door {

enum class Emulation : std::uint8_t { kAscii, kAnsi, kAvatar };

class Output {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // Where the caller's bytes go.
  void set_sink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
  void set_emulation(Emulation e) { emu_ = e; }
  Emulation emulation() const { return emu_; }
  void reset();

  // Code page 437 text (control bytes CR, LF, BS, BEL, TAB act as usual).
  void text(const std::string& bytes);
  void set_attr(int attr);
  void move_to(int row, int col);  // 1-based
  void clear_eol();
  void clear_screen();

  // Rectangles, 1-based and inclusive.
  struct Area {
    int left, top, right, bottom;
    std::string chars;  // saved cells row by row
    std::string attrs;
  };
  Area save(int left, int top, int right, int bottom) const;
  // Puts saved cells back on the screen and the caller's terminal.
  void restore(const Area& area);
  // Moves the rows of a rectangle up by distance (down when negative),
  // blanking the rows uncovered in the current colour.
  void scroll(int left, int top, int right, int bottom, int distance);
  // Sends the rectangle as the model has it, leaving cursor and colour.
  void redraw(int left, int top, int right, int bottom);

  // The terminal's colour is unknown (something else wrote to it).
  void forget_attr() { sent_attr_ = -1; }
  int attr() const { return attr_; }
  int row() const { return row_ + 1; }
  int col() const { return col_ + 1; }
  unsigned char char_at(int row, int col) const;
  int attr_at(int row, int col) const;
  // Row text, trailing blanks removed.
  std::string row_text(int row) const;

 private:
  struct Cell {
    unsigned char ch = ' ';
    std::uint8_t attr = 7;
  };
  void put(unsigned char c);
  void line_feed();
  void send(const std::string& s) { if (sink_) sink_(s); }
  std::string attr_bytes(int from, int to) const;

  Cell cells_[kRows][kCols];
  int row_ = 0, col_ = 0;
  int attr_ = 7;
  int sent_attr_ = -1;  // attribute the terminal has, -1 unknown
  Emulation emu_ = Emulation::kAnsi;
  std::function<void(const std::string&)> sink_;
};

}  // namespace wray::door
