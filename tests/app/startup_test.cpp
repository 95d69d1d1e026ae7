// Whole start-ups in this process: the command line, a temporary game
// directory, a scripted caller in place of the line the forms would open.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frame/paths.h"
#include "platform/door/ansi_parser.h"
#include "platform/door/screen.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

constexpr const char kOldLog[] = "an earlier visit\r\n";
// From the title screen out of the door: the title's key, the
// introduction's two pauses, F at the entry menu and the farewell's key.
constexpr const char kTitleToFarewell[] = "\r\r\rF\r";

std::string setup_file(const std::string& drop_dir) {
  std::string text = "Line 2: LORD\r\nlord/\r\nLine 4: chat\r\nchat/\r\nLine 6: bulletins\r\n\r\n";
  for (int i = 7; i <= 14; ++i) text += "label\r\n";
  for (int node = 0; node <= 3; ++node) text += drop_dir + "/node" + std::to_string(node) + "\r\n";
  return text;
}

struct RunResult {
  int exit_code = -1;
  std::string log0, log1, log3;  // GAME0.LOG, GAME1.LOG, GAME3.LOG afterwards
  std::vector<std::string> rows;  // screen rows 1 to 25 at the end
  std::vector<int> row_colours;   // the colour at column 1 of each row
  std::string sent;               // everything the caller received
  std::string user_name, drop_path, config_file, program_name, status_title;
  bool force_local = false;
  std::string cwd_during;  // the working directory the run left
  RunValues values;
  PathSettings paths;
};

// Runs the program with args in a fresh game directory holding GAME0.LOG
// and GAME1.LOG from an earlier visit, answering with keys.
RunResult run_with(const std::vector<std::string>& args, const std::string& keys, bool with_setup = true) {
  test::TempDir dir;
  EXPECT_TRUE(test::copy_shipped_tables(dir.path()));
  dir.write("GAME0.LOG", kOldLog);
  dir.write("GAME1.LOG", kOldLog);
  if (with_setup) {
    dir.write("SETUP.FIL", setup_file(dir.path()));
    dir.write("chat/README", "the chat folder SETUP.FIL names\n");
    dir.write("GAME.ANS", "\x1b[2;5H\x1b[1;33mMURKDELVE ART");
    // What LORD hands over for the LORD form: node 3's drop file, one player.
    dir.write("lord/INFO.3", "0\r\n3\r\nRIP NO\r\nFAIRY NO\r\n60\r\n");
    dir.write("lord/player.dat", std::string(236, '\0'));
  }
  char cwd[4096];
  EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);

  reset_run_values();
  reset_path_settings();
  reset_screen_state();
  door::HarnessOptions later;
  later.start = false;
  door::DoorHarness door(later);
  RunResult out;
  auto line = std::make_unique<door::ScriptedConnection>();
  line->keys(keys).record_into(out.sent);
  door::use_connection(std::move(line), false);

  std::string program = dir.file("wray");
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  out.exit_code = app::run_program(static_cast<int>(argv.size()), argv.data());
  char during[4096];
  if (getcwd(during, sizeof during)) out.cwd_during = std::string(during) + "/";
  EXPECT_EQ(chdir(cwd), 0);

  out.log0 = dir.read("GAME0.LOG");
  out.log1 = dir.read("GAME1.LOG");
  out.log3 = dir.read("GAME3.LOG");
  for (int r = 1; r <= 25; ++r) {
    out.rows.push_back(door.row(r));
    out.row_colours.push_back(door.attr_at(r, 1) & 0x0F);
  }
  const DoorControl& c = door_control();
  out.user_name = c.user_name;
  out.drop_path = c.drop_path;
  out.config_file = c.config_file;
  out.program_name = c.program_name;
  out.status_title = c.status_title;
  out.force_local = c.force_local;
  out.values = run_values();
  out.paths = path_settings();
  reset_run_values();
  reset_path_settings();
  reset_screen_state();
  return out;
}

// The caller's screen as it stood when `marker` had just been received.
door::Screen screen_at(const std::string& sent, const std::string& marker) {
  door::Screen screen;
  door::ScreenOps ops(screen);
  door::AnsiInterpreter ansi(ops);
  std::size_t at = sent.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  ansi.feed(std::string_view(sent).substr(0, at == std::string::npos ? 0 : at + marker.size()));
  return screen;
}

std::string from_column(const std::string& row, int column) {
  return row.size() >= static_cast<std::size_t>(column) ? row.substr(column - 1) : std::string();
}

bool grew(const std::string& log) {
  return log.size() > sizeof kOldLog - 1 && log.rfind(kOldLog, 0) == 0;
}

TEST(Startup, PlayFormsShowTheTitleScreenAndKeepTheTraceLog) {
  struct Case {
    std::vector<std::string> args;
    int node;
    const char* log;  // the file that grows
    bool igm;
  };
  const Case cases[] = {
      {{"local"}, 99, "GAME0.LOG", false},
      {{"door", "1"}, 1, "GAME1.LOG", false},
      {{"LORD", "3"}, 3, "GAME3.LOG", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult run = run_with(c.args, kTitleToFarewell);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.values.node_number, c.node);
    EXPECT_EQ(run.values.igm_mode, c.igm);
    EXPECT_EQ(run.values.game_number, 7);
    EXPECT_EQ(run.values.game_code, "WRAY");
    EXPECT_TRUE(run.values.talk_read_only);
    EXPECT_EQ(run.program_name, "Wraylen of the Murkdelve");
    EXPECT_EQ(run.status_title.size(), 79u);
    EXPECT_EQ(run.status_title.rfind("  Wraylen of the Murkdelve * ", 0), 0u);
    // The title screen as the caller saw it when asked for a key.
    door::Screen title = screen_at(run.sent, "Any Key...");
    EXPECT_EQ(from_column(title.row_text(23), 58), "Ver 2.17 / May 27 1996");
    EXPECT_EQ(title.attr_at(23, 58), 0x09);
    EXPECT_EQ(title.row_text(19).rfind("Wraylen of the Murkdelve *", 0), 0u);
    EXPECT_EQ(title.attr_at(19, 1), 0x0D);  // light magenta on black
    EXPECT_EQ(title.row_text(2), "    MURKDELVE ART");  // the title art
    EXPECT_EQ(run.rows[22], "");  // the key prompt cleared row 23 after
    EXPECT_EQ(run.paths.lord_dir, "lord/");
    EXPECT_EQ(run.paths.chat_dir, "chat/");
    EXPECT_EQ(run.config_file, run.paths.game_dir + "CONFIG.CFG");
    EXPECT_EQ(run.cwd_during, run.paths.game_dir);  // works in its own directory
    const std::string& log = std::string(c.log) == "GAME0.LOG" ? run.log0
                             : std::string(c.log) == "GAME1.LOG" ? run.log1 : run.log3;
    EXPECT_TRUE(c.log == std::string("GAME3.LOG") ? !log.empty() : grew(log)) << log;
  }
}

TEST(Startup, LocalFormPlaysAsSysopOnNode99WithTheDoorOnNode0) {
  RunResult run = run_with({"local"}, "\r");
  EXPECT_EQ(run.user_name, "Sysop");
  EXPECT_TRUE(run.force_local);
  EXPECT_TRUE(grew(run.log0));
  EXPECT_EQ(run.log1, kOldLog);
  EXPECT_EQ(run_with({"local", "Bob"}, "\r").user_name, "Bob");
}

TEST(Startup, DoorFormTakesTheDropFileOfItsNode) {
  RunResult run = run_with({"door", "2"}, "\r");
  EXPECT_EQ(run.drop_path, run.paths.game_dir.substr(0, run.paths.game_dir.size() - 1) + "/node2");
  EXPECT_FALSE(run.force_local);
}

TEST(Startup, SysopToolsWriteNoTraceLog) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
  };
  const Case cases[] = {
      {{}, "\r7"},  // the notice's ready answer, then the console's "leave"
      {{"sysop"}, "y7"},
      {{"sysop", "1"}, "\r7"},
      {{"maint"}, ""},
      {{"maint", "r"}, ""},
      {{"T", "560", "1", "a line"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    RunResult run = run_with(c.args, c.keys);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.log0, kOldLog);
    EXPECT_EQ(run.log1, kOldLog);
    EXPECT_TRUE(run.force_local);
    EXPECT_EQ(run.values.talk_read_only, c.args.empty() || c.args[0] != "T");
  }
}

TEST(Startup, ConsoleFormShowsTheSysopModeNoticeAndWaitsForReady) {
  test::TempDir unused;
  RunResult run = run_with({"sysop"}, "x\r7");  // 7 leaves the console
  EXPECT_EQ(run.exit_code, 0);
  const door::Screen notice = screen_at(run.sent, "Did you READ THAT STUFF UP THERE?????");
  EXPECT_EQ(notice.row_text(1), "SYSOP MODE:");
  EXPECT_EQ(notice.row_text(2), "If Installing:");
  EXPECT_EQ(notice.row_text(3), "DO NOT INSTALL WHILE WRAYLEN, TOLK OR ZUZODUZE are in use!");
  EXPECT_EQ(notice.row_text(4), "If this is an UPGRADE, You MUST:");
  EXPECT_EQ(notice.row_text(5), "DO #1 to create the SETUP.FIL over again.");
  EXPECT_EQ(notice.row_text(7), "Did you READ THAT STUFF UP THERE?????");
  const std::pair<int, int> colours[] = {
      {0, kLightMagenta}, {2, kLightRed}, {3, kWhite}, {4, kYellow}, {6, kLightGreen}};
  for (const auto& [row, colour] : colours) {
    EXPECT_EQ(notice.attr_at(row + 1, 1) & 0x0F, colour) << "row " << row + 1;
  }
  // Only the ready answer opens the console, whose title follows.
  EXPECT_LT(run.sent.find("Ready to continue?"), run.sent.find("Sysop Console"));
  for (int row = 0; row < 24; ++row) EXPECT_EQ(run.rows[row], "") << "leaving clears row " << row + 1;
  // Without the ready answer the console never starts: the caller's
  // hang-up ends the run.
  EXPECT_NE(run_with({"sysop"}, "x").exit_code, 0);
}

// Without SETUP.FIL and GAME.ANS the visit still reaches its title texts.
TEST(Startup, MissingSetupFileInADoorRunIsLoggedAndTheRunGoesOn) {
  testing::internal::CaptureStderr();
  RunResult run = run_with({"door", "1"}, kTitleToFarewell, false);
  std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(notice.find("is missing"), std::string::npos);
  EXPECT_NE(run.log1.find("SETUP.FIL missing with path to LORD directory."), std::string::npos)
      << run.log1;
  EXPECT_EQ(from_column(screen_at(run.sent, "Any Key...").row_text(23), 58),
            "Ver 2.17 / May 27 1996");
}

}  // namespace
}  // namespace wray
