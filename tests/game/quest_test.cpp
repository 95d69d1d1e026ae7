// Stages from the quest table: a quest won on a small test map with its
// rewards and news and the bonus level, and a broken record.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/visit_fixture.h"

namespace wray::test {
namespace {

// 8 rows, so that the entrance's first step (screen row 8, column 3) lands
// on the map's row 6, column 0; `corner` is that cell.
TestMap small_map(int number, const std::string& name, char corner) {
  TestMap m;
  m.number = number;
  m.name = name;
  m.rows = {"\xDA\xC4\xC4\xC4\xC4\xBF"};
  for (int r = 1; r <= 5; ++r) m.rows.push_back("\xB3    \xB3");
  m.rows.push_back(std::string(1, corner) + "    \xB3");
  m.rows.push_back("\xC0\xC4\xC4\xC4\xC4\xD9");
  if (number <= 26) {
    m.art = 1;
    m.zones.assign(m.rows.size(), "000000");
    m.links.assign(m.rows.size(), "      ");
  }
  return m;
}

std::vector<TestMap> quests_with(const TestMap& quest) {
  std::vector<TestMap> maps{quest};
  for (int n = 51; n <= 54; ++n) maps.push_back(small_map(n, "The Pantry", ' '));
  return maps;
}

PlayerRow sysop_row() {
  PlayerRow row;
  row.name = "Sysop";
  row.alias = "Sysop the Bold";
  row.exper = 2500;
  row.sex = 2;
  row.quest = 3;
  row.tries = 4;
  row.curquest = 5;
  row.year = 2024;
  row.month = 6;
  row.day = 14;
  return row;
}

long panel_number(const door::Screen& screen, int row) {
  return std::strtol(screen.row_text(row).substr(66, 11).c_str(), nullptr, 10);
}

TEST(Quest, WonUnhurtPaysAndOpensTheBonusLevel) {
  VisitFixture v;
  v.privileged({"Sysop"});  // level 2: straight to the quest level, quest 26
  v.add_player(sysop_row());
  v.write_quests(quests_with(small_map(26, "The Test Cell", '\x01')));
  // The news screen; the monster screen and the legend; any first key
  // steps onto the captive; the win's prompt; the bonus level's opening; Q.
  Visit visit = v.visit({"local", "Sysop"},
                        std::string(kToEntryMenu) + "M\ry\r6y\rQ\r\r\r\r\r");
  EXPECT_EQ(visit.exit_code, 0);
  const door::Screen won = visit.screen_when("You have rescued Davuzer and gained 50 experience!");
  EXPECT_EQ(panel_number(won, 4), 2550);
  const door::Screen paid = visit.screen_when(" gold coins.");
  EXPECT_NE(paid.row_text(20).find("The Wraylen hands you a reward of "), std::string::npos)
      << paid.row_text(20);
  const long gold = panel_number(visit.screen_when("Not a scratch on you!"), 5);
  EXPECT_GE(gold, 51);
  EXPECT_LE(gold, 240);
  EXPECT_TRUE(visit.showed("BONUS LEVEL!"));
  const std::vector<std::string> news = v.news();
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0], "`b m`Sysop the Bold `b c`traversed `b m`The Test Cell `b c`and rescued `b r`Davuzer.");
  EXPECT_EQ(news[1], "`b m`Sysop the Bold `b c`survived with perfect health & gained a `b r`BONUS QUEST!");
  const PlayerRow after = *v.player("Sysop");
  EXPECT_EQ(after.tries, 5);
  EXPECT_EQ(after.quest, 4);
  EXPECT_GE(after.exper, 2550);
}

TEST(Quest, AChestWonKeepsTheMapFrame) {
  // The entrance's first step takes the chest key; the next step east opens
  // the chest. The map has no captive.
  TestMap chest = small_map(26, "The Strongroom", '\x9F');
  chest.rows[6] = "\x9F\xB0   \xB3";
  VisitFixture v;
  v.privileged({"Sysop"});
  v.add_player(sysop_row());
  v.write_quests(quests_with(chest));
  Visit visit = v.visit({"local", "Sysop"},
                        std::string(kToEntryMenu) + "M\ry\r66yy\rQ\r\r\r\r\r");
  EXPECT_EQ(visit.exit_code, 0);
  ASSERT_TRUE(visit.showed("You have opened the treasure chest"));
  const door::Screen won = visit.screen_when("Not a scratch on you!");
  const std::string top = won.row_text(2);
  // Row 2 is the map's top edge: the corner ┌, then the edge ─ up to ┐.
  EXPECT_EQ(static_cast<unsigned char>(top.at(2)), 0xDA) << top;
  EXPECT_EQ(static_cast<unsigned char>(top.at(3)), 0xC4) << top;
  EXPECT_EQ(static_cast<unsigned char>(top.at(7)), 0xBF) << top;
}

TEST(Quest, ABrokenRecordEndsTheVisitAndLeavesThePlayerIntact) {
  VisitFixture v;
  v.privileged({"Sysop"});
  v.add_player(sysop_row());
  TestMap broken = small_map(26, "The Broken Cell", ' ');
  broken.raw_item = "\xDA\xC4\xBF\r\n\xB3 \r\n";  // no end marker, a short row
  v.write_quests(quests_with(broken));
  Visit visit = v.visit({"local", "Sysop"}, std::string(kToEntryMenu) + "M\r\r\r");
  EXPECT_EQ(visit.exit_code, 1);
  EXPECT_NE(visit.log.find("Quest record 26 is broken: the map has no end marker"), std::string::npos)
      << visit.log;
  EXPECT_TRUE(visit.showed("Please tell the sysop."));
  PlayerRow after = *v.player("Sysop");
  EXPECT_EQ(after.name, "Sysop");
  EXPECT_EQ(after.alias, "Sysop the Bold");
  EXPECT_EQ(after.exper, 2500);
  EXPECT_EQ(after.node, 0);
  EXPECT_EQ(after.day, 15);
}

}  // namespace
}  // namespace wray::test
