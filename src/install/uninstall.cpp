// The uninstall: the game's own files by name, the bulletins, on request
// the LORD entry and the shared chat tables, then the tables the run itself
// had open and the logs.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/local_console.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "host/host_link.h"
#include "install/console.h"
#include "install/setup_file.h"
#include "data/maintenance.h"
#include "install/sysop_files.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

// The game's files in the game directory. '#' stands for a node number, so
// only the node-numbered forms of the game's own files match: "GAME#.LOG"
// takes GAME1.LOG, never GAMES.LOG or another door's files.
constexpr const char* kGameFiles[] = {
    kProgramFile,  kInstallerFile, "wraydbf",      "wrayspy",      "GAME.ANS",     "FGAME.ANS",
    "WRAYLEN.ANS", "FWRAYL.ANS",   "DRACULA.ANS",  "FDRAC.ANS",    "ZOMBIE.ANS",   "FZOMBIE.ANS",
    "CYCLOPS.ANS", "FCYCLOPS.ANS", "HAND.ANS",     "FHAND.ANS",    "BUCC.ANS",     "FBUCC.ANS",
    "VCHELP.TXT",  "FVCHELP.TXT",  "COLOR.TXT",    "FCOLOR.TXT",   "HELP.TXT",     "FHELP.TXT",
    "SETUP.FIL",   "FILE_ID.DIZ",  "SYSOP1.DOC",   "SYSOP2.DOC",   "DATE.DBF",     "CHAT.DBF",
    "NEWS.DBF",    "NEWS.CDX",     "fHI.CDX",      "fHI.DBF",      "HISCORE.CDX",  "HISCORE.DBF",
    "PHONE.DBF",   "ZUZODUZE.DBF", "ZUZODUZE.CDX", "MESSAGE.DBF",  "MESSAGE.CDX",  "QUEST.DBF",
    "QUEST.CDX",   "QUEST.FPT",    "WRAY.BAT",     "CONFIG.CFG",   "CONFIG#.CFG",  "SAMPLE.BAT",
    "SAMPLE.CFG",  "WHATS.NEW",
    // The old files an upgrade keeps beside a table it rebuilt.
    "DATE.DBF.OLD", "CHAT.DBF.OLD", "CHAT.CDX.OLD", "NEWS.DBF.OLD", "NEWS.CDX.OLD",
    "HISCORE.DBF.OLD", "HISCORE.CDX.OLD",
};

// The shared chat tables, asked about: the other doors of the family use them.
constexpr const char* kChatFiles[] = {"PHONE.DBF",        "ZUZODUZE.DBF",     "ZUZODUZE.CDX",
                                      "MESSAGE.DBF",      "MESSAGE.CDX",      "PHONE.DBF.OLD",
                                      "ZUZODUZE.DBF.OLD", "ZUZODUZE.CDX.OLD", "MESSAGE.DBF.OLD",
                                      "MESSAGE.CDX.OLD"};

// The node's local-view sockets (the sysop's wrayspy attaches to them).
constexpr const char* kSocketForm = "WRAYSPY.#";

void delete_reported(const std::string& path, const std::string& shown) {
  if (os::is_read_only(path)) set_file_writable(path, true);
  std::string why;
  switch (install::delete_file(path, why)) {
    case install::FileStep::kDone:
      console_printf("  %s... gone!\n", shown.c_str());
      return;
    case install::FileStep::kHeld:
      console_printf("  %s is in use by another process; it was not deleted.\n", shown.c_str());
      return;
    case install::FileStep::kFailed:
      console_printf("  %s could not be deleted: %s\n", shown.c_str(), why.c_str());
      return;
  }
}

void delete_sockets() {
  const std::string& dir = path_settings().game_dir;
  for (const std::string& name : install::match_name_form(dir, kSocketForm, true)) {
    const std::string path = os::join_path(dir.empty() ? "." : dir, name);
    if (os::unlink_path(path)) console_printf("  %s... gone!\n", name.c_str());
    else console_printf("  %s could not be deleted: %s\n", name.c_str(), std::strerror(errno));
  }
}

bool asked(std::int32_t text) {
  clear_rows_from(1);
  clear_line_at(1, 1);
  talk_lines(text);
  return yes_no_prompt(2, 1);
}

}  // namespace

int set_file_writable(const std::string& name, bool writable) {
  console_printf(writable ? "Changing to read-write\n" : "Changing to read-only\n");
  if (os::set_read_only(name, !writable)) return 0;
  std::fprintf(stderr, "Unable to change attributes of file:\n%s\n", name.c_str());
  return 1;
}

void delete_files(const std::string& form, int mode) {
  if (mode == kDeleteOne) {
    const std::string path = os::resolve_path(form);
    if (os::file_exists(path)) delete_reported(path, form);
    return;
  }
  const std::string& dir = path_settings().game_dir;
  for (const std::string& name : install::match_name_form(dir, form))
    delete_reported(os::join_path(dir.empty() ? "." : dir, name), name);
}

Outcome uninstall_game() {
  console_printf("Deleting %s files...\n", door_control().program_name.c_str());
  const bool from_release = path_settings().install_copy;
  if (!from_release) read_setup_file(SetupReadMode::kDirectories);
  for (const char* form : kGameFiles) delete_files(form, kDeleteMatches);
  delete_files(build_path("WRAYBULL.ANS", kBulletinDir), kDeleteOne);
  delete_files(build_path("WRAYBULL.ASC", kBulletinDir), kDeleteOne);
  if (!from_release && asked(553)) host::remove_module_entry();
  if (asked(554)) {
    for (const char* name : kChatFiles) delete_files(build_path(name, kChatDir), kDeleteOne);
  }
  door_printf("closing all dbfs\n\r");
  data::close_all_tables();
  door_printf("Uninstalling Players.dbf\n\r");
  for (const char* name : {"fPLAY.CDX", "fPLAY.DBF", "PLAYERS.CDX", "PLAYERS.DBF", "PLAYERS.DBF.OLD",
                            "PLAYERS.CDX.OLD"})
    delete_files(name, kDeleteMatches);
  door_printf("Uninstalling Talk.dbf\n\r");
  for (const char* name : {"TALK.DBF", "TALK.CDX", "GAME#.LOG", "LOG.#"}) delete_files(name, kDeleteMatches);
  door_printf("Uninstalling door.log\n\r");
  delete_files("DOOR.LOG", kDeleteMatches);
  delete_files(data::kMaintenanceLog, kDeleteMatches);  // the trace of `wray maint`
  delete_sockets();
  // Said on the sysop's own console, never to a caller.
  console_printf("Uninstalled... The Wraylen will HAUNT you for this!\n");
  door_printf("\n\r\b\r");
  any_key();
  return Outcome::stop(0);
}

}  // namespace wray
