// The introduction and entry menu, and the caller's visit from the
// lookup of the player record to every ending and the clean-up after it.
#include "app/visit.h"

#include "chat/chat_calls.h"
#include "data/news.h"
#include "data/news_screen.h"
#include "data/player_record.h"
#include "data/players.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "frame/sysop_chat.h"
#include "frame/ticks.h"
#include "game/game.h"
#include "game/game_state.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "install/new_alias.h"
#include "platform/door/door.h"
#include "platform/os/text.h"
#include "platform/os/clock.h"

namespace wray {
namespace {

constexpr int kAliasWidth = 36;
constexpr std::int32_t kBeginnerExperience = 2000;
constexpr const char kArtCredit[] = "Art: the Murkdelve scribes";

data::PlayersTable& players() { return data::tables().players; }
const std::string& caller_name() { return door_control().user_name; }

bool is_today(const data::PlayerRecord& r) {
  const os::Date today = os::today();
  return r.year == today.year && r.day == today.day && r.month == today.month;
}

// --- The introduction and the entry menu. ---

void words_at(std::int32_t number, int row, int col) {
  door_set_cursor(row, col);
  talk_words(number);
}

void introduction() {
  clear_rows_from(18);
  door_set_cursor(18, 1);
  set_fg(kMagenta);
  talk_words(525);
  set_fg(kLightCyan);
  door_set_cursor(18, 52);
  door_printf("%s", kArtCredit);
  door_set_cursor(19, 1);
  separator_line();
  set_fg(kLightBlue);
  words_at(526, 20, 1);
  words_at(527, 21, 1);
  words_at(528, 22, 1);
  any_key();
  clear_rows_from(20);
  set_fg(kLightBlue);
  words_at(529, 20, 1);
  set_fg(kGrey);
  for (const char* letter : {"T", "h", "e", " "}) {
    door_printf("%s", letter);
    pause_ticks(1);
  }
  talk_words(530);
  any_key();
  clear_rows_from(19);
  door_control().page_pausing = false;
  door_set_cursor(1, 1);
  door_send_file(build_path("WRAYLEN.ANS", kGameDir));
}

void draw_entry_menu() {
  set_bg(kBlack);
  set_fg(kLightBlue);
  words_at(531, 19, 1);
  words_at(532, 20, 1);
  words_at(533, 21, 1);
  words_at(534, 21, 35);
  words_at(535, 22, 1);
  door_set_cursor(22, 37);
  door_printf("[`b m`!`gy`] ZuzoDuze");
  clear_line_at(24, 1);
}

// The entry menu's ! key: the shared chat, for a caller looked up without
// the once-a-day rule.
void shared_chat() {
  door_log_write("Entering ZuzoDuze from Entry Menu");
  door_log_write("Looking up the player from drop file name");
  lookup_player(1);
  chat::enter_chat_screen();
}

// Shows the entry menu until the caller chooses to play.
void entry_menu() {
  for (;;) {
    draw_entry_menu();
    const char key = door_get_answer(privilege_level() > 0 ? "MFNV!" : "MFV!");
    switch (key) {
      case 'M':
        return;
      case 'F':
      case 'N':
        leave_entry();
      case 'V':
        door_log_write("View Scores from Entry");
        score_list(1);
        break;
      case '!': {
        // The chat screen marks the stage as its own while it runs; the
        // sysop's chat hook needs it back to redraw this menu.
        game::Game& g = game::game();
        const int kept = g.run.game_stage;
        shared_chat();
        g.run.game_stage = kept;
        clear_line_at(18, 1);
        break;
      }
      default:
        break;
    }
  }
}

// A caller who has already played today is sent home.
[[noreturn]] void send_home() {
  clear_rows_from(18);
  set_fg(kGrey);
  door_set_cursor(18, 1);
  talk_lines(541);
  door_log_write("\"Return home my child, perhaps you may visit another day.\"");
  any_key();
  door_set_cursor(19, 1);
  host::write_info_for_lord();
  door_exit(0, false);
}

// --- The lookup. ---

// Whether the caller's record is there; a lookup that failed ends the run.
bool caller_record_found() {
  bool found = false;
  end_run_on_failure(find_caller_record(found));
  return found;
}

// A new character, when the caller wants one. Another node may have
// created this caller's record since the lookup (the same caller on two
// lines at once): under the append lock the name is sought again, and a
// record found there is the caller's. Returns whether the record is new.
bool create_character(int chat_only) {
  data::PlayersTable& p = players();
  clear_line_at(18, 1);
  talk_rows(520, 19, 1);
  clear_line_at(20, 1);
  door_printf("`b w`%s ", door_control().program_name.c_str());
  talk_lines(521);
  if (!yes_no_prompt(21, 1)) quit_game();
  clear_rows_from(18);
  std::string alias;
  if (run_values().igm_mode) {
    alias = host::host_state().display_name;
  } else {
    end_run_on_failure(ask_new_alias(alias));
  }
  table_lock_append(p.table);
  if (caller_record_found()) {
    table_unlock(p.table);
    door_log_write("The caller's record was made on another node meanwhile; that one is used.");
    return false;
  }
  table_append_start(p.table, 0);
  table_blank(p.table);
  data::PlayerRecord fresh;
  fresh.name = caller_name();
  fresh.alias = alias;
  data::write_player(fresh, data::kPlayerName | data::kPlayerAlias | data::kPlayerExperience);
  game::start_quest_counters();
  if (chat_only == 0) stamp_today();
  table_append(p.table);
  table_unlock(p.table);
  return true;
}

void ask_sex() {
  clear_rows_from(18);
  talk_rows(7, 18, 1);
  const char answer = door_get_answer("MmFf");
  data::PlayerRecord r;
  r.sex = answer == 'M' || answer == 'm' ? 1 : 2;
  data::write_player(r, data::kPlayerSex);
}

// The chat registry's record for this caller, when the chat has made it
// current: it carries the caller's sex and node too.
void update_chat_record(int sex) {
  data::ZuzoduzeTable& z = data::tables().zuzoduze;
  chat::sign_on_to_chat();
  if (z.table && z.name && os::same_ignoring_case(stored_name(z.name, kNameCompareWidth), caller_name())) {
    field_assign_int(z.sex, sex);
    field_assign_int(z.node, stored_node(run_values().node_number));
  }
  host::host_state().earnings.sex = static_cast<std::int16_t>(sex);
  chat::flush_chat_record();
}

void beginner_texts() {
  clear_rows_from(1);
  set_bg(kBlack);
  talk_at(162, 9, 3);
  talk_at(92, 15, 1);
  any_key();
}

}  // namespace

void register_visit_settings() {
  door_config_keyword("PrivilegedName", [](const std::string& value) {
    const std::string name = os::trim_blanks(value);
    if (!name.empty()) visit_state().privileged_names.push_back(name);
  });
}

void lookup_player(int chat_only) {
  data::PlayersTable& p = players();
  clear_rows_from(18);
  set_fg(kBlue);
  const bool found = caller_record_found() || !create_character(chat_only);

  if (privilege_level() > 0) {
    stamp_today();
  } else if (found && chat_only == 0) {
    if (is_today(data::read_player())) send_home();
    stamp_today();
  }
  data::PlayerRecord r;
  r.node = stored_node(run_values().node_number);
  data::write_player(r, data::kPlayerNode);
  if (data::read_player().sex < 1) ask_sex();
  table_flush(p.table);
  r = data::read_player();
  visit_state().player_alias = stored_name(r.alias, kAliasWidth);
  update_chat_record(r.sex);
  if (r.experience <= kBeginnerExperience && chat_only == 0) beginner_texts();
}

void stamp_today() {
  const os::Date today = os::today();
  data::PlayerRecord r;
  r.year = today.year;
  r.month = today.month;
  r.day = today.day;
  data::write_player(r, data::kPlayerDate);
}

void setup_game() {
  set_bg(kBlack);
  door_log_write("Looking up the player from drop file name");
  lookup_player(0);
  door_log_write("Opening News.dbf and reading any new news.");
  end_run_on_failure(data::news_screen());
  clear_rows_from(1);
  door_control().before_exit = save_and_cleanup;
  if (run_values().igm_mode) {
    door_log_write("Loading LORD values for igm mode.");
    host::load_lord_values();
  }
  end_run_on_failure(game::enter_first_stage());
  door_log_write("Play the Game!");
  game::play_game();
}

void quit_game() {
  clear_rows_from(1);
  clear_line_at(1, 1);
  separator_line();
  set_fg(kLightCyan);
  talk_lines(539);
  any_key();
  door_log_write("QUITTIN TIME: door_exit.");
  set_fg(kWhite);
  door_exit(0, false);
}

void leave_entry() {
  talk_lines(540);
  door_log_write("User left at main menu");
  any_key();
  host::write_info_for_lord();
  door_exit(0, false);
}

void save_and_cleanup() {
  write_bulletin(1);
  write_bulletin(2);
  exit_cleanup();
}

void exit_cleanup() {
  save_player();
  data::close_all_tables();
  host::leave_lord();
}

void save_player() {
  if (seek_caller_record()) {
    game::advance_to_next_quest();
    save_caller_record(0);
  }
  chat::sign_off_from_chat();
}

void finish_title_screen() {
  set_fg(kBlack);
  clear_line_at(22, 1);
  set_fg(kYellow);
  game::set_quest_count();
  clear_line_at(22, 1);
}

void introduction_and_entry_menu() {
  introduction();
  entry_menu();
}

// The entry menu drawn again (the sysop's chat over it, a page refused).
void redraw_entry_menu() { draw_entry_menu(); }

}  // namespace wray
