#include "platform/door/screen.h"

#include <algorithm>

namespace wray::door {

void Screen::reset() {
  // assign sets the size as well as the contents; the constructor relies on this before any cell
  // is touched.
  cells_.assign(kRows * kCols, Cell{});
  row_ = col_ = 1;
  attr_ = kDefaultAttr;
}

void Screen::set_cursor(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
}

const char* Screen::model_fault() const {
  if (cells_.size() != static_cast<std::size_t>(kRows * kCols)) return "the screen does not hold 80x25 cells";
  if (!on_screen(row_, col_)) return "the cursor is off the 80x25 screen";
  return nullptr;
}

void Screen::line_feed() {
  if (row_ < kRows) {
    ++row_;
  } else {
    scroll(Rect{}, 1);
  }
}

void Screen::print(std::string_view glyphs) {
  for (unsigned char c : glyphs) {
    cells_[index(row_, col_)] = Cell{c, attr_};
    if (col_ < kCols) {
      ++col_;
    } else {
      col_ = 1;
      line_feed();
    }
  }
  WRAY_INVARIANT(model_fault());
}

void Screen::control(std::uint8_t c) {
  switch (c) {
    case 8: col_ = std::max(1, col_ - 1); break;
    case 9: col_ = std::min(kCols, (col_ - 1) / 8 * 8 + 9); break;
    case 10: line_feed(); break;
    case 12: clear(); break;
    case 13: col_ = 1; break;
    default: break;  // NUL, BEL: nothing on the screen
  }
  WRAY_INVARIANT(model_fault());
}

void Screen::write(std::string_view bytes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<std::uint8_t>(bytes[i]);
    if (is_screen_control(c)) {
      // For "AB", CR, "C" this prints AB before the CR acts, and the last line prints C. Two
      // controls in a row give an empty run, which does nothing.
      print(bytes.substr(start, i - start));
      control(c);
      start = i + 1;
    }
  }
  print(bytes.substr(start));
}

void Screen::clear_eol() { fill(Rect{col_, row_, kCols, row_}, ' ', attr_); }

void Screen::clear() {
  fill(Rect{}, ' ', attr_);
  row_ = col_ = 1;
}

void Screen::fill(const Rect& r, std::uint8_t ch, std::uint8_t attr) {
  // A rectangle partly off the screen is ignored as a whole, not clipped.
  if (!r.valid()) return;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) cells_[index(y, x)] = Cell{ch, attr};
}

void Screen::scroll(const Rect& r, int distance, bool keep_uncovered) {
  if (!r.valid() || distance == 0) return;
  int h = r.height();
  // Limiting the shift to the height makes a larger distance blank the whole rectangle instead of
  // filling outside it.
  int d = std::min(std::abs(distance), h);
  auto copy_row = [&](int from, int to) {
    std::copy_n(&cells_[index(from, r.left)], r.width(), &cells_[index(to, r.left)]);
  };
  if (distance > 0) {
    for (int y = r.top; y + d <= r.bottom; ++y) copy_row(y + d, y);
    if (!keep_uncovered) fill(Rect{r.left, r.bottom - d + 1, r.right, r.bottom}, ' ', attr_);
  } else {
    // Runs from the bottom so that no source row is overwritten before it is copied. For rows 5 to
    // 10 and distance -2, 8 goes to 10, 7 to 9, 6 to 8 and 5 to 7, then 5 and 6 are blanked.
    for (int y = r.bottom; y - d >= r.top; --y) copy_row(y - d, y);
    if (!keep_uncovered) fill(Rect{r.left, r.top, r.right, r.top + d - 1}, ' ', attr_);
  }
}

SavedArea Screen::save(const Rect& r) const {
  SavedArea area{r, {}};
  // The result has no cells, so restore will reject it too.
  if (!r.valid()) return area;
  area.cells.reserve(r.width() * r.height());
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) area.cells.push_back(cell(y, x));
  return area;
}

void Screen::restore(const SavedArea& area) {
  const Rect& r = area.rect;
  // The size check keeps the iterator within the saved cells. Cursor and colour are not part of a
  // saved area.
  if (!r.valid() || area.cells.size() != static_cast<std::size_t>(r.width() * r.height()))
    return;
  auto it = area.cells.begin();
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) cells_[index(y, x)] = *it++;
}

std::string Screen::row_text(int row) const {
  std::string text;
  for (int x = 1; x <= kCols; ++x) text.push_back(static_cast<char>(cell(row, x).ch));
  // On a blank row the search returns npos, and adding 1 wraps it to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace wray::door
