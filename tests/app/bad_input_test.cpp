// The command line and start-up under bad input: `wray T` with numbers a
// 16-bit value cannot hold, twenty `wray T` runs at once (real processes of
// the built program), a talk table whose index is missing, damaged or a
// directory, and a LORD caller whose terminal INFO.<node> gives otherwise
// than the BBS's drop file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "app/startup.h"
#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"
#include "platform/table/table.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

namespace fs = std::filesystem;
const std::string kProgram = std::string(WRAY_GAME_DIR) + "/wray";

// A game directory with the program (a link to the built one), the shipped
// tables and a setup file.
struct GameDir {
  test::TempDir dir;
  GameDir() {
    EXPECT_EQ(symlink(kProgram.c_str(), dir.file("wray").c_str()), 0);
    EXPECT_TRUE(test::copy_shipped_tables(dir.path()));
    std::string setup = "Line 2\r\n\r\nLine 4\r\nchat/\r\nLine 6\r\n\r\n";
    for (int i = 7; i <= 15; ++i) setup += "label\r\n";
    dir.write("SETUP.FIL", setup);
    dir.write("chat/README", "the chat folder SETUP.FIL names\n");
  }
};

struct Writer {
  pid_t pid = -1;
  int out = -1;  // standard output and error together
};

Writer start(const GameDir& g, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  Writer r;
  r.pid = fork();
  if (r.pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    std::string program = g.dir.file("wray");
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  r.out = pipe_fds[0];
  return r;
}

// The run's output and exit code (-1 when it did not end within 20 s).
std::pair<std::string, int> finish(Writer r) {
  std::string out;
  for (;;) {
    pollfd p{r.out, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    char buf[4096];
    const ssize_t n = read(r.out, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(r.out);
  int status = 0;
  if (waitpid(r.pid, &status, 0) != r.pid) return {out, -1};
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::pair<std::string, int> run_wray(const GameDir& g, const std::vector<std::string>& args) {
  return finish(start(g, args));
}

// The lines of a text in the game directory's talk table, in index order.
std::vector<std::string> text_lines(const GameDir& g, long number) {
  TableSettings s;
  table_lib_init(s);
  s.open_read_only = true;
  std::vector<std::string> lines;
  Table* t = table_open(s, g.dir.file("talk.dbf"));
  if (!t) return lines;
  table_select_tag(t, table_tag(t, "t_number"));
  Field* num = table_field(t, "t_number");
  Field* talk = table_field(t, "t_talk");
  if (table_seek_number(t, static_cast<double>(number)) == kTableOk) {
    for (; !table_eof(t) && field_long(num) == number; table_skip(t, 1)) {
      char buf[128];
      field_copy(talk, buf, sizeof buf);
      std::string line = buf;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
  }
  table_lib_close_all(s);
  return lines;
}

TEST(TalkWriterCommandLine, NumbersPastSixteenBitsStayThemselves) {
  struct Case {
    const char* number;
    const char* line;
    std::int32_t want_number, want_line;
  } const cases[] = {
      {"40000", "2", 40000, 2},
      {"99999", "1", 99999, 1},
      {"100000", "1", 100000, 1},        // refused later: past what t_number holds
      {"5", "0", 5, 0},
      {"5", "-7", 5, -7},
  };
  for (const Case& c : cases) {
    const StartPlan plan = plan_start({"T", c.number, c.line, "text"});
    EXPECT_EQ(plan.talk_number, c.want_number) << c.number;
    EXPECT_EQ(plan.talk_line, c.want_line) << c.line;
  }
}

// Refusals the sysop sees, and a text that grows past what is printed.
TEST(TalkWriterRuns, RefusesWhatItCannotStoreAndSaysWhenATextOutgrowsThePrinter) {
  GameDir g;
  const auto [big, big_code] = run_wray(g, {"T", "100000", "1", "big"});
  EXPECT_NE(big.find("text numbers run from 1 to 99999"), std::string::npos) << big;
  EXPECT_EQ(big_code, 2);
  const auto [zero, zero_code] = run_wray(g, {"T", "5", "0", "zero"});
  EXPECT_NE(zero.find("lines count from 1"), std::string::npos) << zero;
  EXPECT_EQ(zero_code, 2);
  const auto [minus, minus_code] = run_wray(g, {"T", "5", "-1", "minus"});
  EXPECT_NE(minus.find("lines count from 1"), std::string::npos) << minus;
  EXPECT_EQ(minus_code, 2);
  const auto [forty, forty_code] = run_wray(g, {"T", "40000", "1", "forty thousand"});
  EXPECT_EQ(forty_code, 0) << forty;
  EXPECT_EQ(text_lines(g, 40000), std::vector<std::string>{"forty thousand"});
  EXPECT_TRUE(text_lines(g, 32767).empty()) << "never written onto text 32767";
  std::string last;
  for (int line = 2; line <= 24; ++line) last = run_wray(g, {"T", "40000", std::to_string(line), "more"}).first;
  EXPECT_NE(last.find("Text 40000 now has 24 lines; only the first 23 are shown."), std::string::npos) << last;
}

// Arguments that are not whole numbers, or do not fit 32 bits, are refused
// before any text is touched, naming what the sysop typed, with exit code 2.
TEST(TalkWriterRuns, NumbersWithJunkOrNoNumberAreRefused) {
  GameDir g;
  const std::vector<std::string> text1 = text_lines(g, 1), text7 = text_lines(g, 7);
  ASSERT_FALSE(text7.empty());
  const struct {
    const char* number;
    const char* line;
    const char* says;
  } cases[] = {
      {"7x", "1", "Text number \"7x\" is not a whole number."},
      {"1e3", "1", "Text number \"1e3\" is not a whole number."},
      {"abc", "1", "Text number \"abc\" is not a whole number."},
      {"", "1", "Text number \"\" is not a whole number."},
      {"-", "1", "Text number \"-\" is not a whole number."},
      {"7", "1x", "Line number \"1x\" is not a whole number."},
      {"7", "", "Line number \"\" is not a whole number."},
      {"99999999999", "1", "Text number \"99999999999\" is out of range."},
      {"7", "-2147483649", "Line number \"-2147483649\" is out of range."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.line);
    const auto [out, code] = run_wray(g, {"T", c.number, c.line, "seven x"});
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("replaced"), std::string::npos) << out;
  }
  EXPECT_EQ(text_lines(g, 7), text7);
  EXPECT_EQ(text_lines(g, 1), text1);
  const auto [padded, padded_code] = run_wray(g, {"T", " +7 ", "1", "seven"});
  EXPECT_EQ(padded_code, 0) << padded;
  EXPECT_EQ(text_lines(g, 7).front(), "seven");
}

// Twenty writers at once: twenty lines added to one text (each asks for a
// line past its end) all land, and twenty writers of the same new text's
// line 1 make one line, not several.
TEST(TalkWriterRuns, TwentyWritersAtOnceLoseNothing) {
  GameDir g;
  constexpr int kWriters = 20;
  std::vector<Writer> runs;
  for (int i = 1; i <= kWriters; ++i) runs.push_back(start(g, {"T", "777", "50", "line " + std::to_string(i)}));
  for (int i = 1; i <= kWriters; ++i) runs.push_back(start(g, {"T", "778", "1", "only " + std::to_string(i)}));
  for (Writer& r : runs) {
    const auto [out, code] = finish(r);
    EXPECT_EQ(code, 0) << out;
  }
  const std::vector<std::string> lines = text_lines(g, 777);
  const std::set<std::string> got(lines.begin(), lines.end());
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kWriters));
  for (int i = 1; i <= kWriters; ++i) EXPECT_TRUE(got.count("line " + std::to_string(i))) << i;
  EXPECT_EQ(text_lines(g, 778).size(), 1u);
}

// A talk table whose index is missing, a directory or damaged is as good as
// no talk table: the run ends naming it, never printing "NOTHING TO SAY!".
TEST(TalkWriterRuns, ATalkTableWithoutAUsableIndexEndsTheRunNamingIt) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& cdx);
    const char* says;
  } const cases[] = {
      {"missing", [](const std::string& cdx) { fs::remove(cdx); }, "has no usable index"},
      {"a directory",
       [](const std::string& cdx) {
         fs::remove(cdx);
         fs::create_directory(cdx);
       },
       "has no usable index"},
      {"damaged", [](const std::string& cdx) { fs::resize_file(cdx, 700); }, "cannot be used (index file damaged)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir g;
    c.spoil(g.dir.file("talk.cdx"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"T", "5", "1", "x"},
                                                  std::vector<std::string>{"local"}}) {
      const auto [out, code] = run_wray(g, args);
      EXPECT_EQ(code, 1) << args[0] << "\n" << out;
      EXPECT_NE(out.find("The numbered texts " + g.dir.file("talk") + " " + c.says), std::string::npos) << out;
      EXPECT_EQ(out.find("NOTHING TO SAY"), std::string::npos);
    }
  }
}


// The LORD form's terminal is LORD's graphics setting once INFO.<node> is
// read, whatever the BBS's drop file said: escape sequences exactly when
// it says 3.
TEST(LordFormTerminal, FollowsLordsGraphicsSettingOverTheDropFile) {
  struct Case {
    const char* what;
    bool drop_file_ansi;
    const char* graphics;
    bool escapes;
  } const cases[] = {
      {"ANSI drop file, LORD in text mode", true, "1", false},
      {"text drop file, LORD in ANSI", false, "3", true},
      {"ANSI drop file, LORD's mode 0", true, "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    ASSERT_TRUE(test::copy_shipped_tables(dir.path()));
    std::string setup = "Line 2\r\n" + dir.file("lord/") + "\r\nLine 4\r\nchat/\r\nLine 6\r\n\r\n";
    for (int i = 7; i <= 18; ++i) setup += "label\r\n";
    dir.write("SETUP.FIL", setup);
    dir.write("chat/README", "chat\n");
    dir.write("lord/INFO.3", std::string("0\r\n") + c.graphics + "\r\nRIP NO\r\nFAIRY NO\r\n60\r\n");
    dir.write("lord/player.dat", std::string(236, '\0'));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    reset_run_values();
    reset_path_settings();
    reset_screen_state();
    door::HarnessOptions later;
    later.start = false;
    later.ansi = c.drop_file_ansi;
    door::DoorHarness door(later);
    std::string sent;
    auto line = std::make_unique<door::ScriptedConnection>();
    line->keys("\r").record_into(sent);
    door::use_connection(std::move(line), false);
    std::string program = dir.file("wray");
    std::vector<char*> argv{program.data(), const_cast<char*>("LORD"), const_cast<char*>("3")};
    app::run_program(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(sent.find('\x1b') != std::string::npos, c.escapes) << sent.substr(0, 200);
    EXPECT_FALSE(sent.empty());
    reset_run_values();
    reset_path_settings();
    reset_screen_state();
  }
}

}  // namespace
}  // namespace wray
