// The game's daily news lines in the news table.
#pragma once

#include <cstddef>
#include <string>

#include "frame/outcome.h"

namespace wray::data {

// A news line is at most this long (N_NEWS).
inline constexpr std::size_t kNewsLineWidth = 150;

// The line the writer stores (news_line_printf) and fill_news_line writes.
std::string& news_buffer();
// The news buffer's line appended to the news table, dated with the caller's
// day, in one append; a news table that cannot be opened stops the run.
Outcome fill_news_line();

}  // namespace wray::data

namespace wray {

// Formats one of the game's news lines (at most kNewsLineWidth characters)
// and stores it; the length of the formatted text.
int news_line_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace wray
