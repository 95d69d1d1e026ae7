// The host link's calls as the rest of the program makes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/modules.h"
#include "frame/run_values.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

namespace lord = host::lord;

// Calls the host link's functions for a caller already loaded, and looks for their effects in
// LORD's files, the host state and the text sent. SetUp writes INFO.3 and a player.dat of two
// records, then loads both. read_info has to come first, because user_player finds the caller's
// record by the number held in the shared host state. The tests start from that state and change
// it directly where a case needs other values.
class LordcallTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    write_lord("INFO.3", "1\r\n3\r\nRIP YES\r\nFAIRY NO\r\n40\r\n");
    write_lord("player.dat", player_dat({make_player({"Dan"}, 0), make_player({"`4Red`0Knight", 0, 0, 1, 1}, 1)}));
    ASSERT_EQ(run([] {
                end_run_on_failure(host::read_info());
                end_run_on_failure(host::user_player());
              }),
              std::nullopt);
  }
};

// The caller's number 1 decides what is touched: out.1 goes while out.0 stays, and the online byte
// is looked up 236 bytes into player.dat, where record 1 starts. The fifth line of INFO.3 turns
// from 40 into 33, the time left.
TEST_F(LordcallTest, CleanupFreesTheRecordAndWritesTheDropFileBack) {
  write_lord("out.1", "In the Murkdelve\r\n");
  write_lord("out.0", "another player's\r\n");
  door_control().time_left = 33;
  ASSERT_EQ(run([] { host::leave_lord(); }), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(lord_path("out.1")));
  EXPECT_TRUE(std::filesystem::exists(lord_path("out.0")));
  EXPECT_EQ(read_lord("player.dat")[236 + lord::kOnline], 0);
  EXPECT_EQ(read_lord("INFO.3").rfind("1\r\n3\r\nRIP YES\r\nFAIRY NO\r\n33\r\n`4Red`0Knight\r\n", 0), 0u);
  EXPECT_NE(door_log().find("QUITTIN TIME: Write to info_x on exit."), std::string::npos);
  // Without an out file nothing is reported.
  ASSERT_EQ(run([] { host::leave_lord(); }), std::nullopt);
}

TEST_F(LordcallTest, LordFormWordsDoNothingInOtherForms) {
  run_values().igm_mode = false;
  write_lord("out.1", "x");
  // With INFO.3 gone beforehand, a write by one of the calls below would show as the file's
  // return.
  std::filesystem::remove(lord_path("INFO.3"));
  for (void (*call)() : {host::leave_lord, host::write_info_for_lord, host::jot_lord_mail,
                          host::save_horse_for_lord, host::save_fairy_for_lord,
                          host::show_lord_charm, host::use_lord_terminal_modes}) {
    call();
  }
  EXPECT_TRUE(std::filesystem::exists(lord_path("out.1")));
  EXPECT_FALSE(std::filesystem::exists(lord_path("INFO.3")));
  EXPECT_EQ(door->sent().find("Charm"), std::string::npos);
}

TEST_F(LordcallTest, SmallWords) {
  host::HostState& host = host::host_state();
  host.other = make_player({"Ann", 5}, 4);
  EXPECT_EQ(host::other_player_sex(), 2);
  host.other = make_player({"Al", 0}, 4);
  EXPECT_EQ(host::other_player_sex(), 1);

  host.earnings.horse = 1;
  host.earnings.fairy = 1;
  host::save_horse_for_lord();
  host::save_fairy_for_lord();
  EXPECT_EQ(get_i16(host.player, lord::kHorse), 1);
  EXPECT_TRUE(host.info.fairy);

  set_i16(host.player, lord::kCharm, 17);
  ASSERT_EQ(run([] { host::show_lord_charm(); }), std::nullopt);
  EXPECT_NE(door->sent().find("Charm: "), std::string::npos);
  EXPECT_EQ(door->row(door->cursor_row()).substr(0, 9), "Charm: 17");

  // Both start false, so finding them true afterwards shows that the call set them.
  door_control().ansi = false;
  door_control().rip = false;
  host::use_lord_terminal_modes();
  EXPECT_TRUE(door_control().ansi);
  EXPECT_TRUE(door_control().rip);
}

TEST_F(LordcallTest, ConvertnameMakesTheDisplayName) {
  host::make_display_name();
  EXPECT_EQ(host::host_state().display_name, "`r`Red`b g`Knight");
  // Ten two-character codes fill the name field, and each takes five characters on average in the
  // display form: 10 * 5 = 50.
  set_text(host::host_state().player, lord::kName, "`!`!`!`!`!`!`!`!`!`!");  // 20 characters, 50 out
  host::make_display_name();
  EXPECT_EQ(host::host_state().display_name.size(), 50u);
}

}  // namespace
}  // namespace wray::test
