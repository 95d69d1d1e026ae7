// What the sysop's local view does on a node: the screen goes to an attached
// wrayspy, and its keys and commands act as the local keyboard would on a
// DOS node (the chat key, the time keys, hang-up, the DOS shell).
#include <algorithm>
#include <cstdio>

#include "platform/door/door.h"
#include "platform/door/door_log.h"
#include "platform/door/door_state.h"
#include "platform/door/signals.h"

namespace wray::door {
namespace {

constexpr int kMaxMinutes = 1440;

// Text for the node list, with nothing that could break its line format.
std::string plain(std::string text) {
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
  return text;
}

std::string info_line() {
  const DoorControl& c = door_control();
  char node[16];
  std::snprintf(node, sizeof node, "%d", c.node);
  return std::string(node) + "\t" + plain(c.user_name) + "\t" +
         plain(c.describe_activity ? c.describe_activity() : c.program_name) + "\n";
}

void attached() {
  DoorState& s = state();
  s.out.set_local_utf8(false);  // wrayspy turns code page 437 into its terminal's glyphs
  s.out.set_local_sink([](std::string_view bytes) { state().view.send(bytes); });
  s.out.redraw_local();
  log_line("The sysop's view attached");
}

void detached() {
  DoorState& s = state();
  s.out.set_local_sink(nullptr);
  log_line("The sysop's view left");
  // A split chat ends as if the sysop had pressed Escape.
  if (door_control().chat_active) queue_keys({KeyEvent{KeyKind::kChar, 27, CursorDir::kUp}},
                                             KeySourceTag::kSysop);
}

void shell_text(const std::function<void()>& callback, const std::string& text) {
  if (callback) callback();
  else if (!text.empty()) state().out.write_text(text);
}

void command(SpyMessage type, int arg) {
  DoorState& s = state();
  DoorControl& c = door_control();
  switch (type) {
    case SpyMessage::kChat:
      request_chat();
      break;
    case SpyMessage::kTime:
      c.time_left = std::clamp(c.time_left + arg, 0, kMaxMinutes);
      log_line("The sysop changed the time left to " + std::to_string(c.time_left) + " minutes");
      draw_status_line();
      break;
    case SpyMessage::kHangUp:
      if (!s.exiting) end_visit(kExitCarrierLost, "The sysop hung up the caller");
      break;
    case SpyMessage::kAway:
      shell_text(c.before_shell, c.before_shell_text);
      break;
    case SpyMessage::kBack:
      shell_text(c.after_shell, c.after_shell_text);
      break;
    default:
      break;
  }
}

}  // namespace

void take_sysop_keys(std::string_view bytes) {
  DoorState& s = state();
  std::vector<KeyEvent> events;
  for (unsigned char b : bytes) s.sysop_decoder.feed(b, events);
  // The bytes are one read of the sysop's terminal: a lone Escape at their
  // end is the Escape key, not the start of a sequence still to come.
  if (s.sysop_decoder.pending()) s.sysop_decoder.timeout(events);
  queue_keys(events, KeySourceTag::kSysop);
}

void open_local_view() {
  DoorState& s = state();
  const DoorControl& c = door_control();
  if (c.local_view_socket.empty() || !s.line || s.line->is_local()) return;
  std::string error;
  if (!s.view.open(c.local_view_socket, error)) {
    log_line("No local view on " + c.local_view_socket + ": " + error);
    return;
  }
  s.view.set_events({attached, detached, take_sysop_keys, command, info_line});
}

}  // namespace wray::door
