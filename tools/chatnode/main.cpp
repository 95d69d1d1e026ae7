// chatnode: one node sitting in the shared chat, as a stdio door over the
// real door layer. It registers the caller named by its drop file, runs the
// chat screen until the caller quits, reads the caller's messages, and
// signs off: the chat alone, without the title, the entry menu and the new
// delver's questions a `wray` caller passes first, so that the chat
// benchmark can start 50 nodes quickly and measure only the chat.
//
//   chatnode <game dir> <node> <drop file> [--timer-only]
//
// --timer-only: the node's chat wait leaves inotify out, so it sees every
// line only through the fallback timer, as a node sees lines written on
// another machine.
//
// The game directory holds the shipped talk table and a `chat/` folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chat/chat.h"
#include "data/players.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace {

constexpr int kGameNumber = 7;

int run(const std::string& game_dir, int node, const std::string& drop_file) {
  using namespace wray;
  path_settings().game_dir = game_dir;
  path_settings().chat_dir = game_dir + "chat/";
  if (chdir(game_dir.c_str()) != 0) return 1;
  run_values().game_number = kGameNumber;
  run_values().node_number = node;
  install_colour_names();
  DoorControl& door = door_control();
  door.node = node;
  door.drop_path = drop_file;
  door.config_reader = false;
  door.log_file = game_dir + "GAME" + std::to_string(node) + ".LOG";
  door.before_exit = [] {
    chat::sign_off_from_chat();
    data::close_all_tables();
  };
  door_init();
  visit_state().player_alias = door.user_name;  // the caller's alias is their name here
  set_bg(kBlack);
  end_run_on_failure(data::open_run_tables(1));
  chat::sign_on_to_chat();  // then what the caller's lookup does
  field_assign_int(data::tables().zuzoduze.node, node == 0 ? 98 : node);
  chat::flush_chat_record();
  chat::enter_chat_screen();
  chat::read_waiting_messages(true);
  door_exit(0, false);
}

}  // namespace

int main(int argc, char** argv) {
  const bool timer_only = argc == 5 && std::string(argv[4]) == "--timer-only";
  if (argc != 4 && !timer_only) {
    std::fprintf(stderr, "usage: %s <game dir> <node> <drop file> [--timer-only]\n", argv[0]);
    return 2;
  }
  if (timer_only) wray::chat::set_phone_watch_inotify(false);
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  try {
    return run(dir, std::atoi(argv[2]), argv[3]);
  } catch (const wray::DoorExit& e) {
    return e.errorlevel;
  }
}
