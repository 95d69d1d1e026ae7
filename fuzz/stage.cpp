/*
 * Builds the game environment for one input and tears it down again. The constructor empties the
 * folders, resets the modules, fills in the settings and only then starts the door layer. Every
 * Stage uses the same root path and the same global state, so only one may be alive at a time.
 */
#include "stage.h"

#include <filesystem>
#include <system_error>

#include "feeds.h"
#include "frame/paths.h"
#include "app/resets.h"
#include "frame/run_values.h"
#include "frame/screen.h"

namespace wray::fuzz {
namespace {

void copy_shipped_tables(const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(WRAY_GAME_DIR, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string lower = [&] {
      std::string s = name;
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }();
    // rfind with position 0 is a prefix test: "TALK.DBF" matches through its lower-case form but
    // is copied under its own name.
    if (lower.rfind("talk.", 0) == 0 || lower.rfind("quest.", 0) == 0)
      fs::copy_file(entry.path(), to + "/" + name, fs::copy_options::overwrite_existing, ec);
  }
}

}  // namespace

Stage::Stage(const std::string& keys, bool shipped_tables) : root_(scratch_dir() + "/stage") {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(root_, ec);
  for (const char* sub : {"game", "lord", "chat"}) fs::create_directories(root_ + "/" + sub, ec);
  if (shipped_tables) copy_shipped_tables(root_ + "/game");
  // Must come before the settings below, which it would otherwise undo.
  reset_all_modules();
  path_settings().game_dir = root_ + "/game/";
  path_settings().lord_dir = root_ + "/lord/";
  path_settings().chat_dir = root_ + "/chat/";
  run_values().igm_mode = true;
  run_values().node_number = 3;
  run_values().game_number = 7;
  door::HarnessOptions options;
  options.start = false;
  door_ = std::make_unique<door::DoorHarness>(options);
  door_->line().keys(keys);
  door_control().log_writer = true;
  door_control().log_file = game("GAME3.LOG");
  door_control().program_name = "Wraylen of the Murkdelve";
  door_control().user_name = "Fuzz Caller";
  door_init();
  install_colour_names();
  set_bg(kBlack);
  set_fg(kGrey);
}

Stage::~Stage() {
  // Dropped by hand because members are destroyed after this body, which would be after the module
  // reset.
  door_.reset();
  reset_all_modules();
}

bool Stage::screen_sane() const {
  // Positions count from 1: row 25, column 80 passes, while row 0 or column 81 fails.
  return door_->cursor_row() >= 1 && door_->cursor_row() <= 25 && door_->cursor_col() >= 1 &&
         door_->cursor_col() <= 80;
}

}  // namespace wray::fuzz
