// door_send_file: a screen file shown as it is (to a plain-text caller, its
// text without escape sequences), with the "Continue?" pause after each
// screenful while page pausing is on.
#include <strings.h>

#include "platform/door/door.h"
#include "platform/door/door_state.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace door {
namespace {

// Lines shown before the pause prompt: a screen less the prompt's line.
constexpr int kLinesPerPage = 23;

bool has_extension(const std::string& path) {
  return os::base_name(path).find('.') != std::string::npos;
}

// Without an extension the caller's terminal chooses the file.
std::string choose_file(const std::string& name) {
  if (has_extension(name)) return os::resolve_path(name);
  const DoorControl& c = door_control();
  struct Choice {
    bool wanted;
    const char* ext;
  } const choices[] = {{c.rip, ".RIP"}, {c.avatar, ".AVT"}, {c.ansi, ".ANS"}, {true, ".ASC"}};
  for (const Choice& ch : choices) {
    if (!ch.wanted) continue;
    std::string p = os::resolve_path(name + ch.ext);
    if (os::file_exists(p)) return p;
  }
  return "";
}

// Asks whether to go on; false to stop, and nonstop set for "=".
bool continue_prompt(bool& nonstop) {
  Display& o = state().out;
  int attr = o.attr();
  o.set_attr(0x0F);
  o.write_text("Continue? (Y/n/=)");
  char a = door_get_answer("YyNn=\r\n");
  o.write_text("\r");
  o.clear_eol();
  o.set_attr(attr);
  if (a == '=') nonstop = true;
  return a != 'N' && a != 'n';
}

}  // namespace
}  // namespace door

int door_send_file(const std::string& name) {
  door::ensure_started();
  std::string path = door::choose_file(name);
  std::string bytes;
  if (path.empty() || !os::file_exists(path) || !os::read_file(path, bytes)) return 0;
  std::size_t eof = bytes.find('\x1a');  // DOS end-of-file mark; a SAUCE record may follow
  if (eof != std::string::npos) bytes.resize(eof);
  bool nonstop = !door_control().page_pausing;
  int lines = 0;
  std::size_t from = 0;
  while (from < bytes.size()) {
    std::size_t lf = bytes.find('\n', from);
    std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    // The caller gets the bytes as they are and the screen model interprets
    // them; a plain-text caller gets the text alone, as all its output is.
    std::string_view line = std::string_view(bytes).substr(from, end - from);
    if (door::state().out.remote_has_screen_control()) door::state().out.write_raw(line, true);
    else door::state().out.write_emu(line);
    from = end;
    if (lf != std::string::npos && !nonstop && ++lines >= door::kLinesPerPage &&
        from < bytes.size()) {
      lines = 0;
      if (!door::continue_prompt(nonstop)) break;
    }
  }
  return 1;
}

}  // namespace wray
