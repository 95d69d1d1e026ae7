#include "host/info_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "frame/local_console.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "host/host_text.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"

namespace wray::host {
namespace {

std::string node_file(const char* pattern) { return format(pattern, run_values().node_number); }

void show_negative_baud_alert(const std::string& line) {
  clear_rows_from(1);
  const auto row = [](int r) { clear_line_at(r, 1); };
  row(1);
  door_printf("Reading from info.* file on entrance! BAUD RATE: %s", line.c_str());
  row(2);
  door_printf("ALERT ALERT! Negative amount on baud rate! %s", line.c_str());
  row(3);
  door_printf("Please tell SYSOP what you did just PRIOR to this!");
  row(4);
  door_printf("What IGM? What functions in LORD? What baud rate you SHOULD have!");
  row(5);
  door_printf("Please let SYSOP know if exits okay with FIX!");
  ready_prompt(6, 1);
}

// An INFO file that cannot be this caller's: playing on would read some
// other player's record (a bad first line reads as record 0), so the visit
// ends here and LORD gets its file back untouched.
Outcome refuse_info(const std::string& path, const char* why) {
  door_log_write(format("%s %s; the visit ends and it is not written back.", path.c_str(), why));
  door_printf("\n\rLORD's drop file %s %s.\n\rPlease tell the sysop.\n\r", path.c_str(), why);
  console_printf("%s %s: the visit ends.\n", path.c_str(), why);
  return Outcome::stop(0);
}

}  // namespace

Outcome read_info() {
  const std::string info_path = lord_file(node_file("INFO.%d"));
  std::string bytes;
  const int fd = os::open_shared(info_path, O_RDONLY, os::Share::kDenyNone);
  if (fd < 0 && errno == EISDIR) return refuse_info(info_path, "is a directory");
  if (fd < 0 && errno == EINVAL) return refuse_info(info_path, "is not a regular file");
  if (fd < 0) return shared_open_failed(info_path, "Shared open of info_file failed.");
  const bool whole = read_whole(fd, bytes, kInfoMaxBytes);
  os::close_file(fd);
  if (!whole) return refuse_info(info_path, "is too large or cannot be read");
  if (const char* why = info_problem(bytes)) return refuse_info(info_path, why);

  const std::string log_path = game_file(node_file("LOG.%d"));
  const std::vector<InfoLine> lines = split_info_lines(bytes);
  if (!write_dos_text(log_path, O_WRONLY | O_CREAT | O_APPEND,
                    read_log_text(lines, run_values().release_date))) {
    return shared_open_failed(log_path, "Shared open of logger_file failed.");
  }

  HostInfo& info = host_state().info;
  info = parse_host_info(lines);
  if (lines.size() >= 2) door_control().ansi = info.graphics_mode == 3;
  host_state().info_read = true;
  if (info.baud_fix) show_negative_baud_alert(lines[9].text);
  return Outcome::done();
}

void write_info() {
  HostState& host = host_state();
  // A visit that ended before its drop file was read (or logged) has nothing
  // to hand back: LORD's file stays as LORD wrote it.
  if (!host.info_read) {
    door_log_write("INFO file was not read, so it is not written back.");
    return;
  }
  if (host.info_refused) {
    door_log_write("INFO file's record was refused, so it is not written back.");
    return;
  }
  // Without the record, the name LORD gave is handed back as it came.
  // A damaged length byte can bring line feeds and other control bytes
  // along; in line 6 they would shift every line after it.
  const std::string name =
      without_control_bytes(host.player_loaded ? record_name(host.player) : host.info.name_line);
  const InfoOutput out =
      format_host_info(host.info, name, door_control().time_left, door_control().baud);

  const std::string info_path = lord_file(node_file("INFO.%d"));
  // Written at the visit's end, from the clean-up too, whose caller cannot
  // be handed an Outcome: a failure ends the run here.
  if (!write_dos_text(info_path, O_WRONLY | O_CREAT | O_TRUNC, out.info)) {
    end_run_on_failure(shared_open_failed(info_path, "Shared open of info_file failed."));
  }
  const std::string log_path = game_file(node_file("LOG.%d"));
  if (!write_dos_text(log_path, O_WRONLY | O_CREAT | O_APPEND, out.log)) {
    end_run_on_failure(shared_open_failed(log_path, "Shared open of logger_file failed."));
  }
}

}  // namespace wray::host
