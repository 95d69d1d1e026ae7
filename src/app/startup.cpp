#include "app/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/talk_writer.h"
#include "app/title_screen.h"
#include "app/visit.h"
#include "chat/chat_calls.h"
#include "data/table_access.h"
#include "data/tables.h"
#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/program_texts.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "frame/sysop_chat.h"
#include "game/game.h"
#include "game/game_state.h"
#include "host/host_link.h"
#include "host/info_file.h"
#include "host/module_list.h"
#include "host/player_file.h"
#include "install/setup_file.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "platform/os/group_share.h"
#include "program_info.h"

namespace wray::app {
namespace {

constexpr int kGameNumber = 7;
constexpr const char kVersion[] = "2.17";

// Step 18: the console's warning before anything is installed.
void sysop_mode_notice() {
  door_set_cursor(1, 1);
  door_printf("`b m`SYSOP MODE:\n\r");
  door_printf("If Installing:\n\r`b r`DO NOT INSTALL WHILE WRAYLEN, TOLK OR ZUZODUZE are in use!\n\r");
  door_printf("`b w`If this is an UPGRADE, You MUST: \n\r");
  door_printf("`b y`DO #1 to create the SETUP.FIL over again.\n\r");
  door_printf("\n\r`b g`Did you READ THAT STUFF UP THERE?????");
  ready_prompt(23, 1);
}

// The program works in its own directory whatever directory the BBS started
// it in; relative names in the setup file count from there too.
// In a directory shared by the BBS's group, what this run creates stays
// writable by the group, whoever runs it.
void enter_game_dir() {
  const std::string& dir = path_settings().game_dir;
  if (!os::change_dir(dir)) {
    // Nothing of the game can be found or kept without it.
    std::fprintf(stderr, "wray: cannot enter the game directory %s: %s\n", dir.c_str(),
                 std::strerror(errno));
    throw DoorExit{data::kExitNoAccess};
  }
  os::share_new_files_with_group(dir);
}

// Where a caller is, as the sysop's node list says it.
const char* stage_description(int stage) {
  switch (stage) {
    case 1: return "on the entry level";
    case 3: return "on a quest";
    case 4: return "on the bonus level";
    case 10: return "in the shared chat";
    default: return "at the entry menu";
  }
}

// Steps 1 to 17, which every form runs.
void prepare(const StartPlan& plan, const char* program_path, bool& setup_missing) {
  RunValues& run = run_values();
  DoorControl& door = door_control();
  run.igm_mode = plan.igm_mode;                                  // 1
  path_settings().path_buffer = program_path;                    // 2
  run.game_number = kGameNumber;                                 // 3
  run.version_text = kVersion;
  run.node_number = plan.node_number;                            // 4 (99 in the local form, 6)
  door.node = plan.door_node;
  choose_game_dir(path_settings().path_buffer, plan.game_dir);  // 5
  enter_game_dir();
  if (plan.form == RunForm::kLocal) door.user_name = plan.user_name;  // 6
  if (plan.setup_mode != 0) {
    SetupReadOptions options;
    options.local_console = plan.force_local;
    options.before_door_init = true;  // the log is named in step 12 and opened by door_init
    auto mode = static_cast<SetupReadMode>(plan.setup_mode);
    setup_missing = read_setup_file(mode, options) == SetupReadResult::kMissing;
  }
  door.paging = 2;                                               // 7
  run.talk_read_only = plan.talk_read_only;                      // 8
  door.config_reader = true;                                     // 9
  door.log_writer = plan.log_writer;
  door.log_disabled = plan.log_disabled;
  if (!is_play_form(plan.form)) {
    door.force_local = true;
    door.status_line = kStatusLineNone;
  } else {
    door.before_exit = exit_cleanup;
    // A caller's node offers its screen and the local keys to wrayspy.
    door.local_view_socket = "WRAYSPY." + std::to_string(plan.door_node);
    door.describe_activity = [] { return std::string(stage_description(game_stage())); };
  }
  install_colour_names();                                        // 10
  set_program_name();                                            // 11
  set_game_code();
  door.log_file = build_path(plan.log_name, kGameDir);           // 12
  door.config_file = build_path(plan.config_name, kGameDir);     // 13
  host::add_module_list_keyword();  // the game's own keywords in that file
  register_visit_settings();
  if (run.igm_mode) end_run_on_failure(host::read_info());      // 14
  if (plan.form == RunForm::kLocal) {                            // 15
    door.force_local = true;
    door.status_line = kStatusLineNone;
  }
  door_init();                                                   // 16
  if (setup_missing) door_log_write(kSetupMissingLogLine);
  if (run.igm_mode) {                                            // 17
    HostTerminal host = host_terminal();
    door.ansi = host.ansi;  // LORD's graphics setting, not the BBS's drop file
    door.avatar = false;
    door.rip = host.rip;
    door_terminal_changed();
  }
}

// The sysop's split-screen chat, run by the door layer when the sysop starts
// one; afterwards the screen the caller was on is drawn again.
void chat_hook() {
  clear_rows_from(1);
  split_chat();
  if (game_stage() == game::kStageChat) chat::redraw_chat_screen();
  else game::redraw_screen();
}

// Steps 23 to 32: a caller's visit.
void play(bool igm_mode) {
  DoorControl& door = door_control();
  if (igm_mode) door.time_left = host_terminal().minutes_left;   // 23
  set_door_texts();                                              // 24
  host::use_lord_terminal_modes();
  door.before_chat = chat_hook;                                  // 25
  door_set_statusline(kStatusLineNone);
  if (igm_mode) end_run_on_failure(host::user_player());         // 26
  clear_rows_from(1);                                            // 27
  clear_line_at(1, 1);
  title_screen();
  door_set_statusline(kStatusLineFirst);                         // 28
  any_key_plain();
  if (igm_mode) host::make_display_name();                       // 29
  introduction_and_entry_menu();                                 // 30
  setup_game();                                                  // 31
  host::write_info_for_lord();                                   // 32
  door_exit(0, false);
}

// --help, --version and refused arguments are answered before anything is
// read, opened or changed. Returns whether the plan was one of them.
bool answered_at_once(const StartPlan& plan, int& exit_code) {
  switch (plan.form) {
    case RunForm::kHelp:
      std::fputs(usage_text(), stdout);
      exit_code = 0;
      return true;
    case RunForm::kVersion:
      print_version("wray");
      exit_code = 0;
      return true;
    case RunForm::kRefused:
      std::fprintf(stderr, "wray: %s\n%s", plan.refusal.c_str(), usage_text());
      exit_code = kExitBadArguments;
      return true;
    default:
      return false;
  }
}

int run(const std::vector<std::string>& args, const char* program_path) {
  const StartPlan plan = plan_start(args);
  int exit_code = 0;
  if (answered_at_once(plan, exit_code)) return exit_code;
  bool setup_missing = false;
  prepare(plan, program_path, setup_missing);
  if (plan.form == RunForm::kConsole) sysop_mode_notice();       // 18
  if (plan.tables_mode != 0) end_run_on_failure(data::open_run_tables(plan.tables_mode));  // 19

  switch (plan.form) {
    case RunForm::kMaintenance:                                  // 20
      set_bg(kBlack);
      set_fg(kLightCyan);
      end_run_on_failure(run_maintenance(plan.maintenance_mode));
      return 0;
    case RunForm::kTalkWriter:                                   // 21
      door_set_statusline(kStatusLineNone);
      return talk_write_line(plan.talk_number, plan.talk_line, plan.talk_text);
    case RunForm::kConsole:                                      // 22
      end_run_on_failure(sysop_console(1));
      return 0;
    default:
      play(plan.igm_mode);
      return 0;
  }
}

}  // namespace

int run_program(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  try {
    const int exit_code = run(args, argc > 0 ? argv[0] : "wray");
    door_flush();  // the last screen of a form that ends without door_exit
    return exit_code;
  } catch (const DoorExit& exit) {
    return exit.errorlevel;
  }
}

}  // namespace wray::app
