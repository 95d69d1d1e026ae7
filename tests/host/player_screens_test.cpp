// The caller's views of LORD's players: the name search of the mail, the
// list of players and the caller's own statistics.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/modules.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "host/lord_colours.h"
#include "host/player_screens.h"
#include "host/player_search.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

namespace lord = host::lord;

// Each case gives a record's name, its index and the wanted text; the last two arguments are the
// caller's own name and record number. A match is a case-blind substring of the stored name. An
// empty wanted text lets a record through unless another rule bars it, as for the name X or the
// caller.
TEST(NameSearch, WhichRecordsAreOffered) {
  struct Case {
    const char* name;
    int index;
    const char* wanted;
    bool offered;
  };
  const Case cases[] = {
      {"Dan", 1, "an", true},          {"ANNA", 2, "an", true},
      {"Dan", 1, "AN", true},          {"Bob", 3, "an", false},
      {"X", 4, "", false},             {"`4Red`0Knight", 5, "", true},
      {"`4Red`0Knight", 5, "red", true}, {"`4Red`0Knight", 5, "redk", false},  // the codes stay in the name
      {"Me", 6, "", false},            // the caller's own name
      {"Other", 0, "", false},         // the caller's own record number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::search_offers(make_player({c.name}, 1), c.index, c.wanted, "Me", 0), c.offered)
        << c.name << " / " << c.wanted;
  }
}

// A screen row made of texts starting at the given columns.
std::string at_columns(const std::vector<std::pair<int, std::string>>& parts) {
  std::string row;
  for (const auto& [column, text] : parts) {
    // Columns count from 1, so the row is padded to column - 1 characters before the text is
    // added. Parts must come in ascending order, because resize would cut a row that already
    // reaches past the column. The 12 characters of "M   Player34" are padded to 26, so the
    // experience starts in column 27.
    row.resize(static_cast<std::size_t>(column - 1), ' ');
    row += text;
  }
  return row;
}

// Puts the same players in player.dat and the caller's record in the host state, so a screen finds
// matching data wherever it looks. Tests then feed keys to the door line, run one screen and read
// back what was sent or what stands on the rows.
class ScreensTest : public HostTest {
 protected:
  // The caller is an index into players and doubles as the record number. It must be in range, as
  // the lookup below has no check.
  void use_players(const std::vector<PlayerFields>& players, int caller) {
    std::vector<host::LordPlayer> records;
    for (unsigned i = 0; i < players.size(); ++i) records.push_back(make_player(players[i], i));
    write_lord("player.dat", player_dat(records));
    host::HostState& host = host::host_state();
    host.info.record_number = static_cast<std::int16_t>(caller);
    // This is a copy: what a test later sets in host.player changes neither records nor
    // player.dat.
    host.player = records[static_cast<std::size_t>(caller)];
    host.player_loaded = true;
  }
  std::string temp_copy() const { return game_path("TEMP" + std::to_string(host::record_number())); }
};

TEST_F(ScreensTest, TheSearchOffersDanAndAnnaAsLordAndLady) {
  use_players({{"Me"}, {"X"}, {"Dan", 0}, {"Bob"}, {"ANNA", 5}, {"Xan"}}, 0);
  // One key for each offer. Of the six records, "an" matches numbers 2, 4 and 5, so the keys
  // refuse Dan, refuse ANNA and take Xan.
  door->line().keys("nny");
  int picked = -1;
  // run gives an exit code when the call ended the program; nullopt means it came back normally.
  ASSERT_EQ(run([&] { picked = host::find_host_player("an"); }), std::nullopt);
  // The result is a yes or no, not a record number. The record chosen is left in the host state as
  // other_number and other.
  EXPECT_EQ(picked, 1);
  const std::string sent = door->sent();
  const auto dan = sent.find("Lord");
  const auto anna = sent.find("Lady");
  ASSERT_NE(dan, std::string::npos);
  ASSERT_NE(anna, std::string::npos);
  // The titles follow the sex field, 0 for Lord and 5 for Lady, and their order in the output
  // shows that records are offered in file order.
  EXPECT_LT(dan, anna);
  EXPECT_NE(sent.find("Dan"), std::string::npos);
  EXPECT_NE(sent.find("ANNA"), std::string::npos);
  EXPECT_EQ(host::host_state().other_number, 5);  // Dan and ANNA refused, Xan taken
  EXPECT_EQ(host::record_name(host::host_state().other), "Xan");
  EXPECT_FALSE(std::filesystem::exists(temp_copy()));
}

TEST_F(ScreensTest, ASearchWithoutAChoiceEndsInTheRealmMessage) {
  // The caller is record 1 here, so Dan is the one record that can be offered, and refusing him
  // leaves nobody.
  use_players({{"Dan"}, {"Me"}}, 1);
  door->line().keys("n ");
  int picked = -1;
  ASSERT_EQ(run([&] { picked = host::find_host_player(""); }), std::nullopt);
  // picked starts at -1, so a 0 shows that the search itself reported no choice.
  EXPECT_EQ(picked, 0);
  EXPECT_NE(door->sent().find("That person must not be in the realm."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(temp_copy()));
}

TEST_F(ScreensTest, JotSendsMailToThePlayerPicked) {
  use_players({{"Me"}, {"`2Dan"}}, 0);
  // The keys are the partial name, y to accept Dan, one line of text, and an empty line that ends
  // the mail.
  door->line().keys("dan\ryhi\r\r").hold_open();
  ASSERT_EQ(run([] { host::jot_lord_mail(); }), std::nullopt);
  // The mail file carries the number of the record picked, 1, and the line is stored with a colour
  // code, two spaces and a CR LF ending.
  EXPECT_NE(read_lord("mail1.dat").find("`%  hi\r\n"), std::string::npos);
  EXPECT_NE(door->sent().find("Name or partial name or ENTER to go through list: "), std::string::npos);
  EXPECT_NE(door->sent().find("...."), std::string::npos);  // the four dots of the pause
}

// Forty listed players make pages of 17, 17 and 6: Player0 to 16, Player17 to 33 and Player34 to
// 39. If the two records inserted below were counted, these borders would move and the checks on
// Player16 and Player33 would fail.
TEST_F(ScreensTest, FortyPlayersPauseAfter17And34) {
  std::vector<PlayerFields> players;
  // The fields are name, sex, experience and level. Player34 is even, so M, with 34 * 1000 =
  // 34,000 experience and level 34 % 12 = 10.
  for (int i = 0; i < 40; ++i) players.push_back({"Player" + std::to_string(i), i % 2 ? 5 : 0, 1000 * i, i % 12});
  players.insert(players.begin() + 5, {"X"});      // deleted: no line, no count
  players.insert(players.begin() + 20, {""});      // empty: the same
  players[0].online = 1;
  use_players(players, 0);
  door->line().keys("ab");  // one key for each pause
  // After the two keys there is nothing but the hang-up, so a third wait for a key would find the
  // line gone.
  door->line().hang_up();
  ASSERT_EQ(run([] { host::list_host_players(); }), std::nullopt);
  const std::string sent = door->sent();
  const auto first_pause = sent.find("Any Key");
  // If no pause was sent, npos + 1 wraps to 0 and this search fails as well, so the one assertion
  // below covers both.
  const auto second_pause = sent.find("Any Key", first_pause + 1);
  ASSERT_NE(second_pause, std::string::npos);
  EXPECT_EQ(sent.find("Any Key", second_pause + 1), std::string::npos);
  const auto p16 = sent.find("Player16");
  const auto p17 = sent.find("Player17");
  const auto p33 = sent.find("Player33");
  const auto p34 = sent.find("Player34");
  EXPECT_LT(p16, first_pause);
  EXPECT_GT(p17, first_pause);
  EXPECT_LT(p33, second_pause);
  EXPECT_GT(p34, second_pause);
  // The last page: players 34 to 39 on rows 4 to 9.
  EXPECT_EQ(door->row(1), "List Players");
  EXPECT_EQ(door->row(3), "       Name                    Experience    Level");
  // Experience is right-aligned in 12 columns from column 27 and the level in two from column 45.
  EXPECT_EQ(door->row(4), at_columns({{1, "M   Player34"}, {27, "      34,000"}, {45, "10"}}));
  EXPECT_EQ(door->row(9).substr(0, 12), "F   Player39");
  EXPECT_EQ(door->row(10), "");
  // The list reads its records through the host state's other player and leaves the last one
  // there.
  EXPECT_EQ(host::record_name(host::host_state().other), "Player39");
  EXPECT_FALSE(std::filesystem::exists(temp_copy()));
}

TEST_F(ScreensTest, AListLineShowsSexNameExperienceLevelAndOnline) {
  use_players({{"`4Red`0Knight", 0, 1234567, 12, 1}, {"Me", 5, 5, 1}}, 1);
  ASSERT_EQ(run([] { host::list_host_players(); }), std::nullopt);
  EXPECT_EQ(door->row(4), at_columns({{1, "M   RedKnight"}, {27, "   1,234,567"}, {45, "12"}, {51, "Online"}}));
  EXPECT_EQ(door->attr_at(4, 1), 9);
  // Colour codes take up no column: Red fills columns 5 to 7 and Knight starts in column 8.
  EXPECT_EQ(door->attr_at(4, 5), 4);   // `4: red
  EXPECT_EQ(door->attr_at(4, 8), 10);  // `0: bright green
  EXPECT_EQ(door->attr_at(4, 27), 15);
  EXPECT_EQ(door->attr_at(4, 45), 11);
  EXPECT_EQ(door->attr_at(4, 51), 0x84);  // flashing red
  EXPECT_EQ(door->row(5), at_columns({{1, "F   Me"}, {27, "           5"}, {45, " 1"}}));
  // The sex letter has its own colour, 13 for F against 9 for M.
  EXPECT_EQ(door->attr_at(5, 1), 13);
}

TEST_F(ScreensTest, TheStatsScreenByClassAndPrivilege) {
  use_players({{"`4Red`0Knight"}}, 0);
  host::HostState& host = host::host_state();
  host::LordPlayer& p = host.player;
  set_text(p, lord::kRealName, std::string(60, 'R'));  // longer than its field
  // The field's first byte is its length. It now claims 70 characters where the field has room for
  // 50, so the screen has to limit the count itself.
  set_u8(p, lord::kRealName.offset, 70);
  set_text(p, lord::kWeaponName, "Long Sword");
  set_text(p, lord::kArmourName, "Leather");
  set_i32(p, lord::kGold, 1234567);
  set_i32(p, lord::kBank, -1234);
  set_i16(p, lord::kHorse, 1);
  set_u8(p, lord::kClass, 2);
  set_u8(p, lord::kSkillMystical, 9);
  set_u8(p, lord::kUsesMystical, 3);
  host.info.fairy = true;
  host::make_display_name();
  ASSERT_EQ(run([] { host::show_host_stats(false); }), std::nullopt);
  EXPECT_EQ(door->row(1), "RedKnight's Stats...");
  // The screen has two halves: the left one fills the first 34 characters and the right one starts
  // at offset 34.
  EXPECT_EQ(door->row(6).substr(0, 24), "Gold In Hand : 1,234,567");
  EXPECT_EQ(door->row(6).substr(34), "Gold in Bank      : -1,234");
  EXPECT_EQ(door->row(7).substr(0, 25), "Weapon       : Long Sword");
  EXPECT_EQ(door->row(11), std::string("Mystical Skills: 9") + std::string(16, ' ') + "Mystical Uses Left: 3");
  // 34 spaces and the 11 characters of the label leave 80 - 45 = 35 columns for the name.
  EXPECT_EQ(door->row(13), std::string(34, ' ') + "Real Name: " + std::string(35, 'R'));  // 50, cut at column 80
  EXPECT_EQ(door->row(16).substr(34), "Has a Horse");
  EXPECT_EQ(door->row(17).substr(34), "Has a Fairy");
  // The plain view ends above this row; the privileged view further down writes here.
  EXPECT_EQ(door->row(18), "");

  set_u8(p, lord::kClass, 0);
  ASSERT_EQ(run([] { host::show_host_stats(true); }), std::nullopt);
  // Class 0 has no skill line, although the mystical values set above are still in the record.
  EXPECT_EQ(door->row(11), "");
  // The label has 15 characters, so 16 take in just the first digit of the number.
  EXPECT_EQ(door->row(13).substr(0, 16), "Weapon Number: " + std::to_string(get_i16(p, lord::kWeaponNumber)).substr(0, 1));
  EXPECT_EQ(door->row(18).substr(0, 13), "Seen Bard  : ");
  EXPECT_EQ(door->row(18).substr(34), "Player is offline");
  EXPECT_EQ(door->row(19).substr(34), "Hasn't Flirted with Player");
}

TEST(LordColours, CodesBecomeDoorSequences) {
  // A plain letter pair or letter names the dark colour and a leading b makes it bright: code 2
  // gives g, code 0 gives b g.
  const std::pair<const char*, const char*> cases[] = {
      {"`4Red`0Knight", "`r`Red`b g`Knight"},
      {"`1`2`3`5`6`7`8`9", "`bl``g``c``m``y``w``gr``b bl`"},
      {"`!`@`#`$`%", "`b c``b r``b m``b y``b w`"},
      {"a`zb", "ab"},          // an unknown code is dropped with its character
      {"end`", "end"},         // so is a backquote at the very end
      {"plain", "plain"},
      {"", ""},
  };
  // In this loop lord and door are the two texts of a pair, and lord hides the namespace alias.
  for (const auto& [lord, door] : cases) EXPECT_EQ(host::convert_lord_colours(lord), door) << lord;
}

}  // namespace
}  // namespace wray::test
