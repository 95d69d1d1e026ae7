// The tables a run opens together, and the players' reset and ranking at the
// daily maintenance (data/tables.h).
#include <string>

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

void open_run_tables(int which) {
  Tables& t = tables();
  door_log_write("Initializing the tables.");
  close_all_tables();  // a second opening starts afresh
  t.older_layout_ends_run = which != 2;  // the console's upgrade brings it up to date
  table_lib_init(t.settings);
  set_door_run_settings(t.settings, run_values().talk_read_only);
  // A table error ends the visit through the door's own exit, so the
  // clean-up runs and the terminal is given back (exit_on_table_error).
  t.end_run = nullptr;
  log_shared_table_directories();
  log_damaged_tags(t.settings);
  door_log_write("Opening Talk.dbf.");
  open_talk();
  t.settings.open_read_only = false;
  door_log_write("Opening Player.dbf.");
  take_over_upgrade_players();
  playercall("openplayer", 0);
  if (which == 1) {
    door_log_write("Opening Phone.dbf.");
    open_phone();
    door_log_write("Opening ZuzoDuze.dbf.");
    open_zuzoduze();
  }
}

void delete_all_players() {
  Table* p = tables().players.table;
  if (!p || table_eof(p)) return;
  for (table_top(p); !table_eof(p); table_skip(p, 1)) table_delete(p);
  table_flush(p);
  table_unlock(p);
}

void record_best_player() {
  PlayersTable& p = tables().players;
  if (!p.table) return;
  table_select_tag(p.table, p.exper_tag);
  table_top(p.table);
  // A character deleted since the last pack is no longer a player.
  while (!table_eof(p.table) && table_is_deleted(p.table)) table_skip(p.table, 1);
  if (!table_eof(p.table)) {
    open_hiscore();
    HiscoreTable& h = tables().hiscore;
    const std::string alias = std::string(field_str(p.alias)).substr(0, 12);
    const long day = field_long(p.day), year = field_long(p.year), month = field_long(p.month);
    const long exper = field_long(p.exper);
    table_append_start(h.table, 0);
    table_blank(h.table);
    field_assign(h.alias, alias);
    field_assign_long(h.day, day);
    field_assign_long(h.year, year);
    field_assign_long(h.month, month);
    field_assign_long(h.exper, exper);
    table_append(h.table);
    table_flush(h.table);
    table_unlock(h.table);
  }
  table_select_tag(p.table, nullptr);
  table_top(p.table);
}

}  // namespace wray::data

namespace wray {

CallValue playercall(std::string_view word, CallValue value) {
  static constexpr CallWord kWords[] = {
      {"openplayer", plain<data::open_players>},
      {"chat", plain<data::seed_chatter_board>},
  };
  return dispatch(kWords, word, value);
}

}  // namespace wray
