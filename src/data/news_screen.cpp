#include "data/news_screen.h"

#include <string>

#include "data/player_record.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray::data {
namespace {

constexpr int kNewsType = 1;     // the kind of every line the game writes
constexpr int kLastListRow = 21;  // a page ends once a line reached it
constexpr int kPromptRow = 23;
constexpr int kNoNewsRow = 19;
constexpr int kChoiceRow = 22;
constexpr int kWideLine = 80;     // a line this wide takes two rows

constexpr std::int32_t kHeadingText = 616, kChoiceText = 614, kChoiceMoreText = 615;

// Days in each month, January first; February is never a leap month here.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Makes the next line of the day current; false at the end of the table or
// of the lines of the game's kind.
bool find_line_of_day(const NewsTable& news, int day) {
  for (; !table_eof(news.table) && field_long(news.type) == kNewsType; table_skip(news.table, 1)) {
    if (!table_is_deleted(news.table) && field_long(news.day) == day) return true;
  }
  return false;
}

std::string line_text(Field* f) {
  std::string text = field_str(f);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void news_heading() {
  set_fg(kLightMagenta);
  talk_rows(kHeadingText, 1, 1);
  clear_line_at(2, 1);
  separator_line();
}

// The caller's record of the players table (current through the visit).
}  // namespace

int day_before(int day, int month) {
  if (day != 1) return day - 1;
  if (month < 1 || month > 12) return 31;
  return kMonthDays[(month + 10) % 12];  // the month before
}

int visible_length(std::string_view line) {
  int shown = 0;
  bool in_code = false;
  for (const char c : line) {
    if (c == '`') {
      in_code = !in_code;
    } else if (!in_code) {
      ++shown;
    }
  }
  return shown;
}

void show_news_of_day(int day, bool today) {
  const NewsTable& news = tables().news;
  bool shown_any = false;
  table_top(news.table);
  if (table_seek_number(news.table, kNewsType) == kTableOk) {
    news_heading();
    int last_row = 2;  // the heading's rows
    int colour = kLightMagenta;
    while (find_line_of_day(news, day)) {
      if (last_row >= kLastListRow) {
        if (!continue_prompt(kPromptRow, 1)) break;
        clear_rows_from(1);
        last_row = 0;
      }
      const std::string text = line_text(news.news);
      set_fg(colour);
      colour = colour == kLightMagenta ? kLightCyan : kLightMagenta;
      door_set_cursor(++last_row, 1);
      door_printf("%s", text.c_str());
      if (visible_length(text) >= kWideLine) ++last_row;
      shown_any = true;
      table_skip(news.table, 1);
    }
  }
  if (!shown_any) {
    set_fg(kLightCyan);
    clear_line_at(kNoNewsRow, 1);
    talk_words(today ? 536 : 537);
  }
}

Outcome news_screen() {
  const PlayerRecord caller = read_player();
  const int today = caller.day;
  const int yesterday = day_before(today, caller.month);
  if (Outcome o = open_news(); o.failed()) return o;
  clear_rows_from(1);
  show_news_of_day(today, true);
  for (;;) {
    clear_line_at(kChoiceRow, 1);
    talk_words(kChoiceText);
    talk_words(kChoiceMoreText);
    const int key = door_get_key(true);
    if (key == 'T' || key == 't') {
      clear_rows_from(1);
      show_news_of_day(today, true);
    } else if (key == 'Y' || key == 'y') {
      clear_rows_from(1);
      show_news_of_day(yesterday, false);
    } else {
      break;
    }
  }
  close_news();
  return Outcome::done();
}

}  // namespace wray::data
