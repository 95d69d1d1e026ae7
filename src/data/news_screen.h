// The news screen: the game's own news lines of today or of yesterday, as
// the caller picks, paged below a heading. The lines carry only a day of
// month; maintenance keeps the last three days, so a day of month names one
// day within them.
#pragma once

#include <string_view>

#include "frame/outcome.h"

namespace wray::data {

// The day of month before `day` of `month`: the day less one, and on the
// first the last day of the month before (February always 28).
int day_before(int day, int month);

// The characters of a line a caller sees: those outside backquote pairs.
int visible_length(std::string_view line);

// Shows the lines of one day from the top of the open news table.
// `today` picks the no-news text when none is shown.
void show_news_of_day(int day, bool today);

// The whole screen (the N key, and the visit's start): today's news, then T today, Y
// yesterday, any other key leaves. The caller's record gives the date.
Outcome news_screen();

}  // namespace wray::data
