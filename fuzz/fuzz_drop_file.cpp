// Drop files and configuration lines of any content: parsed without a crash,
// and whatever is accepted stays within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/door/door_config.h"
#include "platform/door/dropfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wray::door;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  for (DropFormat f : {DropFormat::kDoor32, DropFormat::kDoorSys, DropFormat::kDorinfo}) {
    DropInfo info;
    DropFileError err;
    if (!parse_drop_file(f, lines, info, err)) continue;
    if (info.minutes_left < 0 || info.minutes_left > kMaxMinutes) std::abort();
    if (info.real_name.size() > kMaxNameLength || info.alias.size() > kMaxNameLength) std::abort();
    if (info.comm_type == wray::CommType::kTelnet && info.socket_fd < 0) std::abort();
    wray::DoorControl control;
    apply_drop_info(info, size % 2 == 0, control);
  }
  wray::DoorControl control;
  DoorSettings settings;
  std::vector<std::string> problems;
  for (const std::string& l : lines) apply_config_line(l, control, settings, problems);
  if (settings.page_start_minute < 0 || settings.page_start_minute > 1440) std::abort();
  return 0;
}
