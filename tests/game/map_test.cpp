// Reading quest records into maps, and where cells stand on the screen.
#include "game/map.h"

#include <gtest/gtest.h>

#include "game/map_view.h"
#include "game/symbols.h"
#include "platform/invariant.h"

namespace wray::game {
namespace {

// A small quest map: a door (/) into zone 1 holding a zombie of phase 3
// and the captive, a figure anchor (☼) and line drawing.
const std::string kItem = "\xDA\xC4\xC4\xBF\r\n\xB3 /\x01\r\n\x0F\x99 \xB3X";
const std::string kZones = "0000\r\n0001\r\n0111X";
const std::string kLinks = "    \r\n  1 \r\n 3  X";

TEST(MapReading, CellsColoursZonesAndMarkers) {
  const GameMap m = read_map({kItem, kZones, kLinks}, true, 2);
  ASSERT_EQ(m.cell_count(), 12);
  EXPECT_EQ(m.width, 4);
  EXPECT_EQ(m.rescue_cell, 7);
  EXPECT_EQ(m.figure_cell, 8);
  EXPECT_EQ(m.figure_kind, 2);
  EXPECT_EQ(m.cells[0].fg, 13);                  // line drawing
  EXPECT_EQ(m.cells[5].symbol, ' ');
  EXPECT_EQ(m.cells[5].fg, 15);
  EXPECT_EQ(m.cells[9].fg, 10);                  // the zombie
  EXPECT_EQ(m.cells[9].link, '3');
  EXPECT_EQ(phase_digit(m.cells[9], true), 3);
  EXPECT_EQ(phase_digit(m.cells[9], false), 0);
  EXPECT_EQ(m.cells[6].link, '1');               // the door opens zone 1
  EXPECT_EQ(m.cells[6].state, kCellVisible);
  EXPECT_EQ(m.cells[7].state, kCellHidden);      // zone 1 waits behind it
  // Outside the quest level every cell is visible and has no zone.
  const GameMap entry = read_map({kItem, kZones, kLinks}, false, 2);
  EXPECT_EQ(entry.cells[7].state, kCellVisible);
  EXPECT_EQ(entry.cells[7].zone, 0);
  EXPECT_EQ(entry.figure_cell, 0);
}

TEST(MapReading, FigureOnTheFirstCellShowsNoFigure) {
  const GameMap m = read_map({"\x0F\xBF\r\n\x0F X", "00\r\n00X", ""}, true, 3);
  EXPECT_EQ(m.figure_cell, 0);
}

// A map text of `width` by `rows` blanks, the corner ending its first row.
std::string framed_map(int width, int rows) {
  std::string text = std::string(width - 1, ' ') + "\xBF";
  for (int r = 1; r < rows; ++r) text += "\r\n" + std::string(width, ' ');
  return text + "X";
}

TEST(MapReading, BrokenRecordsAreNamed) {
  struct Case {
    std::string item;
    const char* fault;  // a part of the reason; "" when the record is sound
  };
  const Case cases[] = {
      {kItem, ""},
      {"\xBF \r\n  ", "no end marker"},
      {"X\xBF", "first byte is the end marker"},
      {"ab\r\ncdX", "no corner"},
      // A corner inside the first row would give a width the rows do not have.
      {"a\xBF" "b\r\ncdeX", "does not end with its corner"},
      {"a\xBF\r\ncdeX", "row 2 is 3 cells wide"},
      {"a\xBF\ncdX", "does not end with CR LF"},
      {std::string(870, ' ') + "\xBFX", "no end marker"},
      // Larger than the frame: it would draw over the frame, the panel and the messages.
      {framed_map(51, 14), ""},
      {framed_map(51, 15), "the map has 15 rows; the frame holds 14"},
      {framed_map(52, 3), "the map is 52 cells wide; the frame holds 51"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.substr(0, 20));
    const std::string fault = map_record_fault({c.item, "", ""});
    if (*c.fault == 0) {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
  }
}

// A map read from a sound record keeps the rules a stage is played by;
// each one broken in memory is named (a stage that loads such a map stops
// where invariants are checked, as the last part shows).
TEST(MapInvariants, AMapBrokenInMemoryIsNamed) {
  const GameMap sound = read_map({kItem, kZones, kLinks}, true, 2);
  ASSERT_EQ(map_fault(sound, true), "");
  ASSERT_EQ(map_fault(read_map({kItem, kZones, kLinks}, false, 2), false), "");
  ASSERT_EQ(map_fault(read_map({framed_map(51, 14), "", ""}, false, 0), false), "");
  struct Case {
    const char* name;
    void (*spoil)(GameMap&);
    const char* fault;  // a part of what map_fault says
  };
  const Case cases[] = {
      {"no width", [](GameMap& m) { m.width = 0; }, "the width 0"},
      {"wider than the frame", [](GameMap& m) { m.width = 52; }, "the width 52"},
      {"a cell lost", [](GameMap& m) { m.cells.pop_back(); }, "11 cells are not whole rows of 4"},
      {"too many rows", [](GameMap& m) { m.cells.resize(60, m.cells[5]); }, "15 rows do not fit"},
      {"the corner moved", [](GameMap& m) { m.width = 2; }, "does not end with the corner"},
      {"a line break as a cell", [](GameMap& m) { m.cells[5].symbol = '\r'; }, "cell 5 holds the end marker or a line break"},
      {"a hidden cell of zone 0", [](GameMap& m) { m.cells[1].state = kCellHidden; }, "cell 1 is shown or hidden against its zone"},
      {"a state of its own", [](GameMap& m) { m.cells[2].state = 7; }, "cell 2 is neither shown nor hidden"},
      {"the captive elsewhere", [](GameMap& m) { m.rescue_cell = 5; }, "the captive's cell 5"},
      {"the captive outside", [](GameMap& m) { m.rescue_cell = 12; }, "the captive's cell 12"},
      {"the figure elsewhere", [](GameMap& m) { m.figure_cell = 3; }, "the figure's cell 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameMap m = sound;
    c.spoil(m);
    const std::string fault = map_fault(m, true);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
  // Outside the quest level no cell has a zone or a link, and all are shown.
  GameMap entry = read_map({kItem, kZones, kLinks}, false, 2);
  entry.cells[4].zone = '1';
  EXPECT_NE(map_fault(entry, false).find("cell 4 has a zone"), std::string::npos);

  if (!kInvariantsChecked) return;  // the check below is compiled out under NDEBUG
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GameMap lost = sound;
  lost.cells.pop_back();
  EXPECT_DEATH(WRAY_INVARIANT(map_fault(lost, true)), "invariant broken: 11 cells are not whole rows");
}

TEST(MapView, IndexesAndScreenPositionsRoundTrip) {
  for (int width : {1, 4, 51}) {
    for (int index = 0; index < width * 14; ++index) {
      const ScreenPos p = index_to_screen(index, width);
      ASSERT_EQ(screen_to_index(p.row, p.col, width), index) << width;
    }
  }
  EXPECT_EQ(index_to_screen(0, 51), (ScreenPos{2, 3}));
  EXPECT_EQ(index_to_screen(50, 51), (ScreenPos{2, 53}));
  EXPECT_EQ(index_to_screen(51, 51), (ScreenPos{3, 3}));
}

TEST(Symbols, HazardsAreDrawnOnlyByTheHazardPass) {
  for (int b : {153, 238, 31, 30, 154, 235, 14, 224, 42, 21})
    EXPECT_TRUE(drawn_only_by_hazard_pass(static_cast<unsigned char>(b))) << b;
  for (int b : {32, 1, 3, 227, 47, 247, 88, 82})
    EXPECT_FALSE(drawn_only_by_hazard_pass(static_cast<unsigned char>(b))) << b;
  EXPECT_EQ(symbol_of(200).fg, 13);
  EXPECT_EQ(symbol_of(100).fg, kUnlistedFg);  // unlisted bytes are blue walls
  EXPECT_EQ(role_of(100), Role::kWall);
}

}  // namespace
}  // namespace wray::game
