// wray-setup and the launcher it makes, run from an installed copy of the
// game (cmake --install below a temporary prefix, as `make install` does):
// the game directory's modes and SETUP.FIL, an upgrade that keeps the
// players, the lists for the nightly run and the log rotation, and a BBS
// user who plays and keeps the tables after the sysop ran maintenance as
// root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "install/setup_dialogue.h"
#include "platform/os/dosfs.h"
#include "support/tempdir.h"

namespace wray {
namespace {

const std::string kBuild = WRAY_BINARY_DIR;

struct Outcome {
  int exit = -1;
  std::string output;
};

// One shell command, standard output and error together; standard input
// is empty unless the command pipes its own.
Outcome sh(const std::string& command) {
  Outcome o;
  FILE* p = ::popen(("exec </dev/null; { " + command + "; } 2>&1").c_str(), "r");
  if (!p) return o;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) o.output.append(buffer, n);
  const int status = ::pclose(p);
  o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

// The game installed once for this test program, below a temporary prefix.
const std::string& prefix() {
  static test::TempDir* root = new test::TempDir;  // lives to the end of the program
  static const std::string path = [] {
    const Outcome o = sh("cmake --install " + kBuild + " --prefix " + root->file("usr") + " >/dev/null");
    EXPECT_EQ(o.exit, 0) << o.output;
    ::chmod(root->path().c_str(), 0755);  // the BBS user reaches the programs
    return root->file("usr");
  }();
  return path;
}

std::string setup_command() {
  // No lists in /etc unless a test gives the place.
  return "WRAY_CONFIG_DIR=" + prefix() + "/etc/none " + prefix() + "/games/wray-setup";
}

unsigned mode_of(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string own_owner() {
  const passwd* u = ::getpwuid(::geteuid());
  const group* g = ::getgrgid(::getegid());
  return std::string(u ? u->pw_name : "root") + ":" + (g ? g->gr_name : "root");
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  os::read_text_lines(path, lines);
  return lines;
}

TEST(WraySetup, MakesAGroupWritableGameDirectoryNamingItsOwnPaths) {
  test::TempDir root;
  const std::string dir = root.file("doors/wray");
  const Outcome made = sh(setup_command() + " " + dir + " --owner " + own_owner());
  ASSERT_EQ(made.exit, 0) << made.output;
  const std::pair<const char*, unsigned> modes[] = {
      {"", 02775},          {"ZUZODUZE", 02775},  {"BULLETIN", 02775}, {"talk.dbf", 0664},
      {"quest.fpt", 0664},  {"GAME.ANS", 0664},   {"vchelp.TXT", 0664}, {"SETUP.FIL", 0664},
      {"wray", 0775},       {"wrayspy", 0775},    {"wraydbf", 0775},
  };
  for (const auto& [name, mode] : modes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(mode_of(dir + "/" + name), mode);
  }
  const std::vector<std::string> setup = lines_of(dir + "/SETUP.FIL");
  ASSERT_GE(setup.size(), 15u);
  EXPECT_EQ(setup[1], "");
  EXPECT_EQ(setup[3], dir + "/ZUZODUZE/");
  EXPECT_EQ(setup[5], dir + "/BULLETIN/");
  // Its labels are the console's, word for word: the sysop reads the same
  // file whichever of the two wrote it.
  const std::vector<std::string> console = setup_file_lines({});
  for (std::size_t i : {0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13})
    EXPECT_EQ(setup[i], console[i]) << "line " << i + 1;
  // The launchers run the installed programs on this directory, from anywhere.
  const Outcome spy = sh("cd / && " + dir + "/wrayspy");
  EXPECT_EQ(spy.exit, 0) << spy.output;
  EXPECT_NE(spy.output.find("No node is running."), std::string::npos) << spy.output;
  const Outcome maint = sh("cd / && " + dir + "/wray maint");
  EXPECT_EQ(maint.exit, 0) << maint.output;
  EXPECT_TRUE(os::file_exists(dir + "/players.dbf")) << maint.output;
  EXPECT_EQ(mode_of(dir + "/players.dbf") & 0060, 0060u) << "made by the tools, still the group's";
  const Outcome check = sh("cd / && " + dir + "/wraydbf check " + dir + "/players");
  EXPECT_EQ(check.exit, 0) << check.output;
}

TEST(WraySetup, RunAgainReplacesTheShippedFilesAndKeepsThePlayersAndSettings) {
  test::TempDir root;
  const std::string dir = root.file("wray");
  ASSERT_EQ(sh(setup_command() + " " + dir).exit, 0);
  ASSERT_EQ(sh(dir + "/wray maint").exit, 0);
  std::string players, shipped_art;
  ASSERT_TRUE(os::read_file(dir + "/players.dbf", players));
  ASSERT_TRUE(os::read_file(prefix() + "/share/games/wray/GAME.ANS", shipped_art));
  root.write("wray/SETUP.FIL", root.read("wray/SETUP.FIL") + "/bbs/node1/DOOR32.SYS\r\n");
  const std::string setup = root.read("wray/SETUP.FIL");
  root.write("wray/CONFIG.CFG", "SysopName Ada\r\n");
  root.write("wray/GAME.ANS", "last release's title");
  ASSERT_EQ(::unlink((dir + "/HELP.TXT").c_str()), 0);
  ASSERT_EQ(::chmod((dir + "/players.dbf").c_str(), 0644), 0);  // as a root run under umask 022 left it

  const Outcome again = sh(setup_command() + " " + dir);
  ASSERT_EQ(again.exit, 0) << again.output;
  EXPECT_NE(again.output.find("upgraded"), std::string::npos) << again.output;
  EXPECT_EQ(root.read("wray/GAME.ANS"), shipped_art);
  EXPECT_TRUE(os::file_exists(dir + "/HELP.TXT"));
  EXPECT_EQ(root.read("wray/players.dbf"), players);
  EXPECT_EQ(mode_of(dir + "/players.dbf"), 0664u);
  EXPECT_EQ(root.read("wray/SETUP.FIL"), setup);
  EXPECT_EQ(root.read("wray/CONFIG.CFG"), "SysopName Ada\r\n");
  EXPECT_EQ(os::find_files(dir, "*.setup-*"), std::vector<std::string>{}) << "no temporary left";
}

// DESTDIR stages the tree the prefix names, and nothing else.
TEST(Install, StagesBelowDestdirInTheFhsPlacesForGames) {
  test::TempDir root;
  const Outcome o = sh("DESTDIR=" + root.file("stage") + " cmake --install " + kBuild + " --prefix /usr");
  ASSERT_EQ(o.exit, 0) << o.output;
  const Outcome listed = sh("cd " + root.file("stage") + " && find . -type f | sort");
  EXPECT_EQ(listed.output,
            "./usr/games/wray\n./usr/games/wray-setup\n./usr/games/wraydbf\n./usr/games/wrayspy\n"
            "./usr/lib/games/wraylen/wray-nightly\n"
            "./usr/share/games/wray/BUCC.ANS\n./usr/share/games/wray/COLOR.TXT\n"
            "./usr/share/games/wray/CYCLOPS.ANS\n./usr/share/games/wray/DRACULA.ANS\n"
            "./usr/share/games/wray/GAME.ANS\n./usr/share/games/wray/HAND.ANS\n"
            "./usr/share/games/wray/HELP.TXT\n./usr/share/games/wray/WRAYLEN.ANS\n"
            "./usr/share/games/wray/ZOMBIE.ANS\n./usr/share/games/wray/quest.cdx\n"
            "./usr/share/games/wray/quest.dbf\n./usr/share/games/wray/quest.fpt\n"
            "./usr/share/games/wray/talk.cdx\n./usr/share/games/wray/talk.dbf\n"
            "./usr/share/games/wray/vchelp.TXT\n"
            "./usr/share/man/man6/wray-setup.6\n./usr/share/man/man6/wray.6\n"
            "./usr/share/man/man6/wraydbf.6\n./usr/share/man/man6/wrayspy.6\n");
  // The staged tree runs where it lies: wray-setup finds its data and
  // wray-nightly its program from their own places.
  const std::string stage = root.file("stage/usr"), conf = root.file("etc"), dir = root.file("game");
  ASSERT_EQ(sh("mkdir -p " + conf + "/games.d " + conf + "/logrotate.d").exit, 0);
  const Outcome made = sh("WRAY_CONFIG_DIR=" + conf + " " + stage + "/games/wray-setup " + dir);
  ASSERT_EQ(made.exit, 0) << made.output;
  EXPECT_NE(root.read("game/wray").find("exec " + stage + "/games/wray -d " + dir + " "), std::string::npos);
  const Outcome night = sh("WRAY_CONFIG_DIR=" + conf + " " + stage + "/lib/games/wraylen/wray-nightly");
  EXPECT_EQ(night.exit, 0) << night.output;
  EXPECT_TRUE(os::file_exists(dir + "/players.dbf")) << night.output;
}

TEST(WraySetup, RefusesABadCommandLineAndMakesNothing) {
  test::TempDir root;
  const std::string dir = root.file("new");
  struct Case {
    std::string args;
    int exit;
    const char* says;
  };
  const Case cases[] = {
      {"", 2, "which directory?"},
      {dir + " --bogus", 2, "unknown option --bogus"},
      {dir + " " + root.file("other"), 2, "one directory only"},
      {dir + " --owner root", 2, "USER:GROUP"},
      {dir + " --owner", 2, "--owner needs USER:GROUP"},
      {dir + " --owner nosuchwrayuser:root", 1, "there is no user nosuchwrayuser"},
      {dir + " --owner root:nosuchwraygroup", 1, "there is no group nosuchwraygroup"},
      {"'" + dir + " two'", 1, "use a directory path of letters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = sh(setup_command() + " " + c.args);
    EXPECT_EQ(o.exit, c.exit) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
    EXPECT_EQ(os::find_files(root.path(), "*"), std::vector<std::string>{});
    EXPECT_FALSE(os::dir_exists(dir));
  }
  const Outcome help = sh(setup_command() + " --help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.output.find("usage: wray-setup DIR [--owner USER:GROUP]"), std::string::npos);
}

// With the package's /etc/wray lists, the directory is listed for the
// nightly maintenance and gets a log rotation block; wray-nightly then runs
// maintenance in each listed directory and names one that is gone.
TEST(WraySetup, ListsTheDirectoryForTheNightlyRunAndTheLogRotation) {
  test::TempDir root;
  const std::string conf = root.file("etc/wray"), dir = root.file("doors/wray");
  ASSERT_EQ(sh("mkdir -p " + conf + "/games.d " + conf + "/logrotate.d").exit, 0);
  const std::string env = "WRAY_CONFIG_DIR=" + conf + " ";
  ASSERT_EQ(sh(env + prefix() + "/games/wray-setup " + dir + " --owner " + own_owner()).exit, 0);
  const std::vector<std::string> listed = os::find_files(conf + "/games.d", "*");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(lines_of(conf + "/games.d/" + listed[0]), std::vector<std::string>{dir});
  const std::string rotation = root.read("etc/wray/logrotate.d/" + listed[0]);
  EXPECT_NE(rotation.find(dir + "/GAME*.LOG "), std::string::npos) << rotation;
  EXPECT_NE(rotation.find(dir + "/MAINT.LOG "), std::string::npos) << "maintenance's trace too: " << rotation;
  const std::string owner = own_owner();
  EXPECT_NE(rotation.find("su " + owner.substr(0, owner.find(':')) + " " + owner.substr(owner.find(':') + 1)),
            std::string::npos) << rotation;
  if (sh("command -v logrotate").exit == 0) {
    root.write("rotate.conf", "include " + conf + "/logrotate.d\n");
    const Outcome checked = sh("logrotate -d -s " + root.file("state") + " " + root.file("rotate.conf"));
    EXPECT_EQ(checked.exit, 0) << checked.output;
    EXPECT_NE(checked.output.find("considering log " + dir + "/GAME*.LOG"), std::string::npos)
        << checked.output;
  }

  const std::string nightly = env + "WRAY_PROGRAM=" + prefix() + "/games/wray " + prefix() +
                              "/lib/games/wraylen/wray-nightly";
  const Outcome night = sh(nightly);
  EXPECT_EQ(night.exit, 0) << night.output;
  EXPECT_TRUE(os::file_exists(dir + "/players.dbf")) << night.output;
  root.write("etc/wray/games.d/gone", root.file("gone") + "\n");
  const Outcome missing = sh(nightly);
  EXPECT_EQ(missing.exit, 1) << missing.output;
  EXPECT_NE(missing.output.find(root.file("gone") + ", listed in"), std::string::npos) << missing.output;
}

// A system user and group of the BBS for one test, removed after it.
class BbsUser {
 public:
  BbsUser() : name_("wrayt" + std::to_string(::getpid() % 100000)) {
    remove();
    // Another test may hold the lock of /etc/passwd for a moment.
    for (int tries = 0; !ok_ && tries < 20; ++tries) {
      if (tries > 0) ::usleep(200 * 1000);
      ok_ = sh("getent group " + name_ + " >/dev/null || groupadd --system " + name_).exit == 0 &&
            sh("useradd --system --no-create-home --gid " + name_ + " --shell /usr/sbin/nologin " + name_).exit == 0;
    }
  }
  ~BbsUser() { remove(); }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  void remove() const {
    for (int tries = 0; tries < 20; ++tries) {
      if (sh("! id -u " + name_ + " >/dev/null 2>&1 || userdel " + name_).exit == 0 &&
          sh("! getent group " + name_ + " >/dev/null || groupdel " + name_).exit == 0) return;
      ::usleep(200 * 1000);
    }
  }
  // The command run as this user, with its own group only.
  std::string as(const std::string& command) const {
    return "setpriv --reuid=" + name_ + " --regid=" + name_ + " --init-groups sh -c '" + command + "'";
  }

 private:
  std::string name_;
  bool ok_ = false;
};

// Every file below `dir` that the group cannot write or that is not the
// group's, with its mode.
std::string not_the_groups(const std::string& dir, const std::string& group_name) {
  return sh("find " + dir + " ! -group " + group_name + " -printf '%p %m %u:%g\\n'; find " + dir +
            " -type f ! -perm -g+rw -printf '%p %m %u:%g\\n'").output;
}

TEST(WraySetup, ABbsUserPlaysAndKeepsItsTablesWhenRootRanMaintenance) {
  if (::geteuid() != 0) GTEST_SKIP() << "makes a system user: run as root";
  if (sh("command -v useradd && command -v setpriv").exit != 0) GTEST_SKIP() << "no useradd or setpriv";
  BbsUser bbs;
  ASSERT_TRUE(bbs.ok());
  test::TempDir root;
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  const std::string dir = root.file("doors/wray"), node = root.file("node1");
  ASSERT_EQ(sh(setup_command() + " " + dir + " --owner " + bbs.name() + ":" + bbs.name()).exit, 0);
  ASSERT_EQ(::mkdir(node.c_str(), 0755), 0);
  root.write("node1/DOOR32.SYS",
             "1\r\n0\r\n38400\r\nMy BBS\r\n1\r\nTest Caller\r\nTester\r\n20\r\n60\r\n1\r\n1\r\n");
  root.write("doors/wray/SETUP.FIL", root.read("doors/wray/SETUP.FIL") + node + "/DOOR32.SYS\r\n");

  // Past the title and the introduction, flee at the entry menu.
  const std::string visit = "cd / && printf xxxFx | " + dir + "/wray door 1";
  const std::string maint = "cd / && " + dir + "/wray maint";
  struct Step {
    const char* what;
    std::string command;
  };
  const Step steps[] = {
      {"the sysop's test run of maintenance as root", maint},
      {"a caller's visit as the BBS user", bbs.as(visit)},
      {"maintenance as the BBS user", bbs.as(maint)},
      {"the monthly reset as root", maint + " R"},
      {"a pack as root", prefix() + "/games/wraydbf pack " + dir + "/players"},
      {"a second visit as the BBS user", bbs.as(visit)},
      {"maintenance as the BBS user again", bbs.as(maint)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const Outcome o = sh(s.command);
    EXPECT_EQ(o.exit, 0) << o.output;
    EXPECT_EQ(not_the_groups(dir, bbs.name()), "");
  }
  // The visits' trace log was written, by the BBS user.
  std::string log;
  ASSERT_TRUE(os::read_file(dir + "/GAME1.LOG", log));
  EXPECT_NE(log.find("Caller: Test Caller"), std::string::npos) << log;
}

// The same directory left to root: the BBS user's runs name the file they
// cannot write and the system's reason.
TEST(WraySetup, ADirectoryLeftToRootNamesTheFileAndPermissionDenied) {
  if (::geteuid() != 0) GTEST_SKIP() << "makes a system user: run as root";
  if (sh("command -v useradd && command -v setpriv").exit != 0) GTEST_SKIP() << "no useradd or setpriv";
  BbsUser bbs;
  ASSERT_TRUE(bbs.ok());
  test::TempDir root;
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  const std::string dir = root.file("doors/wray"), node = root.file("node1");
  ASSERT_EQ(sh(setup_command() + " " + dir + " --owner root:root").exit, 0);
  ASSERT_EQ(::mkdir(node.c_str(), 0755), 0);
  root.write("node1/DOOR32.SYS",
             "1\r\n0\r\n38400\r\nMy BBS\r\n1\r\nTest Caller\r\nTester\r\n20\r\n60\r\n1\r\n1\r\n");
  root.write("doors/wray/SETUP.FIL", root.read("doors/wray/SETUP.FIL") + node + "/DOOR32.SYS\r\n");

  const Outcome maint = sh(bbs.as("cd / && " + dir + "/wray maint"));
  EXPECT_EQ(maint.exit, 7) << maint.output;
  EXPECT_NE(maint.output.find("cannot write " + dir + "/talk.dbf: Permission denied (owned by root:root"),
            std::string::npos) << maint.output;
  EXPECT_NE(maint.output.find("the game runs as " + bbs.name() + ":" + bbs.name()), std::string::npos)
      << maint.output;
  const Outcome visit = sh(bbs.as("cd / && printf xxxFx | " + dir + "/wray door 1"));
  EXPECT_NE(visit.output.find(dir + "/GAME1.LOG: Permission denied"), std::string::npos) << visit.output;
  EXPECT_NE(visit.output.find(dir + "/players.dbf: Permission denied"), std::string::npos) << visit.output;
  EXPECT_EQ(os::find_files(dir, "players.*"), std::vector<std::string>{});
}

}  // namespace
}  // namespace wray
