// The map checker on small hand-made maps: a sound quest, and the ways a
// map goes wrong (a key behind its own door, water without a horse, a chest
// without its key, a walled-off captive, and broken structure).
#include <gtest/gtest.h>

#include "content/map_checker.h"

namespace wray::content {
namespace {

// A sound little quest: the key lies in the open, the captive behind the
// locked door of a small room (zone 1).
const std::vector<std::string> kQuest = {
    "┌──────────────────┐",
    "│☼@@@@@@@ ROZAZUDA │",
    "│                  │",
    "│      ┌───\\───┐   │",
    "│      │   ☺   │   │",
    "│      └───────┘   │",
    "    ¶              │",
    "│                  │",
    "└──────────────────┘",
};

std::string replace_in(std::string row, const std::string& from, const std::string& to) {
  const std::size_t at = row.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) row.replace(at, from.size(), to);
  return row;
}

// Builds the source text; the room's inside is zone 1, opened by any door
// in row 4, and hazards get the phase digit given.
std::string quest_source(const std::vector<std::string>& rows, char phase = '3') {
  std::string text = "# a comment before the record\nnumber: 5\nname: Test Vault\nart: 1\nmap:\n";
  for (const auto& r : rows) text += r + "\n";
  text += "zones:\n";
  for (std::size_t r = 0; r < rows.size(); ++r)
    text += r == 4 ? std::string("00000000111111100000\n") : std::string(20, '0') + "\n";
  text += "links:\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line(20, ' ');
    if (r == 3) line[11] = '1';
    if (r == 2) line.assign(20, phase);
    text += line + "\n";
  }
  return text;
}

MapSource parse(const std::string& text) {
  std::vector<std::string> errors;
  MapSource m = parse_map(text, "test.map", errors);
  for (const auto& e : errors) ADD_FAILURE() << e;
  return m;
}

std::string joined(const std::vector<std::string>& problems) {
  std::string all;
  for (const auto& p : problems) all += p + "; ";
  return all;
}

TEST(MapChecker, ASoundQuestPasses) {
  std::vector<std::string> rows = kQuest;
  const MapSource m = parse(quest_source(rows));
  EXPECT_EQ(m.width(), 20);
  EXPECT_EQ(m.rows(), 9);
  EXPECT_EQ(m.art, 1);
  EXPECT_TRUE(check_structure(m).empty()) << joined(check_structure(m));
  EXPECT_TRUE(check_play(m).empty()) << joined(check_play(m));
}

// Each broken map: how it is made from the sound one, and what must be said.
struct Broken {
  const char* what;
  int row;
  const char* from;
  const char* to;
  int row2;  // a second change, or -1
  const char* from2;
  const char* to2;
  bool breaks_structure;
  bool breaks_play;
};

const Broken kBroken[] = {
    {"key behind its own door", 4, "│   ☺", "│ ¶ ☺", 6, "¶", " ", false, true},
    {"walled-off captive", 3, "\\", "─", 6, "¶", " ", true, true},
    {"water without a horse", 3, "\\", "~", 6, "¶", " ", true, true},
    {"chest without its key", 4, "☺", "░", -1, "", "", true, true},
    {"gap in the outer wall", 8, "└─", "└ ", -1, "", "", true, false},
    {"two captives", 7, "│ ", "│☺", -1, "", "", true, false},
    {"a letter missing", 1, "U", " ", -1, "", "", true, false},
    {"figure over the floor", 1, "@@@@@@@ ", "@@@@@@  ", -1, "", "", true, false},
    {"unknown symbol", 2, "│ ", "│Q", -1, "", "", true, false},
    {"no corner ending the first row", 0, "┐", "─", -1, "", "", true, false},
    {"a room's side wall out of line", 4, "☺   │   │", "☺    │  │", -1, "", "", true, false},
};

TEST(MapChecker, FindsWhatIsBroken) {
  for (const Broken& b : kBroken) {
    std::vector<std::string> rows = kQuest;
    rows[b.row] = replace_in(rows[b.row], b.from, b.to);
    if (b.row2 >= 0) rows[b.row2] = replace_in(rows[b.row2], b.from2, b.to2);
    const MapSource m = parse(quest_source(rows));
    EXPECT_EQ(!check_structure(m).empty(), b.breaks_structure) << b.what << ": " << joined(check_structure(m));
    if (b.breaks_play) {
      EXPECT_FALSE(check_play(m).empty()) << b.what;
    }
  }
}

// The fixes of the broken maps win again: the checker is not just refusing.
struct Fixed {
  const char* what;
  int row;
  const char* from;
  const char* to;
  int row2;
  const char* from2;
  const char* to2;
};

const Fixed kFixed[] = {
    {"water with the horse first", 3, "\\", "~", 6, "¶", "Ω"},
    {"chest with its key outside", 4, "☺", "░", 7, "│ ", "│ƒ"},
};

TEST(MapChecker, TheFixesWin) {
  for (const Fixed& f : kFixed) {
    std::vector<std::string> rows = kQuest;
    rows[f.row] = replace_in(rows[f.row], f.from, f.to);
    rows[f.row2] = replace_in(rows[f.row2], f.from2, f.to2);
    const MapSource m = parse(quest_source(rows));
    EXPECT_TRUE(check_play(m).empty()) << f.what << ": " << joined(check_play(m));
  }
}

// A row of hazards across the map: crossable only when the clock opens it.
TEST(MapChecker, HazardsMustOpenAtSomeClockValue) {
  std::vector<std::string> rows = kQuest;
  rows[2] = "│▲▲▲▲▲▲▲▲▲▲▲▲▲▲▲▲▲▲│";
  rows[4] = replace_in(rows[4], "☺", " ");
  rows[1] = replace_in(rows[1], "ROZAZUDA │", "ROZAZUDA☺│");
  const struct {
    char phase;
    bool structure_ok;
    bool winnable;
  } cases[] = {{'0', false, false}, {'3', true, true}, {'7', false, true}};
  for (const auto& c : cases) {
    const MapSource m = parse(quest_source(rows, c.phase));
    EXPECT_EQ(check_structure(m).empty(), c.structure_ok) << c.phase << ": " << joined(check_structure(m));
    EXPECT_EQ(check_play(m).empty(), c.winnable) << c.phase << ": " << joined(check_play(m));
  }
}

TEST(MapChecker, DoorsAndHazardsNeedTheirLinks) {
  std::vector<std::string> rows = kQuest;
  rows[7] = replace_in(rows[7], "│ ", "│Ö");
  std::string text = quest_source(rows);
  const MapSource m = parse(text);  // the zombie's link is blank
  EXPECT_NE(joined(check_structure(m)).find("phase digit"), std::string::npos);

  // Short and missing link rows are blank; a wider one is refused.
  std::string short_links = quest_source(kQuest);
  short_links.replace(short_links.find("           1        "), 20, "           1");
  EXPECT_TRUE(check_structure(parse(short_links)).empty()) << joined(check_structure(parse(short_links)));
  std::string wide_links = quest_source(kQuest);
  wide_links.replace(wide_links.find("           1        "), 20, "           1         ");
  EXPECT_FALSE(check_structure(parse(wide_links)).empty());

  std::string no_zone = quest_source(kQuest);
  no_zone.replace(no_zone.find("           1       "), 19, std::string(19, ' '));
  EXPECT_NE(joined(check_structure(parse(no_zone))).find("opens no other zone"), std::string::npos);
}

const std::vector<std::string> kEntry = {
    "┌────────────┐",
    "│            │",
    "│   ▓▓▓▓     │",
    "│   ▓  ▓  /  │",
    "│   ▓▓▓▓     │",
    "│            │",
    "└────────────┘",
};

TEST(MapChecker, EntryMapsNeedAPitTheBlanksReach) {
  std::string text = "number: 91\nname: Test Cave\nmap:\n";
  for (const auto& r : kEntry) text += r + "\n";
  MapSource open = parse(text);
  EXPECT_TRUE(check_structure(open).empty()) << joined(check_structure(open));
  EXPECT_TRUE(check_play(open).empty()) << joined(check_play(open));
  EXPECT_FALSE(check_room(open).empty());  // far too small for the scattered items

  std::vector<std::string> walled = kEntry;
  walled[2] = "│   ▓▓▓▓▓▓▓▓▓│";
  walled[3] = "│   ▓  ▓▓/ ▓▓│";
  walled[4] = "│   ▓▓▓▓▓▓▓▓▓│";
  text = "number: 92\nname: Test Cave\nmap:\n";
  for (const auto& r : walled) text += r + "\n";
  EXPECT_NE(joined(check_play(parse(text))).find("reach the pit"), std::string::npos);

  text = "number: 93\nname: Test Cave\nart: 2\nmap:\n";
  for (const auto& r : kEntry) text += r + "\n";
  EXPECT_FALSE(check_structure(parse(text)).empty());  // art belongs to quest maps
}

TEST(MapChecker, RoomCountsBlanksLeftOfTheLastThreeColumns) {
  std::string text = "number: 52\nname: Pantry\nmap:\n┌────────┐\n";
  for (int r = 0; r < 12; ++r) text += "│        │\n";
  text += "└────────┘\n";
  const MapSource m = parse(text);
  EXPECT_TRUE(is_placement_cell(m, 1, 1));
  EXPECT_TRUE(is_placement_cell(m, 1, 6));
  EXPECT_FALSE(is_placement_cell(m, 1, 7));  // screen column 10 = map_width
  EXPECT_FALSE(is_placement_cell(m, 0, 1));  // a wall
  EXPECT_NE(joined(check_room(m)).find("72 blank cells for 49 items"), std::string::npos);
}

}  // namespace
}  // namespace wray::content
