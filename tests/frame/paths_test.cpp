/*
 * Checks how a file name is joined to one of the configured directories and how the game directory
 * is worked out from the path the program was started by. Both work on one shared settings object,
 * so the tests reset it before each derivation and again at the end.
 */
#include "frame/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/tempdir.h"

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
  EXPECT_EQ(build_path("WRAYBULL.ANS", kBulletinDir), "WRAYBULL.ANS");
  // Kinds 0 and 5 select no directory, so the name comes back alone.
  EXPECT_EQ(build_path("x", 0), "x");
  EXPECT_EQ(build_path("x", 5), "x");
  // The result lives in the shared buffer.
  const std::string& result = build_path("a", kLordDir);
  // Comparing addresses shows that no copy is returned: a caller that keeps the reference sees it
  // change at the next build_path call.
  EXPECT_EQ(&result, &path_settings().path_buffer);
  // No limit on length.
  std::string deep(300, 'd');
  dirs.lord_dir = "/" + deep + "/";
  EXPECT_EQ(build_path("player.dat", kLordDir), "/" + deep + "/player.dat");
  reset_path_settings();
}

TEST(Paths, GameDirIsTheProgramsOwnDirectory) {
  test::TempDir dir;
  // The expected directory has its symbolic links resolved, so the test also holds where the
  // temporary directory is reached through one. realpath allocates the result, which is freed
  // below.
  char* real = realpath(dir.path().c_str(), nullptr);
  const std::string game = std::string(real) + "/";
  std::free(real);
  struct Case {
    std::string program;
    std::string game_dir;
    bool installer;
  };
  // The installer is told by its file name, in lower or upper case; the directory comes out the
  // same for all four.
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
  // The current directory belongs to the whole process, so it is put back before anything else
  // runs.
  ASSERT_EQ(chdir(cwd), 0);
  // Started by bare name through PATH: the running program's own directory.
  reset_path_settings();
  derive_game_dir("wray");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink adds no terminating null, so the length comes from n. The resize then keeps
  // everything up to and including the last slash.
  std::string self_dir(self, static_cast<std::size_t>(n));
  self_dir.resize(self_dir.rfind('/') + 1);
  EXPECT_EQ(path_settings().game_dir, self_dir);
  reset_path_settings();
}

}  // namespace
}  // namespace wray
