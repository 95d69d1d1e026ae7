// A game directory whose files root left behind (a test run of `wray
// maint` as root, with root's umask) and the BBS's user who then runs the
// game: every message names the file, what was asked, the system's reason
// and who owns the file, the caller is told the game is not available, and
// the exit codes are the documented ones.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "data/table_access.h"
#include "support/run_program.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

struct RootsGameDir {
  test::TempDir dir;
  std::string program = dir.file("wray");

  RootsGameDir() {
    EXPECT_EQ(symlink(WRAY_PROGRAM, program.c_str()), 0);
    EXPECT_TRUE(test::copy_shipped_tables(dir.path()));
    std::string setup = "Line 2\r\n\r\nLine 4\r\n" + dir.file("chat") + "/\r\nLine 6\r\n\r\n";
    for (int i = 7; i <= 14; ++i) setup += "label\r\n";
    setup += "\r\n" + dir.file("DOOR32.SYS") + "\r\n";  // node 1
    dir.write("SETUP.FIL", setup);
    dir.write("DOOR32.SYS", "1\r\n0\r\n38400\r\nTest BBS\r\n1\r\nRay Caller\r\nray\r\n20\r\n45\r\n1\r\n1\r\n");
    dir.write("chat/README", "the chat folder\n");
    chmod(dir.path().c_str(), 0755);
    chmod(dir.file("chat").c_str(), 0755);
  }
};

TEST(Permissions, FilesRootLeftNameTheFileTheCauseAndTheOwner) {
  const passwd* bbs = getpwnam("nobody");
  if (geteuid() != 0 || !bbs) GTEST_SKIP() << "needs root and a user 'nobody' to run the game as";
  RootsGameDir g;
  const mode_t old_mask = umask(022);  // root's usual umask: the tables come out 0644
  test::ProgramOptions as_root;
  as_root.cwd = g.dir.path();
  const test::ProgramRun first = test::run_program(g.program, {"maint"}, as_root);
  umask(old_mask);
  ASSERT_EQ(first.exit_code, 0) << first.err;

  test::ProgramOptions as_bbs = as_root;
  as_bbs.run_as = true;
  as_bbs.uid = bbs->pw_uid;
  as_bbs.gid = bbs->pw_gid;
  const std::string runs_as = "the game runs as nobody:";
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int exit;
    const char* file;  // the one named
  };
  const Case cases[] = {
      {"maintenance", g.program, {"maint"}, data::kExitNoAccess, "talk.dbf"},
      {"a door visit", g.program, {"door", "1"}, data::kExitNoAccess, "players.dbf"},
      {"the table tool's pack", WRAY_DBF, {"pack", g.dir.file("news")}, 2, "news.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProgramRun run = test::run_program(c.program, c.args, as_bbs);
    EXPECT_EQ(run.exit_code, c.exit) << run.err;
    const std::string named = "cannot write " + g.dir.file(c.file) + ": Permission denied (owned by root:";
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(runs_as), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("TALK DEFINED WITH NOTHING TO SAY"), std::string::npos) << run.out;
  }
  // The caller learns the game is not available, and the door's log that
  // could not be opened is named too.
  const test::ProgramRun visit = test::run_program(g.program, {"door", "1"}, as_bbs);
  EXPECT_NE(visit.out.find("The game is not available right now. Please tell the sysop."), std::string::npos)
      << visit.out;
  EXPECT_NE(visit.err.find("cannot write " + g.dir.file("GAME1.LOG") + ": Permission denied"), std::string::npos)
      << visit.err;
}

}  // namespace
}  // namespace wray
