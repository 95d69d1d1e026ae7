// The words for a file the system refuses: who owns it and who asks.
#include "platform/os/file_owner.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "support/tempdir.h"

namespace wray::os {
namespace {

// Checks the messages built for refused files against modes and owners the tests set up
// themselves. The first test hands errno values straight in, so no call has to fail. The second
// needs genuine refusals, which root would not meet, so it puts each question in a forked child
// running as nobody and reads the answer back through a pipe. The user's name falls back to the
// numeric id where the system has no passwd entry.
std::string me() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

TEST(FileOwner, APermissionRefusalNamesTheOwnerTheModeAndTheUser) {
  test::TempDir dir;
  dir.write("players.dbf", "x");
  chmod(dir.file("players.dbf").c_str(), 0640);
  const std::string file = permission_detail(dir.file("players.dbf"), EACCES);
  // rfind with position 0 can match only at the start, so this is a prefix test; what follows the
  // colon is left open.
  EXPECT_EQ(file.rfind("owned by " + me() + ":", 0), 0u) << file;
  EXPECT_NE(file.find(", mode 0640; the game runs as " + me() + ":"), std::string::npos) << file;
  // A file to be made: its directory is the one that refused.
  const std::string made = permission_detail(dir.file("GAME1.LOG"), EACCES);
  EXPECT_EQ(made.rfind("its directory " + dir.path() + " is owned by " + me() + ":", 0), 0u) << made;
  // ENOENT is no permission refusal, so there is no owner to name and the detail stays empty.
  EXPECT_EQ(permission_detail(dir.file("players.dbf"), ENOENT), "");
  EXPECT_EQ(file_failure(dir.file("x.dbf"), "read", ENOENT), "cannot read " + dir.file("x.dbf") + ": No such file or directory");
}

// What a user without rights is refused, asked in a child that gave up root.
std::string as_nobody(const std::function<std::string()>& ask) {
  int fds[2];
  if (pipe(fds) != 0) return "(no pipe)";
  const pid_t pid = fork();
  if (pid == 0) {
    const passwd* pw = getpwnam("nobody");
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (!pw || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(2);
    const std::string answer = ask();
    if (write(fds[1], answer.data(), answer.size()) < 0) _exit(3);
    // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
    _exit(0);
  }
  // The parent's copy of the write end must go, or the read loop below would never see end of
  // file.
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

TEST(FileOwner, AccessProblemSaysWhatTheSystemRefusesNow) {
  if (geteuid() != 0 || !getpwnam("nobody")) GTEST_SKIP() << "needs root to give up rights in a child";
  test::TempDir dir;
  // Others may enter and list the directory but not write to it, so nobody reaches the files by
  // their own modes yet cannot create new.dbf.
  chmod(dir.path().c_str(), 0755);
  dir.write("unreadable.dbf", "x");
  chmod(dir.file("unreadable.dbf").c_str(), 0000);
  dir.write("readable.dbf", "x");
  chmod(dir.file("readable.dbf").c_str(), 0644);
  struct Case {
    const char* name;
    bool write;
    // The expected beginning of the answer; empty means that no problem may be reported, as for
    // reading the missing new.dbf.
    std::string starts;
  };
  const Case cases[] = {
      {"unreadable.dbf", false, "cannot read " + dir.file("unreadable.dbf") + ": Permission denied (owned by root:"},
      {"readable.dbf", false, ""},
      {"readable.dbf", true, "cannot write " + dir.file("readable.dbf") + ": Permission denied (owned by root:"},
      {"new.dbf", true, "cannot create " + dir.file("new.dbf") + ": Permission denied (its directory "},
      {"new.dbf", false, ""},
      {"gone/x.dbf", true, "cannot open " + dir.file("gone/x.dbf") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.write ? " for writing" : " for reading"));
    const std::string said = as_nobody([&] { return access_problem(dir.file(c.name), c.write); });
    if (c.starts.empty()) EXPECT_EQ(said, "");
    else EXPECT_EQ(said.rfind(c.starts, 0), 0u) << said;
  }
}

}  // namespace
}  // namespace wray::os
