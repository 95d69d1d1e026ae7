/*
 * Builds each score list whole in memory, then puts it on disk with a single replace.
 * write_bulletin_file picks the style for the kind, stops early when no directory is set, and
 * otherwise runs top_players, bulletin_text and os::replace_file in that order. The rows are
 * copies, so the shared players table is already back on its name tag before any text is built.
 */
#include "game/bulletin.h"

#include <cstdio>

#include "data/player_record.h"
#include "data/tables.h"
#include "frame/local_console.h"
#include "frame/paths.h"
#include "host/host_text.h"
#include "platform/door/door.h"
#include "platform/os/shared_fs.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"
#include "platform/os/file_replace.h"
#include "platform/os/shared_fs.h"

namespace wray::game {
namespace {

// What tells one kind from the other. The ANSI pieces are left out of the
// plain-text bulletin.
struct BulletinStyle {
  const char* file_name;
  const char* log_line;
  bool ansi;
};

constexpr BulletinStyle kAnsiStyle{"WRAYBULL.ANS", "Creating ANSI Bulletin.", true};
constexpr BulletinStyle kPlainStyle{"WRAYBULL.ASC", "Creating ASCII Bulletin.", false};

const BulletinStyle& style_of(int kind) { return kind == kBulletinAnsi ? kAnsiStyle : kPlainStyle; }

constexpr int kAliasWidth = 25;

// Line wrap on, black background, clear screen, bright magenta.
constexpr char kAnsiStart[] = "\x1b[?7h\x1b[40m\x1b[2J\x1b[0;1;35m";

std::string separator() {
  // 38 pairs and the closing dash make 77 characters, so the line fits an 80-column screen without
  // wrapping.
  std::string line;
  for (int i = 0; i < 38; ++i) line += "-=";
  return line + "-\n";
}

void append_row(std::string& out, const BulletinRow& row, bool ansi) {
  if (row.sex == 1) {
    // The colour is not reset after the letter, so it also covers the numbers and the alias of
    // this row.
    if (ansi) out += "\x1b[34m";
    out += " M";
  } else if (row.sex == 2) {
    if (ansi) out += "\x1b[31m";
    out += " F";
  }
  char numbers[64];
  // The widths are minimums: a larger value pushes the alias to the right, and snprintf cuts the
  // text at 63 characters instead of overrunning the buffer.
  std::snprintf(numbers, sizeof numbers, "  %3ld/%3ld   %10ld   ", row.quests, row.tries,
                row.experience);
  out += numbers;
  out += bulletin_alias(row.alias);
  out += '\n';
}

void report_failed(const std::string& path) {
  const std::string cause = os::access_problem(path, true);
  console_printf("Shared open of %s failed!\n", path.c_str());
  console_printf("Notify the sysop!\n\n\r");
  if (!cause.empty()) console_printf("%s\n", cause.c_str());
  door_log_write("Shared open of bull_file failed.");
  if (!cause.empty()) door_log_write(cause);
}

}  // namespace

std::string bulletin_alias(std::string_view alias) {
  // The cut comes before the codes are dropped, so code characters use up part of the 25: "`2`"
  // followed by 25 letters shows only 22 of them.
  alias = alias.substr(0, kAliasWidth);
  while (!alias.empty() && alias.back() == ' ') alias.remove_suffix(1);
  std::string shown;
  bool in_code = false;
  for (const char c : alias) {
    // Where char is signed, bytes from 128 up are negative and would fail the test against 32,
    // losing accented letters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '`') {
      in_code = !in_code;
    } else if (!in_code && byte >= 32 && byte != 127) {
      shown += c;
    }
  }
  return shown;
}

std::string bulletin_text(int kind, const std::vector<BulletinRow>& rows) {
  const bool ansi = style_of(kind).ansi;
  std::string out;
  if (ansi) out += kAnsiStart;
  out += "Wraylen of the Murkdelve Scores\n";
  // Bold from kAnsiStart is still on, so black shows as dark grey instead of vanishing into the
  // background.
  if (ansi) out += "\x1b[30m";
  out += separator();
  if (ansi) out += "\x1b[36m";
  out += "Sex   Quests  Experience   Knight\n\n";
  for (const BulletinRow& row : rows) append_row(out, row, ansi);
  return out;
}

std::vector<BulletinRow> top_players(int count) {
  data::PlayersTable& p = data::tables().players;
  std::vector<BulletinRow> rows;
  // Without a players table the bulletin is still written, with its headings alone.
  if (!p.table) return rows;
  // Must be read before the loop, which moves the current record.
  const std::int32_t caller_record = table_record_number(p.table);
  table_select_tag(p.table, p.exper_tag);
  // Experience is never compared here; the ranking rests wholly on exper_tag. Deleted records do
  // not count towards the limit.
  for (table_top(p.table); !table_eof(p.table) && static_cast<int>(rows.size()) < count;
       table_skip(p.table, 1)) {
    if (table_is_deleted(p.table)) continue;
    const data::PlayerRecord r = data::read_player();
    rows.push_back({r.sex, r.quests, r.tries, r.experience, r.alias});
  }
  table_select_tag(p.table, p.name_tag);
  if (caller_record > 0) table_go(p.table, caller_record);
  return rows;
}

bool write_bulletin_file(int kind) {
  const BulletinStyle& style = style_of(kind);
  door_log_write(style.log_line);
  if (path_settings().bulletin_dir.empty()) {
    door_log_write("Bulletin path in setup.fil empty. No bulletin created.");
    return true;
  }
  const std::string path = os::resolve_path(build_path(style.file_name, kBulletinDir));
  const std::string text = bulletin_text(kind, top_players(kBulletinPlayers));
  if (!os::replace_file(path, host::dos_text(text))) {
    report_failed(path);
    return false;
  }
  return true;
}

}  // namespace wray::game

namespace wray {

// The result can be dropped because report_failed has already told the console and the log.
void write_bulletin(int kind) { game::write_bulletin_file(kind); }

}  // namespace wray
