// The console's menu, the install and the door configuration file.
#include "install/console.h"

#include <strings.h>

#include <cctype>
#include <string>
#include <vector>

#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/program_texts.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "install/setup_dialogue.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

constexpr const char* kConfigFile = "CONFIG.CFG";
constexpr const char* kFossilLine1 = "; Add semicolon if you wish to run with a fossil.";
constexpr const char* kFossilLine2 = "; Remove semicolon from following line if you wish to run with no fossil.";

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// above 127 can be.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The FOSSIL lines of an older CONFIG.CFG: the two comments, and the
// NoFossil keyword whether or not it is commented out.
bool is_fossil_line(const std::string& line) {
  // The two comment lines must match to the letter; a reworded one counts as the sysop's own line
  // and is kept.
  if (line == kFossilLine1 || line == kFossilLine2) return true;
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ';' || line[i] == ' ' || line[i] == '\t')) ++i;
  // Only the first word after semicolons and blanks is compared. For "; NoFossil", i stops at 2
  // and end at 10, which leaves "NoFossil"; a longer word such as "NoFossils" does not match.
  std::size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  return strcasecmp(line.substr(i, end - i).c_str(), "NoFossil") == 0;
}

void show_menu() {
  clear_rows_from(1);
  set_bg(kBlack);
  set_fg(kLightCyan);
  door_set_cursor(1, 1);
  set_game_code();
  door_printf("`b c`%s ", door_control().program_name.c_str());
  talk_words(542);
  set_fg(kLightBlue);
  door_printf(" Ver %s / %s", run_values().version_text.c_str(), run_values().release_date.c_str());
  for (int row = 2; row <= 8; ++row) {
    door_set_cursor(row, 1);
    // Rows 2 to 8 show texts 543 to 549, one text to a row.
    talk_words(543 + row - 2);
  }
}

void show_reset_command() {
  door_set_cursor(9, 1);
  door_printf("To RESET the game, exit to the shell and type: %s maint R",
              lower(run_values().game_code).c_str());
  ready_prompt(10, 1);
}

// True when the sysop confirmed and the uninstall should run.
bool confirm_uninstall() {
  door_set_cursor(9, 1);
  talk_rows(552, 16, 1);
  return yes_no_prompt(17, 1);
}

}  // namespace

void create_door_config() {
  clear_rows_from(1);
  clear_line_at(1, 1);
  set_fg(kYellow);
  clear_line_at(2, 1);
  door_printf("Creating %s!\n\r", kConfigFile);
  const std::string path = os::resolve_path(build_path(kConfigFile, kGameDir));
  std::vector<std::string> kept;
  std::vector<std::string> old;
  // The old lines must be read before the write below replaces them. When there is nothing to
  // read, kept stays empty and the new file holds just the three FOSSIL lines.
  if (os::read_text_lines(path, old)) {
    // Dropping the old FOSSIL lines keeps a repeated install from stacking up another three each
    // time, and keeps an earlier NoFossil from contradicting the new answer.
    for (const std::string& line : old)
      if (!is_fossil_line(line)) kept.push_back(line);
  }
  clear_line_at(3, 1);
  set_fg(kYellow);
  talk_lines(557);
  clear_line_at(4, 1);
  // Any answer but N means a FOSSIL is used, so the keyword is written behind a semicolon; N
  // writes it bare and in force.
  const bool fossil = door_get_answer("YN") != 'N';
  std::vector<std::string> lines = {kFossilLine1, kFossilLine2, fossil ? "; NoFossil" : "NoFossil"};
  lines.insert(lines.end(), kept.begin(), kept.end());
  // A failed write is shown and logged but not returned, so install_game goes on to the setup
  // dialogue regardless.
  if (!os::write_text_lines(path, lines)) {
    clear_line_at(5, 1);
    door_printf("`b r`%s could not be written!", path.c_str());
    door_log_write("Cannot write " + path + ".");
  }
}

Outcome install_game() {
  set_bg(kBlack);
  set_fg(kYellow);
  talk_words(579);
  door_printf(" `b m`%s.\n\r", door_control().program_name.c_str());
  talk_lines(592);
  talk_lines(580);
  set_fg(kWhite);
  talk_lines(581);
  set_fg(kYellow);
  talk_words(582);
  if (door_get_answer("YN") == 'N') {
    talk_words(583);
    return Outcome::stop(0);
  }
  door_clr_scr();
  set_fg(kYellow);
  door_clear_to_eol();
  create_door_config();
  // CONFIG.CFG is already written by now, so a sysop who stops in the setup dialogue still keeps
  // the new FOSSIL choice.
  if (Outcome o = create_setup_file(); o.failed()) return o;
  door_set_cursor(23, 1);
  talk_lines(584);
  any_key_below_output();
  return Outcome::done();
}

// Runs until a choice returns: 4, 5, a finished install and a declined uninstall come back to a
// freshly drawn menu, while upgrade, confirmed uninstall and 7 hand their outcome to the caller.
Outcome sysop_console(int) {
  for (;;) {
    show_menu();
    switch (door_get_answer("124567")) {
      case '1':
        clear_rows_from(1);
        clear_line_at(1, 1);
        if (Outcome o = install_game(); o.failed()) return o;
        break;
      case '2':
        clear_rows_from(1);
        clear_line_at(1, 1);
        return upgrade_game();
      case '4':
        door_set_cursor(9, 1);
        talk_lines(550);
        any_key();
        break;
      case '5':
        show_reset_command();
        break;
      case '6':
        // This break leaves the switch, not the loop, so declining draws the menu again.
        if (!confirm_uninstall()) break;
        door_control().force_local = true;
        door_set_statusline(kStatusLineNone);
        return uninstall_game();
      default:  // '7'
        set_bg(kBlack);
        set_fg(kWhite);
        clear_rows_from(1);
        return Outcome::done();
    }
  }
}

}  // namespace wray
