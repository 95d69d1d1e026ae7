// LORD's files as LORD (or a damaged disk) leaves them: INFO.<node>,
// player.dat, 3RDPARTY.DAT, a mailbox and LOGNOW.TXT. Each feed writes the
// input as the file in a fresh LORD directory and runs the program's own
// words on it, as a visit does.
#include <filesystem>
#include <string>
#include <vector>

#include "feeds.h"
#include "frame/modules.h"
#include "host/host_link.h"
#include "host/host_mail.h"
#include "host/host_news.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/info_file.h"
#include "host/lord_record.h"
#include "host/module_list.h"
#include "stage.h"

namespace wray::fuzz {
namespace {

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

bool has_control_bytes(const std::string& s) {
  for (unsigned char c : s)
    if (c < 32 || c == 127) return true;
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

constexpr const char kInfoRest[] = "3\r\nRIP NO\r\nFAIRY NO\r\n30\r\nName\r\nJohn\r\nSmith\r\n1\r\n38400\r\n"
                                   "57600\r\nFOSSIL\r\nREGISTERED\r\nCLEAN MODE OFF\r\n";

}  // namespace

// INFO.<node>: refused and left as it was, or read, and written back as 14
// lines that read back to the same values.
bool feed_lord_info(const std::uint8_t* data, std::size_t size) {
  Stage stage("\r\r\r");  // past the alert a negative baud shows
  const std::string info = std::string(as_text(data, size));
  write_file(stage.lord("INFO.3"), info);
  const auto read = stage.run([] { end_run_on_failure(host::read_info()); });
  const host::HostState& host = host::host_state();
  if (!host.info_read) {
    // Refused: nothing logged, nothing written back.
    return read.has_value() && read_file(stage.lord("INFO.3")) == info &&
           !std::filesystem::exists(stage.game("LOG.3"));
  }
  const host::HostInfo first = host.info;
  if (first.time_limit < 0 || first.time_limit > host::kInfoMaxMinutes) return false;
  if (first.text7.size() > host::kInfoTextWidth || first.text8.size() > host::kInfoTextWidth) return false;
  if (stage.run([] { host::write_info_for_lord(); })) return false;
  const std::string written = read_file(stage.lord("INFO.3"));
  const std::vector<std::string> lines = lines_of(written);
  // Fourteen lines; the name (from the record or as LORD gave it) without
  // control bytes that would shift the lines after it. Lines passed through
  // (7, 8, 13) go back as LORD wrote them.
  if (lines.size() != 14 || has_control_bytes(lines[5])) return false;
  host::reset_host_state();
  if (stage.run([] { end_run_on_failure(host::read_info()); })) return false;
  const host::HostInfo again = host::host_state().info;
  return again.record_number == first.record_number && again.graphics_mode == first.graphics_mode &&
         again.text7 == first.text7 && again.text8 == first.text8 && again.fossil == first.fossil &&
         again.registered == first.registered;
}

// player.dat and the caller's keys: the first byte gives the number of
// records (0 to 7), the second the caller's record number (one past the
// last is refused), then the records' bytes, then the keys. The caller's
// record is read, the name converted, the player list and the stats shown
// and a mail addressed by name. No record but the caller's changes, and
// the name shown holds no control bytes.
bool feed_lord_players(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = as_text(data, size);
  const std::size_t wanted = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) % 8;
  const std::size_t caller = rest.size() < 2 ? 0 : static_cast<unsigned char>(rest[1]) % (wanted + 1);
  rest.remove_prefix(std::min<std::size_t>(rest.size(), 2));
  const std::string players(rest.substr(0, wanted * host::kLordRecordSize));
  rest.remove_prefix(players.size());
  const std::string keys(rest.substr(0, 200));
  const std::size_t records = players.size() / host::kLordRecordSize;
  Stage stage(keys);
  write_file(stage.lord("player.dat"), players);
  write_file(stage.lord("INFO.3"), std::to_string(caller) + "\r\n" + kInfoRest);
  door_control().before_exit = [] { host::leave_lord(); };
  stage.run([] {
    end_run_on_failure(host::read_info());
    end_run_on_failure(host::user_player());
    host::make_display_name();
    host::list_host_players();
    host::show_lord_stats();
    host::jot_lord_mail();
    host::leave_lord();
  });
  if (has_control_bytes(host::host_state().display_name)) return false;
  if (!stage.screen_sane()) return false;
  const std::string after = read_file(stage.lord("player.dat"));
  if (after.size() != players.size()) return false;
  for (std::size_t r = 0; r < records; ++r) {
    if (r == caller) continue;
    const std::size_t at = r * host::kLordRecordSize;
    if (after.compare(at, host::kLordRecordSize, players, at, host::kLordRecordSize) != 0) return false;
  }
  return after.compare(records * host::kLordRecordSize, std::string::npos, players,
                       records * host::kLordRecordSize, std::string::npos) == 0;
}

// 3RDPARTY.DAT: adding the game appends its two lines and keeps every
// other line as it was; removing it leaves exactly the other lines.
bool feed_lord_modules(const std::uint8_t* data, std::size_t size) {
  Stage stage;
  const std::string list(as_text(data, size));
  write_file(stage.lord("3RDPARTY.DAT"), list);
  // The lines as the list's reader takes them: line ends and trailing blanks dropped.
  const auto split = [](const std::string& text) {
    std::vector<std::string> others;
    int entries = 0;
    for (const std::string& line : lines_of(text)) {
      const std::string trimmed = host::trim_line_end(line);
      if (host::is_module_entry_line(trimmed)) ++entries;
      else others.push_back(trimmed);
    }
    return std::make_pair(others, entries);
  };
  const auto [others, entries_before] = split(list);
  if (stage.run([] { host::add_module_entry(); })) return false;
  const auto [kept_after_add, entries] = split(read_file(stage.lord("3RDPARTY.DAT")));
  if (entries != entries_before + 2 || kept_after_add != others) return false;
  if (stage.run([] { host::remove_module_entry(); })) return false;
  const auto [kept_after_remove, left] = split(read_file(stage.lord("3RDPARTY.DAT")));
  return left == 0 && kept_after_remove == others;
}

// The mail text in DOS line ends, as the program writes text files.
std::string dos_lines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A mailbox and LOGNOW.TXT as the first and second parts, the ale file of a
// message as the third: delivery and a news line only ever append, and
// append exactly what they say; the ale file goes once delivered.
bool feed_lord_mail_news(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = as_text(data, size);
  const std::string mailbox(take_part(rest));
  const std::string news(take_part(rest));
  const std::string ale(rest);
  Stage stage;
  write_file(stage.lord("mail5.dat"), mailbox);
  write_file(stage.lord("LOGNOW.TXT"), news);
  write_file(stage.lord("ale3"), ale);
  host::host_state().info.record_number = 3;
  host::host_state().other_number = 5;
  const std::string news_line = ale.substr(0, host::kNewsTextMax);
  if (stage.run([&] { host::news_append(host::kNewsWithSeparator, news_line); })) return false;
  if (read_file(stage.lord("LOGNOW.TXT")) != news + dos_lines(host::news_bytes(host::kNewsWithSeparator, news_line)))
    return false;
  if (stage.run([] { host::deliver_mail(); })) return false;
  const std::string delivered = host::mailbox_text(ale);
  for (const std::string& line : lines_of(delivered))
    if (!line.empty() && line.back() == ' ') return false;
  return read_file(stage.lord("mail5.dat")) == mailbox + dos_lines(delivered) &&
         !std::filesystem::exists(stage.lord("ale3"));
}

}  // namespace wray::fuzz
