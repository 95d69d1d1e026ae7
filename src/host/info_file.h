// INFO.<node>: the drop file LORD hands an in-game module, read at entry and
// written back at exit, and LOG.<node>, the debug log both copy into.
//
// INFO.<node> (LORD's directory; 14 text lines, CR LF):
//   1 record number        6 player's name      11 port baud
//   2 graphics mode (3)    7 real first name    12 FOSSIL | INTERNAL
//   3 RIP YES | RIP NO     8 real last name     13 REGISTERED | UNREGISTERED
//   4 FAIRY YES | NO       9 comm port          14 CLEAN MODE ON | OFF
//   5 minutes left        10 caller baud
//
// Numbers are read as signed decimals (leading blanks, a sign, the digits up
// to the first other character; none gives 0). The record number and the
// graphics mode never wrap (a number past 32 bits stays past the file's
// end); minutes are cut to 0..1440. A file that is not a regular file, is
// larger than kInfoMaxBytes, empty, binary, or whose first line is not a
// number is refused: the visit ends and nothing is written back. RIP and fairy are on unless
// the line contains "NO"; FOSSIL when the line starts with "F", registered
// with "R"; clean mode when the 13th character is "N" (all case-sensitive).
// Lines 7 and 8 lose trailing blanks and are cut to 35 characters. A
// negative caller baud sets the baud fix: both speeds are then written back
// as the door layer's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/outcome.h"
#include "host/host_state.h"

namespace wray::host {

constexpr std::size_t kInfoTextWidth = 35;
// Minutes left are cut to a day, as the door layer cuts a drop file's.
constexpr std::int32_t kInfoMaxMinutes = 1440;
// Far above any INFO file LORD writes (14 short lines); a larger file is refused unread.
constexpr std::size_t kInfoMaxBytes = 64 * 1024;

// One line as read: its text without the line end, and whether it had one.
struct InfoLine {
  std::string text;
  bool ended = true;
};

std::vector<InfoLine> split_info_lines(std::string_view bytes);
// Signed decimal as LORD writes it; 0 when the text holds no digits.
std::int64_t parse_decimal(std::string_view text);
HostInfo parse_host_info(const std::vector<InfoLine>& lines);
// Why the bytes cannot be LORD's INFO file (empty, binary, or a first line
// that is no number, as when LORD was cut short writing it); null when they can.
const char* info_problem(std::string_view bytes);

// What readinfo appends to LOG.<node> ("\n" line ends).
std::string read_log_text(const std::vector<InfoLine>& lines, const std::string& release_date);

// The file and its log lines as writeinfo produces them ("\n" line ends).
struct InfoOutput {
  std::string info;
  std::string log;
};
InfoOutput format_host_info(const HostInfo& info, const std::string& player_name,
                            int minutes_left, std::uint32_t door_baud);

// The dispatcher words: read INFO.<node> into host_state().info (showing the
// alert for a negative baud), and write it back from the current state.
Outcome read_info();
void write_info();

}  // namespace wray::host
