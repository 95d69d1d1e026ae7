// The split-screen chat, driven by the caller's line and the sysop's keys in
// one script. The chat clears the screen when it ends, so the rows are read
// from the caller's bytes up to that clear, replayed into a screen of its own.
#include "frame/sysop_chat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/door/ansi_parser.h"
#include "platform/door/door_testing.h"
#include "platform/door/local_view.h"
#include "platform/door/screen.h"
#include "support/tempdir.h"

namespace wray {
namespace {

using door::DoorHarness;

std::string times(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// The caller's screen as it was just before the chat's closing clear.
struct ChatScreen {
  door::Screen screen;
  door::ScreenOps ops{screen};
  door::AnsiInterpreter ansi{ops};
  explicit ChatScreen(const std::string& sent) {
    std::size_t end = sent.rfind("\x1b[2J");
    ansi.feed(std::string_view(sent).substr(0, end == std::string::npos ? sent.size() : end));
  }
  std::string row(int r) const { return screen.row_text(r); }
};

struct Key {
  bool sysop;
  std::string bytes;
};

TEST(SplitChat, EachHalfWrapsScrollsAndKeepsItsOwnCursorAndColour) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::pair<int, std::string>> rows;  // row and its text at the end
  } const cases[] = {
      {"a word reaching column 79 moves whole to the next line",
       {{false, times(76, 'x') + " abcde"}},
       {{1, times(76, 'x')}, {2, "abcde"}}},
      {"a word as long as the line just breaks",
       {{false, times(78, 'y') + "z"}},
       {{1, times(78, 'y')}, {2, "z"}}},
      {"a blank at column 79 breaks the line",
       {{false, times(78, 'w') + " v"}},
       {{1, times(78, 'w')}, {2, "v"}}},
      {"the lower half scrolls by two at its last row, the upper stays",
       {{false, "top"}, {true, "first" + times(11, '\r') + "last"}},
       {{1, "top"}, {13, ""}, {22, "last"}, {23, ""}}},
      {"keys from both sides continue at their own cursors",
       {{false, "ab"}, {true, "cd"}, {false, "e"}, {true, "f"}},
       {{1, "abe"}, {13, "cdf"}}},
      {"backspace at column 1 does nothing, elsewhere it rubs out",
       {{false, "\b\bab\bc\rd\b\be"}},
       {{1, "ac"}, {2, "e"}}},
      {"control keys are ignored",
       {{false, "a\x01\x02" "b"}},
       {{1, "ab"}}},
  };
  for (const auto& c : cases) {
    DoorHarness door;
    door.control().user_name = "Ray Caller";
    door.control().sysop_name = "The Sysop";
    for (const Key& k : c.keys) {
      if (k.sysop) door.line().sysop_keys(k.bytes);
      else door.line().keys(k.bytes);
    }
    door.line().keys("\x1b").hold_open();
    reset_sysop_chat();
    ASSERT_EQ(door.run(split_chat), std::nullopt) << c.name;
    ChatScreen seen(door.sent());
    EXPECT_NE(seen.row(12).find("Top: Ray Caller"), std::string::npos) << c.name;
    EXPECT_NE(seen.row(12).find("Escape to Exit"), std::string::npos) << c.name;
    EXPECT_NE(seen.row(12).find("Bottom: The Sysop"), std::string::npos) << c.name;
    for (const auto& [row, text] : c.rows)
      EXPECT_EQ(seen.row(row), text) << c.name << ", row " << row;
    EXPECT_EQ(seen.screen.attr_at(1, 1) & 0x0f, 11) << c.name << ": the caller's half";
    if (!seen.row(13).empty()) {
      EXPECT_EQ(seen.screen.attr_at(13, 1) & 0x0f, 12) << c.name << ": the sysop's half";
    }
  }
}

TEST(SplitChat, EscapeFromEitherSideEndsItAndGivesTheDoorItsSettingsBack) {
  for (bool sysop_ends : {false, true}) {
    DoorHarness door;
    DoorControl& c = door.control();
    c.chat_key = 3;
    c.before_shell_text = "shelling";
    c.chat_active = true;
    door.line().keys("hi");
    if (sysop_ends) door.line().sysop_keys("\x1b");
    else door.line().keys("\x1b").pause_ms(500);  // a lone Escape
    door.line().keys("z");
    reset_sysop_chat();
    ASSERT_EQ(door.run(split_chat), std::nullopt);
    EXPECT_FALSE(c.chat_active);
    EXPECT_EQ(c.chat_key, 3);
    EXPECT_EQ(c.before_shell_text, "shelling");
    EXPECT_FALSE(c.before_shell);
    EXPECT_EQ(door.row(1), "") << "the screen is cleared for the redraw";
    EXPECT_TRUE(sysop_chat_state().chat_happened);
    EXPECT_EQ(door_get_key(true), 'z') << "nothing after the Escape was taken";
  }
}

TEST(SplitChat, APlainTextCallerGetsTheDoorsLineChat) {
  door::HarnessOptions options;
  options.ansi = false;
  DoorHarness door(options);
  door.control().chat_active = true;
  door.line().keys("hello").sysop_keys("\x1b");
  reset_sysop_chat();
  ASSERT_EQ(door.run(split_chat), std::nullopt);
  EXPECT_NE(door.sent().find("hello"), std::string::npos);
  EXPECT_NE(door.sent().find("Chat ended."), std::string::npos);
  EXPECT_EQ(door.sent().find("Escape to Exit"), std::string::npos);
  EXPECT_FALSE(door.control().chat_active) << "the door runs no second chat after the hook";
}

// A door offering its local view, with a spy attached that has asked to watch.
struct ViewedDoor {
  test::TempDir dir;
  DoorHarness door{start_later()};
  int spy = -1;

  static door::HarnessOptions start_later() {
    door::HarnessOptions options;
    options.start = false;
    return options;
  }
  ViewedDoor() {
    door.control().local_view_socket = dir.file("WRAYSPY.1");
    door.start();
    spy = door::connect_local_view(dir.file("WRAYSPY.1"));
    if (spy >= 0 && !door::send_spy_message(spy, door::SpyMessage::kView)) {
      close(spy);
      spy = -1;
    }
  }
  ~ViewedDoor() {
    if (spy >= 0) close(spy);
  }
};

// The sysop steps away and comes back through the local view mid-chat.
TEST(SplitChat, TheSysopAwayShowsAFramedNoticeThatGoesAgain) {
  ViewedDoor viewed;
  DoorHarness& door = viewed.door;
  const int spy = viewed.spy;
  ASSERT_GE(spy, 0);
  ASSERT_TRUE(door::send_spy_message(spy, door::SpyMessage::kAway));
  ASSERT_TRUE(door::send_spy_message(spy, door::SpyMessage::kBack));
  // The view is taken in at the waits between these keys.
  door.line().keys("ab").pause_ms(10).pause_ms(10).keys("c\x1b").hold_open();
  reset_sysop_chat();
  ASSERT_EQ(door.run(split_chat), std::nullopt);
  const std::string& sent = door.sent();
  std::size_t notice = sent.find("The Sysop has shelled to DOS");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_NE(sent.find("He/She will return in a few moments..."), std::string::npos);
  EXPECT_NE(sent.rfind("DOS Shell", notice), std::string::npos);
  ChatScreen seen(sent);
  EXPECT_EQ(seen.row(11), "") << "the notice is gone";
  EXPECT_EQ(seen.row(1), "abc") << "typing goes on where it was";
}

// "away" sent twice is one notice, and "back" takes it away; a notice still
// up when the chat ends goes with the chat, so the next chat can show one.
TEST(SplitChat, TheNoticeIsShownOnceAndEndsWithTheChat) {
  ViewedDoor viewed;
  DoorHarness& door = viewed.door;
  const int spy = viewed.spy;
  ASSERT_GE(spy, 0);
  for (auto m : {door::SpyMessage::kAway, door::SpyMessage::kAway, door::SpyMessage::kBack})
    ASSERT_TRUE(door::send_spy_message(spy, m));
  door.line().keys("ab").pause_ms(10).keys("c\x1b").pause_ms(10).keys("\x1b").hold_open();
  reset_sysop_chat();
  ASSERT_EQ(door.run(split_chat), std::nullopt);
  ChatScreen twice(door.sent());
  EXPECT_EQ(twice.row(11), "") << "no notice is left after back";
  EXPECT_EQ(twice.row(1), "abc");

  // Away, and the chat ends before the sysop is back.
  ASSERT_TRUE(door::send_spy_message(spy, door::SpyMessage::kAway));
  door.line().pause_ms(10);
  ASSERT_EQ(door.run(split_chat), std::nullopt);
  door.clear_sent();
  ASSERT_TRUE(door::send_spy_message(spy, door::SpyMessage::kAway));
  door.line().pause_ms(10).keys("\x1b");
  ASSERT_EQ(door.run(split_chat), std::nullopt);
  EXPECT_NE(door.sent().find("The Sysop has shelled to DOS"), std::string::npos)
      << "the next chat shows the notice again";
}

}  // namespace
}  // namespace wray
