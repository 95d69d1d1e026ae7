// A chat for one in-process caller: the game directory of the data tests
// with the chat tables open, the caller registered, and helpers that stand
// in for the other nodes (registry records, phone records written as other
// doors write them).
#pragma once

#include <string>
#include <vector>

#include "chat/chat.h"
#include "data/data_fixture.h"
#include "data/players.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "game/game_state.h"

namespace wray::test {

constexpr const char kCaller[] = "Ray Caller";

struct ChatFixture : GameFixture {
  ChatFixture() {
    install_colour_names();
    run_values().game_number = 7;
    door_control().user_name = kCaller;
    reset_visit_state();
    visit_state().player_alias = kCaller;
    EXPECT_FALSE(data::open_run_tables(1).failed());
    chat::reset_chat();
    game::reset_game();
  }
  ~ChatFixture() {
    reset_visit_state();
    chat::reset_chat();
    game::reset_game();
  }

  data::ZuzoduzeTable& registry() { return data::tables().zuzoduze; }
  data::PhoneTable& phone() { return data::tables().phone; }

  // The caller as lookup_player leaves them: registered, on node 1.
  void register_caller(int node = 1) {
    chat::sign_on_to_chat();
    field_assign_int(registry().node, node);
    chat::flush_chat_record();
  }

  void add_person(const std::string& name, const std::string& alias, int node, int sex = 1,
                  int game = 7) {
    Table* t = registry().table;
    table_append_start(t, 0);
    table_blank(t);
    field_assign(registry().name, name);
    field_assign(registry().alias, alias);
    field_assign_int(registry().node, node);
    field_assign_int(registry().sex, sex);
    field_assign_int(registry().gamenum, game);
    table_append(t);
    table_flush(t);
    table_unlock(t);
  }

  // One phone record, written one at a time as another door might.
  void phone_record(const std::string& from, const std::string& to, const std::string& to_name,
                    int line, int lines, const std::string& text, int colour = 0,
                    const std::string& from_name = "") {
    data::PhoneTable& p = phone();
    table_append_start(p.table, 0);
    table_blank(p.table);
    field_assign(p.from, from);
    field_assign(p.fromname, from_name.empty() ? from + " Name" : from_name);
    field_assign(p.to, to);
    field_assign(p.toname, to_name);
    field_assign(p.comment, text);
    field_assign_int(p.linenum, line);
    field_assign_int(p.numlines, lines);
    field_assign_int(p.color1, colour);
    table_append(p.table);
    table_flush(p.table);
    table_unlock(p.table);
  }

  struct PhoneRow {
    std::string from, to, to_name, comment;
    int line, lines, type;
  };
  std::vector<PhoneRow> phone_rows() {
    std::vector<PhoneRow> rows;
    data::PhoneTable& p = phone();
    for (std::int32_t r = 1; r <= table_record_count(p.table); ++r) {
      table_go(p.table, r);
      rows.push_back({trimmed(p.from), trimmed(p.to), trimmed(p.toname), trimmed(p.comment),
                      field_int(p.linenum), field_int(p.numlines), field_int(p.type)});
    }
    return rows;
  }

  std::string screen_text() {
    std::string all;
    for (int r = 1; r <= 24; ++r) all += door->row(r) + "\n";
    return all;
  }
};

}  // namespace wray::test
