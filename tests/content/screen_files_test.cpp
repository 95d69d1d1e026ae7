// The shipped screen files: every art and help file the game shows is
// there, art leaves the rows (and columns) free where the game prints over
// it, and no line runs past the screen's 80 columns.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "content/content_files.h"
#include "support/tempdir.h"

namespace wray::content {
namespace {

struct ArtFile {
  const char* name;
  const char* free_rows;  // rows the game prints its lines on
  const char* free_cols;  // columns kept free on every row, or ""
};

// GAME.ANS: the title texts on rows 18-23; WRAYLEN.ANS: the entry menu below
// and the pit fall's texts in the left half; the monster screens: their
// lines on rows 17-18 and the prompt below.
const ArtFile kArt[] = {
    {"GAME.ANS", "18-24", ""},       {"WRAYLEN.ANS", "17-24", "1-42"},
    {"DRACULA.ANS", "17-24", ""},    {"ZOMBIE.ANS", "17-24", ""},
    {"CYCLOPS.ANS", "17-24", ""},    {"BUCC.ANS", "17-24", ""},
    {"HAND.ANS", "17-24", ""},
};

const char* kHelp[] = {"HELP.TXT", "COLOR.TXT", "vchelp.TXT"};

// The renderer draws with ansilove from the bytes this build's wraydump
// writes.
bool renderer_available() { return ::access("/usr/bin/ansilove", X_OK) == 0; }

std::string renderer() {
  return std::string("WRAY_DUMP=") + WRAY_DUMP + " /usr/bin/python3 " + WRAY_SOURCE_DIR + "/tools/render_ansi.py ";
}

TEST(ScreenFiles, ArtKeepsTheTextRowsFree) {
  for (const ArtFile& art : kArt)
    EXPECT_FALSE(read_file(content_dir() + "/art/" + art.name).empty()) << art.name;
  if (!renderer_available()) GTEST_SKIP() << "ansilove is missing, so tools/render_ansi.py cannot run";
  test::TempDir dir;
  for (const ArtFile& art : kArt) {
    std::string command = renderer() + "ansi " +
                          content_dir() + "/art/" + art.name + " " + dir.file("art.png") + " --free " +
                          art.free_rows;
    if (*art.free_cols) command += std::string(" --free-cols ") + art.free_cols;
    const int status = std::system((command + " >/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << art.name << ": " << command;
  }
}

TEST(ScreenFiles, TheRendererNoticesArtOnAFreeRow) {
  if (!renderer_available()) GTEST_SKIP() << "ansilove is missing";
  test::TempDir dir;
  dir.write("x.ans", "\x1b[18;1Hon row 18\r\n" + std::string(85, '#') + "\r\n");
  const std::string base = renderer() + "ansi " +
                           dir.file("x.ans") + " " + dir.file("x.png");
  EXPECT_NE(std::system((base + " --free 18 >/dev/null").c_str()), 0);  // a row kept free
  EXPECT_NE(std::system((base + " --free 1 >/dev/null").c_str()), 0);   // 85 columns wrap
  dir.write("y.ans", "\x1b[2;5Hfine\r\n");
  const std::string fine = renderer() + "ansi " +
                           dir.file("y.ans") + " " + dir.file("y.png");
  EXPECT_EQ(std::system((fine + " --free 3-24 --free-cols 1-4 >/dev/null").c_str()), 0);
  EXPECT_NE(std::system((fine + " --free-cols 5 >/dev/null").c_str()), 0);
}

TEST(ScreenFiles, HelpFilesFitTheScreen) {
  for (const char* name : kHelp) {
    const std::string text = read_file(content_dir() + "/help/" + name);
    ASSERT_FALSE(text.empty()) << name;
    std::size_t start = 0;
    int line = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      ++line;
      const std::u32string row = decode_utf8(text.substr(start, end - start));
      EXPECT_LE(row.size(), 79u) << name << ":" << line;
      EXPECT_EQ(row.find(U'\x1b'), std::u32string::npos) << name << ":" << line << ": no ANSI in help files";
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace wray::content
