// ANSI text in: a table-driven parser after the published DEC parser state
// diagram (ground, escape, CSI, DCS and OSC states with their entry and exit
// actions), and an interpreter that applies the ANSI.SYS / BBS sequences to a
// screen.
//
// Differences from the DEC diagram, for code page 437 text: bytes 0x80-0xFF
// are glyphs, not C1 controls, so in ground they print and inside an escape
// or control sequence they cancel it and print; strings (DCS, OSC, SOS/PM/APC)
// end with ESC \ (or CAN, SUB), and an OSC also with BEL as xterm has it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/door/screen.h"

namespace wray::door {

// One control sequence: ESC [ <private/intermediates> <params> <final>.
struct CsiSequence {
  static constexpr int kMaxParams = 16;
  static constexpr int kMaxParamValue = 9999;  // larger numbers are cut here
  std::array<int, kMaxParams> params{};
  int count = 0;                 // parameters given (an empty one counts as 0)
  std::string_view intermediates;  // includes a private marker such as '?'
  std::uint8_t final = 0;
  // The i-th parameter, or fallback when missing or 0.
  int param(int i, int fallback) const {
    return i < count && params[i] != 0 ? params[i] : fallback;
  }
};

class AnsiHandler {
 public:
  virtual ~AnsiHandler() = default;
  virtual void print(std::string_view glyphs) = 0;
  virtual void execute(std::uint8_t control) = 0;
  virtual void esc_dispatch(std::string_view intermediates, std::uint8_t final) = 0;
  virtual void csi_dispatch(const CsiSequence& seq) = 0;
  // Device-control and operating-system strings: ignored unless wanted.
  virtual void dcs_hook(const CsiSequence&) {}
  virtual void dcs_put(std::uint8_t) {}
  virtual void dcs_unhook() {}
  virtual void osc_end(std::string_view) {}
};

class AnsiParser {
 public:
  enum class State : std::uint8_t {
    kGround, kEscape, kEscapeIntermediate, kCsiEntry, kCsiParam, kCsiIntermediate,
    kCsiIgnore, kDcsEntry, kDcsParam, kDcsIntermediate, kDcsPassthrough, kDcsIgnore,
    kOscString, kSosPmApcString, kCount
  };

  // Feeds bytes; a sequence split over several calls continues where it was.
  void feed(std::string_view bytes, AnsiHandler& handler);
  State state() const { return state_; }
  // True between sequences (nothing half-read).
  bool in_ground() const { return state_ == State::kGround; }
  void reset();

 private:
  void transition(State next, AnsiHandler& handler);
  void act(int action, std::uint8_t byte, AnsiHandler& handler);
  void clear();
  CsiSequence sequence() const;

  static constexpr std::size_t kMaxIntermediates = 4;
  static constexpr std::size_t kMaxOsc = 256;

  State state_ = State::kGround;
  std::array<int, CsiSequence::kMaxParams> params_{};
  int param_count_ = 0;
  bool params_overflow_ = false;
  std::string intermediates_;
  bool intermediates_overflow_ = false;
  std::string osc_;
  std::uint8_t dcs_final_ = 0;
};

// What an ANSI text may do to a screen; a Screen and the Display both take it.
class TerminalOps {
 public:
  virtual ~TerminalOps() = default;
  virtual void print(std::string_view glyphs) = 0;
  virtual void control(std::uint8_t c) = 0;  // CR, LF, BS, TAB, BEL, FF
  virtual void set_attr(std::uint8_t attr) = 0;
  virtual std::uint8_t attr() const = 0;
  virtual void set_cursor(int row, int col) = 0;
  virtual int row() const = 0;
  virtual int col() const = 0;
  virtual void clear_eol() = 0;
  virtual void clear_screen() = 0;
  virtual void clear_rect(const Rect& rect) = 0;  // in the current colour
  // Rows of a rectangle moved up (distance > 0) or down, the uncovered rows
  // blanked in the current colour (line insert and delete).
  virtual void scroll_rect(const Rect& rect, int distance) = 0;
};

// TerminalOps straight onto a Screen (art files shown into a model).
class ScreenOps : public TerminalOps {
 public:
  explicit ScreenOps(Screen& screen) : screen_(screen) {}
  void print(std::string_view glyphs) override { screen_.print(glyphs); }
  void control(std::uint8_t c) override { screen_.control(c); }
  void set_attr(std::uint8_t attr) override { screen_.set_attr(attr); }
  std::uint8_t attr() const override { return screen_.attr(); }
  void set_cursor(int row, int col) override { screen_.set_cursor(row, col); }
  int row() const override { return screen_.row(); }
  int col() const override { return screen_.col(); }
  void clear_eol() override { screen_.clear_eol(); }
  void clear_screen() override { screen_.clear(); }
  void clear_rect(const Rect& r) override { screen_.fill(r, ' ', screen_.attr()); }
  void scroll_rect(const Rect& r, int distance) override { screen_.scroll(r, distance); }

 private:
  Screen& screen_;
};

// Applies SGR colours, cursor moves (CUP/HVP, CUU, CUD, CUF, CUB, CHA, VPA),
// erases (ED, EL), line insert and delete (IL, DL: the rows from the
// cursor's down to the screen's bottom move, and the cursor goes to the
// line's start, as VT102 terminals do), and cursor save/restore (CSI s/u,
// ESC 7/8) to a screen;
// other sequences are read and dropped.
class AnsiInterpreter : private AnsiHandler {
 public:
  explicit AnsiInterpreter(TerminalOps& ops) : ops_(ops) {}
  void feed(std::string_view bytes) { parser_.feed(bytes, *this); }
  bool in_ground() const { return parser_.in_ground(); }
  void reset();

 private:
  void print(std::string_view glyphs) override { ops_.print(glyphs); }
  void execute(std::uint8_t control) override;
  void esc_dispatch(std::string_view intermediates, std::uint8_t final) override;
  void csi_dispatch(const CsiSequence& seq) override;
  void select_graphic_rendition(const CsiSequence& seq);
  void erase_display(int mode);
  void erase_line(int mode);

  TerminalOps& ops_;
  AnsiParser parser_;
  int saved_row_ = 1, saved_col_ = 1;
};

}  // namespace wray::door
