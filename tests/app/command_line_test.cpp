#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace wray {
namespace {

struct StartCase {
  std::vector<std::string> args;
  RunForm form;
  int node;            // the program's node
  const char* log;     // log file name in the game directory
  bool log_kept;       // the trace log is written
  const char* config;  // door configuration file
  bool force_local;
  int tables;          // open_run_tables's `which`, 0 for none
  int setup;           // read_setup_file mode, 0 for none
};

std::string show(const std::vector<std::string>& args) {
  std::ostringstream out;
  out << "wray";
  for (const auto& a : args) out << " '" << a << "'";
  return out.str();
}

TEST(CommandLine, EachFormDecidesNodeLogConfigAndTables) {
  using F = RunForm;
  const StartCase cases[] = {
      // No argument is the sysop console, exactly like `sysop`.
      {{}, F::kConsole, 0, "GAME0.LOG", false, "CONFIG.CFG", true, 2, 0},
      {{"sysop"}, F::kConsole, 0, "GAME0.LOG", false, "CONFIG.CFG", true, 2, 0},
      {{"SYSOP", "4"}, F::kConsole, 4, "GAME4.LOG", false, "CONFIG.CFG", true, 2, 0},
      // The in-game module form in any case.
      {{"lord", "3"}, F::kLord, 3, "GAME3.LOG", true, "CONFIG.CFG", false, 1, 1},
      {{"LORD", "3"}, F::kLord, 3, "GAME3.LOG", true, "CONFIG.CFG", false, 1, 1},
      {{"Lord", "3"}, F::kLord, 3, "GAME3.LOG", true, "CONFIG.CFG", false, 1, 1},
      // CUSTOM only as the third of exactly three arguments, in any case.
      {{"LORD", "3", "CUSTOM"}, F::kLord, 3, "GAME3.LOG", true, "CONFIG3.CFG", false, 1, 1},
      {{"LORD", "3", "custom"}, F::kLord, 3, "GAME3.LOG", true, "CONFIG3.CFG", false, 1, 1},
      {{"LORD", "3", "X"}, F::kLord, 3, "GAME3.LOG", true, "CONFIG.CFG", false, 1, 1},
      {{"LORD", "3", "CUSTOM", "X"}, F::kLord, 3, "GAME3.LOG", true, "CONFIG.CFG", false, 1, 1},
      {{"LORD", "CUSTOM"}, F::kLord, 0, "GAME0.LOG", true, "CONFIG.CFG", false, 1, 1},
      // Local play: "Sysop" on node 99, while the door layer stays node 0.
      {{"local"}, F::kLocal, 99, "GAME0.LOG", true, "CONFIG.CFG", true, 1, 2},
      {{"LOCAL", "Bob"}, F::kLocal, 99, "GAME0.LOG", true, "CONFIG.CFG", true, 1, 2},
      {{"local", "5", "x", "custom"}, F::kLocal, 99, "GAME5.LOG", true, "CONFIG.CFG", true, 1, 2},
      {{"local", "7", "custom"}, F::kLocal, 99, "GAME7.LOG", true, "CONFIG7.CFG", true, 1, 2},
      // Maintenance opens its own tables.
      {{"maint"}, F::kMaintenance, 0, "GAME0.LOG", false, "CONFIG.CFG", true, 0, 2},
      {{"MAINT", "r"}, F::kMaintenance, 0, "GAME0.LOG", false, "CONFIG.CFG", true, 0, 2},
      // The numbered-text writer: the text number doubles as the node.
      {{"t", "500", "2", "Hello"}, F::kTalkWriter, 500, "GAME500.LOG", false, "CONFIG.CFG", true, 1, 1},
      // Any other word: a plain BBS door on the given node.
      {{"door", "2"}, F::kDoor, 2, "GAME2.LOG", true, "CONFIG.CFG", false, 1, 1},
      {{"bbs", "12", "x", "CUSTOM"}, F::kDoor, 12, "GAME12.LOG", true, "CONFIG.CFG", false, 1, 1},
      {{"bbs", "12", "Custom"}, F::kDoor, 12, "GAME12.LOG", true, "CONFIG12.CFG", false, 1, 1},
      {{"bbs"}, F::kDoor, 0, "GAME0.LOG", true, "CONFIG.CFG", false, 1, 1},
      {{"localx", "1"}, F::kDoor, 1, "GAME1.LOG", true, "CONFIG.CFG", false, 1, 1},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(show(c.args));
    StartPlan plan = plan_start(c.args);
    EXPECT_EQ(plan.form, c.form);
    EXPECT_EQ(plan.igm_mode, c.form == RunForm::kLord);
    EXPECT_EQ(plan.node_number, c.node);
    EXPECT_EQ(plan.log_name, c.log);
    EXPECT_EQ(plan.log_writer, c.log_kept);
    EXPECT_EQ(plan.log_disabled, !c.log_kept);
    EXPECT_EQ(plan.config_name, c.config);
    EXPECT_EQ(plan.force_local, c.force_local);
    EXPECT_EQ(plan.tables_mode, c.tables);
    EXPECT_EQ(plan.setup_mode, c.setup);
    EXPECT_EQ(plan.talk_read_only, c.form != RunForm::kTalkWriter);
  }
}

TEST(CommandLine, LocalCallerName) {
  EXPECT_EQ(plan_start({"local"}).user_name, "Sysop");
  EXPECT_EQ(plan_start({"local", "Bob"}).user_name, "Bob");
  EXPECT_EQ(plan_start({"local", std::string(50, 'x')}).user_name, std::string(35, 'x'));
  EXPECT_EQ(plan_start({"door", "1"}).user_name, "");
}

TEST(CommandLine, MaintenanceModes) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"maint"}, 3}, {{"maint", "M"}, 1}, {{"maint", "m"}, 1},
      {{"maint", "R"}, 4}, {{"maint", "r"}, 4}, {{"maint", ""}, 3},
  };
  for (const auto& [args, mode] : cases) {
    SCOPED_TRACE(show(args));
    EXPECT_EQ(plan_start(args).maintenance_mode, mode);
  }
  // Any other letter runs nothing: it is refused with the usage.
  for (const char* letter : {"X", "Q", "MR", "1"}) {
    SCOPED_TRACE(letter);
    const StartPlan plan = plan_start({"maint", letter});
    EXPECT_EQ(plan.form, RunForm::kRefused);
    EXPECT_NE(plan.refusal.find(letter), std::string::npos) << plan.refusal;
  }
}

// `-d DIR` in front names the game directory and leaves the rest of the
// line as it would be without it; elsewhere it is an ordinary argument.
TEST(CommandLine, GameDirectoryOptionInFront) {
  struct Case {
    std::vector<std::string> args;
    std::string game_dir;
    RunForm form;
    int node;
    std::string config;
  };
  const Case cases[] = {
      {{"-d", "/srv/wray", "door", "3", "CUSTOM"}, "/srv/wray", RunForm::kDoor, 3, "CONFIG3.CFG"},
      {{"-d", "games/wray", "maint", "R"}, "games/wray", RunForm::kMaintenance, 0, "CONFIG.CFG"},
      {{"-d", "/srv/wray"}, "/srv/wray", RunForm::kConsole, 0, "CONFIG.CFG"},
      {{"door", "-d", "/srv/wray"}, "", RunForm::kDoor, 0, "CONFIG.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.args));
    const StartPlan plan = plan_start(c.args);
    EXPECT_EQ(plan.game_dir, c.game_dir);
    EXPECT_EQ(plan.form, c.form);
    EXPECT_EQ(plan.door_node, c.node);
    EXPECT_EQ(plan.config_name, c.config);
  }
  EXPECT_EQ(plan_start({"-d", "/x", "maint", "R"}).maintenance_mode, 4);
  EXPECT_EQ(plan_start({"-d", "/x", "T", "560", "3", "-d"}).talk_text, "-d");
}

TEST(CommandLine, TalkWriterArguments) {
  StartPlan plan = plan_start({"T", "560", "3", std::string(120, 'a')});
  EXPECT_EQ(plan.talk_number, 560);
  EXPECT_EQ(plan.talk_line, 3);
  EXPECT_EQ(plan.talk_text, std::string(95, 'a'));
  StartPlan missing = plan_start({"T", "560"});
  EXPECT_EQ(missing.talk_line, 0);
  EXPECT_EQ(missing.talk_text, "");
}

TEST(CommandLine, NumericValueReadsLikeAtoiWithin16Bits) {
  const std::pair<const char*, int> cases[] = {
      {"3", 3}, {"  42", 42}, {"+7", 7}, {"-2", -2}, {"12abc", 12}, {"abc", 0},
      {"", 0}, {"32767", 32767}, {"99999999999999999999", 32767}, {"-99999999999", -32768},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(numeric_value(text), value);
  }
}

}  // namespace
}  // namespace wray
