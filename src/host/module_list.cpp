#include "host/module_list.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "host/host_link.h"
#include "host/host_news.h"
#include "host/host_text.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_replace.h"

namespace wray::host {
namespace {

// Empty until the configuration reader meets the keyword and runs the callback from
// add_module_list_keyword.
ModuleListSettings g_settings;

const char kProgramFile[] = "wray";
const char kCommandEnd[] = " LORD *";
const char kCustomEnd[] = " CUSTOM";
const char kGameTitle[] = "Wraylen of the Murkdelve";

std::string program_name() {
  const std::string& name = door_control().program_name;
  return name.empty() ? kGameTitle : name;
}

bool same_ignoring_case(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// The list's lines without their line ends (a last line may have none).
std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t nl = bytes.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

}  // namespace

ModuleListSettings& module_list_settings() { return g_settings; }

void add_module_list_keyword() {
  door_config_keyword(kCommandLineKeyword,
                      [](const std::string& value) { g_settings.command_line = value; });
}

std::string module_command_line() {
  // The setting replaces the whole line, so it has to bring its own "LORD *" part; nothing is
  // added to it.
  if (!g_settings.command_line.empty()) return g_settings.command_line;
  return path_settings().game_dir + kProgramFile + kCommandEnd;
}

std::string module_title_line() { return "`!" + program_name(); }

bool is_module_entry_line(const std::string& line) {
  const std::string command = module_command_line();
  // The title carries its "`!" colour code here, so a line with the bare title does not match.
  const std::string entry[] = {command, command + kCustomEnd, module_title_line()};
  for (const std::string& e : entry) {
    if (same_ignoring_case(line, e)) return true;
  }
  return false;
}

void add_module_entry() {
  const std::string path = lord_file("3RDPARTY.DAT");
  get_access_hard(path);
  // A list whose last line has no line end (edited by hand, say) would take
  // the command line onto that line and put every later module's two lines
  // out of step; such a line is ended first.
  std::string existing;
  const bool ended = !read_shared_file(path, existing, os::kMaxTextFileBytes) || existing.empty() ||
                     existing.back() == '\n';
  const std::string entry = module_command_line() + "\n" + module_title_line() + "\n";
  const bool written = write_dos_text(path, O_WRONLY | O_CREAT | O_APPEND, ended ? entry : "\n" + entry);
  unlock_file(path);
  if (!written) console_printf("%s could not be written!\n", path.c_str());
}

void remove_module_entry() {
  const std::string list = lord_file("3RDPARTY.DAT");
  const std::string command = module_command_line();
  console_printf("%s\n\r", command.c_str());
  console_printf("%s%s\n\r", command.c_str(), kCustomEnd);
  console_printf("%s\n\r", module_title_line().c_str());

  get_access_hard(list);
  std::string bytes;
  if (!read_shared_file(list, bytes, os::kMaxTextFileBytes)) {
    unlock_file(list);
    console_printf("%s could not be read; nothing removed.\n", list.c_str());
    return;
  }
  std::string text;
  for (const std::string& raw : text_lines(bytes)) {
    const std::string line = trim_line_end(raw);
    console_printf("%s\n\r\n\r\n\r", line.c_str());
    if (is_module_entry_line(line)) {
      console_printf("Removing entries from 3RDPARTY.DAT\n");
    } else {
      text += line + "\n";
    }
  }
  // The new list takes the old one's owner and mode, so LORD (perhaps run
  // as another user) can still write it.
  if (os::replace_file(os::resolve_path(list), dos_text(text))) {
    unlock_file(list);
    return;
  }
  unlock_file(list);
  console_printf("%s could not be rewritten; it is left as it was.\n", list.c_str());
}

void add_to_lord() {
  news_install();
  add_module_entry();
}

}  // namespace wray::host
