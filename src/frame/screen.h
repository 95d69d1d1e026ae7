// The screen vocabulary every module draws with: colours by PC number with a
// remembered foreground/background pair, clearing rows, the separator line,
// the pop-up frame and the file test. The program draws on rows 1 to 24 and
// columns 1 to 80.
#pragma once

#include <string>

namespace wray {

// PC text colours.
enum Colour : int {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta,
  kYellow, kWhite,
};

struct ScreenState {
  int current_fg = 0;
  int current_bg = 15;
  int popup_handle = 0;  // 0 when no pop-up is open
};

ScreenState& screen_state();
void reset_screen_state();

// The program's twelve short names for the door layer's colour sequences,
// in the door layer's table order.
void install_colour_names();

// Colour by number 0-15 (other values are taken modulo 16); the other half
// of the remembered pair stays.
void set_fg(int colour);
void set_bg(int colour);

// Clears rows `row` to 24 (cursor left at the start of row 24); 25 or more
// clears nothing.
void clear_rows_from(int row);
// Clears from (row, column) to the end of the line; the cursor stays there.
void clear_line_at(int row, int column);
// Grey "-=-=...-" of 77 characters at the cursor, no line break.
void separator_line();

// A full-screen framed pop-up (rows 1-23); nothing for a caller with
// neither ANSI nor AVATAR.
void open_popup();
void close_popup();

// True when at least one normal file matches `path` (wild cards allowed in
// the last component).
bool file_exists(const std::string& path);

}  // namespace wray
