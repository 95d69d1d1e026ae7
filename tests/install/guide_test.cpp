// The sysop's guide, run: every command it shows after "$" (and the command
// of every crontab line) runs in order, as written, with its two example
// directories replaced by temporary ones, without a terminal. A comment
// `<!-- test keys:"..." exit:N|any shows:"..." -->` before a block gives
// the keys on standard input, the exit code and a text the output must hold.
//
// `make install` installs below a temporary prefix, which stands for
// /usr/local in the guide's commands (`/usr/local/games/wray-setup`); it
// runs through make only in the default build directory configured as the
// Makefile configures it, and another build (the sanitizer build) runs the
// cmake --install the target runs. `bbs:bbs` becomes the test's own user
// and group.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/dosfs.h"
#include "support/tempdir.h"

namespace wray {
namespace {

const std::string kSource = WRAY_SOURCE_DIR;
const std::string kBuild = WRAY_BINARY_DIR;
const std::string kGuide = kSource + "/docs/sysop-guide.md";

struct Command {
  int line;  // in the guide
  std::string text;
  std::string keys;
  bool any_exit = false;
  int exit = 0;
  std::string shows;
};

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<Command> guide_commands(const std::string& path) {
  std::ifstream in(path);
  std::vector<Command> commands;
  Command next;  // the annotation of the block to come
  enum { kText, kShell, kCrontab, kOther } where = kText;
  static const std::regex annotation(R"(<!-- test (.*) -->)");
  static const std::regex keys(R"re(keys:"([^"]*)")re"), exit(R"(exit:(\w+))"), shows(R"re(shows:"([^"]*)")re");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (where == kText) {
      if (std::regex_match(line, m, annotation)) {
        const std::string a = m[1];
        next = Command{};
        if (std::regex_search(a, m, keys)) next.keys = unescape(m[1]);
        if (std::regex_search(a, m, shows)) next.shows = m[1];
        if (std::regex_search(a, m, exit)) {
          next.any_exit = m[1] == "any";
          if (!next.any_exit) next.exit = std::stoi(m[1]);
        }
      } else if (line == "```sh") {
        where = kShell;
      } else if (line == "```crontab") {
        where = kCrontab;
      } else if (line.rfind("```", 0) == 0) {
        where = kOther;
      }
      continue;
    }
    if (line == "```") {
      where = kText;
      next = Command{};
      continue;
    }
    Command c = next;
    c.line = number;
    if (where == kShell && line.rfind("$ ", 0) == 0) {
      c.text = line.substr(2);
    } else if (where == kCrontab && !line.empty() && line[0] != '#') {
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      std::getline(fields >> std::ws, c.text);
    } else {
      continue;
    }
    commands.push_back(c);
  }
  return commands;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The build make's install target would build: the Makefile's own.
bool make_builds_this_tree() {
  if (kBuild != kSource + "/build") return false;
  std::string cache;
  os::read_file(kBuild + "/CMakeCache.txt", cache);
  return cache.find("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n") != std::string::npos;
}

struct Outcome {
  int exit = -1;
  std::string output;
};

// The test's own user and group, as --owner takes them.
std::string own_user_and_group() {
  const passwd* user = ::getpwuid(::geteuid());
  const group* grp = ::getgrgid(::getegid());
  return std::string(user ? user->pw_name : "root") + ":" + (grp ? grp->gr_name : "root");
}

// The game installed below `prefix` as make's install target installs it
// (through make itself when `via_make` and make builds this tree).
std::string install_command(const std::string& prefix, bool via_make) {
  if (via_make && make_builds_this_tree()) return "make install PREFIX=" + prefix;
  return "cmake --install " + kBuild + " --strip --prefix " + prefix + " >/dev/null";
}

// The installed copy's wray-setup writes no lists into /etc.
std::string with_installed_path(const std::string& prefix, const std::string& command) {
  return "WRAY_CONFIG_DIR=" + prefix + "/etc/wray; export WRAY_CONFIG_DIR; " + command;
}

// Runs one command with /bin/sh in the source tree: keys on standard input
// (then its end), standard output and error collected, no terminal.
Outcome run_shell(const std::string& command, const std::string& keys) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    if (::chdir(kSource.c_str()) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (!keys.empty() && ::write(in[1], keys.data(), keys.size()) < 0) {}
  ::close(in[1]);
  Outcome o;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  char buffer[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      o.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      o.output += "\n[killed: no end after five minutes]";
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

TEST(SysopGuide, EveryCommandRunsAsWrittenFromTheInstalledCopy) {
  const std::vector<Command> commands = guide_commands(kGuide);
  ASSERT_GE(commands.size(), 10u) << "the guide's commands were not found in " << kGuide;
  test::TempDir root;
  const std::string game = root.file("doors/wray"), node = root.file("node1");
  const std::string prefix = root.file("usr/local");

  int installs = 0;
  for (const Command& c : commands) {
    std::string text = c.text;
    replace_all(text, "/srv/bbs/doors/wray", game);
    replace_all(text, "/srv/bbs/node1", node);
    replace_all(text, "bbs:bbs", own_user_and_group());
    replace_all(text, "/usr/local/", prefix + "/");
    if (text == "make install") {
      ++installs;
      text = install_command(prefix, true);
    }
    const Outcome o = run_shell(with_installed_path(prefix, text), c.keys);
    SCOPED_TRACE("docs/sysop-guide.md:" + std::to_string(c.line) + ": " + c.text);
    if (std::getenv("WRAY_GUIDE_VERBOSE")) {  // each command and what it printed
      std::fprintf(stderr, "== %s -> %d\n%s\n", text.c_str(), o.exit, o.output.c_str());
    }
    if (!c.any_exit) {
      EXPECT_EQ(o.exit, c.exit) << o.output;
    }
    if (c.text == "make install") {  // the programs go in stripped
      const Outcome sections = run_shell("readelf -S " + prefix + "/games/wray", "");
      EXPECT_EQ(sections.exit, 0) << sections.output;
      EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << "not stripped";
    }
    if (!c.shows.empty()) {
      EXPECT_NE(o.output.find(c.shows), std::string::npos) << o.output;
    }
    if (o.exit != 0 && !c.any_exit) break;  // the later steps build on this one
  }
  EXPECT_EQ(installs, 2) << "a new install and an upgrade";

  // The whole life of a game directory ran: installed, played, kept tidy,
  // upgraded and uninstalled, which leaves none of the game's files.
  EXPECT_EQ(os::find_files(game, "*"), std::vector<std::string>{});
  EXPECT_EQ(os::find_files(game + "/ZUZODUZE", "*"), std::vector<std::string>{});
}

// What cron mails after a night with nothing to do: nothing. The trace is
// in the game directory's MAINT.LOG.
TEST(SysopGuide, MaintenanceWithoutATerminalFromTheInstalledCopyIsQuiet) {
  test::TempDir root;
  const std::string game = root.file("wray"), prefix = root.file("prefix");
  const Outcome installed = run_shell(with_installed_path(prefix, install_command(prefix, false) +
                                                          " && " + prefix + "/games/wray-setup " + game), "");
  ASSERT_EQ(installed.exit, 0) << installed.output;
  for (int night = 1; night <= 2; ++night) {  // the first creates the tables
    const Outcome o = run_shell("cd / && " + game + "/wray maint 2>&1", "");
    EXPECT_EQ(o.exit, 0) << o.output;
    EXPECT_EQ(o.output, "") << "night " << night;
  }
  std::string log;
  ASSERT_TRUE(os::read_file(game + "/MAINT.LOG", log));
  EXPECT_NE(log.find(" Open Talk.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Maintenance complete.\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "no terminal codes: " << log;
}

}  // namespace
}  // namespace wray
