// BBS drop files: DOOR32.SYS, DOOR.SYS (GAP) and DORINFO1.DEF / DORINFOx.DEF,
// the format chosen by the file's name in any case. Lines end CR LF or LF;
// extra lines are ignored; a file shorter than its format's required lines
// is refused with a message naming what is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/door/door.h"

namespace wray::door {

enum class DropFormat { kUnknown, kDoor32, kDoorSys, kDorinfo };

// What a drop file tells about the caller and the line.
struct DropInfo {
  DropFormat format = DropFormat::kUnknown;
  CommType comm_type = CommType::kStdio;
  int socket_fd = -1;
  std::uint32_t baud = 0;
  int node = -1;  // -1 when the file has no node line
  std::string bbs_name;
  std::string sysop_name;
  std::string real_name;
  std::string alias;
  std::string location;
  int security_level = 0;
  int minutes_left = 0;
  bool ansi = false;
  bool avatar = false;
  bool rip = false;
};

struct DropFileError {
  std::string message;
};

// Longest time a drop file may grant, in minutes; "unlimited" values are cut to it.
constexpr int kMaxMinutes = 1440;
// Longest name kept (the control block's 36-byte field with its terminator).
constexpr std::size_t kMaxNameLength = 35;

// The format a file name stands for, in any case.
DropFormat drop_format_of(const std::string& file_name);
// Parses the lines of a drop file of the given format.
bool parse_drop_file(DropFormat format, const std::vector<std::string>& lines, DropInfo& info,
                     DropFileError& err);
// Finds (path may be a file or a directory), reads and parses a drop file.
bool load_drop_file(const std::string& path, int node, DropInfo& info, DropFileError& err);
// Copies the drop file's values into the control block; the user name comes
// from the alias line when use_alias is set and the format has one.
void apply_drop_info(const DropInfo& info, bool use_alias, DoorControl& control);

}  // namespace wray::door
