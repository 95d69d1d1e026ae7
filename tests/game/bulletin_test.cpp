// The score bulletins: their bytes, the aliases as written there, a missing
// bulletin directory, a bulletin that cannot be written, and two nodes
// writing at once.
#include "game/bulletin.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/dosfs.h"
#include "score_fixture.h"

namespace wray::test {
namespace {

// "\n" as DOS text writes it.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Each line feed gets a carriage return before it, so "a\nb" becomes "a\r\nb". The input must
    // hold bare line feeds, as a text already in DOS form would get a second carriage return.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The title and its line feed take 32 bytes and the ruled line with its own takes 78.
// NoPlayersGivesTheHeadingAlone cuts the ruled line out by these numbers, so a change of wording
// here must be followed there.
const std::string kPlainHead =
    "Wraylen of the Murkdelve Scores\n"
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n"
    "Sex   Quests  Experience   Knight\n\n";

struct BulletinTest : testing::Test, ScoreFixture {
  BulletinTest() {
    path_settings().bulletin_dir = game + "BULL/";
    os::make_dir(game + "BULL");
  }
  std::string bulletin(const char* name) { return dir.read(std::string("BULL/") + name); }
};

TEST(BulletinAlias, ColourCodesAndControlBytesAreLeftOut) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  // Trailing blanks of the stored name go, yet "Odd " keeps the blank that stood before its
  // backquote. An escape sequence loses only its escape byte, so "[2J" stays as text. The
  // 25-character limit keeps the X of "XYZ" and drops the rest. The Bell literal is split in two
  // because the "a" of "and" would otherwise be read as another hex digit of \x07.
  const Case cases[] = {
      {"`b r`Red`b w`Knight", "RedKnight"},
      {"Plain Name      ", "Plain Name"},
      {"Odd `quote", "Odd "},                        // an unpaired backquote hides the rest
      {"Bell\x07" "and\x1b[2J\x7f!", "Belland[2J!"},   // no byte below 32, no 127
      {"Twenty-five characters!!XYZ", "Twenty-five characters!!X"},
      {"Cut inside `b r` a code`", "Cut inside  a code"},
      {"\xe9l\xe8ve", "\xe9l\xe8ve"},               // code page 437 letters stay
  };
  for (const Case& c : cases) EXPECT_EQ(game::bulletin_alias(c.stored), c.shown) << c.stored;
}

TEST_F(BulletinTest, TenPlayersByteForByteInBothKinds) {
  // Twelve players in no order; the best one is deleted and never listed.
  const ScorePlayer players[] = {
      {"N1", "Alpha", 900, 1, 3, 7},
      {"N2", "`b r`Red`b w`Knight", 1200, 2, 12, 40},
      {"N3", "Nobody Knows", 800, 0, 1, 2},
      {"N4", "Deleted Best", 99999, 1, 9, 9, 0, 6, 15, true},
      {"N5", "Echo", 700, 1, 0, 1},
      {"N6", "Foxtrot", 600, 2, 0, 0},
      {"N7", "Golf", 500, 1, 100, 999},
      {"N8", "Hotel", 400, 1, 1, 1},
      {"N9", "India", 300, 2, 2, 2},
      {"N10", "Juliet", 2000000000, 1, 5, 5},
      {"N11", "Kilo", 100, 1, 1, 1},
      {"N12", "Lima", 50, 1, 1, 1},
  };
  // Of the twelve, the deleted record is passed over and eleven remain; the list holds ten, so
  // Lima with 50 falls off the end. Adding them out of order shows that the rows are sorted by
  // experience and not by entry.
  for (const ScorePlayer& p : players) add_player(p);
  be_caller("N6");

  ASSERT_TRUE(game::write_bulletin_file(game::kBulletinPlain));
  // The numbers are right-aligned, and 2000000000 fills the experience column to its full ten
  // digits. A player of sex 0 has no letter and no blanks in its place, so that row starts two
  // columns further left.
  const std::string rows[] = {
      " M    5/  5   2000000000   Juliet\n",
      " F   12/ 40         1200   RedKnight\n",
      " M    3/  7          900   Alpha\n",
      "    1/  2          800   Nobody Knows\n",
      " M    0/  1          700   Echo\n",
      " F    0/  0          600   Foxtrot\n",
      " M  100/999          500   Golf\n",
      " M    1/  1          400   Hotel\n",
      " F    2/  2          300   India\n",
      " M    1/  1          100   Kilo\n",
  };
  std::string plain = kPlainHead;
  for (const std::string& r : rows) plain += r;
  EXPECT_EQ(bulletin("WRAYBULL.ASC"), crlf(plain));

  ASSERT_TRUE(game::write_bulletin_file(game::kBulletinAnsi));
  const std::string ansi = bulletin("WRAYBULL.ANS");
  // Men's rows are set to colour 34 and women's to 31. A row of sex 0 brings no colour code, so
  // Nobody Knows is shown in the colour left by Alpha's row.
  const std::string ansi_head =
      "\x1b[?7h\x1b[40m\x1b[2J\x1b[0;1;35mWraylen of the Murkdelve Scores\r\n\x1b[30m"
      "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n"
      "\x1b[36mSex   Quests  Experience   Knight\r\n\r\n"
      "\x1b[34m M    5/  5   2000000000   Juliet\r\n"
      "\x1b[31m F   12/ 40         1200   RedKnight\r\n"
      "\x1b[34m M    3/  7          900   Alpha\r\n"
      "    1/  2          800   Nobody Knows\r\n";
  EXPECT_EQ(ansi.substr(0, ansi_head.size()), ansi_head);
  const std::string last = "\x1b[34m M    1/  1          100   Kilo\r\n";
  EXPECT_EQ(ansi.substr(ansi.size() - last.size()), last);

  // The caller's record is current again, in name order.
  EXPECT_EQ(trimmed(data::tables().players.name), "N6");
  // This seek moves the table off the caller's record, so it has to come after the check for N6.
  EXPECT_EQ(table_seek(data::tables().players.table, "N11"), kTableOk) << "name order";
  EXPECT_NE(log().find("Creating ASCII Bulletin."), std::string::npos);
  EXPECT_NE(log().find("Creating ANSI Bulletin."), std::string::npos);
}

TEST_F(BulletinTest, NoPlayersGivesTheHeadingAlone) {
  // The only record is marked deleted, so the table is not empty but has nothing to list.
  add_player({"Gone", "Gone", 10, 1, 1, 1, 0, 6, 15, true});
  write_bulletin(1);
  write_bulletin(2);
  EXPECT_EQ(bulletin("WRAYBULL.ASC"), crlf(kPlainHead));
  // The ANSI heading is the plain one with colour codes put in: substr(32, 78) takes the ruled
  // line and its line feed out of kPlainHead.
  EXPECT_EQ(bulletin("WRAYBULL.ANS"),
            crlf("\x1b[?7h\x1b[40m\x1b[2J\x1b[0;1;35mWraylen of the Murkdelve Scores\n\x1b[30m" +
                 kPlainHead.substr(32, 78) + "\x1b[36mSex   Quests  Experience   Knight\n\n"));
}

TEST_F(BulletinTest, AnOldBulletinOfAnotherCaseIsReplacedAndNoWorkFileStays) {
  dir.write("BULL/wraybull.asc", "old\r\n");
  ASSERT_TRUE(game::write_bulletin_file(game::kBulletinPlain));
  // Comparing the whole directory proves three things at once: the old lower-case spelling is
  // kept, no second file stands beside it in capitals, and no work file is left.
  EXPECT_EQ(os::find_files(game + "BULL", "*"), std::vector<std::string>{"wraybull.asc"});
  EXPECT_EQ(bulletin("wraybull.asc"), crlf(kPlainHead));
}

TEST_F(BulletinTest, NoBulletinDirectoryWritesNothing) {
  path_settings().bulletin_dir.clear();
  add_player({"A", "A", 1});
  write_bulletin(1);
  write_bulletin(2);
  EXPECT_TRUE(os::find_files(game + "BULL", "*").empty());
  EXPECT_TRUE(os::find_files(game, "WRAYBULL*").empty());
  const std::string empty_line = "Bulletin path in setup.fil empty. No bulletin created.";
  const std::string l = log();
  const auto first = l.find(empty_line);
  ASSERT_NE(first, std::string::npos);
  // The message does not name the kind of bulletin, so the search starts again one character past
  // the first find to show that it was logged twice.
  EXPECT_NE(l.find(empty_line, first + 1), std::string::npos) << "once for each kind";
}

TEST_F(BulletinTest, ABulletinThatCannotBeWrittenTellsTheSysopAndTheCleanUpGoesOn) {
  path_settings().bulletin_dir = game + "NO/SUCH/DIR/";
  testing::internal::CaptureStderr();
  bool saved = false;
  // run gives back an exit code when the visit ends early, so nullopt together with saved shows
  // that neither failure stopped the steps that follow.
  std::optional<int> ended = door->run([&] {
    write_bulletin(1);
    write_bulletin(2);
    saved = true;  // the clean-up's next step, saving the caller's record
  });
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ended, std::nullopt);
  EXPECT_TRUE(saved);
  for (const char* name : {"WRAYBULL.ANS", "WRAYBULL.ASC"}) {
    const std::string path = game + "NO/SUCH/DIR/" + name;
    EXPECT_NE(console.find("Shared open of " + path + " failed!\nNotify the sysop!\n\n\r"),
              std::string::npos)
        << console;
  }
  const std::string l = log();
  const auto first = l.find("Shared open of bull_file failed.");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(l.find("Shared open of bull_file failed.", first + 1), std::string::npos);
}

TEST_F(BulletinTest, AFailedRenameLeavesNoWorkFile) {
  // A file cannot be renamed over a directory, so the write gets as far as its last step and fails
  // there. The directory itself is still in place afterwards; the empty list below holds because
  // find_files does not report it.
  os::make_dir(game + "BULL/WRAYBULL.ANS");  // a directory where the bulletin goes
  testing::internal::CaptureStderr();
  EXPECT_FALSE(game::write_bulletin_file(game::kBulletinAnsi));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Notify the sysop!"), std::string::npos);
  EXPECT_TRUE(os::find_files(game + "BULL", "*").empty());
}

// Two nodes with tables of their own write into one bulletin directory as
// fast as they can while a reader keeps reading: every bulletin read is one
// of the two whole bulletins.
TEST(BulletinNodes, TwoNodesWritingAtOnceNeverMixABulletin) {
  TempDir shared;
  const std::string bull = shared.path() + "/";
  std::string expected[2];
  std::string dirs[2];
  for (int node = 0; node < 2; ++node) {
    ScoreFixture f;
    for (int i = 0; i < 10; ++i) {
      // The two nodes differ in every row: another letter in the alias, another sex and one point
      // of experience, such as 10000 against 10001 for P9. The alias of 21 characters stays below
      // the limit of 25, so its closing digit is shown.
      add_player({"P" + std::to_string(i), std::string(20, static_cast<char>('a' + node)) +
                  std::to_string(i), 1000L * (i + 1) + node, 1 + node, i, i});
    }
    dirs[node] = f.game;
    path_settings().bulletin_dir = bull;
    ASSERT_TRUE(game::write_bulletin_file(game::kBulletinAnsi));
    // Both nodes write to the same name, so the bytes must be read before the next round replaces
    // them.
    expected[node] = shared.read("WRAYBULL.ANS");
    // Keep the filled directory for the child: move it out of the fixture.
    const std::string keep = bull + "node" + std::to_string(node);
    // The order matters: the tables are let go before their directory moves, and an empty
    // directory then takes the old path, which the fixture still holds until the end of this
    // round.
    data::reset_tables();
    ASSERT_TRUE(os::rename_file(f.dir.path(), keep));
    ASSERT_TRUE(os::make_dir(f.dir.path()));
    dirs[node] = keep + "/";
  }
  // If both bulletins were alike, a mixture of them could not be told from a whole one.
  ASSERT_NE(expected[0], expected[1]);

  constexpr int kWrites = 300;
  pid_t children[2];
  for (int node = 0; node < 2; ++node) {
    children[node] = ::fork();
    ASSERT_GE(children[node], 0);
    if (children[node] == 0) {
      // The child builds its own door, settings and tables after the fork, so the two nodes share
      // no open table and meet only in the bulletin directory.
      door::DoorHarness line;
      reset_path_settings();
      path_settings().game_dir = dirs[node];
      path_settings().bulletin_dir = bull;
      run_values().node_number = node + 1;
      data::tables().settings = TableSettings{};
      table_lib_init(data::tables().settings);
      data::set_door_run_settings(data::tables().settings, true);
      EXPECT_FALSE(data::open_players().failed());
      bool ok = true;
      // The first failed write stops the loop, and the exit code is how the parent learns of it.
      // _exit skips the destructors, so the child does not tear down the objects it has copied
      // from the parent.
      for (int i = 0; i < kWrites && ok; ++i) ok = game::write_bulletin_file(game::kBulletinAnsi);
      ::_exit(ok ? 0 : 1);
    }
  }
  int reads = 0, whole = 0;
  int status[2] = {-1, -1};
  for (bool running = true; running;) {
    running = false;
    for (int node = 0; node < 2; ++node) {
      // With WNOHANG, waitpid returns 0 while the child still runs; its status then goes back to
      // -1 so that it is asked again. A child that has ended keeps its real status and is not
      // waited for twice.
      if (status[node] == -1 && ::waitpid(children[node], &status[node], WNOHANG) == 0) {
        status[node] = -1;
        running = true;
      }
    }
    std::string bytes;
    // The bulletin exists from the setup above, so a read that finds no file means that a writer
    // left a gap while replacing it. One more read follows after both children have ended.
    ASSERT_TRUE(os::read_file(bull + "WRAYBULL.ANS", bytes));
    ++reads;
    if (bytes == expected[0] || bytes == expected[1]) ++whole;
  }
  for (int s : status) EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << s;
  EXPECT_EQ(whole, reads);
  // A single read could have come after all the writing was over and would prove nothing about
  // writing at once.
  EXPECT_GT(reads, 1);
  EXPECT_EQ(os::find_files(bull, "*.tmp"), std::vector<std::string>{});
}

}  // namespace
}  // namespace wray::test
