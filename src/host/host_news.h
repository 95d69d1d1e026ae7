// LORD's news of the day, LOGNOW.TXT in LORD's directory: text appended to,
// never rewritten, in LORD's own colour codes. An entry is one or more lines,
// usually followed by the separator line. Each append is one write on the
// file opened for appending, under the file's lock.
#pragma once

#include <string>
#include <string_view>

namespace wray::host {

extern const char kNewsSeparator[];
constexpr std::size_t kNewsTextMax = 245;

enum NewsMode : int {
  kNewsTextOnly = 1,       // the text only
  kNewsSeparatorOnly = 2,  // the separator line only
  kNewsWithSeparator = 3,      // (or any other mode) the text, then the separator
};

// What an append in the mode writes ("\n" line ends).
std::string news_bytes(int mode, std::string_view text);

void news_append(int mode, std::string_view text);
// Formats at most 245 characters and appends them.
void news_printf(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The announcement made when the game joins LORD's module list.
void news_install();

}  // namespace wray::host
