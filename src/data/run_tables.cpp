// The tables a run opens together, and the players' reset and ranking at the
// daily maintenance (data/tables.h).
#include <string>

#include "data/player_record.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray::data {
namespace {

// An upgrade from the older release left its players as fplay.dbf.
void take_over_upgrade_players() {
  if (file_exists(build_path("players.dbf", kGameDir))) return;
  if (!file_exists(build_path("fplay.dbf", kGameDir))) return;
  const std::string old_data = os::resolve_path(build_path("fplay.dbf", kGameDir));
  const std::string new_data = build_path("players.dbf", kGameDir);
  os::rename_file(old_data, new_data);  // a failed rename leaves a new table to be made
  if (file_exists(build_path("fplay.cdx", kGameDir))) {
    const std::string old_index = os::resolve_path(build_path("fplay.cdx", kGameDir));
    os::rename_file(old_index, build_path("players.cdx", kGameDir));
  }
}

}  // namespace

Outcome open_run_tables(int which) {
  Tables& t = tables();
  door_log_write("Initializing the tables.");
  close_all_tables();  // a second opening starts afresh
  t.older_layout_ends_run = which != 2;  // the console's upgrade brings it up to date
  table_lib_init(t.settings);
  set_door_run_settings(t.settings, run_values().talk_read_only);
  // A table error is reported to the caller, the console and the log
  // (table_failure); the run that gets the Outcome ends it.
  t.report_failure = nullptr;
  log_shared_table_directories();
  log_damaged_tags(t.settings);
  door_log_write("Opening Talk.dbf.");
  if (Outcome o = open_talk(); o.failed()) return o;
  t.settings.open_read_only = false;
  door_log_write("Opening Player.dbf.");
  take_over_upgrade_players();
  if (Outcome o = open_players(); o.failed()) return o;
  if (which == 1) {
    door_log_write("Opening Phone.dbf.");
    if (Outcome o = open_phone(); o.failed()) return o;
    door_log_write("Opening ZuzoDuze.dbf.");
    return open_zuzoduze();
  }
  return Outcome::done();
}

void flush_players() {
  if (Table* p = tables().players.table) table_flush(p);
}

void delete_current_player() {
  PlayersTable& p = tables().players;
  PlayerRecord blank;
  blank.name = blank.alias = " ";
  write_player(blank, kPlayerName | kPlayerAlias);
  table_delete(p.table);
  table_flush(p.table);
  table_top(p.table);
}

void delete_all_players() {
  Table* p = tables().players.table;
  if (!p || table_eof(p)) return;
  for (table_top(p); !table_eof(p); table_skip(p, 1)) table_delete(p);
  table_flush(p);
  table_unlock(p);
}

Outcome record_best_player() {
  PlayersTable& p = tables().players;
  if (!p.table) return Outcome::done();
  table_select_tag(p.table, p.exper_tag);
  table_top(p.table);
  // A character deleted since the last pack is no longer a player.
  while (!table_eof(p.table) && table_is_deleted(p.table)) table_skip(p.table, 1);
  if (!table_eof(p.table)) {
    if (Outcome o = open_hiscore(); o.failed()) return o;
    HiscoreTable& h = tables().hiscore;
    const PlayerRecord best = read_player();
    const std::string alias = best.alias.substr(0, 12);
    table_append_start(h.table, 0);
    table_blank(h.table);
    field_assign(h.alias, alias);
    field_assign_long(h.day, best.day);
    field_assign_long(h.year, best.year);
    field_assign_long(h.month, best.month);
    field_assign_long(h.exper, best.experience);
    table_append(h.table);
    table_flush(h.table);
    table_unlock(h.table);
  }
  table_select_tag(p.table, nullptr);
  table_top(p.table);
  return Outcome::done();
}

}  // namespace wray::data
