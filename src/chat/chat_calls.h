// What the other modules call in the chat module. Each call first says where
// a text composed during it goes: the calls of the shared chat send to the
// phone table, the calls of the messages to the message table.
#pragma once

namespace wray::chat {

// --- The shared chat and its registry. ---

// The caller joins the registry of callers in the chat (their record made or
// renewed); sign_off_from_chat removes them again when this visit signed
// them on.
void sign_on_to_chat();
void sign_off_from_chat();
// The caller's registry record written and its lock let go.
void flush_chat_record();
// Chat lines and pages waiting for the caller, shown in the panel (when
// the caller reads the chat there).
void show_waiting_chat();
// The chat panel under the map (the * key).
void open_chat_panel();
// The registry listed: 1 aliases, 2 the callers' names.
void list_chat_callers(int columns);
// The chat screen, until the caller leaves it; the game's stage reads as
// the chat's while it runs.
void enter_chat_screen();
// The chat screen drawn again after the sysop's chat.
void redraw_chat_screen();

// --- Private messages and the chatter board. ---

// The caller's messages; say_when_none: say so when there are none.
void read_waiting_messages(bool say_when_none);
// A message written to someone the caller picks.
void leave_message();
// The chatter board.
void chatter_board();

}  // namespace wray::chat
