// Writing the game's news lines into the shared news table. Every line is
// one append, flushed and unlocked at once, so nodes writing news at the
// same time never wait on each other for long.
#include "data/news.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "data/player_record.h"
#include "data/tables.h"
#include "frame/modules.h"

namespace wray::data {
namespace {

// The news line's day: the caller's P_DAY (today, once the visit stamped it).
int caller_day() { return read_player().day; }

// news1: a new blank record in the news table, dated with the caller's day.
Outcome start_news_line() {
  if (Outcome o = open_news(); o.failed()) return o;
  NewsTable& news = tables().news;
  table_append_start(news.table, 0);
  table_blank(news.table);
  field_assign_int(news.day, caller_day());
  return Outcome::done();
}

// news2: the record written and the table closed.
void end_news_line() {
  NewsTable& news = tables().news;
  table_append(news.table);
  table_flush(news.table);
  table_unlock(news.table);
  close_news();
}

}  // namespace

Outcome fill_news_line() {
  if (Outcome o = start_news_line(); o.failed()) return o;
  NewsTable& news = tables().news;
  field_assign(news.news, news_buffer().substr(0, kNewsLineWidth));
  field_assign_int(news.type, 1);
  end_news_line();
  return Outcome::done();
}

std::string& news_buffer() {
  static std::string buffer;
  return buffer;
}

}  // namespace wray::data

namespace wray {

int news_line_printf(const char* format, ...) {
  char text[data::kNewsLineWidth + 1];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  data::news_buffer() = text;
  // Written in the middle of the game's steps, which cannot be handed an
  // Outcome yet: a news table that cannot be opened ends the run here.
  end_run_on_failure(data::fill_news_line());
  return length < 0 ? 0 : std::min<int>(length, data::kNewsLineWidth);
}

}  // namespace wray
