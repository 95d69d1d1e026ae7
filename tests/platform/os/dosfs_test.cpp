/*
 * Checks file access with DOS habits on a case-sensitive file system: names found in whatever
 * case, wildcards, the read-only attribute, CR LF text and share modes. Each test that touches
 * files works in its own TempDir and often asks for a name in another case than the one it
 * created.
 */
#include "platform/os/dosfs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace wray::os {
namespace {

using test::TempDir;

TEST(DosFs, ResolvesNamesIgnoringCaseExactMatchFirst) {
  TempDir d;
  d.write("Sub/SETUP.FIL", "x");
  d.write("Sub/setup.fil", "y");
  d.write("Sub/Info.3", "z");
  // Two files here differ only in case, so the exact spelling has to win over the other match,
  // while the directory part is still corrected from "sub" to "Sub".
  EXPECT_EQ(resolve_path(d.file("sub/SETUP.FIL")), d.file("Sub/SETUP.FIL"));
  EXPECT_EQ(resolve_path(d.file("SUB/setup.fil")), d.file("Sub/setup.fil"));
  EXPECT_EQ(resolve_path(d.file("sub/INFO.3")), d.file("Sub/Info.3"));
  // A name that matches nothing stays as written (the name to create).
  EXPECT_EQ(resolve_path(d.file("sub/NEW.DBF")), d.file("Sub/NEW.DBF"));
  EXPECT_TRUE(file_exists(d.file("SUB/info.3")));
  EXPECT_FALSE(file_exists(d.file("sub")));
  EXPECT_TRUE(dir_exists(d.file("SUB")));
}

TEST(DosFs, WildcardSearchListsNormalFilesOnly) {
  TempDir d;
  d.write("CONFIG.CFG", "");
  d.write("config3.cfg", "");
  d.write("LOG.1", "");
  d.write("LOG", "");
  // Writing the inner file creates a directory whose name fits the pattern, so only its type can
  // keep it out of the result.
  d.write("CONFIGX.CFG/inner", "");  // a directory, never listed
  EXPECT_EQ(find_files(d.path(), "CONFIG*.CFG"),
            (std::vector<std::string>{"CONFIG.CFG", "config3.cfg"}));
  // "log.*" also takes a name without an extension, while '?' stands for exactly one character, so
  // "LOG.?" leaves "LOG" out.
  EXPECT_EQ(find_files(d.path(), "log.*"), (std::vector<std::string>{"LOG", "LOG.1"}));
  EXPECT_EQ(find_files(d.path(), "LOG.?"), (std::vector<std::string>{"LOG.1"}));
  EXPECT_TRUE(find_files(d.file("missing"), "*").empty());
}

TEST(DosFs, WildcardMatchCases) {
  struct Case { const char* pattern; const char* name; bool match; };
  // A pattern must use up the whole name: "G*E" fails on "GAMES" because an S is left over.
  const Case cases[] = {
      {"*", "anything", true},     {"A?C", "abc", true},       {"A?C", "ac", false},
      {"*.DBF", "fHI.dbf", true},  {"*.DBF", "fhi.cdx", false}, {"*.*", "README", true},
      {"G*E", "GAME", true},       {"G*E", "GAMES", false},     {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(DosFs, ReadOnlyAttributeIsTheWriteBits) {
  TempDir d;
  d.write("TALK.DBF", "x");
  EXPECT_FALSE(is_read_only(d.file("talk.dbf")));
  ASSERT_TRUE(set_read_only(d.file("talk.dbf"), true));
  EXPECT_TRUE(is_read_only(d.file("TALK.DBF")));
  ASSERT_TRUE(set_read_only(d.file("TALK.DBF"), false));
  EXPECT_FALSE(is_read_only(d.file("TALK.DBF")));
  EXPECT_FALSE(set_read_only(d.file("none"), true));
}

TEST(DosFs, TextFilesWriteCrLfAndReadEitherEnding) {
  TempDir d;
  ASSERT_TRUE(write_text_lines(d.file("SETUP.FIL"), {"C:/LORD", "", "last"}));
  EXPECT_EQ(d.read("SETUP.FIL"), "C:/LORD\r\n\r\nlast\r\n");
  // The last line has no ending and must still be returned.
  d.write("mixed.txt", "one\r\ntwo\nthree");
  std::vector<std::string> lines;
  ASSERT_TRUE(read_text_lines(d.file("MIXED.TXT"), lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_FALSE(read_text_lines(d.file("none.txt"), lines));
  ASSERT_TRUE(append_bytes(d.file("LOGNOW.TXT"), "a\r\n"));
  // The other spelling has to reach the file that exists instead of starting a second one.
  ASSERT_TRUE(append_bytes(d.file("lognow.txt"), "b\r\n"));
  EXPECT_EQ(d.read("LOGNOW.TXT"), "a\r\nb\r\n");
}

TEST(DosFs, ExclusiveAndSharedOpensExcludeEachOtherAcrossProcesses) {
  TempDir d;
  d.write("PLAYERS.DBF", "data");
  std::string f = d.file("players.dbf");
  int shared = open_shared(f, O_RDWR, Share::kDenyNone);
  ASSERT_GE(shared, 0);
  // Tries the open in a forked process and reports through the exit code: 0 opened, 1 refused with
  // EBUSY, 2 another error. _exit skips the cleanup and buffered output inherited from the test
  // runner.
  auto try_in_child = [&](Share s) {
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open_shared(f, O_RDWR, s);
      _exit(fd >= 0 ? 0 : (errno == EBUSY ? 1 : 2));
    }
    int status = 0;
    // Waiting ensures that the child's descriptor, and any hold it had on the file, is gone before
    // the next attempt.
    waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(try_in_child(Share::kDenyNone), 0);
  EXPECT_EQ(try_in_child(Share::kExclusive), 1);
  ::close(shared);
  // This works only after the shared descriptor is closed, as the refused exclusive attempt above
  // shows.
  int excl = open_shared(f, O_RDWR, Share::kExclusive);
  ASSERT_GE(excl, 0);
  EXPECT_EQ(try_in_child(Share::kDenyNone), 1);
  ::close(excl);
  EXPECT_EQ(try_in_child(Share::kExclusive), 0);
}

TEST(DosFs, PathPieces) {
  EXPECT_EQ(join_path("/a/b", "C.DBF"), "/a/b/C.DBF");
  EXPECT_EQ(join_path("/a/b/", "C.DBF"), "/a/b/C.DBF");
  EXPECT_EQ(dir_name("/a/b/C.DBF"), "/a/b");
  EXPECT_EQ(dir_name("C.DBF"), ".");
  EXPECT_EQ(base_name("/a/b/C.DBF"), "C.DBF");
}

}  // namespace
}  // namespace wray::os
