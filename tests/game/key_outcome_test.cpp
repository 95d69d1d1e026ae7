// A key whose step cannot open its table ends the game's key loop with the
// Outcome, which the loop hands up: the loop never ends the run itself.
#include <gtest/gtest.h>

#include <string>

#include "data/data_fixture.h"
#include "data/table_access.h"
#include "frame/outcome.h"
#include "game/game_state.h"
#include "game/map.h"
#include "game/play.h"

namespace wray::game {
namespace {

// Blanks all round the player's square (4,5), inside a frame.
const std::string kItem =
    "\xDA\xC4\xC4\xC4\xC4\xBF\r\n\xB3    \xB3\r\n\xB3    \xB3\r\n\xB3    \xB3\r\n\xC0\xC4\xC4\xC4\xC4\xD9X";

TEST(KeyOutcome, AKeyWhoseTableCannotBeOpenedEndsTheLoopWithItsOutcome) {
  for (const char* key : {"N", "H", "G"}) {  // the news, the roll of honour, the chatter board
    SCOPED_TRACE(key);
    reset_game();
    test::GameFixture g;
    for (const char* file : {"news.dbf", "hiscore.dbf", "chat.dbf"}) g.dir.write(file, std::string(700, '\x5A'));
    table_lib_init(data::tables().settings);
    data::set_door_run_settings(data::tables().settings, true);
    Game& game_now = game();
    game_now.run.game_stage = kStageEntry;
    game_now.run.roamer_met = 1;  // the roaming figure keeps out of the way
    game_now.stage.map = read_map({kItem, std::string(kItem.size(), '0'), ""}, false, 0);
    game_now.stage.pos_row = game_now.stage.prev_row = 4;
    game_now.stage.pos_col = game_now.stage.prev_col = 5;
    g.door->line().pause_ms(1).keys(key);  // after the loop clears the key buffer

    Outcome got;
    testing::internal::CaptureStderr();
    const std::optional<int> ended = g.door->run([&] { got = play_loop(game_now); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ended, std::nullopt) << "the loop ended the run itself";
    ASSERT_TRUE(got.failed());
    EXPECT_EQ(got.exit_code, data::kExitTableError);
    EXPECT_NE(got.cause.file.find(".dbf"), std::string::npos) << got.cause.file;
    EXPECT_NE(g.log().find("A table error ended the run"), std::string::npos) << g.log();
    reset_game();
  }
}

}  // namespace
}  // namespace wray::game
