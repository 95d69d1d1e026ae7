/*
 * Walks a converted source line by line, opening a text at each "@N" header and gathering the
 * lines below it until the next header or the end closes it. Closing a text files it in the book,
 * which carries over between calls, so a number repeated in a later source is refused too. Faults
 * go to the error list and reading continues, so one pass can report several.
 */
#include "talk_source.h"

#include <cctype>

namespace wray::gen {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads "@N" with an optional note; false with a refusal when malformed.
bool parse_header(const SourceText& source, int line_number, const std::string& line,
                  int& number, Errors& errors) {
  std::size_t i = 1;
  long value = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    // Stops growing once past the limit, so a long run of digits cannot overflow: 1234567 stays at
    // 123456, still large enough to be refused below.
    if (value <= kLargestTalkNumber) value = value * 10 + (line[i] - '0');
    ++i;
  }
  const auto refuse = [&](int column, const std::string& reason) {
    errors.push_back({source.file, line_number, column, reason});
    return false;
  };
  if (i == 1) return refuse(2, "expected a text number after \"@\" (write \"@@\" for a line that begins with \"@\")");
  if (i < line.size() && !is_blank(line[i])) return refuse(static_cast<int>(i) + 1, "expected a blank between the text number and its note");
  if (value == 0) return refuse(2, "text numbers start at 1");
  if (value > kLargestTalkNumber) return refuse(2, "text number above " + std::to_string(kLargestTalkNumber) + ", the largest the talk table holds");
  number = static_cast<int>(value);
  return true;
}

// Closes the text being read: drops its trailing empty lines and files it.
void finish_text(TalkText& text, TalkBook& book, Errors& errors) {
  while (!text.lines.empty() && text.lines.back().empty()) text.lines.pop_back();
  if (text.lines.empty()) {
    errors.push_back({text.file, text.line, 0,
                      "text " + std::to_string(text.number) + " has no lines (a line of one blank prints empty)"});
    return;
  }
  // The size before the push is the index this text will get. A duplicate leaves the map pointing
  // at the first text.
  auto [it, fresh] = book.by_number.emplace(text.number, book.texts.size());
  if (!fresh) {
    const TalkText& first = book.texts[it->second];
    errors.push_back({text.file, text.line, 1,
                      "text " + std::to_string(text.number) + " is already written at " +
                          first.file + ":" + std::to_string(first.line)});
    return;
  }
  book.texts.push_back(std::move(text));
}

}  // namespace

void parse_talk_source(const SourceText& source, TalkBook& book, Errors& errors) {
  TalkText text;
  bool in_text = false;
  for (std::size_t k = 0; k < source.lines.size(); ++k) {
    const std::string& line = source.lines[k];
    const int line_number = static_cast<int>(k) + 1;
    const bool escaped = line.rfind("@@", 0) == 0;
    if (!line.empty() && line[0] == '@' && !escaped) {
      if (in_text) finish_text(text, book, errors);
      text = TalkText{};
      // After a bad header this is false, so its lines are skipped until the next header.
      in_text = parse_header(source, line_number, line, text.number, errors);
      text.file = source.file;
      text.line = line_number;
      continue;
    }
    if (!in_text) continue;  // comments before the first text, or after a bad header
    std::string content = escaped ? line.substr(1) : line;
    if (static_cast<int>(content.size()) > kTalkLineWidth) {
      // The column counts in the source line: the first excess character is at 96, or 97 when a
      // doubled "@" was shortened.
      errors.push_back({source.file, line_number, kTalkLineWidth + 1 + (escaped ? 1 : 0),
                        "line longer than the " + std::to_string(kTalkLineWidth) +
                            " characters a text line holds"});
    }
    text.lines.push_back(std::move(content));
  }
  // No header follows the last text, so it is closed here.
  if (in_text) finish_text(text, book, errors);
}

}  // namespace wray::gen
