// The sysop's view socket: whatever a client sends it, in pieces, and a
// caller's name carried into the status line wrayspy's list reads.
#include <poll.h>
#include <unistd.h>

#include <string>

#include "feeds.h"
#include "platform/door/door.h"
#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"
#include "platform/door/local_view.h"
#include "platform/door/terminal_out.h"

namespace wray::fuzz {
namespace {

// What the node does between its keys: the view takes what has come, and
// the keys the sysop sent are let go, as a game that reads none.
void service_view() {
  door::state().view.poll_now();
  door::state().keys.clear();
}

// The status line the node gives a fresh kInfo connection ("" for none).
std::string ask_info(const std::string& socket) {
  const int fd = door::connect_local_view(socket);
  if (fd < 0) return "";
  std::string reply;
  if (door::send_spy_message(fd, door::SpyMessage::kInfo)) {
    for (int i = 0; i < 50 && reply.find('\n') == std::string::npos; ++i) {
      service_view();  // the node's side takes the request
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return reply;
}

// wrayspy splits the line at its two tabs: node, caller, where.
bool info_line_sound(const std::string& line) {
  if (line.empty() || line.back() != '\n') return false;
  int tabs = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t') ++tabs;
    else if (c < 32 || c == 127) return false;
  }
  return tabs == 2;
}

}  // namespace

// The first part is the caller's name, the rest what a client sends the
// socket. Afterwards the node still answers a status request with one sound
// line, unless the client's commands ended the visit.
bool feed_view_frames(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string name(take_part(rest).substr(0, 80));
  const std::string socket = scratch_dir() + "/WRAYSPY.3";
  door::HarnessOptions options;
  options.start = false;
  door::DoorHarness door(options);
  door_control().local_view_socket = socket;
  door_control().user_name = name;
  door_control().program_name = "Wraylen of the Murkdelve";
  door.line().keys(std::string(40, 'x'));
  bool ended_by_client = true;
  std::string info;
  door.run([&] {
    door_init();
    const int client = door::connect_local_view(socket);
    if (client < 0) {
      ended_by_client = false;
      return;
    }
    for (std::size_t off = 0; off < rest.size(); off += 61) {  // arrives in pieces
      const std::string_view piece = rest.substr(off, 61);
      if (::write(client, piece.data(), piece.size()) < 0) break;
      service_view();
    }
    ::close(client);
    service_view();
    ended_by_client = false;
    info = ask_info(socket);
  });
  return ended_by_client || info_line_sound(info);
}

// A node's first bytes as wrayspy takes them: a refusal only after the
// refusal's lead byte (a reason wrayspy does not know reads as a plain
// refusal), never a status line; and every byte of the screen stream shown
// as one whole UTF-8 character.
bool feed_spy_reading(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  door::SpyRefusal why{};
  if (door::read_refusal(reply, why) != (size >= 2 && reply[0] == door::kRefusalLead)) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const std::string_view glyph = door::cp437_to_utf8(data[i]);
    if (glyph.empty() || glyph.size() > 4) return false;
    const unsigned char lead = static_cast<unsigned char>(glyph[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length != glyph.size()) return false;
    for (std::size_t k = 1; k < glyph.size(); ++k)
      if ((static_cast<unsigned char>(glyph[k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace wray::fuzz
