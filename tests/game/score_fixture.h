// A game directory with the shipped talk table and a players table to fill,
// for the score list, the bulletins, the news screen and the roll.
#pragma once

#include <string>

#include "data/data_fixture.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/screen.h"

namespace wray::test {

struct ScorePlayer {
  std::string name;
  std::string alias;
  long exper = 0;
  int sex = 1;
  int quests = 0, tries = 0;
  int node = 0;
  int month = 6, day = 15;
  bool deleted = false;
};

// Appends one record to the open players table.
inline void add_player(const ScorePlayer& r) {
  data::PlayersTable& t = data::tables().players;
  table_append_start(t.table, 0);
  table_blank(t.table);
  field_assign(t.name, r.name);
  field_assign(t.alias, r.alias);
  field_assign_long(t.exper, r.exper);
  field_assign_long(t.sex, r.sex);
  field_assign_long(t.quest, r.quests);
  field_assign_long(t.tries, r.tries);
  field_assign_long(t.node, r.node);
  field_assign_long(t.year, 2024);
  field_assign_long(t.month, r.month);
  field_assign_long(t.day, r.day);
  table_append(t.table);
  if (r.deleted) table_delete(t.table);
  table_flush(t.table);
  table_unlock(t.table);
}

struct ScoreFixture : GameFixture {
  ScoreFixture() {
    EXPECT_FALSE(data::open_run_tables(2).failed());  // the talk and players tables, as a door run has them
    install_colour_names();
    set_bg(kBlack);
  }
  // Makes the caller's record current, as the visit keeps it.
  void be_caller(const std::string& name) {
    door_control().user_name = name;
    data::PlayersTable& p = data::tables().players;
    table_select_tag(p.table, p.name_tag);
    table_seek(p.table, name);
  }
  door::DoorHarness& screen() { return *door; }
};

}  // namespace wray::test
