// The upgrade: a release's packed copies into place, the tables an older
// release lacked created or moved into the chat directory, tables of an
// older layout rebuilt, and the new program put in place last.
#include <cstdio>
#include <string>
#include <vector>

#include "data/table_schemas.h"
#include "data/tables.h"
#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "install/console.h"
#include "install/setup_file.h"
#include "install/sysop_files.h"
#include "install/table_layout.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

struct UpgradePair {
  const char* packed;
  const char* live;
};

constexpr UpgradePair kUpgradePairs[] = {
    {"FVCHELP.TXT", "VCHELP.TXT"}, {"FCOLOR.TXT", "COLOR.TXT"},     {"FHELP.TXT", "HELP.TXT"},
    {"FGAME.ANS", "GAME.ANS"},     {"FWRAYL.ANS", "WRAYLEN.ANS"},   {"FDRAC.ANS", "DRACULA.ANS"},
    {"FZOMBIE.ANS", "ZOMBIE.ANS"}, {"FBUCC.ANS", "BUCC.ANS"},       {"FCYCLOPS.ANS", "CYCLOPS.ANS"},
    {"FHAND.ANS", "HAND.ANS"},
};

// A table the upgrade makes sure of: where it lives, where an older
// release may have left it, and the calls that open and close it (which
// create it when missing).
struct UpgradeTable {
  const data::TableSchema* schema;
  const char* older_name;  // in the game directory; null: none
  bool older_has_index;
  Outcome (*open)();
  void (*close)();
};

constexpr UpgradeTable kUpgradeTables[] = {
    {&data::kHiscoreTable, "fhi", true, data::open_hiscore, data::close_hiscore},
    {&data::kNewsTable, nullptr, false, data::open_news, data::close_news},
    {&data::kDateTable, nullptr, false, data::open_date_shared, data::close_date},
    {&data::kChatTable, nullptr, false, data::open_chat, data::close_chat},
    {&data::kZuzoduzeTable, "zuzoduze", true, data::open_zuzoduze, data::close_zuzoduze},
    {&data::kPhoneTable, "phone", false, data::open_phone, data::close_phone},
    {&data::kMessageTable, "message", true, data::open_message, data::close_message},
};

std::string in_game_dir(const std::string& name) { return build_path(name, kGameDir); }

std::string data_file(const data::TableSchema& schema) {
  return os::resolve_path(build_path(schema.base_name, schema.directory) + ".dbf");
}

// Moves (or renames) one file of an older table into place; false when it
// stayed where it was.
bool move_older_file(const std::string& from, const std::string& to) {
  std::string why;
  switch (install::move_file(from, to, why)) {
    case install::FileStep::kDone:
      console_printf("%s moved to %s.\n", from.c_str(), to.c_str());
      return true;
    case install::FileStep::kHeld:
      console_printf("%s is in use by another process (%s); it was not moved.\n", from.c_str(),
                     why.c_str());
      return false;
    case install::FileStep::kFailed:
      break;
  }
  console_printf("%s could not be moved to %s: %s\n", from.c_str(), to.c_str(), why.c_str());
  return false;
}

// An older release's copy of the table (fhi for hiscore, the chat tables
// that lay in the game directory) becomes the table. False when one is
// there but could not be taken over: the table must then not be created.
bool take_over_older(const UpgradeTable& u) {
  if (!u.older_name) return true;
  const std::string old_dbf = os::resolve_path(in_game_dir(std::string(u.older_name) + ".dbf"));
  const std::string new_base = build_path(u.schema->base_name, u.schema->directory);
  if (!os::file_exists(old_dbf) || old_dbf == os::resolve_path(new_base + ".dbf")) return true;
  if (u.older_has_index) {
    const std::string old_cdx = os::resolve_path(in_game_dir(std::string(u.older_name) + ".cdx"));
    if (os::file_exists(old_cdx) && !move_older_file(old_cdx, new_base + ".cdx")) return false;
  }
  return move_older_file(old_dbf, new_base + ".dbf");
}

void make_sure_of(const UpgradeTable& u) {
  const std::string dbf = data_file(*u.schema);
  if (os::file_exists(dbf)) {
    install::bring_layout_up_to_date(*u.schema);
    return;
  }
  if (!take_over_older(u)) {
    console_printf("%s was left alone; run the upgrade again when no door uses it.\n", dbf.c_str());
    return;
  }
  if (os::file_exists(dbf)) {
    install::bring_layout_up_to_date(*u.schema);
    return;
  }
  console_printf("%s\n\r", build_path(u.schema->base_name, u.schema->directory).c_str());
  end_run_on_failure(u.open());  // the console ends its run where it is (upgrade_game)
  u.close();
}

// The names of `name` in the game directory, in any case.
std::vector<std::string> matches_of(const std::string& name) {
  return os::find_files(path_settings().game_dir, name);
}

void report_search(const std::string& name, const std::vector<std::string>& found) {
  console_printf("Checking for %s... \n", name.c_str());
  for (const std::string& f : found) console_printf("Checking for %s... it's here!\n", f.c_str());
}

}  // namespace

void upgrade_file(const std::string& packed, const std::string& live, bool read_only) {
  const std::vector<std::string> packed_found = matches_of(packed);
  report_search(packed, packed_found);
  const std::vector<std::string> live_found = matches_of(live);
  report_search(live, live_found);
  if (packed_found.empty()) return;

  // The live file keeps the name it has (the game finds it by that name);
  // a packed copy is renamed over it in one step, so there is never a
  // moment without the file.
  const std::string target = in_game_dir(live_found.empty() ? live : live_found.front());
  for (std::size_t i = 1; i < live_found.size(); ++i) delete_files(in_game_dir(live_found[i]), kDeleteOne);
  if (!live_found.empty()) {
    console_printf("Changing attributes for old %s... and deleting it!\n", os::base_name(target).c_str());
    set_file_writable(target, true);
  }
  for (const std::string& p : packed_found) {
    std::string why;
    const std::string from = in_game_dir(p);
    if (install::move_file(from, target, why) != install::FileStep::kDone) {
      console_printf("%s could not be renamed to %s: %s\n", p.c_str(), os::base_name(target).c_str(),
                     why.c_str());
      continue;
    }
    if (!live_found.empty()) console_printf("Old %s... gone!\n", os::base_name(target).c_str());
    console_printf("%s renamed to %s and upgraded!\n", p.c_str(), os::base_name(target).c_str());
  }
  if (read_only && os::file_exists(target)) {
    console_printf("%s set to READONLY\n", os::base_name(target).c_str());
    set_file_writable(target, false);
  }
}

Outcome upgrade_game() {
  read_setup_file(SetupReadMode::kDirectories);
  const std::string& program = door_control().program_name;
  console_printf("Upgrading %s files...\n", program.c_str());
  for (const UpgradePair& pair : kUpgradePairs) upgrade_file(pair.packed, pair.live, true);
  data::close_players();
  data::close_talk();
  door_printf("Creating...\n\r");
  install::bring_layout_up_to_date(data::kPlayersTable);
  for (const UpgradeTable& u : kUpgradeTables) make_sure_of(u);
  door_printf("Renaming INSTALL EXE \n\r");
  door_printf("%s\n\r%s\n\r", kInstallerFile, kProgramFile);
  upgrade_file(kInstallerFile, kProgramFile, true);
  console_printf("%s upgraded.\n", program.c_str());
  console_printf("Upgrade/Install Complete!\n");
  console_printf("\n\r\b\r");
  any_key();
  return Outcome::stop(0);
}

}  // namespace wray
