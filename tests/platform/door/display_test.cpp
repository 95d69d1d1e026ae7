#include "platform/door/display.h"

#include <gtest/gtest.h>

namespace wray::door {
namespace {

// A display with both sides captured.
struct Captured {
  Display display;
  std::string remote, local;
  explicit Captured(Terminal terminal) {
    display.set_remote_terminal(terminal);
    display.set_remote_sink([this](std::string_view b) { remote += b; });
    display.set_local_sink([this](std::string_view b) { local += b; });
  }
};

TEST(Display, ColourTextReachesModelAndEachTerminal) {
  struct Case {
    Terminal terminal;
    std::string expected;
  };
  const Case cases[] = {
      {Terminal::kAnsi, "\x1b[0;1;35mHi \x1b[0;32mthere"},
      {Terminal::kAvatar, "\x16\x01\x0dHi \x16\x01\x02there"},
      {Terminal::kAscii, "Hi there"},
  };
  for (const Case& c : cases) {
    Captured d(c.terminal);
    d.display.write_colour_text("`b m`Hi `g`there", short_colour_names());
    EXPECT_EQ(d.remote, c.expected);
    EXPECT_EQ(d.display.screen().row_text(1), "Hi there");
    EXPECT_EQ(d.display.screen().attr_at(1, 1), 0x0D);
    EXPECT_EQ(d.display.screen().attr_at(1, 4), 0x02);
  }
}

}  // namespace
}  // namespace wray::door
