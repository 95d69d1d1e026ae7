// Labelled values on the host link's screens (a player's stats, the day's
// earnings): the label in light magenta at its place, the value after it in
// light cyan.
#pragma once

#include <cstdint>
#include <string>

namespace wray::host {

// printf text in light magenta at (row, column); colour sequences in it
// (such as `b c` before the value) take effect.
void stat_at(int row, int column, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The label, then the number with thousands separators.
void stat_number_at(int row, int column, const char* label, std::int32_t value);
// The label, then the text as data.
void stat_text_at(int row, int column, const char* label, const std::string& text);

}  // namespace wray::host
