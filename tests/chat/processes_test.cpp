// The chat between real processes: two, then ten nodes of the game program
// `wray`, each a stdio door on pipes with its own DOOR.SYS named by
// SETUP.FIL, in one chat folder. The test is every caller at once: it types
// into each node's input (a new delver, the entry menu's "!") and reads each
// node's output through the ANSI parser into a screen. After every step each
// caller's screen must show exactly the texts meant for them, in the order
// of the phone table's records, none twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/chat_drop_file.h"
#include "platform/door/ansi_parser.h"
#include "platform/door/screen.h"
#include "platform/table/table.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);
constexpr const char kWelcome[] = "Welcome to Zuzoduze! /Q=Quit /?=Help";
const std::string kProgram = std::string(WRAY_GAME_DIR) + "/wray";
constexpr int kMaxNodes = 10;

std::string node_name(int n) { return std::string("Node") + (n < 10 ? "0" : "") + std::to_string(n); }

struct Node {
  int number = 0;
  std::string name;
  pid_t pid = -1;
  int in_fd = -1, out_fd = -1;
  door::Screen screen;
  door::ScreenOps ops{screen};
  door::AnsiInterpreter ansi{ops};
  std::vector<std::string> expected;  // the chat rows this caller should see now

  // The screen's chat rows: the texts, without the welcome line, the prompt
  // and empty rows.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 1; r <= 23; ++r) {
      std::string t = screen.row_text(r);
      if (t.empty() || t == ">" || t == kWelcome) continue;
      out.push_back(t);
    }
    return out;
  }
};

// Lines with backquotes as a caller types them and as every screen shows
// them: colour codes colour the line, other backquotes show.
const std::pair<std::string, std::string> kBackquotes[] = {
    {"BQA `r`RED` %s %n `b y`YEL ENDA", "BQA RED` %s %n YEL ENDA"},
    {"50`% off `r`RED` done", "50`% off RED` done"},
};
std::string shown_line(const std::string& stored) {
  for (const auto& [typed, shown] : kBackquotes)
    if (stored == typed) return shown;
  return stored;
}

// One text of the phone table: its records' lines and addressing.
struct Text {
  std::string from, from_name, to, to_name;
  std::vector<std::string> lines;
  std::int32_t first_record;
};

class ChatRoom {
 public:
  // A game directory as a sysop lays it out: the program (a link to the
  // built one), the shipped tables, and SETUP.FIL naming the chat folder and
  // each node's drop file (line 15 is node 0).
  ChatRoom() {
    EXPECT_EQ(::symlink(kProgram.c_str(), dir_.file("wray").c_str()), 0);
    EXPECT_TRUE(test::copy_shipped_tables(dir_.path()));
    ::mkdir(dir_.file("chat").c_str(), 0775);
    std::string setup = "Line 2: Path name to LORD directory for use as IGM:\r\n\r\n";
    setup += "Line 4: chat\r\n" + dir_.file("chat/") + "\r\nLine 6: bulletins\r\n\r\n";
    for (int i = 7; i <= 14; ++i) setup += "label\r\n";
    setup += "\r\n";  // node 0
    for (int n = 1; n <= kMaxNodes; ++n) setup += dir_.file("node" + std::to_string(n) + "/DOOR.SYS") + "\r\n";
    dir_.write("SETUP.FIL", setup);
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~ChatRoom() {
    for (auto& n : nodes_) {
      if (n->pid > 0) {
        ::kill(n->pid, SIGKILL);
        ::waitpid(n->pid, nullptr, 0);
      }
      if (n->in_fd >= 0) ::close(n->in_fd);
      if (n->out_fd >= 0) ::close(n->out_fd);
    }
    if (phone_) table_close(phone_);
  }

  Node& start(int number) {
    auto node = std::make_unique<Node>();
    node->number = number;
    node->name = node_name(number);
    const std::string drop = "node" + std::to_string(number) + "/DOOR.SYS";
    dir_.write(drop, test::chat_door_sys(node->name));
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string program = dir_.file("wray"), number_text = std::to_string(number);
    node->pid = ::fork();
    if (node->pid == 0) {  // started elsewhere, as a BBS starts a door
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (::chdir("/") != 0) ::_exit(120);
      ::execl(program.c_str(), program.c_str(), "door", number_text.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(121);
    }
    ::close(in[0]);
    ::close(out[1]);
    node->in_fd = in[1];
    node->out_fd = out[0];
    ::fcntl(node->out_fd, F_SETFL, O_NONBLOCK);
    nodes_.push_back(std::move(node));
    return *nodes_.back();
  }

  std::vector<std::unique_ptr<Node>>& nodes() { return nodes_; }

  void type(Node& n, const std::string& keys) {
    ASSERT_EQ(::write(n.in_fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  bool shows(const Node& n, const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (n.screen.row_text(r).find(text) != std::string::npos) return true;
    return false;
  }

  // From the title screen through the entry menu's "!" as a new delver
  // named like the caller, into the chat screen.
  void enter_chat(Node& n) {
    // The title's key and the introduction's pauses: Enter until the entry
    // menu (which takes no Enter) is up.
    ASSERT_TRUE(wait_for([&] {
      if (shows(n, "ZuzoDuze") && shows(n, "[!]")) return true;
      if (shows(n, "Any Key")) type(n, "\r");
      pump(100);
      return false;
    })) << n.name << " never reached the entry menu";
    const std::pair<const char*, std::string> steps[] = {
        {"shall a new delver be carved", "!"},
        {"By what name", "y"},
        {"ale or a (", n.name + "\r"},
        {kWelcome, "m"},
    };
    for (const auto& [next_screen, key] : steps) {
      type(n, key);
      ASSERT_TRUE(wait_for([&] { return shows(n, next_screen); }))
          << n.name << " waits for '" << next_screen << "'";
    }
  }

  // Reads every node's output into its screen for up to ms milliseconds.
  void pump(int ms) {
    std::vector<pollfd> fds;
    for (auto& n : nodes_) fds.push_back({n->out_fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), ms) <= 0) return;
    char buf[8192];
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      ssize_t got;
      while ((got = ::read(nodes_[i]->out_fd, buf, sizeof buf)) > 0)
        nodes_[i]->ansi.feed(std::string_view(buf, static_cast<std::size_t>(got)));
    }
  }

  bool wait_for(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      pump(50);
    }
    return true;
  }

  // Every screen shows what it should; then a little longer, so that a text
  // shown twice would have time to appear.
  void expect_screens() {
    bool ok = wait_for([&] {
      for (auto& n : nodes_)
        if (n->rows() != n->expected) return false;
      return true;
    });
    const auto settle = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < settle) pump(50);
    for (auto& n : nodes_) {
      EXPECT_EQ(n->rows(), n->expected) << n->name << (ok ? "" : " (never matched)");
    }
  }

  void clear_screens() {
    for (auto& n : nodes_) {
      type(*n, "/cls\r");
      n->expected.clear();
    }
    expect_screens();
  }

  // The phone table as texts, checking that every text's lines are
  // consecutive records numbered 1, 2, ... from one sender.
  std::vector<Text> texts() {
    if (!phone_) {
      table_lib_init(settings_);
      settings_.report_failed_open = false;
      settings_.lock_tries = -1;
      phone_ = table_open(settings_, dir_.file("chat/phone"));
      EXPECT_NE(phone_, nullptr);
    }
    auto text_of = [&](const char* field) {
      std::string s = field_str(table_field(phone_, field));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    std::vector<Text> out;
    const std::int32_t count = table_record_count(phone_);
    for (std::int32_t r = 1; r <= count; ++r) {
      table_go(phone_, r);
      const int line = field_int(table_field(phone_, "C_LINENUM"));
      const int lines = field_int(table_field(phone_, "C_NUMLINES"));
      if (line == 1) {
        out.push_back({text_of("C_FROM"), text_of("C_FROMNAME"), text_of("C_TO"),
                       text_of("C_TONAME"), {}, r});
      }
      EXPECT_FALSE(out.empty()) << "record " << r << " continues no text";
      if (out.empty()) continue;
      Text& t = out.back();
      EXPECT_EQ(line, static_cast<int>(t.lines.size()) + 1) << "record " << r;
      EXPECT_EQ(text_of("C_FROM"), t.from) << "record " << r;
      EXPECT_GE(lines, line);
      t.lines.push_back(text_of("C_COMMENT"));
    }
    return out;
  }

  // The message table in record order: addressee's name, M_TYPE, the line.
  std::vector<std::tuple<std::string, int, std::string>> messages() {
    TableSettings settings;
    table_lib_init(settings);
    settings.report_failed_open = false;
    std::vector<std::tuple<std::string, int, std::string>> out;
    Table* t = table_open(settings, dir_.file("chat/message"));
    EXPECT_NE(t, nullptr);
    if (!t) return out;
    auto text_of = [&](const char* field) {
      std::string s = field_str(table_field(t, field));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    table_select_tag(t, nullptr);
    for (table_top(t); !table_eof(t); table_skip(t, 1))
      out.emplace_back(text_of("M_TONAME"), field_int(table_field(t, "M_TYPE")), text_of("M_COMMENT"));
    table_close(t);
    return out;
  }

  // What a reader's screen shows of a text: nothing when it is not theirs.
  static std::vector<std::string> rows_for(const Node& reader, const Text& t) {
    const bool public_text = t.to == "ALL" && t.to_name.empty();
    const bool whisper = !t.to_name.empty() && t.to_name == reader.name;
    if (!public_text && !whisper) return {};
    std::vector<std::string> rows{t.from + ": " + (whisper ? "Shh! " : "") + shown_line(t.lines[0])};
    for (std::size_t i = 1; i < t.lines.size(); ++i) rows.push_back(shown_line(t.lines[i]));
    return rows;
  }

  void add_expected(const std::vector<Text>& all, std::size_t from) {
    for (std::size_t i = from; i < all.size(); ++i)
      for (auto& n : nodes_) {
        auto rows = rows_for(*n, all[i]);
        n->expected.insert(n->expected.end(), rows.begin(), rows.end());
      }
  }

  int finish(Node& n) {
    int status = 0;
    const auto deadline = Clock::now() + kPatience;
    while (::waitpid(n.pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      pump(20);
    }
    n.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

 private:
  test::TempDir dir_;
  std::vector<std::unique_ptr<Node>> nodes_;
  TableSettings settings_;
  Table* phone_ = nullptr;
};

void chat_between(int count) {
  ChatRoom room;
  // Each enters in turn and sees the notices from its own on.
  for (int i = 1; i <= count; ++i) {
    Node& n = room.start(i);
    room.enter_chat(n);
    const std::string notice = "VeskMaster: " + n.name + " just entered. Hooray!";
    ASSERT_TRUE(room.wait_for([&] { return !n.rows().empty() && n.rows()[0] == notice; }))
        << n.name << " never showed its entry notice";
  }
  auto all = room.texts();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(count));
  for (auto& n : room.nodes())
    for (std::size_t i = static_cast<std::size_t>(n->number) - 1; i < all.size(); ++i)
      n->expected.push_back(ChatRoom::rows_for(*n, all[i]).at(0));
  room.expect_screens();

  // Everybody at once sends a text long enough to wrap onto a second line.
  room.clear_screens();
  for (auto& n : room.nodes())
    room.type(*n, n->name + " says hello to everybody in the chat; this line is long enough to "
                            "wrap over\r");
  // Done when every text is there with both its lines (a text's second
  // record may still be on its way when its first is seen).
  ASSERT_TRUE(room.wait_for([&] {
    auto t = room.texts();
    return t.size() == all.size() + count && t.back().lines.size() == 2;
  }));
  std::vector<Text> now = room.texts();
  for (std::size_t i = all.size(); i < now.size(); ++i) {
    EXPECT_EQ(now[i].lines.size(), 2u);
    EXPECT_EQ(now[i].to, "ALL");
  }
  room.add_expected(now, all.size());
  room.expect_screens();

  // Whispers around the ring, one at a time: the addressee sees "Shh!", the
  // sender never sees its own whisper.
  room.clear_screens();
  for (auto& n : room.nodes()) {
    const std::string to = node_name(n->number % count + 1);
    const std::size_t before = room.texts().size();
    room.type(*n, "/wh\r" + to + "\ry" + "psst " + to + ", from " + n->name + "\r");
    ASSERT_TRUE(room.wait_for([&] { return room.texts().size() == before + 1; }));
    now = room.texts();
    EXPECT_EQ(now.back().to_name, to);
    room.add_expected(now, before);
    room.expect_screens();
  }

  // Backquotes one caller types reach every screen as typed, but for the
  // colour codes between them.
  Node& first = *room.nodes().front();
  room.clear_screens();
  for (const auto& [typed, shown] : kBackquotes) {
    const std::size_t before = room.texts().size();
    room.type(first, typed + "\r");
    ASSERT_TRUE(room.wait_for([&] { return room.texts().size() == before + 1; }));
    EXPECT_EQ(room.texts().back().lines, std::vector<std::string>{typed}) << "stored as typed";
    for (auto& n : room.nodes()) n->expected.push_back(first.name + ": " + shown);
    room.expect_screens();
  }
  Node& reader = *room.nodes().back();
  const std::vector<std::string> rows = reader.rows();
  ASSERT_EQ(rows.size(), 2u);
  for (int r = 1; r <= 23; ++r) {
    const std::size_t red = reader.screen.row_text(r).find(": 50`% off RED");
    if (red != std::string::npos) {
      EXPECT_EQ(reader.screen.attr_at(r, static_cast<int>(red) + 12) & 0x0F, 4) << "RED in red";
    }
  }

  // A message to ALL from the first node.
  room.type(first, "/mail\rall\rto all of you\r");
  room.expect_screens();

  // Rewind on the last node: three records back, to the start of the text
  // there, and every text from it that is for this caller again.
  Node& last = *room.nodes().back();
  room.type(last, "/cls\r");
  last.expected.clear();
  room.expect_screens();
  now = room.texts();
  const std::int32_t records = now.back().first_record + static_cast<std::int32_t>(now.back().lines.size()) - 1;
  room.type(last, "/rew\r3\r");
  for (const Text& t : now) {
    const std::int32_t end = t.first_record + static_cast<std::int32_t>(t.lines.size()) - 1;
    if (end < records - 3) continue;  // the text holding record (count - 3) and later ones
    auto rows = ChatRoom::rows_for(last, t);
    last.expected.insert(last.expected.end(), rows.begin(), rows.end());
  }
  room.expect_screens();

  // The message to ALL waits for every other caller, one copy each.
  std::vector<std::string> copies;
  for (const auto& [to_name, type, comment] : room.messages()) {
    EXPECT_EQ(type, 1);
    EXPECT_EQ(comment, "to all of you");
    copies.push_back(to_name);
  }
  std::vector<std::string> others;
  for (int i = 2; i <= count; ++i) others.push_back(node_name(i));
  EXPECT_EQ(copies, others);

  // Everybody quits the chat and flees from the entry menu.
  for (auto& n : room.nodes()) room.type(*n, "/q\r");
  for (auto& n : room.nodes()) {
    Node& node = *n;
    ASSERT_TRUE(room.wait_for([&] { return room.shows(node, "[!]"); })) << node.name;
    room.type(node, "F");
    ASSERT_TRUE(room.wait_for([&] { return room.shows(node, "Any Key"); })) << node.name;
    room.type(node, "x");
  }
  for (auto& n : room.nodes()) EXPECT_EQ(room.finish(*n), 0) << n->name;
  now = room.texts();
  int left = 0;
  for (const Text& t : now) left += t.lines[0].find(" just left. Boo hoo!") != std::string::npos;
  EXPECT_EQ(left, count);
}

TEST(ChatProcesses, TwoNodes) { chat_between(2); }
TEST(ChatProcesses, TenNodes) { chat_between(10); }

}  // namespace
}  // namespace wray
