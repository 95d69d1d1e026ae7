#include "data/talk.h"

#include <algorithm>

#include "data/tables.h"
#include "frame/modules.h"

namespace wray {
namespace {

data::TalkTable& talk_table() { return data::tables().talk; }

// Positions on text `number`'s first line; false when it has none.
bool seek_text(std::int32_t number) {
  data::TalkTable& k = talk_table();
  if (!k.table) return false;
  table_top(k.table);
  return table_seek_number(k.table, number) == kTableOk;
}

bool on_text(std::int32_t number) {
  data::TalkTable& k = talk_table();
  return !table_eof(k.table) && field_long(k.number) == number;
}

std::string current_line() {
  char buffer[kTalkPrintWidth + 1];
  field_copy(talk_table().talk, buffer, sizeof buffer);
  std::string line = buffer;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void append_line(std::int32_t number, const std::string& text) {
  data::TalkTable& k = talk_table();
  table_append_start(k.table, 0);
  table_blank(k.table);
  field_assign_long(k.number, number);
  field_assign(k.talk, text);
  table_append(k.table);
}

void finish_write() {
  table_flush(talk_table().table);
  table_unlock(talk_table().table);
}

void print_text(std::int32_t number, int row, int column, TalkStyle style) {
  talk_print(talk_text(number), row, column, style);
}

}  // namespace

TalkText talk_text(std::int32_t number) {
  TalkText text;
  text.number = number;
  if (!talk_table().table) {
    text.source = TalkText::Source::kTableClosed;
    return text;
  }
  if (!seek_text(number)) return text;
  text.source = TalkText::Source::kFound;
  Table* t = talk_table().table;
  for (int read = 0; read < kTalkPrintLines && on_text(number); ++read) {
    text.lines.push_back(current_line());
    table_skip(t, 1);
  }
  return text;
}

void talk_rows(std::int32_t number, int row, int column) { print_text(number, row, column, TalkStyle::kRows); }
void talk_at(std::int32_t number, int row, int column) { print_text(number, row, column, TalkStyle::kAt); }
void talk_lines(std::int32_t number) { print_text(number, 0, 0, TalkStyle::kLines); }
void talk_words(std::int32_t number) { print_text(number, 0, 0, TalkStyle::kWords); }

std::string& talk_text_buffer() {
  static std::string buffer;
  return buffer;
}

namespace {

// Stores the line; lines_now is the text's line count after an addition.
TalkWrite store_line(std::int32_t number, std::int32_t line, const std::string& text, int& lines_now) {
  data::TalkTable& k = talk_table();
  if (!seek_text(number)) {
    if (line == kTalkDeleteLine) return TalkWrite::kNothingToDelete;
    append_line(number, text);
    lines_now = 1;
    return TalkWrite::kAdded;
  }
  if (line == kTalkDeleteLine) {
    // Onto the text's last line.
    std::int32_t last = table_record_number(k.table);
    for (table_skip(k.table, 1); on_text(number); table_skip(k.table, 1)) {
      last = table_record_number(k.table);
    }
    table_go(k.table, last);
    field_assign_long(k.number, 0);  // the record leaves the text at once
    field_assign(k.talk, "");
    table_delete(k.table);
    return TalkWrite::kDeleted;
  }
  // Onto line `line`, or past the text's last line when it has fewer.
  std::int32_t at = 1;
  while (at < line) {
    table_skip(k.table, 1);
    if (!on_text(number)) break;
    ++at;
  }
  if (!on_text(number)) {
    append_line(number, text);
    lines_now = at + 1;
    return TalkWrite::kAdded;
  }
  field_assign(k.talk, text);
  return TalkWrite::kReplaced;
}

// The largest text number the table's number field holds.
long largest_text_number() {
  const int digits = std::min(field_info(talk_table().number).width, 18);
  long largest = 0;
  for (int d = 0; d < digits; ++d) largest = largest * 10 + 9;
  return largest;
}

}  // namespace

TalkWrite talk_store_line(std::int32_t number, std::int32_t line) {
  std::string& text = talk_text_buffer();
  if (text.size() > static_cast<std::size_t>(kTalkPrintWidth)) text.resize(kTalkPrintWidth);
  if (!talk_table().table || !talk_table().number) return TalkWrite::kRefused;
  // A number the field cannot hold would be stored as some other number.
  if (number < 1 || number > largest_text_number()) return TalkWrite::kRefused;
  if (line < 1) return TalkWrite::kLineRefused;
  // The whole look-then-change runs under the table's append lock, which
  // every writer of texts takes first: two writers at once never both add
  // "line 3", and an addition lands next to the text's other lines.
  Table* t = talk_table().table;
  if (table_lock_append(t) != kTableOk) return TalkWrite::kFailed;
  int lines_now = 0;
  const TalkWrite done = store_line(number, line, text, lines_now);
  finish_write();
  talk_lines_after_write() = lines_now;
  // A read-only or damaged table takes no change; say so rather than done.
  return table_result(t).failed() ? TalkWrite::kFailed : done;
}

int& talk_lines_after_write() {
  static int lines = 0;
  return lines;
}

long talk_largest_number() { return talk_table().number ? largest_text_number() : 0L; }

int talk_table_error() { return talk_table().table ? table_result(talk_table().table).code : 0; }

void reset_talk_writes() {
  talk_text_buffer().clear();
  talk_lines_after_write() = 0;
}

}  // namespace wray
