/*
 * Checks how file names are joined to the configured directories and how the game directory is
 * found from the program's path, a named directory or the place of the setup file. The path
 * settings are one shared object that the calls under test write into, so each test resets them
 * before use and again at its end. The working directory belongs to the whole process too, so
 * tests that change it save it first and go back afterwards.
 */
#include "frame/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/tempdir.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace wray {
namespace {

TEST(Paths, BuildPathAppendsTheNameToEachKind) {
  reset_path_settings();
  PathSettings& dirs = path_settings();
  dirs.lord_dir = "/bbs/lord/";
  dirs.game_dir = "/bbs/doors/wray/";
  dirs.chat_dir = "zuzo/";
  dirs.bulletin_dir = "";
  EXPECT_EQ(build_path("player.dat", kLordDir), "/bbs/lord/player.dat");
  EXPECT_EQ(build_path("GAME.ANS", kGameDir), "/bbs/doors/wray/GAME.ANS");
  EXPECT_EQ(build_path("zuzoduze.dbf", kChatDir), "zuzo/zuzoduze.dbf");
  // An empty directory adds nothing, not even a slash. The directories carry their own closing
  // slash, since build_path only joins the two parts.
  EXPECT_EQ(build_path("WRAYBULL.ANS", kBulletinDir), "WRAYBULL.ANS");
  // Kinds outside the known ones, here 0 and 5, give the bare name back.
  EXPECT_EQ(build_path("x", 0), "x");
  EXPECT_EQ(build_path("x", 5), "x");
  // The result lives in the shared buffer.
  const std::string& result = build_path("a", kLordDir);
  // Each call overwrites the same buffer, so a caller that needs a path beyond the next call has
  // to copy it.
  EXPECT_EQ(&result, &path_settings().path_buffer);
  // No limit on length.
  std::string deep(300, 'd');
  dirs.lord_dir = "/" + deep + "/";
  EXPECT_EQ(build_path("player.dat", kLordDir), "/" + deep + "/player.dat");
  reset_path_settings();
}

TEST(Paths, GameDirIsTheProgramsOwnDirectory) {
  test::TempDir dir;
  // The expected directory is resolved first, because the temporary directory may be reached
  // through a symbolic link. With a null buffer realpath allocates the result, which the caller
  // frees.
  char* real = realpath(dir.path().c_str(), nullptr);
  const std::string game = std::string(real) + "/";
  std::free(real);
  struct Case {
    std::string program;
    std::string game_dir;
    bool installer;
  };
  // None of these programs exists in the directory; only the path counts. The installer is known
  // by its file name in either case.
  const Case cases[] = {
      {dir.path() + "/wray", game, false},
      {dir.path() + "/instwray", game, true},
      {dir.path() + "/INSTWRAY", game, true},
      {dir.path() + "/WRAY.EXE", game, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    reset_path_settings();
    derive_game_dir(c.program);
    EXPECT_EQ(path_settings().game_dir, c.game_dir);
    EXPECT_EQ(path_settings().install_copy, c.installer);
  }
  // Started by a relative path: made absolute from the current directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  reset_path_settings();
  derive_game_dir("./wray");
  EXPECT_EQ(path_settings().game_dir, game);
  ASSERT_EQ(chdir(cwd), 0);
  // Started by bare name through PATH: the running program's own directory.
  reset_path_settings();
  // A name without a slash says nothing about its directory, so the expected value comes from the
  // running test program itself.
  derive_game_dir("wray");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink does not end the text with a zero byte, so the length has to come from n.
  std::string self_dir(self, static_cast<std::size_t>(n));
  self_dir.resize(self_dir.rfind('/') + 1);
  EXPECT_EQ(path_settings().game_dir, self_dir);
  reset_path_settings();
}

// Where start-up looks for SETUP.FIL: the named directory alone, else the
// program's own directory, else the working directory.
TEST(Paths, GameDirIsTheNamedOneElseTheFirstHoldingTheSetupFile) {
  test::TempDir root;
  auto real = [](const std::string& d) {
    char* r = realpath(d.c_str(), nullptr);
    std::string out = std::string(r) + "/";
    std::free(r);
    return out;
  };
  for (const char* d : {"prog", "work", "named", "both", "game"}) ASSERT_EQ(mkdir(root.file(d).c_str(), 0755), 0);
  root.write("work/setup.fil", "");  // any case
  root.write("both/SETUP.FIL", "");
  // No setup file here, only a talk table beside the program. That is enough to prefer this
  // directory to the working directory.
  root.write("game/TALK.DBF", "");  // a game not set up yet
  const std::string prog = real(root.file("prog")), work = real(root.file("work")),
                    named = real(root.file("named")), both = real(root.file("both")),
                    game = real(root.file("game"));
  struct Case {
    const char* what;
    std::string program, cwd, named_dir, game_dir;
    std::vector<std::string> searched;
  };
  // The last column lists the directories in the order they were searched. A named directory is
  // the only one searched, even when it is empty or another holds a setup file. If the program's
  // directory is also the working directory, it is listed once.
  const Case cases[] = {
      {"beside the program", both + "wray", work, "", both, {both, work}},
      {"in the working directory", prog + "wray", work, "", work, {prog, work}},
      {"nowhere, a packaged program: the working directory", prog + "wray", named, "", named, {prog, named}},
      {"nowhere, the program among its texts: its directory", game + "wray", named, "", game, {game, named}},
      {"named, holding nothing yet", prog + "wray", work, root.file("named"), named, {named}},
      {"named, though another holds one", both + "wray", work, root.file("named"), named, {named}},
      {"named by a relative path", prog + "wray", root.path(), "named/", named, {named}},
      {"the program run in its own directory", both + "wray", both, "", both, {both}},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The relative name "named/" is resolved from here, so the change of directory has to come
    // before choose_game_dir.
    ASSERT_EQ(chdir(c.cwd.c_str()), 0);
    reset_path_settings();
    choose_game_dir(c.program, c.named_dir);
    EXPECT_EQ(path_settings().game_dir, c.game_dir);
    EXPECT_EQ(path_settings().searched_dirs, c.searched);
  }
  ASSERT_EQ(chdir(cwd), 0);
  reset_path_settings();
}

}  // namespace
}  // namespace wray
