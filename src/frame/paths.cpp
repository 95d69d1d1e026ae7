#include "frame/paths.h"

#include <strings.h>


#include "platform/os/dosfs.h"

namespace wray {
namespace {

PathSettings settings;

constexpr const char* kInstallerName = "instwray";
constexpr const char* kSetupName = "SETUP.FIL";
constexpr const char* kTalkTableName = "talk.dbf";

// The running program's own file, for a program started by bare name.
std::string own_executable() { return os::read_link("/proc/self/exe"); }

std::string working_dir() { return os::current_dir(); }

std::string absolute_dir(const std::string& dir) {
  std::string out = os::real_path(dir);
  if (out.empty()) out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

}  // namespace

PathSettings& path_settings() { return settings; }
void reset_path_settings() { settings = PathSettings{}; }

const std::string& build_path(std::string_view name, int kind) {
  const std::string* dir = nullptr;
  switch (kind) {
    case kLordDir: dir = &settings.lord_dir; break;
    case kGameDir: dir = &settings.game_dir; break;
    case kChatDir: dir = &settings.chat_dir; break;
    case kBulletinDir: dir = &settings.bulletin_dir; break;
    default: break;
  }
  // The buffer is overwritten before the name is appended, so `name` must not be a view into an
  // earlier result.
  settings.path_buffer = dir ? *dir : std::string();
  settings.path_buffer.append(name);
  return settings.path_buffer;
}

void derive_game_dir(const std::string& program_path) {
  std::string path = program_path;
  if (path.find('/') == std::string::npos) {
    std::string own = own_executable();
    path = own.empty() ? "./" + path : own;
  }
  settings.install_copy = strcasecmp(os::base_name(path).c_str(), kInstallerName) == 0;
  settings.game_dir = absolute_dir(os::dir_name(path));
}

void choose_game_dir(const std::string& program_path, const std::string& named_dir) {
  derive_game_dir(program_path);
  std::vector<std::string>& places = settings.searched_dirs;
  places.clear();
  if (!named_dir.empty()) {
    places.push_back(absolute_dir(named_dir));
  } else {
    places.push_back(settings.game_dir);
    const std::string here = absolute_dir(working_dir());
    if (here != places.front()) places.push_back(here);
  }
  // With no SETUP.FIL anywhere (a game not yet set up), the program's own
  // directory still counts when it holds the game's texts; a packaged
  // program's does not, and the sysop's console then works where it was run.
  auto first_holding = [&](const char* name) -> const std::string* {
    for (const std::string& place : places) {
      if (os::file_exists(place + name)) return &place;
    }
    return nullptr;
  };
  const std::string* chosen = first_holding(kSetupName);
  if (!chosen && os::file_exists(places.front() + kTalkTableName)) chosen = &places.front();
  settings.game_dir = chosen ? *chosen : places.back();
}

}  // namespace wray
