// wrayspy: the sysop's seat at a node. A node of a Linux BBS has no screen or
// keyboard of its own; wrayspy attaches to the local view a node offers in
// the game directory and shows the caller's screen live, and what the sysop
// types goes to the node as the local keyboard's keys.
//
//   wrayspy [-d DIR]         the nodes that run, with the caller and where
//   wrayspy [-d DIR] NODE    watch NODE; Ctrl-] then a letter for the
//                            sysop's commands (Ctrl-] ? lists them)
//
// DIR is the game directory, by default the one this program lives in.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/door/local_view.h"
#include "platform/os/dosfs.h"
#include "platform/door/terminal_out.h"
#include "program_info.h"

namespace {

using wray::door::SpyMessage;
using wray::door::send_spy_message;

constexpr char kCommandKey = 0x1d;  // Ctrl-]
constexpr int kTimeStep = 5;        // minutes a + or - adds or takes
constexpr const char* kSocketPrefix = "WRAYSPY.";

struct Command {
  char key;
  SpyMessage message;
  int arg;
  const char* label;  // its words on the help line
};

// The sysop's commands after Ctrl-], as a table.
constexpr Command kCommands[] = {
    {'c', SpyMessage::kChat, 0, "chat"},
    {'+', SpyMessage::kTime, kTimeStep, "more time"},
    {'-', SpyMessage::kTime, -kTimeStep, "less time"},
    {'h', SpyMessage::kHangUp, 0, "hang up"},
    {'a', SpyMessage::kAway, 0, "away"},
    {'b', SpyMessage::kBack, 0, "back"},
};

// The game directory when none is named: the program's own when it holds
// SETUP.FIL (as the game looks), else the working directory.
std::string default_game_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  return wray::os::file_exists(dir + "/SETUP.FIL") ? dir : ".";
}

// What a connect to a node's socket file says about the node, in words that
// are true for each way it fails.
std::string owner_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "another user";
  if (const passwd* pw = ::getpwuid(st.st_uid)) return pw->pw_name;
  return "user " + std::to_string(st.st_uid);
}

std::string connect_failure(const std::string& node, const std::string& name, int error) {
  switch (error) {
    case ENOENT:
      return "node " + node + " is not running (there is no " + name + " here)";
    case ECONNREFUSED:
      return "node " + node + " is not running: " + name +
             " was left by a node that ended (the node replaces it when it starts)";
    case EACCES:
    case EPERM:
      return "permission denied: " + name + " belongs to " + owner_of(name) +
             "; run wrayspy as that user or as root";
    default:
      return "node " + node + ": " + name + ": " + std::strerror(error);
  }
}

std::string refusal_words(const std::string& node, const std::string& name,
                          wray::door::SpyRefusal why) {
  using wray::door::SpyRefusal;
  switch (why) {
    case SpyRefusal::kNotAllowed:
      return "permission denied: node " + node + " serves only its own user (" + owner_of(name) +
             ") and root";
    case SpyRefusal::kWatched:
      return "node " + node + " is already watched by another wrayspy";
    case SpyRefusal::kBusy:
      return "node " + node + " is busy with other connections; try again in a moment";
  }
  return "node " + node + " refused the connection";
}

bool is_permission_refusal(const std::string& words) { return words.rfind("permission denied", 0) == 0; }

// The node's first line, or what came of it within the wait; empty when the
// node closed without a word.
std::string first_line(int fd, int wait_ms) {
  std::string reply;
  pollfd p{fd, POLLIN, 0};
  char buf[512];
  while (::poll(&p, 1, wait_ms) > 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
    if (reply.find('\n') != std::string::npos) break;
  }
  return reply;
}

// One node's status line; on failure `problem` says what is true instead.
std::string ask_info(const std::string& node, const std::string& name, std::string& problem) {
  int fd = wray::door::connect_local_view(name);
  if (fd < 0) {
    problem = connect_failure(node, name, errno);
    return {};
  }
  std::string reply;
  send_spy_message(fd, SpyMessage::kInfo);  // a refusal may come even when this fails
  reply = first_line(fd, 1000);
  ::close(fd);
  wray::door::SpyRefusal why;
  if (wray::door::read_refusal(reply, why)) {
    problem = refusal_words(node, name, why);
    return {};
  }
  if (reply.find('\t') == std::string::npos) problem = "node " + node + " did not answer";
  return reply;
}

std::string node_of(const std::string& name) { return name.substr(std::strlen(kSocketPrefix)); }

int list_nodes() {
  DIR* dir = ::opendir(".");
  if (!dir) {
    std::perror("wrayspy: the game directory");
    return 2;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir))
    if (std::strncmp(e->d_name, kSocketPrefix, std::strlen(kSocketPrefix)) == 0)
      names.push_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(node_of(a).c_str()) < std::atoi(node_of(b).c_str());
  });
  int shown = 0;
  bool denied = false;
  std::vector<std::string> problems;
  for (const std::string& name : names) {
    std::string problem;
    std::string line = ask_info(node_of(name), name, problem);
    if (!problem.empty()) {
      denied = denied || is_permission_refusal(problem);
      problems.push_back(problem);
      continue;
    }
    std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    std::size_t end = line.find('\n');
    if (shown++ == 0) std::printf("%-5s %-36s %s\n", "Node", "Caller", "Where");
    std::printf("%-5s %-36s %s\n", line.substr(0, tab1).c_str(),
                line.substr(tab1 + 1, tab2 - tab1 - 1).c_str(),
                tab2 == std::string::npos ? "" : line.substr(tab2 + 1, end - tab2 - 1).c_str());
  }
  // Only when no node could have been missed for want of permission.
  if (shown == 0 && !denied) std::printf("No node is running.\n");
  for (const std::string& p : problems) std::printf("wrayspy: %s\n", p.c_str());
  return denied ? 1 : 0;
}

termios g_saved;
bool g_raw = false;

void restore_terminal() {
  if (g_raw) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  g_raw = false;
}

void on_signal(int sig) {
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void raw_terminal() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
  termios raw = g_saved;
  ::cfmakeraw(&raw);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) g_raw = true;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(sig, on_signal);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The node's screen bytes for this terminal: code page 437 as it is, or its
// glyphs in UTF-8 (escape sequences are ASCII and pass through either way).
void show(std::string_view bytes, bool utf8) {
  if (!utf8) return write_all(STDOUT_FILENO, bytes);
  std::string out;
  for (unsigned char b : bytes) {
    if (b < 128) out += static_cast<char>(b);
    else out += wray::door::cp437_to_utf8(b);
  }
  write_all(STDOUT_FILENO, out);
}

// The commands on the bottom row, over the node's screen and without
// scrolling it (the view stays true); the cursor and colour come back after.
void show_help() {
  std::string text = "\x1b" "7\x1b[25;1H\x1b[0;30;47m Ctrl-]:";
  for (const Command& c : kCommands) text += std::string("  ") + c.key + " " + c.label;
  text += "  q detach\x1b[K\x1b" "8";
  write_all(STDOUT_FILENO, text);
}

// Sends what the sysop typed: keys to the node, Ctrl-] and a letter as a
// command. Returns false when the sysop detaches or the node is gone.
bool take_typing(int fd, std::string_view typed, bool& after_prefix) {
  std::string keys;
  for (char ch : typed) {
    if (after_prefix) {
      after_prefix = false;
      char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower == 'q') return false;
      if (ch == kCommandKey) {  // Ctrl-] twice sends one
        keys += ch;
        continue;
      }
      const Command* found = nullptr;
      for (const Command& c : kCommands)
        if (c.key == lower) found = &c;
      if (!found) {
        show_help();
        continue;
      }
      if (!keys.empty() && !send_spy_message(fd, SpyMessage::kKeys, keys)) return false;
      keys.clear();
      std::string arg(1, static_cast<char>(found->arg));
      if (!send_spy_message(fd, found->message, found->arg ? arg : std::string())) return false;
    } else if (ch == kCommandKey) {
      after_prefix = true;
    } else {
      keys += ch;
    }
  }
  return keys.empty() || send_spy_message(fd, SpyMessage::kKeys, keys);
}

int watch_node(const std::string& node) {
  std::string name = kSocketPrefix + node;
  int fd = wray::door::connect_local_view(name);
  if (fd < 0) {
    std::fprintf(stderr, "wrayspy: %s\n", connect_failure(node, name, errno).c_str());
    return 1;
  }
  // A node that takes the view sends its screen at once; one that will not
  // says why and closes. A slow node's screen is simply shown when it comes.
  std::string first;
  bool closed = false;
  send_spy_message(fd, SpyMessage::kView);  // a refusal may come even when this fails
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 3000) > 0) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) first.assign(buf, static_cast<std::size_t>(n));
    closed = n <= 0;
  }
  wray::door::SpyRefusal why;
  const bool refused = wray::door::read_refusal(first, why);
  if (closed || refused) {
    ::close(fd);
    const std::string words = refused ? refusal_words(node, name, why)
                                      : "node " + node + " closed the connection without showing its screen";
    std::fprintf(stderr, "wrayspy: %s\n", words.c_str());
    return 1;
  }
  bool utf8 = wray::door::locale_is_utf8();
  raw_terminal();
  show(first, utf8);
  bool after_prefix = false;
  bool node_gone = false;
  pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[4096];
    if (fds[0].revents) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        node_gone = true;
        break;
      }
      show(std::string_view(buf, static_cast<std::size_t>(n)), utf8);
    }
    if (fds[1].revents) {
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;
      if (!take_typing(fd, std::string_view(buf, static_cast<std::size_t>(n)), after_prefix)) break;
    }
  }
  ::close(fd);
  restore_terminal();
  write_all(STDOUT_FILENO, "\x1b[0m\r\n");
  std::printf(node_gone ? "wrayspy: the visit on node %s has ended.\n"
                        : "wrayspy: left node %s.\n", node.c_str());
  return 0;
}

constexpr const char kUsage[] =
    "usage: wrayspy [-d GAMEDIR]         the nodes that run: node, caller, where they are\n"
    "       wrayspy [-d GAMEDIR] NODE    watch NODE (Ctrl-] ? lists the sysop's keys)\n"
    "       wrayspy --help | --version\n"
    "GAMEDIR is the game directory, by default the one wrayspy lives in when it holds\n"
    "SETUP.FIL, else the working directory.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  switch (wray::find_standard_option(argc, argv)) {
    case wray::StandardOption::kHelp: std::fputs(kUsage, stdout); return 0;
    case wray::StandardOption::kVersion: wray::print_version("wrayspy"); return 0;
    case wray::StandardOption::kNone: break;
  }
  std::string dir = default_game_dir();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-d" && i + 1 < argc) dir = argv[++i];
    else if (!a.empty() && a[0] == '-') return usage();
    else args.push_back(a);
  }
  if (args.size() > 1) return usage();
  if (!args.empty() && args[0].find_first_not_of("0123456789") != std::string::npos)
    return usage();
  if (::chdir(dir.c_str()) != 0) {  // the sockets' names are relative to it
    std::fprintf(stderr, "wrayspy: %s: %s\n", dir.c_str(), std::strerror(errno));
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  return args.empty() ? list_nodes() : watch_node(args[0]);
}
