/*
 * Checks how read_setup_file turns a line-oriented setup file into process-wide state: three
 * directories in path_settings() and, in one of its two modes, a drop-file path in door_control().
 * The tests put a SETUP.FIL into a temporary directory, or leave it out, point game_dir there, run
 * the reader and compare that state afterwards. Failures show in two ways: a missing file comes
 * back as kMissing, while one that is there but cannot be used throws DoorExit with errorlevel 0.
 * The notices are read from captured standard error.
 */
#include "install/setup_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/paths.h"
#include "frame/run_values.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "support/tempdir.h"

namespace wray {
namespace {

// Builds a setup file of CR LF lines: the labels the dialogue writes, the
// three directories, then the node lines from line 15 on.
std::string setup_text(const std::string& lord, const std::string& chat,
                       const std::string& bulletins, const std::vector<std::string>& nodes,
                       const char* eol = "\r\n") {
  std::vector<std::string> lines = {
      "Line 2: Path name to LORD directory for use as IGM:", lord,
      "Line 4: Path name to ZUZODUZE directory, must have trailing /:", chat,
      "Line 6: Path to BULLETINS or blank. Creates wraybull.ans & wraybull.asc.", bulletins};
  for (int i = 0; i < 6; ++i) lines.push_back("Reserved for future use.");
  lines.push_back("Line 15 & On: Drop File Paths & Names for EACH Node, start with node 0.");
  lines.push_back("Blank if no node 0. If you add nodes, add an additional line for each node.");
  lines.insert(lines.end(), nodes.begin(), nodes.end());
  std::string text;
  // The last line gets its ending too, so an empty final node is still a line of its own.
  for (const auto& l : lines) text += l + eol;
  return text;
}

class SetupFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_path_settings();
    reset_run_values();
    path_settings().game_dir = dir.path() + "/";
    // A marker value: a test that still finds "previous" knows the reader left the drop path
    // alone, which an empty string could not tell from a blank node line.
    door_control().drop_path = "previous";
  }
  void TearDown() override { reset_path_settings(); reset_run_values(); }

  // The reader takes the node from run_values(), not as an argument, so it has to be set before
  // the call.
  SetupReadResult read(SetupReadMode mode, int node) {
    run_values().node_number = node;
    SetupReadOptions quiet;
    quiet.local_console = false;
    quiet.before_door_init = true;
    return read_setup_file(mode, quiet);
  }

  test::TempDir dir;
};

TEST_F(SetupFileTest, ReadsDirectoriesAndTheNodesDropFile) {
  // 9 + 90 + 11 = 110 characters, well past 80.
  const std::string long_path = "/srv/bbs/" + std::string(90, 'n') + "/DOOR32.SYS";
  const std::vector<std::string> nodes = {"/bbs/node0/DOOR32.SYS", "", "/bbs/node2/door.sys  ",
                                          std::string(70, 'x'), long_path};
  struct Case {
    const char* what;
    SetupReadMode mode;
    int node;
    std::string drop;  // the door layer's drop-file path after reading
  };
  const Case cases[] = {
      {"directories only", SetupReadMode::kDirectories, 3, "previous"},
      {"node 0 is line 15", SetupReadMode::kDirectoriesAndDropFile, 0, "/bbs/node0/DOOR32.SYS"},
      {"an empty node line", SetupReadMode::kDirectoriesAndDropFile, 1, ""},
      {"trailing blanks go", SetupReadMode::kDirectoriesAndDropFile, 2, "/bbs/node2/door.sys"},
      {"node 3 is line 18, whole", SetupReadMode::kDirectoriesAndDropFile, 3, std::string(70, 'x')},
      {"a path over 80 characters", SetupReadMode::kDirectoriesAndDropFile, 4, long_path},
      {"the file ends first", SetupReadMode::kDirectoriesAndDropFile, 5, "previous"},
      {"a node below 0", SetupReadMode::kDirectoriesAndDropFile, -13, "previous"},
  };
  const std::string deep_lord = "/opt/" + std::string(100, 'l') + "/lord/";
  for (const char* eol : {"\r\n", "\n"}) {
    dir.write("SETUP.FIL", setup_text(deep_lord, "  /bbs/zuzo/ ", "", nodes, eol));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (eol[0] == '\r' ? " (CR LF)" : " (LF)"));
      // State is put back for every case. Without it "the file ends first" would find the long
      // path left by the case before it, not "previous".
      reset_path_settings();
      path_settings().game_dir = dir.path() + "/";
      door_control().drop_path = "previous";
      EXPECT_EQ(read(c.mode, c.node), SetupReadResult::kRead);
      EXPECT_EQ(path_settings().lord_dir, deep_lord);
      EXPECT_EQ(path_settings().chat_dir, "  /bbs/zuzo/");  // leading blanks stay
      EXPECT_EQ(path_settings().bulletin_dir, "");          // no bulletins
      EXPECT_EQ(door_control().drop_path, c.drop);
    }
  }
}

TEST_F(SetupFileTest, DosSeparatorsAndHandEditedLines) {
  // The lower-case file name must be found as well as SETUP.FIL. Backslashes are expected to turn
  // into slashes, with the drive letter kept.
  dir.write("setup.fil", setup_text("C:\\LORD\\", "/bbs/zuzo", "bull/", {"D:\\NODE0\\DOOR.SYS"}));
  EXPECT_EQ(read(SetupReadMode::kDirectoriesAndDropFile, 0), SetupReadResult::kRead);
  EXPECT_EQ(path_settings().lord_dir, "C:/LORD/");
  EXPECT_EQ(path_settings().chat_dir, "/bbs/zuzo");  // used as written, no separator added
  EXPECT_EQ(path_settings().bulletin_dir, "bull/");
  EXPECT_EQ(door_control().drop_path, "D:/NODE0/DOOR.SYS");
}

TEST_F(SetupFileTest, ALongLineIsOneLine) {
  // A label over 79 characters must not shift the lines after it.
  std::string text = setup_text("/lord/", "/chat/", "/bull/", {"/node0"});
  // Replaces the first label up to its CR LF, which stays, so the line count is unchanged. A
  // reader taking 79 characters at a time would make three lines of these 200 and look for the
  // LORD directory two lines off.
  text.replace(0, text.find("\r\n"), std::string(200, 'L'));
  dir.write("SETUP.FIL", text);
  EXPECT_EQ(read(SetupReadMode::kDirectoriesAndDropFile, 0), SetupReadResult::kRead);
  EXPECT_EQ(path_settings().lord_dir, "/lord/");
  EXPECT_EQ(path_settings().chat_dir, "/chat/");
  EXPECT_EQ(path_settings().bulletin_dir, "/bull/");
  EXPECT_EQ(door_control().drop_path, "/node0");
}

TEST_F(SetupFileTest, MissingFileKeepsSettingsAndSaysSoOnStandardError) {
  path_settings().lord_dir = "/kept/";
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(SetupReadMode::kDirectoriesAndDropFile, 0), SetupReadResult::kMissing);
  std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("SETUP.FIL is missing"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("Press Enter"), std::string::npos) << notice;
  EXPECT_EQ(path_settings().lord_dir, "/kept/");
  EXPECT_EQ(door_control().drop_path, "previous");
}

// Start-up looked in several places: the notice names each of them and the
// way to name the right one.
TEST_F(SetupFileTest, MissingFileNoticeNamesEveryPlaceLookedIn) {
  // The notice is expected to list these in order, joined by "nor in", in place of game_dir alone.
  path_settings().searched_dirs = {"/usr/games/", dir.path() + "/"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(SetupReadMode::kDirectories, 0), SetupReadResult::kMissing);
  const std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("SETUP.FIL is missing: it is not in /usr/games/ nor in " + dir.path() + "/."),
            std::string::npos) << notice;
  EXPECT_NE(notice.find("-d DIR"), std::string::npos) << notice;
}

// In a stdio door standard input is the caller's line: the notice must not
// eat the caller's keys, whichever form asked.
TEST_F(SetupFileTest, MissingFileNoticeLeavesACallersKeysUnread) {
  for (bool local_console : {false, true}) {
    SCOPED_TRACE(local_console ? "local form" : "door form");
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "y\r", 2), 2);
    // With the write end closed, a read after the keys were eaten returns 0 at once and the
    // comparison fails, where an open end would leave the test hanging.
    close(keys[1]);
    int saved_stdin = dup(STDIN_FILENO);
    dup2(keys[0], STDIN_FILENO);
    close(keys[0]);
    SetupReadOptions options;
    options.local_console = local_console;
    options.before_door_init = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_setup_file(SetupReadMode::kDirectoriesAndDropFile, options),
              SetupReadResult::kMissing);
    testing::internal::GetCapturedStderr();
    char buf[8];
    // The :: is needed because the fixture's own read() hides the system call.
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // Standard input is restored before the check, so a failed expectation cannot leave later
    // tests on the pipe.
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "y\r");
  }
}

TEST_F(SetupFileTest, AFileThatCannotBeOpenedEndsTheProgramWithCodeZero) {
  dir.write("SETUP.FIL", setup_text("/lord/", "/chat/", "", {}));
  // Another process's exclusive hold, as maintenance keeps on its files.
  int holder = os::open_shared(dir.file("SETUP.FIL"), O_RDONLY, os::Share::kExclusive);
  ASSERT_GE(holder, 0);
  testing::internal::CaptureStderr();
  try {
    read(SetupReadMode::kDirectories, 0);
    // Not a fatal failure, so the capture below is still ended and the holder closed.
    ADD_FAILURE() << "the run went on";
  } catch (const DoorExit& exit) {
    EXPECT_EQ(exit.errorlevel, 0);
  }
  std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("Shared open of " + dir.path() + "/SETUP.FIL failed!"), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("Notify the sysop!"), std::string::npos);
  // Still the reset value although the file names /lord/: nothing was taken from it.
  EXPECT_EQ(path_settings().lord_dir, "");
  close(holder);
}

// A SETUP.FIL that is a directory or a FIFO is reported as what it is, not
// as missing, and a FIFO never blocks the read.
TEST_F(SetupFileTest, ASetupFileThatIsNoFileSaysWhatItIs) {
  // The lambdas capture nothing, so they convert to plain function pointers; both calls return 0
  // on success.
  struct Case {
    const char* what;
    int (*make)(const char* path);
    const char* says;
  } const cases[] = {
      {"a directory", [](const char* p) { return mkdir(p, 0700); }, "SETUP.FIL is a directory, not the setup file."},
      {"a FIFO", [](const char* p) { return mkfifo(p, 0600); }, "SETUP.FIL is not a regular file, not the setup file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One call removes a directory, the other a FIFO or file. Whichever does not fit what the last
    // case left simply fails, as both do on the first pass.
    rmdir(dir.file("SETUP.FIL").c_str());
    unlink(dir.file("SETUP.FIL").c_str());
    ASSERT_EQ(c.make(dir.file("SETUP.FIL").c_str()), 0);
    testing::internal::CaptureStderr();
    try {
      // No process opens the FIFO for writing, so a plain blocking open for reading would never
      // return here.
      read(SetupReadMode::kDirectories, 0);
      ADD_FAILURE() << "the run went on";
    } catch (const DoorExit& exit) {
      EXPECT_EQ(exit.errorlevel, 0);
    }
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
    EXPECT_EQ(notice.find("missing"), std::string::npos) << notice;
  }
}

}  // namespace
}  // namespace wray
