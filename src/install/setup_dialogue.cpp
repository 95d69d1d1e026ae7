#include "install/setup_dialogue.h"

#include <cctype>
#include <string>

#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "host/host_link.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_replace.h"

namespace wray {
namespace {

constexpr int kLordTries = 3;
// Path fields take the whole line, columns 5 to 78.
const std::string kPathMask(74, '*');
const std::string kCountMask = "###";

// Every field of the dialogue: column 5, cyan on its own, white on blue
// while edited, ░ for empty places, starting from what the entry holds.
int edit_field(std::string& entry, const std::string& mask, int row) {
  return door_edit_str(entry, mask, row, 5, 3, 0x21, static_cast<char>(0xB0),
                       kEditFieldMode | kEditExisting | kEditAllowCancel);
}

void words_at(int row, std::int32_t number) {
  clear_line_at(row, 1);
  talk_words(number);
}

bool ends_with_separator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// A directory as SETUP.FIL keeps it, whether the sysop typed the separator
// at the end or not: one '/' there (a DOS '\\' counts as one).
std::string with_separator(std::string path) {
  while (ends_with_separator(path)) path.pop_back();
  return path + '/';
}

// LORD's program: LORD.EXE of the DOS release, or a native `lord`.
bool lord_found_in(const std::string& dir) {
  return os::file_exists(dir + "LORD.EXE") || os::file_exists(dir + "lord");
}

// The LORD directory, or empty when the game is not a LORD module. Three
// tries that find no LORD stop the run (the console ends, exit code 0).
Outcome ask_lord_dir(std::string& dir) {
  dir.clear();
  clear_rows_from(1);
  words_at(1, 563);
  words_at(2, 564);
  words_at(3, 565);
  if (!yes_no_prompt(5, 1)) return Outcome::done();
  std::string entry;
  for (int tries_left = kLordTries - 1;; --tries_left) {
    set_fg(kYellow);
    words_at(1, 566);
    words_at(2, 567);
    clear_line_at(3, 1);  // the field's row still holds the module question's words
    edit_field(entry, kPathMask, 3);
    entry = with_separator(entry);
    if (lord_found_in(entry)) {
      path_settings().lord_dir = entry;
      host::add_to_lord();
      dir = entry;
      return Outcome::done();
    }
    if (tries_left == 0) break;
    console_printf("ALERT ALERT! %d more Tries!\n", tries_left);
    ready_prompt(5, 1);
  }
  words_at(4, 568);
  words_at(5, 569);
  any_key();
  return Outcome::stop(0);
}

// A directory question: the text from row 1, the field on `row`, the
// refusal of an empty entry on the row below. The entry may end in the
// separator or not; the directory is created when missing.
std::string ask_dir(std::int32_t question, int row, bool empty_allowed) {
  std::string entry;
  clear_rows_from(1);
  set_fg(kYellow);
  talk_rows(question, 1, 1);
  for (;;) {
    edit_field(entry, kPathMask, row);
    if (!entry.empty() || empty_allowed) break;
    words_at(row + 1, 572);
    any_key();
    clear_line_at(row + 1, 1);
  }
  if (entry.empty()) return "";
  const std::string dir = with_separator(entry);
  os::make_dir(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);  // one level; an existing one is fine
  return dir;
}

int decimal_value(const std::string& entry) {
  int value = 0;
  for (char c : entry) {
    if (std::isdigit(static_cast<unsigned char>(c))) value = value * 10 + (c - '0');
  }
  return value;
}

// Each node's drop file, the field starting from the previous node's path
// (rows 2 and 3 say so), which the sysop edits to the next node's.
void ask_drop_files(SetupAnswers& a, int count) {
  clear_rows_from(1);
  words_at(1, 575);
  talk_rows(576, 2, 1);
  std::string entry;
  constexpr int kFirstRow = 4;
  constexpr int kNodesPerScreen = 10;  // prompt rows 4 to 22, fields 5 to 23
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % kNodesPerScreen == 0) clear_rows_from(kFirstRow);
    const int row = kFirstRow + 2 * (i % kNodesPerScreen);
    set_fg(kYellow);
    words_at(row, 577);
    door_printf("%d?", a.node_zero ? i : i + 1);
    edit_field(entry, kPathMask, row + 1);
    a.drop_files.push_back(entry);
  }
}

bool write_setup_file(const SetupAnswers& a) {
  const std::string path = os::resolve_path(build_path(kSetupFileName, kGameDir));
  std::string text;
  for (const std::string& line : setup_file_lines(a)) text += line + "\r\n";
  return os::replace_file(path, text);
}

}  // namespace

Outcome create_setup_file() {
  set_fg(kYellow);
  door_printf("Creating %s!\n\r", kSetupFileName);
  SetupAnswers a;
  if (Outcome o = ask_lord_dir(a.lord_dir); o.failed()) return o;
  a.chat_dir = ask_dir(570, 10, false);
  a.bulletin_dir = ask_dir(573, 8, true);

  clear_rows_from(1);
  clear_line_at(1, 1);
  door_printf("Do you use node 0?");
  a.node_zero = yes_no_prompt(2, 1);
  door_set_cursor(3, 1);
  talk_words(574);
  std::string count;
  edit_field(count, kCountMask, 5);
  ask_drop_files(a, decimal_value(count));

  if (!write_setup_file(a)) {
    console_printf("Cannot write %s in %s!\n", kSetupFileName, path_settings().game_dir.c_str());
    door_log_write("SETUP.FIL could not be written.");
  }
  return Outcome::done();
}

}  // namespace wray
