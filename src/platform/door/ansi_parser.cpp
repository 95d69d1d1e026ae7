/*
 * Turns a stream of bytes into screen operations in two layers. AnsiParser looks each byte up in a
 * table by its current state, gathers parameters, intermediates and string data, and calls an
 * AnsiHandler when text, a control or a whole sequence is ready. AnsiInterpreter gives those calls
 * their meaning as cursor moves, colours, erasing and scrolling on ops_. The parser's state lives
 * between calls of feed, so a sequence may be split across them at any byte.
 */
#include "platform/door/ansi_parser.h"

#include <algorithm>

namespace wray::door {

namespace {

using State = AnsiParser::State;

// kNone and kIgnore both fall through to the default of act and do nothing; kCancelPrint prints
// just as kPrint does, and differs only in being used where a sequence is broken off.
enum Action : std::uint8_t {
  kNone, kPrint, kExecute, kCollect, kParam, kEscDispatch, kCsiDispatch, kPut, kOscPut,
  kIgnore, kCancelPrint
};

// One cell of the state table: what a byte does and the state it leads to.
struct Step {
  // A cell no rule touches keeps these defaults: the byte is swallowed and the state stays.
  Action action = kIgnore;
  State next = State::kCount;  // kCount: stay
};

constexpr int kStates = static_cast<int>(State::kCount);
using Table = std::array<std::array<Step, 256>, kStates>;

struct Rule {
  int from, to;  // byte range, inclusive
  Action action;
  State next;
};

// Staying is not the same as entering the same state again: feed runs the exit and entry steps
// only when a next state is named.
constexpr State kStay = State::kCount;

// The C0 controls that execute inside sequences (CAN, SUB and ESC are
// handled from anywhere).
void c0(std::array<Step, 256>& row, Action action) {
  for (int b = 0x00; b <= 0x1F; ++b)
    if (b != 0x18 && b != 0x1A && b != 0x1B) row[b] = {action, kStay};
}

// Later rules overwrite earlier ones, so their order matters. In the kEscape row 0x30 to 0x7E is
// first laid down as kEscDispatch, then single bytes such as 0x5B, the '[' that opens a control
// sequence, are replaced.
void apply(std::array<Step, 256>& row, std::initializer_list<Rule> rules) {
  for (const Rule& r : rules)
    for (int b = r.from; b <= r.to; ++b) row[b] = {r.action, r.next};
}

Table build_table() {
  Table t{};
  auto row = [&t](State s) -> std::array<Step, 256>& { return t[static_cast<int>(s)]; };

  c0(row(State::kGround), kExecute);
  // Bytes from 0x7F up print as well, since they are glyphs in the PC character set.
  apply(row(State::kGround), {{0x20, 0xFF, kPrint, kStay}});

  c0(row(State::kEscape), kExecute);
  apply(row(State::kEscape),
        {{0x20, 0x2F, kCollect, State::kEscapeIntermediate},
         {0x30, 0x7E, kEscDispatch, State::kGround},
         {0x50, 0x50, kNone, State::kDcsEntry},
         {0x58, 0x58, kNone, State::kSosPmApcString},
         {0x5E, 0x5F, kNone, State::kSosPmApcString},
         {0x5B, 0x5B, kNone, State::kCsiEntry},
         {0x5D, 0x5D, kNone, State::kOscString},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kEscapeIntermediate), kExecute);
  // ESC ( B passes through here: '(' is collected, then 'B' dispatches with "(" as its
  // intermediate.
  apply(row(State::kEscapeIntermediate),
        {{0x20, 0x2F, kCollect, kStay},
         {0x30, 0x7E, kEscDispatch, State::kGround},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kCsiEntry), kExecute);
  // The markers 0x3C to 0x3F are accepted only here, straight after the '['. In ESC[?25h the '?'
  // becomes an intermediate, which makes csi_dispatch pass over the sequence; later in a sequence
  // the same byte leads to kCsiIgnore.
  apply(row(State::kCsiEntry),
        {{0x20, 0x2F, kCollect, State::kCsiIntermediate},
         {0x30, 0x39, kParam, State::kCsiParam},
         {0x3A, 0x3A, kNone, State::kCsiIgnore},
         {0x3B, 0x3B, kParam, State::kCsiParam},
         {0x3C, 0x3F, kCollect, State::kCsiParam},
         {0x40, 0x7E, kCsiDispatch, State::kGround},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kCsiParam), kExecute);
  apply(row(State::kCsiParam),
        {{0x20, 0x2F, kCollect, State::kCsiIntermediate},
         {0x30, 0x39, kParam, kStay},
         {0x3A, 0x3A, kNone, State::kCsiIgnore},
         {0x3B, 0x3B, kParam, kStay},
         {0x3C, 0x3F, kNone, State::kCsiIgnore},
         {0x40, 0x7E, kCsiDispatch, State::kGround},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kCsiIntermediate), kExecute);
  // Once an intermediate has come, a digit or ';' makes the sequence malformed.
  apply(row(State::kCsiIntermediate),
        {{0x20, 0x2F, kCollect, kStay},
         {0x30, 0x3F, kNone, State::kCsiIgnore},
         {0x40, 0x7E, kCsiDispatch, State::kGround},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kCsiIgnore), kExecute);
  // A malformed sequence is swallowed up to and including its final byte, so its tail does not
  // appear as text.
  apply(row(State::kCsiIgnore),
        {{0x20, 0x3F, kIgnore, kStay},
         {0x40, 0x7E, kNone, State::kGround},
         {0x7F, 0x7F, kIgnore, kStay}});

  // Unlike the control sequence rows, the device control rows do not execute controls met on the
  // way.
  c0(row(State::kDcsEntry), kIgnore);
  apply(row(State::kDcsEntry),
        {{0x20, 0x2F, kCollect, State::kDcsIntermediate},
         {0x30, 0x39, kParam, State::kDcsParam},
         {0x3A, 0x3A, kNone, State::kDcsIgnore},
         {0x3B, 0x3B, kParam, State::kDcsParam},
         {0x3C, 0x3F, kCollect, State::kDcsParam},
         {0x40, 0x7E, kNone, State::kDcsPassthrough},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kDcsParam), kIgnore);
  apply(row(State::kDcsParam),
        {{0x20, 0x2F, kCollect, State::kDcsIntermediate},
         {0x30, 0x39, kParam, kStay},
         {0x3A, 0x3A, kNone, State::kDcsIgnore},
         {0x3B, 0x3B, kParam, kStay},
         {0x3C, 0x3F, kNone, State::kDcsIgnore},
         {0x40, 0x7E, kNone, State::kDcsPassthrough},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kDcsIntermediate), kIgnore);
  apply(row(State::kDcsIntermediate),
        {{0x20, 0x2F, kCollect, kStay},
         {0x30, 0x3F, kNone, State::kDcsIgnore},
         {0x40, 0x7E, kNone, State::kDcsPassthrough},
         {0x7F, 0x7F, kIgnore, kStay}});

  c0(row(State::kDcsPassthrough), kPut);
  // Data runs until ESC, CAN or SUB; 0x7F has no rule and is dropped.
  apply(row(State::kDcsPassthrough), {{0x20, 0x7E, kPut, kStay}, {0x80, 0xFF, kPut, kStay}});

  c0(row(State::kOscString), kIgnore);
  apply(row(State::kOscString),
        {{0x07, 0x07, kNone, State::kGround}, {0x20, 0xFF, kOscPut, kStay}});
  // DcsIgnore and SosPmApcString ignore everything (the default cell).

  // Glyph bytes cut short an escape or control sequence and print.
  for (State s : {State::kEscape, State::kEscapeIntermediate, State::kCsiEntry,
                  State::kCsiParam, State::kCsiIntermediate, State::kCsiIgnore,
                  State::kDcsEntry, State::kDcsParam, State::kDcsIntermediate})
    apply(row(s), {{0x80, 0xFF, kCancelPrint, State::kGround}});

  // From anywhere: CAN and SUB end a sequence (and act as in ground),
  // ESC starts a new one.
  for (auto& r : t) {
    // Written after all other rules so that it holds in every row, even those that ignore
    // everything else; without it kSosPmApcString and kDcsIgnore could not be left.
    r[0x18] = {kExecute, State::kGround};
    r[0x1A] = {kExecute, State::kGround};
    r[0x1B] = {kNone, State::kEscape};
  }
  return t;
}

const Table& table() {
  // Built on the first call and shared by all parsers from then on.
  static const Table t = build_table();
  return t;
}

bool is_print(std::uint8_t b) { return b >= 0x20; }

}  // namespace

// An unfinished string or device control is dropped without osc_end or dcs_unhook being called, as
// no handler is at hand here.
void AnsiParser::reset() {
  state_ = State::kGround;
  clear();
  osc_.clear();
}

void AnsiParser::clear() {
  // The zeros matter: digits are added onto them, and ESC[m, which has no parameters, reads its
  // first one as 0.
  params_.fill(0);
  param_count_ = 0;
  params_overflow_ = false;
  intermediates_.clear();
  intermediates_overflow_ = false;
}

// The final byte is not filled in; each caller sets it.
CsiSequence AnsiParser::sequence() const {
  CsiSequence seq;
  seq.params = params_;
  seq.count = param_count_;
  seq.intermediates = intermediates_;
  return seq;
}

void AnsiParser::feed(std::string_view bytes, AnsiHandler& handler) {
  const Table& t = table();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Plain text skips the table. For "Hi" and a carriage return, print gets "Hi" in one call and
    // the return goes through the table.
    if (state_ == State::kGround && is_print(static_cast<std::uint8_t>(bytes[i]))) {
      std::size_t end = i + 1;  // print a whole run at once
      while (end < bytes.size() && is_print(static_cast<std::uint8_t>(bytes[end]))) ++end;
      handler.print(bytes.substr(i, end - i));
      // The loop's own increment then lands on the first byte after the run.
      i = end - 1;
      continue;
    }
    auto b = static_cast<std::uint8_t>(bytes[i]);
    const Step& step = t[static_cast<int>(state_)][b];
    if (step.next == kStay) {
      act(step.action, b, handler);
      continue;
    }
    // exit action, transition action, entry action, in that order
    if (state_ == State::kDcsPassthrough) handler.dcs_unhook();
    // Called whichever byte ends the string, so a string cut off by CAN or SUB is delivered too.
    if (state_ == State::kOscString) handler.osc_end(osc_);
    act(step.action, b, handler);
    // Must come before transition, which passes this byte on in dcs_hook.
    if (step.next == State::kDcsPassthrough) dcs_final_ = b;
    transition(step.next, handler);
  }
}

void AnsiParser::transition(State next, AnsiHandler& handler) {
  state_ = next;
  switch (next) {
    // Only the states that begin a sequence clear. feed runs act before transition, so for ESC[5
    // the digit is already stored when kCsiParam is entered, and clearing there would lose it.
    case State::kEscape:
    case State::kCsiEntry:
    case State::kDcsEntry: clear(); break;
    case State::kDcsPassthrough: {
      CsiSequence seq = sequence();
      seq.final = dcs_final_;
      handler.dcs_hook(seq);
      break;
    }
    case State::kOscString: osc_.clear(); break;
    default: break;
  }
}

void AnsiParser::act(int action, std::uint8_t byte, AnsiHandler& handler) {
  switch (action) {
    case kPrint:
    case kCancelPrint: {
      char c = static_cast<char>(byte);
      // The view points at a local character, so the handler must not keep it after the call.
      handler.print(std::string_view(&c, 1));
      break;
    }
    case kExecute: handler.execute(byte); break;
    case kCollect:
      if (intermediates_.size() < kMaxIntermediates) {
        intermediates_.push_back(static_cast<char>(byte));
      } else {
        // The flag makes the dispatch drop the whole sequence, as one with a byte missing could be
        // taken for a different one.
        intermediates_overflow_ = true;
      }
      break;
    case kParam:
      // The first digit or ';' opens parameter one, so in ESC[;5H the ';' takes the count from 0
      // to 2 and the 5 lands in the second place, leaving the first at 0.
      if (param_count_ == 0) param_count_ = 1;
      if (byte == ';') {
        if (param_count_ < CsiSequence::kMaxParams) {
          ++param_count_;
        } else {
          params_overflow_ = true;  // further parameters are dropped
        }
      } else if (!params_overflow_) {
        int& p = params_[param_count_ - 1];
        // The limit is applied after each digit, so a long run of digits cannot overflow as long
        // as kMaxParamValue * 10 + 9 fits an int.
        p = std::min(p * 10 + (byte - '0'), CsiSequence::kMaxParamValue);
      }
      break;
    case kEscDispatch:
      if (!intermediates_overflow_) handler.esc_dispatch(intermediates_, byte);
      break;
    case kCsiDispatch:
      if (!intermediates_overflow_) {
        CsiSequence seq = sequence();
        seq.final = byte;
        handler.csi_dispatch(seq);
      }
      break;
    case kPut: handler.dcs_put(byte); break;
    case kOscPut:
      // Bytes beyond the limit are dropped, and osc_end still receives the part that fitted.
      if (osc_.size() < kMaxOsc) osc_.push_back(static_cast<char>(byte));
      break;
    default: break;
  }
}


// ---- interpreter ----

namespace {

// ANSI counts red as 1 and blue as 4, the PC attribute the other way round, so bits 0 and 2 change
// places: ANSI yellow, 3, becomes 6.
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI -> PC

}  // namespace

void AnsiInterpreter::reset() {
  parser_.reset();
  // A restore without an earlier save therefore goes to the top left corner.
  saved_row_ = saved_col_ = 1;
}

void AnsiInterpreter::execute(std::uint8_t control) {
  if (is_screen_control(control)) {
    if (control != 0) ops_.control(control);
    return;
  }
  char glyph = static_cast<char>(control);  // the other controls show their glyphs
  ops_.print(std::string_view(&glyph, 1));
}

void AnsiInterpreter::esc_dispatch(std::string_view intermediates, std::uint8_t final) {
  if (!intermediates.empty()) return;
  // ESC 7 and ESC 8 share the saved position with ESC[s and ESC[u, so either pair can restore what
  // the other saved.
  if (final == '7') {
    saved_row_ = ops_.row();
    saved_col_ = ops_.col();
  } else if (final == '8') {
    ops_.set_cursor(saved_row_, saved_col_);
  }
}

void AnsiInterpreter::csi_dispatch(const CsiSequence& seq) {
  if (!seq.intermediates.empty()) return;  // private modes and the like
  int row = ops_.row(), col = ops_.col();
  switch (seq.final) {
    case 'm': select_graphic_rendition(seq); break;
    case 'H':
    case 'f': ops_.set_cursor(seq.param(0, 1), seq.param(1, 1)); break;
    // Relative moves are not bounded here: at row 5, ESC[9A hands row -4 to set_cursor.
    case 'A': ops_.set_cursor(row - seq.param(0, 1), col); break;
    case 'B': ops_.set_cursor(row + seq.param(0, 1), col); break;
    case 'C': ops_.set_cursor(row, col + seq.param(0, 1)); break;
    case 'D': ops_.set_cursor(row, col - seq.param(0, 1)); break;
    case 'G': ops_.set_cursor(row, seq.param(0, 1)); break;
    case 'd': ops_.set_cursor(seq.param(0, 1), col); break;
    case 'J': erase_display(seq.param(0, 0)); break;
    case 'K': erase_line(seq.param(0, 0)); break;
    case 'L':
    case 'M': {
      const int lines = seq.param(0, 1);
      // Inserting and deleting lines both scroll the part of the screen from the cursor's row
      // down. At row 5, ESC[2M passes 2 and ESC[2L passes -2 for rows 5 to kRows.
      ops_.scroll_rect(Rect{1, row, kCols, kRows}, seq.final == 'M' ? lines : -lines);
      ops_.set_cursor(row, 1);
      break;
    }
    case 's':
      saved_row_ = row;
      saved_col_ = col;
      break;
    case 'u': ops_.set_cursor(saved_row_, saved_col_); break;
    default: break;  // music, reports, modes: nothing on the screen
  }
}

void AnsiInterpreter::select_graphic_rendition(const CsiSequence& seq) {
  // The attribute holds the foreground in bits 0 to 2, bright in bit 3, the background in bits 4
  // to 6 and blink in bit 7. Starting at 0x07, ESC[1;33;44m gives 0x0F, then 0x0E, then 0x1E; the
  // screen gets only the last value.
  std::uint8_t a = ops_.attr();
  int count = std::max(seq.count, 1);  // ESC[m is ESC[0m
  for (int i = 0; i < count; ++i) {
    int p = seq.params[i];
    if (p == 0) {
      a = kDefaultAttr;
    } else if (p == 1) {
      a |= 0x08;
    } else if (p == 2 || p == 22) {
      a &= ~0x08;
    } else if (p == 5 || p == 6) {
      a |= 0x80;
    } else if (p == 25) {
      a &= ~0x80;
    } else if (p == 7) {  // reverse: swap the two colours
      // Bright and blink stay where they are and only the colours trade places, so 0x1E becomes
      // 0x69.
      a = static_cast<std::uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
    } else if (p == 8) {  // concealed: foreground as background
      a = static_cast<std::uint8_t>((a & 0xF8) | ((a >> 4) & 0x07));
    } else if (p >= 30 && p <= 37) {
      a = static_cast<std::uint8_t>((a & 0xF8) | kPcColour[p - 30]);
    } else if (p == 39) {
      a = static_cast<std::uint8_t>((a & 0xF8) | 0x07);
    } else if (p >= 40 && p <= 47) {
      a = static_cast<std::uint8_t>((a & 0x8F) | (kPcColour[p - 40] << 4));
    } else if (p == 49) {
      a &= 0x8F;
    } else if (p == 38 || p == 48) {  // extended colours: skip their arguments
      int kind = i + 1 < seq.count ? seq.params[i + 1] : 0;
      // 38;5;n has two arguments to skip and 38;2;r;g;b has four. In ESC[38;5;1;44m the loop goes
      // on at 44; without the skip the 5 would switch blink on and the 1 bright.
      i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
    }
  }
  ops_.set_attr(a);
}

void AnsiInterpreter::erase_display(int mode) {
  int row = ops_.row(), col = ops_.col();
  if (mode == 0) {
    ops_.clear_eol();
    // On the last row there is nothing below, and the rectangle would start past the bottom.
    if (row < kRows) ops_.clear_rect(Rect{1, row + 1, kCols, kRows});
  } else if (mode == 1) {
    if (row > 1) ops_.clear_rect(Rect{1, 1, kCols, row - 1});
    // The cursor's own cell is erased too, in this mode as in mode 1 of erase_line.
    ops_.clear_rect(Rect{1, row, col, row});
  } else if (mode == 2) {
    ops_.clear_screen();  // BBS terminals also home the cursor
  }
}

void AnsiInterpreter::erase_line(int mode) {
  int row = ops_.row(), col = ops_.col();
  if (mode == 0) ops_.clear_eol();
  if (mode == 1) ops_.clear_rect(Rect{1, row, col, row});
  if (mode == 2) ops_.clear_rect(Rect{1, row, kCols, row});
}

}  // namespace wray::door
