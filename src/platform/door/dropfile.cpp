/*
 * Turns the file a BBS leaves for a door into control block values. load_drop_file finds the file,
 * picks the format from its name and reads the lines; parse_drop_file hands them to one parser per
 * format, which fills a DropInfo; apply_drop_info then copies that into the control block as a
 * separate step. The parsers address lines by 1-based number and bring names and numbers within
 * limits as they read. Failures return false with a message in DropFileError.
 */
#include "platform/door/dropfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/os/dosfs.h"
#include "platform/os/text.h"

namespace wray::door {
namespace {

using os::trim_space;

// Line n (1-based), trimmed; empty when the file is shorter.
std::string line_at(const std::vector<std::string>& lines, std::size_t n) {
  // An absent line reads like an empty one, which lets the parsers ask for optional lines past the
  // required count.
  return n <= lines.size() ? trim_space(lines[n - 1]) : std::string();
}

std::string cut(std::string s, std::size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// Leading integer of a text ("38400 BAUD,N,8,1" gives 38400); fallback when
// there is none. Values beyond the int range are clamped.
long long number(const std::string& s, long long fallback) {
  // strtoll sets errno on overflow but does not clear it on success, hence the reset before the
  // call. An end still at the start means no digits were found.
  const char* p = s.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return fallback;
  if (errno == ERANGE) return v < 0 ? LLONG_MIN : LLONG_MAX;
  return v;
}

// Negative times become 0 and large ones kMaxMinutes: 9999 gives 1440.
int clamp_minutes(long long m) {
  if (m < 0) return 0;
  return m > kMaxMinutes ? kMaxMinutes : static_cast<int>(m);
}

std::uint32_t clamp_baud(long long b) {
  if (b < 0) return 0;
  return b > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(b);
}

int clamp_int(long long v) {
  if (v < INT_MIN) return INT_MIN;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// "COM0" or "COM0:" is the local console.
bool is_local_port(const std::string& s) {
  // The prefix test comes first because substr(3) throws on a shorter string. "COM0:" gives 0 and
  // is local; "COM1" gives 1, and a bare "COM" falls back to -1, so neither is.
  return strncasecmp(s.c_str(), "COM", 3) == 0 && number(s.substr(3), -1) == 0;
}

bool too_short(const char* name, const std::vector<std::string>& lines, std::size_t needed,
               DropFileError& err) {
  if (lines.size() >= needed) return false;
  err.message = std::string(name) + " has " + std::to_string(lines.size()) +
                " lines; at least " + std::to_string(needed) + " are needed";
  return true;
}

bool parse_door32(const std::vector<std::string>& l, DropInfo& d, DropFileError& err) {
  if (too_short("DOOR32.SYS", l, 10, err)) return false;
  // A line without a number becomes -1, which no case accepts, so it is refused as an unknown
  // type.
  long long type = number(line_at(l, 1), -1);
  long long handle = number(line_at(l, 2), -1);
  switch (type) {
    case 0: d.comm_type = CommType::kLocal; break;
    case 1: d.comm_type = CommType::kStdio; break;  // the BBS redirected the serial line
    case 2:
      if (handle < 0 || handle > INT_MAX) {
        err.message = "DOOR32.SYS line 2: telnet needs a socket handle, not \"" +
                      cut(line_at(l, 2), 20) + "\"";
        return false;
      }
      d.comm_type = CommType::kTelnet;
      d.socket_fd = static_cast<int>(handle);
      break;
    default:
      err.message = "DOOR32.SYS line 1: unknown comm type \"" + cut(line_at(l, 1), 20) + "\"";
      return false;
  }
  d.baud = clamp_baud(number(line_at(l, 3), 0));
  d.bbs_name = cut(line_at(l, 4), 80);
  d.real_name = cut(line_at(l, 6), kMaxNameLength);
  d.alias = cut(line_at(l, 7), kMaxNameLength);
  d.security_level = clamp_int(number(line_at(l, 8), 0));
  d.minutes_left = clamp_minutes(number(line_at(l, 9), 0));
  // Text without a number counts as 0, plain ASCII. An unlisted number turns ANSI on.
  switch (number(line_at(l, 10), 0)) {
    case 0: break;
    case 2: d.avatar = true; break;
    case 3: d.rip = d.ansi = true; break;
    default: d.ansi = true; break;  // ANSI, and Max Graphics shown as ANSI
  }
  d.node = clamp_int(number(line_at(l, 11), -1));
  return true;
}

bool parse_door_sys(const std::vector<std::string>& l, DropInfo& d, DropFileError& err) {
  if (too_short("DOOR.SYS", l, 20, err)) return false;
  d.comm_type = is_local_port(line_at(l, 1)) ? CommType::kLocal : CommType::kStdio;
  d.baud = clamp_baud(number(line_at(l, 2), 0));
  d.node = clamp_int(number(line_at(l, 4), -1));
  d.real_name = cut(line_at(l, 10), kMaxNameLength);
  d.location = cut(line_at(l, 11), 80);
  d.security_level = clamp_int(number(line_at(l, 15), 0));
  // Seconds are the finer value; some BBSes leave them 0 and fill minutes.
  long long seconds = number(line_at(l, 18), -1);
  long long minutes = number(line_at(l, 19), 0);
  // Whole minutes, rounded down: 3599 seconds give 59. A seconds line that is missing, 0 or
  // negative leaves the choice to the minutes line.
  d.minutes_left = clamp_minutes(seconds > 0 ? seconds / 60 : minutes);
  // Any other word leaves the caller without ANSI.
  std::string gr = line_at(l, 20);
  if (strcasecmp(gr.c_str(), "GR") == 0) d.ansi = true;
  else if (strcasecmp(gr.c_str(), "RIP") == 0) d.ansi = d.rip = true;
  d.sysop_name = cut(line_at(l, 35), kMaxNameLength);
  d.alias = cut(line_at(l, 36), kMaxNameLength);
  return true;
}

bool parse_dorinfo(const std::vector<std::string>& l, DropInfo& d, DropFileError& err) {
  if (too_short("DORINFO", l, 12, err)) return false;
  d.bbs_name = cut(line_at(l, 1), 80);
  // First and last name are on separate lines. The second trim removes the joining blank when one
  // of them is empty.
  d.sysop_name = cut(trim_space(line_at(l, 2) + " " + line_at(l, 3)), kMaxNameLength);
  d.comm_type = is_local_port(line_at(l, 4)) ? CommType::kLocal : CommType::kStdio;
  d.baud = clamp_baud(number(line_at(l, 5), 0));
  d.real_name = cut(trim_space(line_at(l, 7) + " " + line_at(l, 8)), kMaxNameLength);
  d.location = cut(line_at(l, 9), 80);
  d.ansi = number(line_at(l, 10), 0) != 0;  // 1 (QuickBBS style) and 2 (RBBS style)
  d.security_level = clamp_int(number(line_at(l, 11), 0));
  d.minutes_left = clamp_minutes(number(line_at(l, 12), 0));
  return true;
}

}  // namespace

// Judged by the name alone, with the directory stripped; the contents are not looked at.
DropFormat drop_format_of(const std::string& file_name) {
  std::string n = os::base_name(file_name);
  if (strcasecmp(n.c_str(), "DOOR32.SYS") == 0) return DropFormat::kDoor32;
  if (strcasecmp(n.c_str(), "DOOR.SYS") == 0) return DropFormat::kDoorSys;
  // Twelve characters are the length of "DORINFO1.DEF", so "DORINFO.DEF" is refused while
  // "DORINFO12.DEF" passes.
  if (n.size() >= 12 && strncasecmp(n.c_str(), "DORINFO", 7) == 0 &&
      strcasecmp(n.c_str() + n.size() - 4, ".DEF") == 0)
    return DropFormat::kDorinfo;
  return DropFormat::kUnknown;
}

// info is cleared first, so nothing from an earlier parse survives, even when this one fails.
bool parse_drop_file(DropFormat format, const std::vector<std::string>& lines, DropInfo& info,
                     DropFileError& err) {
  info = DropInfo{};
  info.format = format;
  switch (format) {
    case DropFormat::kDoor32: return parse_door32(lines, info, err);
    case DropFormat::kDoorSys: return parse_door_sys(lines, info, err);
    case DropFormat::kDorinfo: return parse_dorinfo(lines, info, err);
    case DropFormat::kUnknown: break;
  }
  err.message = "not a drop file name (DOOR32.SYS, DOOR.SYS or DORINFOx.DEF expected)";
  return false;
}

// For a directory the order of names is the priority: DOOR32.SYS wins over DOOR.SYS, and the
// node's own DORINFO file over DORINFO1.DEF.
bool load_drop_file(const std::string& path, int node, DropInfo& info, DropFileError& err) {
  if (path.empty()) {
    err.message = "no drop-file path was given";
    return false;
  }
  std::string file = os::resolve_path(path);
  if (os::dir_exists(file)) {
    // A directory: the first drop file found in it, whatever its case.
    const std::string names[] = {"DOOR32.SYS", "DOOR.SYS", "DORINFO" + std::to_string(node) + ".DEF",
                                 "DORINFO1.DEF"};
    std::string found;
    for (const std::string& n : names) {
      std::string p = os::resolve_path(os::join_path(file, n));
      if (os::file_exists(p)) {
        found = p;
        break;
      }
    }
    if (found.empty()) {
      err.message = "no DOOR32.SYS, DOOR.SYS or DORINFOx.DEF in this directory";
      return false;
    }
    file = found;
  }
  DropFormat format = drop_format_of(file);
  // Refused before reading; the empty line list is passed just to get the message for an unknown
  // name.
  if (format == DropFormat::kUnknown) return parse_drop_file(format, {}, info, err);
  std::vector<std::string> lines;
  os::ReadRefusal why = os::ReadRefusal::kError;
  if (!os::read_text_lines(file, lines, os::kMaxTextFileBytes, &why)) {
    // For these two reasons the system's error text is used, with "no such file" standing in when
    // errno is 0. Other refusals carry their own wording.
    err.message = why == os::ReadRefusal::kMissing || why == os::ReadRefusal::kError
                      ? std::string("cannot read the drop file: ") + std::strerror(errno ? errno : ENOENT)
                      : std::string("cannot read the drop file: it ") + os::refusal_text(why);
    return false;
  }
  return parse_drop_file(format, lines, info, err);
}

// Most fields are overwritten even by empty or zero values; node, BBS name and sysop name are the
// exceptions.
void apply_drop_info(const DropInfo& d, bool use_alias, DoorControl& c) {
  c.comm_type = d.comm_type;
  c.socket_fd = d.socket_fd;
  c.baud = d.comm_type == CommType::kLocal ? 0 : d.baud;
  // A node already set in the control block wins; the file's number fills in just for 0.
  if (d.node >= 0 && c.node == 0) c.node = d.node;
  if (!d.bbs_name.empty()) c.bbs_name = d.bbs_name;
  if (!d.sysop_name.empty()) c.sysop_name = d.sysop_name;
  // Falls back to the real name when the alias is empty, as it is for DORINFO files.
  c.user_name = use_alias && !d.alias.empty() ? d.alias : d.real_name;
  c.user_alias = d.alias;
  c.location = d.location;
  c.security_level = d.security_level;
  c.time_left = d.minutes_left;
  c.ansi = d.ansi;
  c.avatar = d.avatar;
  c.rip = d.rip;
}

}  // namespace wray::door
