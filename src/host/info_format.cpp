/*
 * Turns the bytes of LORD's drop file into a HostInfo and a HostInfo back into text, touching no
 * file itself. On the way in, info_problem judges the raw bytes first, then split_info_lines cuts
 * them into lines that feed both read_log_text and parse_host_info. On the way out,
 * format_host_info builds the new file and its log lines together. Meaning hangs on line position
 * alone, so the cases in take_line and the order of writes in format_host_info must agree.
 */
#include "host/info_file.h"

#include <algorithm>
#include <limits>

#include "host/host_text.h"
#include "platform/os/text.h"

namespace wray::host {
namespace {

const char kUnderscores[] = "_______________________________________________________\n";

// Keeps the low 16 bits, so 65535 becomes -1.
std::int16_t to_i16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }
// Numbers that must not wrap: a record number or a mode past the range
// stays past it, so it is refused rather than taken as another.
std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
// Minutes as the door layer takes them from a drop file: 0 to a day.
std::int32_t clamp_minutes(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, kInfoMaxMinutes)); }
// Keeps the low 32 bits: 4294967295 becomes -1, which as a caller baud sets the baud fix.
std::int32_t to_i32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Cut first, then trimmed: a cut that ends on a blank loses it too, so the
// text reads back the same from the file it is written into.
std::string cut_text(std::string_view line) {
  std::string text = trim_line_end(line);
  // With a blank as character 35 of a longer line, the result is 34 characters or fewer.
  if (text.size() > kInfoTextWidth) text = trim_line_end(std::string_view(text).substr(0, kInfoTextWidth));
  return text;
}

// Line 1 as the sysop would read it in the file, for the refusal's words;
// a line of thousands of digits is cut.
constexpr std::size_t kRecordTextMax = 40;
std::string record_text(const std::string& line) {
  std::string text = os::trim_space(line);
  if (text.size() > kRecordTextMax) text = text.substr(0, kRecordTextMax) + "...";
  return text;
}

// A line without the word, even an empty one, counts as yes.
bool holds_no(const std::string& text) { return text.find("NO") != std::string::npos; }

// Takes line n's value (1-based).
void take_line(HostInfo& info, int n, const std::string& text) {
  // A line the file lacks never gets here, so its fields keep HostInfo's starting values.
  switch (n) {
    case 1:
      info.record_number = clamp_i32(parse_decimal(text));
      info.record_text = record_text(text);
      break;
    case 2: info.graphics_mode = clamp_i32(parse_decimal(text)); break;
    case 3: info.rip = !holds_no(text); break;
    case 4: info.fairy = !holds_no(text); break;
    case 5: info.time_limit = clamp_minutes(parse_decimal(text)); break;
    case 6: info.name_line = text; break;
    case 7: info.text7 = cut_text(text); break;
    case 8: info.text8 = cut_text(text); break;
    case 9: info.comm_port = to_i16(parse_decimal(text)); break;
    case 10:
      info.caller_baud = to_i32(parse_decimal(text));
      info.baud_fix = info.caller_baud < 0;
      break;
    case 11: info.port_baud = to_i32(parse_decimal(text)); break;
    case 12: info.fossil = !text.empty() && text[0] == 'F'; break;
    case 13:
      info.registered = !text.empty() && text[0] == 'R';
      info.status_word = text;
      info.has_status_line = true;
      break;
    // In "CLEAN MODE ON" index 12 is the "N"; in "CLEAN MODE OFF" it is an "F". The size test
    // keeps shorter lines from being indexed past their end.
    case 14: info.clean_mode = text.size() >= 13 && text[12] == 'N'; break;
    default: break;  // past 14 only logged
  }
}

}  // namespace

std::vector<InfoLine> split_info_lines(std::string_view bytes) {
  std::vector<InfoLine> lines;
  std::size_t pos = 0;
  // "a\r\nb" gives "a" (ended) and "b" (not ended). A final line feed adds no empty line after it,
  // and empty input gives no lines.
  while (pos < bytes.size()) {
    const std::size_t nl = bytes.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view text = bytes.substr(pos, end - pos);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back({std::string(text), nl != std::string_view::npos});
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::int64_t parse_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kCap = std::numeric_limits<std::int64_t>::max() / 10 - 10;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Below kCap, ten times the value plus a digit still fits 64 bits. From there on further
    // digits are skipped, leaving a number far past 32 bits for the callers to clamp or wrap.
    if (value < kCap) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

const char* info_problem(std::string_view bytes) {
  if (bytes.empty()) return "is empty";
  // Unsigned, so that code page 437 letters from 128 up do not compare as negative and get taken
  // for control bytes.
  for (unsigned char c : bytes) {
    // Text lines only: line ends, tabs and DOS's end-of-file mark besides.
    if (c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != 0x1A) return "holds binary bytes";
  }
  const std::vector<InfoLine> lines = split_info_lines(bytes);
  // There is a front line because bytes is not empty here; the view points into lines, which must
  // outlive it.
  std::string_view first = lines.front().text;
  while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) first.remove_prefix(1);
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t' || first.back() == '\r')) first.remove_suffix(1);
  if (!first.empty() && (first.front() == '-' || first.front() == '+')) first.remove_prefix(1);
  if (first.empty()) return "does not start with a record number";
  // Stricter than parse_decimal, which would read "12abc" as 12; here such a line is refused,
  // while "-5" passes.
  for (char c : first) {
    if (c < '0' || c > '9') return "does not start with a record number";
  }
  return nullptr;
}

HostInfo parse_host_info(const std::vector<InfoLine>& lines) {
  HostInfo info;
  for (std::size_t i = 0; i < lines.size(); ++i) take_line(info, static_cast<int>(i) + 1, lines[i].text);
  return info;
}

std::string read_log_text(const std::vector<InfoLine>& lines, const std::string& release_date) {
  std::string log = kUnderscores;
  log += kUnderscores;
  log += format("Date: %s\n", release_date.c_str());
  log += "Writing to via read_info_x: \n";
  log += "Reading from Info Log:\n";
  for (const InfoLine& line : lines) {
    log += line.text;
    // An unended last line stays unended in the log too.
    if (line.ended) log += '\n';
  }
  return log;
}

InfoOutput format_host_info(const HostInfo& info, const std::string& player_name, int minutes_left,
                            std::uint32_t door_baud) {
  InfoOutput out;
  // Adds one line to the file and its labelled twin to the log, keeping the two in step.
  const auto both = [&out](const std::string& line, const std::string& logged) {
    out.info += line + "\n";
    out.log += logged + "\n";
  };
  const auto same = [&both](const std::string& line) { both(line, line); };
  const auto number = [&both](long value, const char* label) {
    both(format("%ld", value), format("%ld  :%s", value, label));
  };

  out.log = kUnderscores;
  out.log += format("Player: %.*s\n", static_cast<int>(player_name.size()), player_name.c_str());
  out.log += "Writing to via write_info_x:\n";
  out.log += "Writing to Info Log:\n";

  number(info.record_number, "Rec #");
  number(info.graphics_mode, "Ansi");
  same(info.rip ? "RIP YES" : "RIP NO");
  same(info.fairy ? "FAIRY YES" : "FAIRY NO");
  // The door's remaining minutes go out, not the time_limit that was read.
  number(minutes_left, "time limit");
  same(player_name);
  same(info.text7);
  same(info.text8);
  number(info.comm_port, "port");

  // Through 32 bits first, so -1 prints as 4294967295 even where long is 64 bits wide; to_i32
  // reads that back as -1.
  const auto caller = static_cast<unsigned long>(static_cast<std::uint32_t>(info.caller_baud));
  const auto port = static_cast<unsigned long>(static_cast<std::uint32_t>(info.port_baud));
  const auto door = static_cast<unsigned long>(door_baud);
  if (info.baud_fix) {
    // The file still gets exactly two lines here, 10 and 11, while the log gets four, each old
    // speed followed by its replacement.
    out.info += format("%lu\n%lu\n", door, door);
    out.log += format("%lu  :baud rate WAS\n", caller);
    out.log += format("%lu  :REPLACE WITH DOOR KIT BAUD\n", door);
    out.log += format("%lu  :port baud WAS\n", port);
    out.log += format("%lu  :REPLACE WITH DOOR KIT BAUD\n", door);
  } else {
    both(format("%lu", caller), format("%lu  :caller baud rate", caller));
    both(format("%lu", port), format("%lu  :port baud rate", port));
  }

  same(info.fossil ? "FOSSIL" : "INTERNAL");
  same(info.has_status_line ? info.status_word : std::string("UNREGISTERED"));
  same(info.clean_mode ? "CLEAN MODE ON" : "CLEAN MODE OFF");
  return out;
}

}  // namespace wray::host
