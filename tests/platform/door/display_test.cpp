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
  std::string take_remote() { return std::exchange(remote, {}); }
  void colour(std::string_view text) { display.write_colour_text(text, short_colour_names()); }
};

std::string rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One screen of colourful text with a window over it, for each terminal: the
// bytes sent while drawing, for a full redraw, and for the window's removal.
struct ScreenCase {
  Terminal terminal;
  int handle;
  std::string drawing, redraw, removal;
};

std::vector<ScreenCase> screen_cases() {
  const std::string sp14(14, ' '), sp16(16, ' '), sp10(10, ' ');
  ScreenCase ansi{Terminal::kAnsi, 1, {}, {}, {}};
  ansi.drawing =
      std::string("\x1b[0m\x1b[2J\x1b[H") +
      "\x1b[1;33mWraylen \x1b[0;36mof the \x1b[1;31mMurkdelve\r\n" +
      "\x1b[0mHP: \x1b[1;32m" "42\r\n" +
      // the window: frame, title, blank inside
      "\x1b[3;5H\x1b[37;44m\xDA" + rep("\xC4", 4) + "\x1b[33m Bag \x1b[37m" + rep("\xC4", 5) +
      "\xBF" +
      "\x1b[4;5H\xB3\x1b[0;44m" + sp14 + "\x1b[1m\xB3" +
      "\x1b[5;5H\xB3\x1b[0;44m" + sp14 + "\x1b[1m\xB3" +
      "\x1b[6;5H\xC0" + rep("\xC4", 14) + "\xD9" +
      "\x1b[4;6H\x1b[32;40m" +
      // text inside it
      "\x1b[37;44mGold";
  ansi.redraw =
      std::string("\x1b[0m\x1b[2J\x1b[H") +
      "\x1b[1;33mWraylen \x1b[0;36mof the \x1b[1;31mMurkdelve" +
      "\r\n\x1b[0mHP: \x1b[1;32m" "42" +
      "\x1b[3;5H\x1b[37;44m\xDA" + rep("\xC4", 4) + "\x1b[33m Bag \x1b[37m" + rep("\xC4", 5) +
      "\xBF" +
      "\x1b[4;5H\xB3Gold\x1b[0;44m" + sp10 + "\x1b[1m\xB3" +
      "\x1b[5;5H\xB3\x1b[0;44m" + sp14 + "\x1b[1m\xB3" +
      "\x1b[6;5H\xC0" + rep("\xC4", 14) + "\xD9" +
      "\x1b[4;10H";
  ansi.removal = std::string("\x1b[3;5H\x1b[0m") + sp16 + "\x1b[4;5H" + sp16 + "\x1b[5;5H" +
                 sp16 + "\x1b[6;5H" + sp16 + "\x1b[3H\x1b[1;32m";

  ScreenCase avatar{Terminal::kAvatar, 1, {}, {}, {}};
  avatar.drawing =
      std::string("\x0c") +
      "\x16\x01\x0e" "Wraylen \x16\x01\x03" "of the \x16\x01\x0c" "Murkdelve\r\n" +
      "\x16\x01\x07" "HP: \x16\x01\x0a" "42\r\n" +
      "\x16\x08\x03\x05\x16\x01\x1f\xDA\x19\xC4\x04\x16\x01\x1e Bag \x16\x01\x1f\x19\xC4\x05\xBF" +
      "\x16\x08\x04\x05\xB3\x16\x01\x17\x19 \x0e\x16\x01\x1f\xB3" +
      "\x16\x08\x05\x05\xB3\x16\x01\x17\x19 \x0e\x16\x01\x1f\xB3" +
      "\x16\x08\x06\x05\xC0\x19\xC4\x0e\xD9" +
      "\x16\x08\x04\x06\x16\x01\x0a" +
      "\x16\x01\x1fGold";
  avatar.redraw =
      std::string("\x0c") +
      "\x16\x01\x0e" "Wraylen \x16\x01\x03" "of the \x16\x01\x0c" "Murkdelve" +
      "\r\n\x16\x01\x07" "HP: \x16\x01\x0a" "42" +
      "\x16\x08\x03\x05\x16\x01\x1f\xDA\x19\xC4\x04\x16\x01\x1e Bag \x16\x01\x1f\x19\xC4\x05\xBF" +
      "\x16\x08\x04\x05\xB3Gold\x16\x01\x17\x19 \x0a\x16\x01\x1f\xB3" +
      "\x16\x08\x05\x05\xB3\x16\x01\x17\x19 \x0e\x16\x01\x1f\xB3" +
      "\x16\x08\x06\x05\xC0\x19\xC4\x0e\xD9" +
      "\x16\x08\x04\x0a";
  avatar.removal = std::string("\x16\x08\x03\x05\x16\x01\x07\x19 \x10") +
                   "\x16\x08\x04\x05\x19 \x10\x16\x08\x05\x05\x19 \x10\x16\x08\x06\x05\x19 \x10" +
                   "\x16\x08\x03\x01\x16\x01\x0a";

  // A plain ASCII caller gets the text only, and no window.
  ScreenCase ascii{Terminal::kAscii, 0, {}, {}, {}};
  ascii.drawing = "\x0cWraylen of the Murkdelve\r\nHP: 42\r\nGold";
  ascii.redraw = "\x0cWraylen of the Murkdelve\r\nHP: 42\r\nGold";
  ascii.removal = "";
  return {ansi, avatar, ascii};
}

TEST(Display, ColourfulScreenAndWindowForEachTerminal) {
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(static_cast<int>(c.terminal));
    Captured d(c.terminal);
    d.display.clear_screen();
    d.colour("`b y`Wraylen `c`of the `b r`Murkdelve\r\n");
    d.colour("`gy`HP: `b g`42\r\n");
    int handle = d.display.window_create(5, 3, 20, 6, "Bag", 0x1F, 0x1E, 0x17);
    EXPECT_EQ(handle, c.handle);
    d.colour("`b w bl`Gold");
    EXPECT_EQ(d.take_remote(), c.drawing);
    d.display.redraw();
    EXPECT_EQ(d.take_remote(), c.redraw);
    EXPECT_EQ(d.display.window_remove(handle), c.handle != 0);
    EXPECT_EQ(d.take_remote(), c.removal);

    const Screen& s = d.display.screen();
    EXPECT_EQ(s.row_text(1), "Wraylen of the Murkdelve");
    EXPECT_EQ(s.attr_at(1, 16), 0x0C);
    EXPECT_EQ(s.row_text(3), c.handle ? "" : "Gold");
    EXPECT_EQ(s.row(), 3);
    EXPECT_EQ(s.col(), c.handle ? 1 : 5);
    EXPECT_EQ(s.attr(), c.handle ? 0x0A : 0x1F);
  }
}

}  // namespace
}  // namespace wray::door
