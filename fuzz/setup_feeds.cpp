// SETUP.FIL as the sysop's editor (or a damaged disk) leaves it.
#include <string>

#include "feeds.h"
#include "frame/paths.h"
#include "install/setup_file.h"
#include "platform/door/door.h"
#include "stage.h"

namespace wray::fuzz {
namespace {

// A value as read: one line, no line end, no trailing blank, no DOS separator.
bool clean_value(const std::string& v) {
  if (v.find('\n') != std::string::npos || v.find('\\') != std::string::npos) return false;
  return v.empty() || (v.back() != ' ' && v.back() != '\r');
}

}  // namespace

bool feed_setup_file(const std::uint8_t* data, std::size_t size) {
  Stage stage;
  write_file(stage.game("SETUP.FIL"), std::string_view(reinterpret_cast<const char*>(data), size));
  SetupReadOptions options;
  options.local_console = false;
  SetupReadResult result = SetupReadResult::kMissing;
  const auto ended = stage.run([&] { result = read_setup_file(SetupReadMode::kDirectoriesAndDropFile, options); });
  if (ended) return false;  // the file is there and readable: never refused
  const PathSettings& dirs = path_settings();
  return result == SetupReadResult::kRead && clean_value(dirs.lord_dir) && clean_value(dirs.chat_dir) &&
         clean_value(dirs.bulletin_dir) && clean_value(door_control().drop_path);
}

}  // namespace wray::fuzz
