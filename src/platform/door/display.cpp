/*
 * Keeps a screen model and two output streams, the caller's and the sysop's local view, in step.
 * Drawing operations change the model first, then encode the change through each_terminal into one
 * buffer per side, and the public ones finish with send(), so one call reaches a sink as one
 * block. Text goes through the ANSI interpreter, which calls back through Ops into the same
 * primitives. Two flags per side, cursor known and cursor lost, decide when a cursor position must
 * be sent again. Colour sits in the model until sync_attr runs, so a primitive that draws in the
 * current colour has to bring it over before its bytes.
 */
#include "platform/door/display.h"

#include <algorithm>
#include <utility>

namespace wray::door {

// Lets the interpreter drive the display. Its calls land on the primitives that do not send, so
// however many operations one feed() yields, their bytes gather in the buffers until the public
// operation calls send().
class Display::Ops : public TerminalOps {
 public:
  explicit Ops(Display& d) : d_(d) {}
  void print(std::string_view glyphs) override { d_.print(glyphs); }
  void control(std::uint8_t c) override { d_.control(c); }
  void set_attr(std::uint8_t attr) override { d_.screen_.set_attr(attr); }
  std::uint8_t attr() const override { return d_.screen_.attr(); }
  void set_cursor(int row, int col) override { d_.move_cursor(row, col); }
  int row() const override { return d_.screen_.row(); }
  int col() const override { return d_.screen_.col(); }
  void clear_eol() override { d_.erase_eol(); }
  void clear_screen() override { d_.erase_screen(); }
  void clear_rect(const Rect& rect) override { d_.clear_rect(rect); }
  void scroll_rect(const Rect& rect, int distance) override { d_.scroll_rect(rect, distance, false); }

 private:
  Display& d_;
};

// The interpreter keeps using *ops_, so ops_ must stay declared before interpreter_ in the class:
// it is then built first and destroyed last.
Display::Display()
    : ops_(std::make_unique<Ops>(*this)), interpreter_(std::make_unique<AnsiInterpreter>(*ops_)) {
  local_.set_pending_wrap(true);
}

// Defined here because deleting ops_ needs the full type of Ops, which the header only declares.
Display::~Display() = default;

// Bytes gathered but not yet sent are dropped, and window handles given out earlier no longer
// count: numbering starts at 1 again.
void Display::reset() {
  screen_.reset();
  remote_.forget();
  local_.forget();
  remote_out_.clear();
  local_out_.clear();
  interpreter_->reset();
  windows_.clear();
  remote_cursor_known_ = local_cursor_known_ = false;
  remote_cursor_lost_ = local_cursor_lost_ = false;
}

// With the cursor marked unknown, the next move_cursor sends a position even when the model's
// cursor stays where it is.
void Display::set_remote_terminal(Terminal terminal, bool utf8) {
  remote_.set_terminal(terminal, utf8);
  remote_cursor_known_ = false;
}

void Display::set_local_utf8(bool utf8) {
  local_.set_terminal(Terminal::kAnsi, utf8);
  local_cursor_known_ = false;
}

template <typename F>
void Display::each_terminal(F&& f) {
  // A side that is skipped here gets no bytes, but callers have changed or will change the model
  // regardless.
  if (remote_sink_ && !remote_muted_) f(remote_, remote_out_);
  if (remote_muted_) remote_cursor_known_ = false;  // the model moves without it
  if (local_sink_) f(local_, local_out_);
}

// The buffers are emptied before the sinks run: a sink may end the visit
// (a failed write is a hang-up) and the clean-up may print again.
void Display::send() {
  if (remote_out_.empty() && local_out_.empty()) return;
  std::string remote = std::exchange(remote_out_, {});
  std::string local = std::exchange(local_out_, {});
  if (local_sink_ && !local.empty()) local_sink_(local);
  if (remote_sink_ && !remote.empty()) remote_sink_(remote);
  // Unless a sink printed again meanwhile, the buffers keep their room for
  // the next operation.
  remote.clear();
  local.clear();
  if (remote_out_.empty()) remote_out_.swap(remote);
  if (local_out_.empty()) local_out_.swap(local);
}

// Must run before the model's cursor moves, because it sends the position the model holds at that
// moment, which is where the next output has to start.
void Display::place_lost_cursors() {
  each_terminal([&](Encoder& e, std::string& out) {
    if (!cursor_lost(e)) return;
    e.cursor(screen_.row(), screen_.col(), out);
    cursor_lost(e) = false;
    cursor_known(e) = true;
  });
}

void Display::sync_attr() {
  each_terminal([&](Encoder& e, std::string& out) { e.attr(screen_.attr(), out); });
}

// ---- the primitive operations (no send) ----

void Display::print(std::string_view glyphs) {
  place_lost_cursors();
  while (!glyphs.empty()) {
    // Room counts the cursor's own column: at column 75 of 80 it is 6. Ten glyphs there go out as
    // a piece of 6, which fills the line and counts as a wrap, and then a piece of 4 measured from
    // the model's new column. Exactly 6 glyphs wrap as well.
    std::size_t room = kCols - screen_.col() + 1;
    std::string_view piece = glyphs.substr(0, room);
    bool wraps = piece.size() == room;
    sync_attr();
    screen_.print(piece);
    each_terminal([&](Encoder& e, std::string& out) {
      e.text(piece, out);
      if (wraps) e.wrapped(out);
      // Terminals differ on where the cursor stands after column 80.
      if (wraps) cursor_known(e) = false;
    });
    glyphs.remove_prefix(piece.size());
  }
}

void Display::control(std::uint8_t c) {
  // A form feed clears the screen and homes the cursor, so a lost cursor need not be placed first.
  if (c == '\f') return erase_screen();
  if (c == '\n') sync_attr();  // a scroll blanks the new line in the colour
  place_lost_cursors();
  screen_.control(c);
  each_terminal([&](Encoder& e, std::string& out) { e.control(c, out); });
}

void Display::move_cursor(int row, int col) {
  const int from_row = screen_.row(), from_col = screen_.col();
  screen_.set_cursor(row, col);
  // Compared after the model has clamped the position: a move to row 30 from row 25 in the same
  // column counts as staying, and sends nothing to a side whose cursor is known.
  const bool stays = screen_.row() == from_row && screen_.col() == from_col;
  each_terminal([&](Encoder& e, std::string& out) {
    if (!stays || !cursor_known(e)) e.cursor(screen_.row(), screen_.col(), out);
    cursor_known(e) = true;
    cursor_lost(e) = false;
  });
}

void Display::erase_eol() {
  place_lost_cursors();
  sync_attr();
  screen_.clear_eol();
  each_terminal([&](Encoder& e, std::string& out) { e.clear_eol(out); });
}

// The colour is handed to clear_screen directly, so no sync_attr is needed before it.
void Display::erase_screen() {
  screen_.clear();
  each_terminal([&](Encoder& e, std::string& out) {
    e.clear_screen(screen_.attr(), out);
    cursor_known(e) = true;  // home, as the model's
    cursor_lost(e) = false;
  });
}

// The fill must precede the redraw, which reads its cells from the model.
void Display::clear_rect(const Rect& rect) {
  if (!rect.valid()) return;
  screen_.fill(rect, ' ', screen_.attr());
  redraw_rect(rect);
}

void Display::redraw_rect(const Rect& rect) {
  each_terminal([&](Encoder& e, std::string& out) {
    e.redraw_rect(screen_, rect, out);  // ends with the cursor placed
    cursor_lost(e) = false;
  });
}

// Draws a frame into the model and sends its four edges.
void Display::draw_frame(const Rect& r, std::uint8_t attr) {
  // Changes cells of the model alone. The callers send them afterwards: draw_box the edges,
  // window_create the whole rectangle.
  auto put = [&](int row, int col, std::uint8_t ch) { screen_.set_cell(row, col, Cell{ch, attr}); };
  for (int col = r.left + 1; col < r.right; ++col) {
    put(r.top, col, box_.horizontal);
    put(r.bottom, col, box_.horizontal);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    put(row, r.left, box_.vertical);
    put(row, r.right, box_.vertical);
  }
  // The loops stop one cell short at both ends, leaving the corners to these four lines.
  put(r.top, r.left, box_.top_left);
  put(r.top, r.right, box_.top_right);
  put(r.bottom, r.left, box_.bottom_left);
  put(r.bottom, r.right, box_.bottom_right);
}

// ---- public operations ----

void Display::write_text(std::string_view bytes) {
  interpreter_->feed(bytes);
  send();
}

void Display::write_colour_text(std::string_view text, const ColourNames& names) {
  for_each_colour_run(text, names, [&](const ColourRun& run) {
    if (run.sets_attr) {
      // Touches the model alone; the colour reaches the terminals when the next run prints, so a
      // colour code at the end of the text sends nothing yet.
      screen_.set_attr(run.attr);
    } else {
      interpreter_->feed(run.text);
    }
  });
  send();
}

void Display::write_typed_text(std::string_view text, const ColourNames& names) {
  for (const ColourRun& run : split_typed_colour_runs(text, names)) {
    if (run.sets_attr) {
      screen_.set_attr(run.attr);
    } else {
      interpreter_->feed(run.text);
    }
  }
  send();
}

// With remote false the model still takes the text, so a later redraw() sends it to the caller
// too.
void Display::write_emu(std::string_view ansi, bool remote) {
  remote_muted_ = !remote;
  interpreter_->feed(ansi);
  // Unmuted before send(), because a sink may print again or leave by an exception, and the
  // caller's side must be on by then.
  remote_muted_ = false;
  send();
}

void Display::write_raw(std::string_view bytes, bool local_echo) {
  if (remote_sink_) remote_out_ += bytes;
  remote_cursor_known_ = false;  // the bytes may move it anywhere
  if (local_echo) {
    // The caller already gets these bytes as they are; without the mute the interpreter's output
    // would send them a second time.
    remote_muted_ = true;
    interpreter_->feed(bytes);
    remote_muted_ = false;
  }
  // An ANSI caller now shows what the interpreter made of the bytes.
  if (local_echo && remote_.terminal() == Terminal::kAnsi) {
    remote_.assume_attr(screen_.attr());
  } else {
    // The caller's colour is unknown after bytes nobody followed, so the encoder must not rely on
    // what it sent before.
    remote_.forget();
  }
  send();
}

void Display::repeat(std::uint8_t ch, int count) {
  if (count <= 0) return;
  // Control characters must act on the cursor one by one; print() would treat them as glyphs.
  if (is_screen_control(ch)) {
    for (int i = 0; i < count; ++i) control(ch);
  } else {
    print(std::string(count, static_cast<char>(ch)));
  }
  send();
}

void Display::set_attr(std::uint8_t attr) { screen_.set_attr(attr); }

void Display::set_cursor(int row, int col) {
  move_cursor(row, col);
  send();
}

void Display::clear_eol() {
  erase_eol();
  send();
}

void Display::clear_screen() {
  erase_screen();
  send();
}

void Display::scroll(int left, int top, int right, int bottom, int distance, unsigned flags) {
  Rect r{left, top, right, bottom};
  if (!r.valid() || distance == 0) return;
  scroll_rect(r, distance, (flags & kScrollNoClear) != 0);
  send();
}

// Whole rows move on the terminals themselves, for a few bytes; a part of
// the rows, or rows whose uncovered part stays, is drawn again instead.
void Display::scroll_rect(const Rect& r, int distance, bool keep_uncovered) {
  // Rows 5 to 10 at full width have a height of 6: a distance of 5 or -5 is scrolled by the
  // terminal, while 6 leaves nothing to move and is redrawn.
  const bool whole_rows = r.left == 1 && r.right == kCols && !keep_uncovered &&
                          std::abs(distance) < r.height();
  if (!whole_rows) {
    screen_.scroll(r, distance, keep_uncovered);
    redraw_rect(r);
    return;
  }
  sync_attr();  // the uncovered rows take the current colour there as here
  screen_.scroll(r, distance);
  each_terminal([&](Encoder& e, std::string& out) {
    e.scroll_rows(r.top, r.bottom, distance, out);
    // A plain ASCII caller is sent no scroll, so its cursor flags stay as they are.
    if (e.terminal() == Terminal::kAscii) return;
    cursor_known(e) = false;  // where the scroll left it varies by terminal
    cursor_lost(e) = true;
  });
}

bool Display::draw_box(int left, int top, int right, int bottom) {
  Rect r{left, top, right, bottom};
  if (!remote_has_screen_control() || !r.valid() || r.width() < 2 || r.height() < 2) return false;
  draw_frame(r, screen_.attr());
  // The edges go as separate rectangles so that the cells inside are not sent again. A box from
  // row 5 to row 8 gives six: the top, two single cells for each of rows 6 and 7, and the bottom.
  std::vector<Rect> edges{Rect{left, top, right, top}};
  for (int row = top + 1; row < bottom; ++row) {
    edges.push_back(Rect{left, row, left, row});
    edges.push_back(Rect{right, row, right, row});
  }
  edges.push_back(Rect{left, bottom, right, bottom});
  each_terminal([&](Encoder& e, std::string& out) {
    e.redraw_rects(screen_, edges, out);
    cursor_lost(e) = false;
  });
  send();
  return true;
}

int Display::window_create(int left, int top, int right, int bottom, std::string_view title,
                           std::uint8_t frame_attr, std::uint8_t title_attr,
                           std::uint8_t inside_attr) {
  Rect r{left, top, right, bottom};
  if (!remote_has_screen_control() || !r.valid() || r.width() < 3 || r.height() < 3) return 0;
  // Saved before anything is drawn, since window_remove puts back exactly this area, cursor and
  // colour.
  auto window = std::make_unique<Window>(Window{screen_.save(r), screen_.row(), screen_.col(),
                                                screen_.attr()});
  draw_frame(r, frame_attr);
  screen_.fill(Rect{left + 1, top + 1, right - 1, bottom - 1}, ' ', inside_attr);
  int room = r.width() - 6;  // title, a blank and a line either side on the top edge
  if (!title.empty() && room > 0) {
    std::string_view cut = title.substr(0, room);
    // Trailing blanks would push the title off centre. For a title of blanks alone the search
    // finds nothing, and npos + 1 wraps to 0, which gives an empty cut.
    cut = cut.substr(0, cut.find_last_not_of(' ') + 1);
    std::string label = " " + std::string(cut) + " ";
    // With left 10, width 20 and the title "Help", the label is 6 wide and starts at 11 + (18 - 6)
    // / 2 = 17, leaving six line cells on either side. An odd cell left over falls on the right.
    int col = left + 1 + (r.width() - 2 - static_cast<int>(label.size())) / 2;
    for (unsigned char ch : label) screen_.set_cell(top, col++, Cell{ch, title_attr});
  }
  // Set before the redraw, which ends by placing the terminals' cursors where the model's stands.
  screen_.set_cursor(top + 1, left + 1);
  redraw_rect(r);
  send();
  // A removed window leaves a null slot that is used again: with handles 1 to 3 open and 2
  // removed, the next window gets 2.
  auto free_slot = std::find(windows_.begin(), windows_.end(), nullptr);
  if (free_slot != windows_.end()) {
    *free_slot = std::move(window);
    return static_cast<int>(free_slot - windows_.begin()) + 1;
  }
  windows_.push_back(std::move(window));
  return static_cast<int>(windows_.size());
}

// Overlapping windows have to be removed in reverse order of creation, because each one puts back
// the cells as they were when it was opened.
bool Display::window_remove(int handle) {
  if (handle < 1 || handle > static_cast<int>(windows_.size()) || !windows_[handle - 1])
    return false;
  // The move leaves the slot null, so a second removal of the handle returns false. The vector is
  // not shortened, which keeps the other handles valid.
  std::unique_ptr<Window> w = std::move(windows_[handle - 1]);
  screen_.restore(w->area);
  screen_.set_cursor(w->row, w->col);
  screen_.set_attr(w->attr);
  redraw_rect(w->area.rect);
  send();
  return true;
}

void Display::redraw() {
  each_terminal([&](Encoder& e, std::string& out) {
    e.redraw(screen_, out);
    cursor_lost(e) = false;
  });
  send();
}

void Display::redraw_local() {
  // Muting also marks the caller's cursor unknown, so the next move is sent to the caller even if
  // it goes nowhere.
  remote_muted_ = true;
  each_terminal([&](Encoder& e, std::string& out) {
    e.redraw(screen_, out);
    cursor_lost(e) = false;
  });
  remote_muted_ = false;
  send();
}

}  // namespace wray::door
