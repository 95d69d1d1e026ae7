// The split-screen chat between the sysop and the caller: the caller types
// in the upper half, the sysop in the lower, each half with its own colour,
// cursor, word wrap and scrolling. It replaces the door layer's line chat
// for callers whose terminal can place the cursor.
#pragma once

#include <array>
#include <string>

namespace wray {

struct ChatHalf {
  int first_row, last_row, colour;
  int row = 1, column = 1;
  int word_length = 0;       // characters since the last blank or line break
  std::array<char, 79> word{};
};

struct SysopChatState {
  std::array<ChatHalf, 2> halves{{{1, 11, 11}, {13, 23, 12}}};  // caller, sysop
  int current = 0;           // the half that received the last key
  int notice_handle = 0;     // the shell notice's window, 0 when none
  bool chat_happened = false;  // any chat this visit (the page's answer reads it)
  // The door layer's settings, kept while the split chat runs.
  int saved_chat_key = 0;
  std::string saved_before_shell, saved_after_shell;
};

SysopChatState& sysop_chat_state();
void reset_sysop_chat();

// The chat itself; returns when Escape comes from either side.
void split_chat();
// A line break in the current half, scrolling it by two lines at its end.
void split_chat_newline();
// The door layer's before-shell and after-shell callbacks while it runs: a
// framed notice that the sysop is away.
void shell_notice();
void shell_notice_end();

}  // namespace wray
