// The eight moves on small literal maps: bounds, the repeated-direction
// block, the quest level's entrance square, the drawing of hazards.
#include "game/movement.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/screen.h"
#include "game/map.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/roaming.h"
#include "platform/door/door_testing.h"

namespace wray::game {
namespace {

// A map 6 cells wide: a frame of line drawing around blanks, a wall block
// (#) and a zombie (Ö) at the right; cell (r, c) stands at screen row
// r + 2, column c + 3.
//   row 2  ┌────┐
//   row 3  │ #  │
//   row 4  │   Ö│
//   row 5  └────┘
const std::string kItem =
    "\xDA\xC4\xC4\xC4\xC4\xBF\r\n\xB3 #  \xB3\r\n\xB3   \x99\xB3\r\n\xC0\xC4\xC4\xC4\xC4\xD9X";

class Moves : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_game();
    reset_screen_state();
  }
  void TearDown() override { reset_game(); }

  Game& start(int stage, int row, int col) {
    Game& g = game();
    g.run.game_stage = stage;
    g.stage.map = read_map({kItem, "", ""}, false, 0);
    g.stage.pos_row = g.stage.prev_row = row;
    g.stage.pos_col = g.stage.prev_col = col;
    return g;
  }
  door::DoorHarness door;
};

TEST_F(Moves, EachDirectionWithItsBoundsAndWalls) {
  struct Case {
    const char* what;
    int stage, row, col, direction;
    int want_row, want_col, want_block;
  };
  // Screen (3,4) is the blank at the map's row 1, column 1.
  const Case cases[] = {
      {"south onto a blank", kStageEntry, 3, 4, kSouth, 4, 4, 0},
      {"east into the wall block", kStageEntry, 3, 4, kEast, 3, 4, kEast},
      {"west into the frame", kStageEntry, 3, 4, kWest, 3, 4, kWest},
      {"north into the frame", kStageEntry, 3, 4, kNorth, 3, 4, kNorth},
      {"southeast onto a blank", kStageEntry, 3, 4, kSoutheast, 4, 5, 0},
      {"northeast into the wall block", kStageEntry, 4, 4, kNortheast, 4, 4, kNortheast},
      {"northwest onto a blank", kStageEntry, 4, 5, kNorthwest, 3, 4, 0},
      {"southwest into the frame", kStageEntry, 3, 4, kSouthwest, 3, 4, kSouthwest},
      // Out of bounds the move is not made and the own cell is resolved.
      {"north at the top bound", kStageEntry, kTopRow, 4, kNorth, kTopRow, 4, 0},
      {"south at the bottom bound", kStageEntry, kBottomRow, 4, kSouth, kBottomRow, 4, 0},
      {"east at the map's right bound", kStageEntry, 3, 7, kEast, 3, 7, 0},
      {"northeast at the right bound", kStageEntry, 4, 7, kNortheast, 4, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game& g = start(c.stage, c.row, c.col);
    g.run.blocked_dir = 0;
    move_player(g, c.direction);
    EXPECT_EQ(g.stage.pos_row, c.want_row);
    EXPECT_EQ(g.stage.pos_col, c.want_col);
    EXPECT_EQ(g.run.blocked_dir, c.want_block);
  }
}

TEST_F(Moves, ARefusedDirectionIsAStandingTurnOnceThenTriedAgain) {
  Game& g = start(kStageEntry, 3, 4);
  move_player(g, kEast);  // the wall refuses and blocks east
  EXPECT_EQ(g.run.blocked_dir, kEast);
  move_player(g, kEast);  // a standing turn: the own cell accepts, the block goes
  EXPECT_EQ(g.run.blocked_dir, 0);
  EXPECT_EQ(g.stage.pos_col, 4);
  move_player(g, kEast);  // tried again, and refused again
  EXPECT_EQ(g.run.blocked_dir, kEast);
  // A refused southwest blocks only southwest: south still moves.
  move_player(g, kSouthwest);
  EXPECT_EQ(g.run.blocked_dir, kSouthwest);
  move_player(g, kSouth);
  EXPECT_EQ(g.stage.pos_row, 4);
}

TEST_F(Moves, TheQuestLevelsFirstStepLandsOnItsEntranceCell) {
  // The entrance square (8,2) lies left of the map; any first key lands on
  // (8,3), the map's cell at row 6, column 0.
  std::string item;
  for (int r = 0; r < 8; ++r) item += std::string(r == 0 ? "      \xBF" : "       ") + "\r\n";
  item.back() = 'X';
  item.pop_back();
  item.pop_back();
  item += "X";
  for (int direction : {kNorth, kEast, kSouth}) {
    SCOPED_TRACE(direction);
    Game& g = game();
    reset_game();
    g.run.game_stage = kStageQuest;
    g.stage.map = read_map({item, std::string(item.size(), '0'), ""}, true, 0);
    g.stage.pos_row = g.stage.prev_row = kEntranceRow;
    g.stage.pos_col = g.stage.prev_col = kEntranceCol;
    move_player(g, direction);
    EXPECT_EQ(g.stage.pos_row, kEntranceRow);
    EXPECT_EQ(g.stage.pos_col, kEntranceCol + 1);
    EXPECT_EQ(g.stage.cell_index, 6 * 7);
  }
}

TEST_F(Moves, AnIndexOutsideTheMapIsAWall) {
  // Column 2 of row 2 is left of cell 0: index -1.
  Game& g = start(kStageEntry, 2, 3);
  g.stage.map.cells[0].symbol = ' ';
  g.stage.pos_col = g.stage.prev_col = 3;
  g.stage.prev_row = 2;
  g.run.blocked_dir = kNorth;  // left over from an earlier refusal
  g.stage.pos_row = 2;
  g.stage.pos_col = 2;         // as if a move had gone there
  move_step(g);
  EXPECT_EQ(g.stage.pos_col, 3);
  EXPECT_EQ(g.run.blocked_dir, kNorth);
}

TEST_F(Moves, HazardsAreNeverDrawnByTheMapDrawing) {
  Game& g = start(kStageEntry, 3, 4);
  for (int i = 0; i < g.stage.map.cell_count(); ++i) {
    g.stage.cell_index = i;
    draw_cell(g);
  }
  EXPECT_EQ(door.char_at(4, 7), ' ');       // the zombie's square stays empty
  EXPECT_EQ(door.char_at(3, 5), '#');       // the wall block is drawn
  EXPECT_EQ(door.attr_at(3, 5), 2 + 16 * 2);
  EXPECT_EQ(door.char_at(2, 3), 0xDA);
}

TEST_F(Moves, AfterAHitThePlayerGlyphIsLeftOutOnce) {
  Game& g = start(kStageEntry, 3, 4);
  g.run.skip_player_glyph = 1;  // as a survived hit leaves it
  move_player(g, kSouth);
  EXPECT_EQ(door.char_at(4, 4), ' ');
  EXPECT_EQ(g.run.skip_player_glyph, 0);
  move_player(g, kNorth);
  EXPECT_EQ(door.char_at(3, 4), kPlayerGlyph);
}

TEST_F(Moves, FootprintsOnTheBonusLevelBarTheWayBack) {
  Game& g = start(kStageBonus, 4, 4);
  move_player(g, kEast);
  move_player(g, kEast);
  EXPECT_EQ(g.stage.pos_col, 6);
  EXPECT_EQ(g.stage.map.symbol_at(screen_to_index(4, 5, 6)), kFootprint);
  EXPECT_EQ(door.char_at(4, 5), kFootprint);  // drawn as the player left it
  move_player(g, kWest);  // back onto the footprint: refused
  EXPECT_EQ(g.stage.pos_col, 6);
  EXPECT_EQ(g.run.blocked_dir, kWest);
}

}  // namespace
}  // namespace wray::game

namespace wray::game {
namespace {

TEST(Figures, DrawnFromTheFirstFigureCellByTheQuestsArt) {
  door::DoorHarness door;
  reset_screen_state();
  for (int art : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE(art);
    reset_game();
    door_clr_scr();
    Game& g = game();
    g.run.game_stage = kStageQuest;
    // The ☼ at cell 1 of a map 20 wide: screen (2,4).
    g.stage.map = read_map({" \x0F" + std::string(17, ' ') + "\xBFX", std::string(20, '0') + "X", ""},
                           true, art);
    draw_figure(g);
    switch (art) {
      case 1: EXPECT_EQ(door.row(2).substr(3, 8), "\xC9\xC9\xC9\x95\xA2\xBB\xBB\xBB"); break;
      case 2: EXPECT_EQ(door.char_at(3, 7), 0xB3); EXPECT_EQ(door.char_at(5, 7), 0x99); break;
      case 3:
        EXPECT_EQ(door.char_at(2, 5), 0xDE);
        EXPECT_EQ(door.attr_at(2, 6), 4 + 16 * 7);
        EXPECT_EQ(door.row(10).substr(4, 3), "\xE3 \xE3");
        break;
      case 4: EXPECT_EQ(door.row(4).substr(10, 6), "\xDB\xDBRIP\xDB"); break;
      default: EXPECT_EQ(door.row(2), ""); break;  // no such figure
    }
  }
  reset_game();
}

}  // namespace
}  // namespace wray::game

namespace wray::game {
namespace {

// The map checker keeps quest maps' figures on the map by their extent: it
// must be the box the drawing fills.
TEST(Figures, TheExtentIsTheBoxTheDrawingFills) {
  door::DoorHarness door;
  reset_screen_state();
  for (int art : {1, 2, 3, 4}) {
    SCOPED_TRACE(art);
    reset_game();
    door_clr_scr();
    Game& g = game();
    g.run.game_stage = kStageQuest;
    // The ☼ at cell 1 of a map 20 wide: screen (2,4).
    g.stage.map = read_map({" \x0F" + std::string(17, ' ') + "\xBFX", std::string(20, '0') + "X", ""},
                           true, art);
    draw_figure(g);
    int last_row = 0, last_col = 0;
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const int c = door.char_at(row, col);
        if (c == ' ' || c == 0) continue;
        EXPECT_GE(row, 2);
        EXPECT_GE(col, 4);
        last_row = std::max(last_row, row);
        last_col = std::max(last_col, col);
      }
    const FigureExtent e = figure_extent(art);
    EXPECT_EQ(e.rows, last_row - 2 + 1);
    EXPECT_EQ(e.cols, last_col - 4 + 1);
  }
  EXPECT_EQ(figure_extent(7).rows, 0);  // a kind that draws nothing
  reset_game();
}

}  // namespace
}  // namespace wray::game
