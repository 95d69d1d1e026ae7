// Small literal maps played on the game of this process: the shipped talk
// table for the texts, a scripted caller on a fake clock, the game state
// reset. Rows are code-page-437 bytes; the first row ends with ┐ (191).
//
//   EncounterFixture f;
//   f.load(kStageQuest, {"  \xBF", " \x99 "}, {"000", "000"}, {"   ", " 3 "});
//   f.place(1, 0);                 // the player on map row 1, column 0
//   f.move(kEast);                 // the move and the cell's rules
//   EXPECT_EQ(f.g().stage.potion_count, 2);
#pragma once

#include <string>
#include <vector>

#include "data/data_fixture.h"
#include "data/players.h"
#include "frame/screen.h"
#include "game/game_state.h"
#include "game/map.h"
#include "game/map_view.h"
#include "game/movement.h"
#include "host/host_state.h"
#include "platform/door/door_testing.h"

namespace wray::game {

class EncounterFixture {
 public:
  EncounterFixture() {
    // Pauses pass on the fake clock; a key wait with no key ends the visit
    // at the inactivity timeout instead of hanging the test.
    door().line().hold_open();
    EXPECT_FALSE(data::open_talk().failed());
    reset_game();
    host::reset_host_state();
    reset_visit_state();
    reset_screen_state();
    set_bg(kBlack);  // as the game screen leaves it
  }
  ~EncounterFixture() {
    reset_game();
    host::reset_host_state();
    reset_visit_state();
  }

  Game& g() { return game(); }
  door::DoorHarness& door() { return *fixture_.door; }

  // The map of `stage` from its rows; zones and links only on the quest level.
  void load(int stage, const std::vector<std::string>& rows, const std::vector<std::string>& zones = {},
            const std::vector<std::string>& links = {}) {
    Game& game_now = g();
    game_now.run.game_stage = stage;
    game_now.stage = StageState{};
    const std::string item = joined(rows), zone_text = joined(zones), link_text = joined(links);
    game_now.stage.map = read_map({item, zone_text, link_text}, stage == kStageQuest, 0);
  }
  // The player stands on map row r, column c (before and after the move).
  void place(int r, int c) {
    StageState& s = g().stage;
    s.pos_row = s.prev_row = kMapTop + r;
    s.pos_col = s.prev_col = kMapLeft + 1 + c;
  }
  // The cell at map row r, column c.
  MapCell& cell(int r, int c) { return g().stage.map.cells[r * g().stage.map.width + c]; }
  // Where the player stands, as map row and column.
  int row() const { return game().stage.pos_row - kMapTop; }
  int col() const { return game().stage.pos_col - kMapLeft - 1; }
  // The screen glyph at map row r, column c.
  unsigned char shown(int r, int c) { return door().char_at(kMapTop + r, kMapLeft + 1 + c); }

  // One move and the rules of the cell entered; 0 for a standing turn.
  void move(int direction) {
    if (direction == 0) move_step(g());
    else move_player(g(), direction);
  }
  host::HostEarnings& gains() { return host::host_state().earnings; }

 private:
  static std::string joined(const std::vector<std::string>& rows) {
    if (rows.empty()) return "";
    std::string text;
    for (const std::string& r : rows) text += (text.empty() ? "" : "\r\n") + r;
    return text + "X";
  }

  test::GameFixture fixture_;
};

}  // namespace wray::game
