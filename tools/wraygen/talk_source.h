// Numbered texts as a writer keeps them (content/talk/*.txt):
//
//   comment lines until the first text
//   @400  entry menu          <- text 400 starts; the rest is a free note
//   `b w`First line
//   @@ a line that starts with one "@"
//
// Every line up to the next line beginning with "@" is one line of the text,
// verbatim. Trailing empty lines of a text are dropped.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "source_error.h"
#include "source_text.h"

namespace wray::gen {

// The widest line the talk table's t_talk holds and the printer shows.
constexpr int kTalkLineWidth = 95;
// The largest number t_number holds.
constexpr int kLargestTalkNumber = 99999;

struct TalkText {
  int number = 0;
  std::vector<std::string> lines;  // code-page-437 bytes
  std::string file;                // where it was written, for refusals
  int line = 0;
};

// All texts of all sources, in the order they were read.
struct TalkBook {
  std::vector<TalkText> texts;
  std::map<int, std::size_t> by_number;  // index into texts
};

// Adds the texts of one source, refusing a number the book already holds.
void parse_talk_source(const SourceText& source, TalkBook& book, Errors& errors);

}  // namespace wray::gen
