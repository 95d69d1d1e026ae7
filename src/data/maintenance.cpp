// Daily maintenance: claim every table, clean each one, pack and check it,
// reset the game when the mode says so, and only then store the reset date.
#include "data/maintenance.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "data/player_record.h"
#include "data/table_access.h"
#include "data/tables.h"
#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/screen.h"
#include "platform/door/door.h"
#include "platform/door/door_log.h"
#include "platform/door/signals.h"
#include "platform/os/cp437.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"
#include "platform/os/terminal.h"

namespace wray {
namespace data {

MaintenanceSettings& maintenance_settings() {
  static MaintenanceSettings settings;
  return settings;
}

bool is_old(int year, int month, int day, const os::Date& today) {
  if (year == 0) {  // no year written: month and day alone
    return (today.month > month && day <= today.day) ||
           (today.month == 1 && month == 12 && day <= today.day);
  }
  const int months_back = (today.year - year) * 12 + (today.month - month);
  return months_back >= 2 || (months_back == 1 && day <= today.day);
}

bool news_is_stale(int news_day, int today_day) {
  return (today_day != 1 && news_day > today_day) || news_day < today_day - 2;
}

namespace {

// ---- what the sysop sees ---------------------------------------------------

// On a terminal the run draws on the door layer's screen. From cron it is
// quiet: its progress and trace go to MAINT.LOG, errors to standard error,
// and standard output gets a summary only when the run removed or repaired
// something, so that cron mails the sysop only about a night that did.
struct Output {
  bool plain = false;
  std::vector<std::string> removed;  // "3 news lines", one entry per table
  std::vector<std::string> notes;    // repairs and the reset, as told
};
Output g_out;

std::string without_colour_codes(const std::string& text) {
  std::string out;
  bool in_code = false;
  for (char c : text) {
    if (c == '`') in_code = !in_code;
    else if (!in_code) out += c;
  }
  return out;
}

std::string cp437_to_utf8(const std::string& text) {
  std::string out;
  for (unsigned char byte : text) {
    char32_t c = byte < 0x80 ? byte : os::cp437_glyph(byte);
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

std::string plain_text(const std::string& text) {
  std::string line = cp437_to_utf8(without_colour_codes(text));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The run's own log: every step, what it said, and every failure.
void log_line(const std::string& text) {
  const std::string line = plain_text(text);
  if (!line.empty()) door::log_line(line);
}

std::string formatted(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.pop_back();
  return text;
}

void show(const std::string& text) {
  if (g_out.plain) log_line(text);
  else door_printf("%s\n\r", text.c_str());
}

// A line of progress (colour sequences allowed), ending the line.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  show(text);
}

// Something the run repaired or changed beyond the daily clean-up: shown,
// and kept for the summary.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  show(text);
  g_out.notes.push_back(plain_text(text));
}

// A numbered text of the talk table, printed line by line.
void say_text(std::int32_t number) {
  if (!g_out.plain) {
    talk_lines(number);
    return;
  }
  TalkTable& k = tables().talk;
  if (!k.table) return;
  table_top(k.table);
  if (table_seek_number(k.table, number) != kTableOk) return;
  for (; !table_eof(k.table) && field_long(k.number) == number; table_skip(k.table, 1)) {
    log_line(field_str(k.talk));
  }
}

// The trace: the run's log only.
void trace(const std::string& line) { door::log_line(line); }

// A failure: on the screen, and on standard error unless that is the very
// terminal the screen is drawn on.
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void complain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  if (!g_out.plain) door_printf("`b r`%s\n\r", text.c_str());
  if (g_out.plain || !os::is_terminal(STDERR_FILENO)) console_printf("wray maint: %s\n", text.c_str());
  log_line(text);
}

// The run stops here: the tables are let go, and the Outcome goes up to
// the run's caller, which ends the run with `exit_code`.
Outcome stop(int exit_code) {
  close_all_tables();
  return Outcome::stop(exit_code);
}

// ---- claiming the tables ---------------------------------------------------

struct Claim {
  const TableSchema* schema;
  Outcome (*open)();
  const char* trace_line;
};

// Every table the run uses, in the order it is taken. The date table is
// the run's own (no door opens it) and is opened shared, as the upgrade may
// open it too.
constexpr Claim kClaims[] = {
    {&kTalkTable, open_talk, "Open Talk."},
    {&kMessageTable, open_message, "Open Message."},
    {&kZuzoduzeTable, open_zuzoduze, "Open ZuzoDuze."},
    {&kChatTable, open_chat, "Open & Pack Chat"},
    {&kPhoneTable, open_phone, "Open Phone"},
    {&kNewsTable, open_news, "Open News"},
    {&kPlayersTable, open_players, "Open Player."},
    {&kHiscoreTable, open_hiscore, "Open Hi Score."},
};

std::string data_file_of(const TableSchema& schema) {
  return os::resolve_path(build_path(schema.base_name, schema.directory) + ".dbf");
}

// Waits until no other process holds the table (a missing table counts as
// free: its open creates it). Stops the run, having changed nothing, when
// it stays held or cannot be opened at all.
Outcome wait_until_free(const TableSchema& schema) {
  TableSettings& s = tables().settings;
  const std::string path = build_path(schema.base_name, schema.directory);
  const std::int64_t start = os::clock().now_ms();
  bool told = false;
  for (;;) {
    TableResult opened;
    Table* t = table_open(s, path, &opened);
    const TableOpenFailure why = opened.open_failure;
    const int error = opened.code;
    if (t) {
      table_close(t);
      return Outcome::done();
    }
    // A missing table is created, and a lost or unreadable index rebuilt from
    // the catalogue, by the game's own open that follows.
    if (why == TableOpenFailure::kMissing || why == TableOpenFailure::kIndexUnusable) return Outcome::done();
    if (why != TableOpenFailure::kHeldExclusively) {
      complain("The table %s cannot be opened (%s).", data_file_of(schema).c_str(),
               opened.sys_errno ? std::strerror(opened.sys_errno) : table_error_text(error));
      complain("Maintenance changed nothing. Check the table with: wraydbf check %s",
               data_file_of(schema).c_str());
      return stop(kExitTableDamaged);
    }
    if (os::clock().now_ms() - start >= maintenance_settings().claim_seconds * 1000LL) {
      complain("The table %s is still in use by another process after %d seconds.",
               data_file_of(schema).c_str(), maintenance_settings().claim_seconds);
      complain("Maintenance changed nothing. Run it again when no caller is in the game "
               "or in a door that shares the chat directory.");
      return stop(kExitTableHeld);
    }
    // SIGTERM, SIGHUP or SIGINT (a systemd stop, cron's kill, Ctrl-C) end
    // the wait at once: nothing has been changed yet.
    if (door::hang_up_signalled()) {
      complain("Maintenance was stopped while %s was in use by another process.",
               data_file_of(schema).c_str());
      complain("Maintenance changed nothing.");
      return stop(kExitTableHeld);
    }
    if (!told) {
      trace("Waiting for " + data_file_of(schema) + ", in use by another process.");
      told = true;
    }
    os::sleep_ms(1000);
  }
}

// Every table opened exclusively before anything is changed. Between a
// table's test and its open another process could slip in; the open then
// waits for it as a door's does and ends the run with "Shared open of ...
// failed!", and the run, which has changed nothing, exits as a held one.
// Every file the run will change must be writable by this user before
// anything is changed: the table layer would open an unwritable table
// read-only and fail at its first change, halfway through the run.
Outcome check_writable() {
  for (const TableSchema* schema : {&kTalkTable, &kMessageTable, &kZuzoduzeTable, &kChatTable, &kPhoneTable,
                                    &kNewsTable, &kPlayersTable, &kHiscoreTable, &kDateTable}) {
    const std::string file = first_unwritable_file(build_path(schema->base_name, schema->directory), true);
    if (file.empty()) continue;
    complain("%s.", unwritable_message(file).c_str());
    complain("Maintenance changed nothing. The game's files and directories must be writable by "
             "the user it runs as (see the sysop's guide on ownership).");
    return stop(kExitNoAccess);
  }
  return Outcome::done();
}

// A table that another process took between the test and the open stays
// held through the open's wait: the run, which has changed nothing, ends as
// a held one.
Outcome claim_tables() {
  if (Outcome o = check_writable(); o.failed()) return o;
  for (const Claim& c : kClaims) {
    trace(c.trace_line);
    if (Outcome o = wait_until_free(*c.schema); o.failed()) return o;
    if (Outcome o = c.open(); o.failed()) {
      if (o.exit_code == 0) o.exit_code = kExitTableHeld;
      return o;
    }
  }
  trace("Open Date.");
  return open_date_shared();
}

// ---- checking and packing ---------------------------------------------------

// Temporaries a process killed in the middle of a pack or create left
// beside the table's data file (the pack removes those of processes that
// no longer run).
int leftover_temporaries(const TableSchema& schema) {
  const std::string dbf = data_file_of(schema);
  return static_cast<int>(os::find_files(os::dir_name(dbf), os::base_name(dbf) + ".*.new").size());
}

// Packs a cleaned table and checks it with the table layer's check before
// and after: a difference the pack's rebuilt index mends is reported as
// repaired; one that stays ends the run. `records` names what the table
// holds, for the summary of what the pack removed.
struct RecordName {
  const char* one;
  const char* many;
};
Outcome pack_and_check(Table* t, const TableSchema& schema, RecordName records) {
  const std::string file = data_file_of(schema);
  const std::string before = table_check(t);
  const int found = leftover_temporaries(schema);
  const std::int32_t count_before = table_record_count(t);
  table_pack(t);
  if (Outcome o = table_failure(t); o.failed()) return o;
  const std::int32_t removed = count_before - table_record_count(t);
  if (removed > 0) g_out.removed.push_back(std::to_string(removed) + " " + (removed == 1 ? records.one : records.many));
  const int temporaries = found - leftover_temporaries(schema);
  const std::string after = table_check(t);
  if (!after.empty()) {
    complain("The table %s is inconsistent after its pack: %s", file.c_str(), after.c_str());
    return stop(kExitTableDamaged);
  }
  if (!before.empty()) note("`b y`Repaired %s: %s", file.c_str(), before.c_str());
  if (temporaries > 0) {
    note("`b y`Removed %d temporary file%s a stopped process left beside %s.", temporaries,
        temporaries == 1 ? "" : "s", file.c_str());
  }
  return Outcome::done();
}

// ---- the clean-up of each table --------------------------------------------

// Visits every record in record order.
template <typename Visit>
void each_record(Table* t, Visit visit) {
  table_select_tag(t, nullptr);
  for (table_top(t); !table_eof(t); table_skip(t, 1)) visit();
  table_flush(t);
  table_unlock(t);
}

bool old_record(Field* year, Field* month, Field* day, const os::Date& today) {
  return is_old(field_long(year), field_long(month), field_long(day), today);
}

Outcome clean_messages(const os::Date& today) {
  MessageTable& m = tables().message;
  if (table_record_count(m.table) > 0) {
    trace("Removing Old Messages.");
    each_record(m.table, [&] {
      if (old_record(m.year, m.month, m.day, today)) table_delete(m.table);
    });
  }
  if (Outcome o = pack_and_check(m.table, kMessageTable, {"message line", "message lines"}); o.failed()) return o;
  trace("Close Messages.");
  return Outcome::done();
}

Outcome clean_registry(const os::Date& today) {
  say("Packing & Reindexing Zuzoduze.");
  ZuzoduzeTable& v = tables().zuzoduze;
  if (table_record_count(v.table) > 0) {
    trace("Removing Old Zuzoduzeters.");
    each_record(v.table, [&] {
      field_assign_long(v.node, 0);
      field_assign_long(v.gamenum, 0);
      field_assign_long(v.onbbs, 0);
      if (old_record(v.year, v.month, v.day, today)) table_delete(v.table);
    });
  }
  if (Outcome o = pack_and_check(v.table, kZuzoduzeTable, {"chat registry entry", "chat registry entries"}); o.failed()) return o;
  trace("Close ZuzoDuze");
  return Outcome::done();
}

Outcome clean_chatter_board() {
  say_text(500);
  // The board marked the lines it dropped.
  const Outcome packed =
      pack_and_check(tables().chat.table, kChatTable, {"chatter board line", "chatter board lines"});
  if (packed.failed()) return packed;
  trace("Close Chat");
  return Outcome::done();
}

Outcome empty_chat_lines() {
  say_text(501);
  PhoneTable& c = tables().phone;
  each_record(c.table, [&] { table_delete(c.table); });
  if (Outcome o = pack_and_check(c.table, kPhoneTable, {"chat line", "chat lines"}); o.failed()) return o;
  trace("Pack & Close Phone");
  return Outcome::done();
}

Outcome trim_news(const os::Date& today) {
  say_text(502);
  NewsTable& n = tables().news;
  each_record(n.table, [&] {
    if (news_is_stale(field_long(n.day), today.day)) table_delete(n.table);
  });
  if (Outcome o = pack_and_check(n.table, kNewsTable, {"news line", "news lines"}); o.failed()) return o;
  trace("Pack & Close News");
  return Outcome::done();
}

// On a reset the best player becomes the period's Ghost Buster and every
// player goes; otherwise old players and those who never earned anything go.
Outcome clean_players(bool reset, const os::Date& today) {
  PlayersTable& p = tables().players;
  table_top(p.table);
  const bool empty = table_record_count(p.table) == 0;
  if (reset && !empty) {
    if (Outcome o = record_best_player(); o.failed()) return o;
    say_text(498);
    const Outcome packed =
        pack_and_check(tables().hiscore.table, kHiscoreTable, {"score record", "score records"});
    if (packed.failed()) return packed;
    trace("Close Hi Scores.");
    trace("Reset Players.");
    delete_all_players();
  } else if (!reset && !empty) {
    trace("Delete Old Players.");
    each_record(p.table, [&] {
      write_player(PlayerRecord{}, kPlayerNode);  // nobody is playing during maintenance
      const PlayerRecord r = read_player();
      if (is_old(r.year, r.month, r.day, today) || r.experience == 0) table_delete(p.table);
    });
  }
  if (Outcome o = pack_and_check(p.table, kPlayersTable, {"player", "players"}); o.failed()) return o;
  trace("Close Players.");
  return Outcome::done();
}

// ---- the date --------------------------------------------------------------

Outcome store_date(const os::Date& d) {
  DateTable& t = tables().date;
  table_top(t.table);
  field_assign_long(t.year, d.year);
  field_assign_long(t.day, d.day);
  field_assign_long(t.month, d.month);
  table_flush(t.table);
  table_unlock(t.table);
  return table_failure(t.table);
}

os::Date stored_date() {
  DateTable& t = tables().date;
  table_top(t.table);
  return {static_cast<int>(field_long(t.year)), static_cast<int>(field_long(t.month)),
          static_cast<int>(field_long(t.day))};
}

// Form M resets on the first of a month, once: a second run that day finds
// the reset date it stored and leaves the callers who came since.
bool resets_today(int mode, const os::Date& today, const os::Date& last_reset) {
  if (mode == kMaintenanceReset) return true;
  const bool done_today = last_reset.year == today.year && last_reset.month == today.month &&
                          last_reset.day == today.day;
  return mode == kMaintenanceMonthly && today.day == 1 && !done_today;
}

void show_reset_date() {
  DateTable& t = tables().date;
  table_top(t.table);
  const long month = field_long(t.month), day = field_long(t.day), year = field_long(t.year);
  if (g_out.plain) {
    TalkTable& k = tables().talk;
    std::string label;
    if (k.table && table_top(k.table) >= 0 && table_seek_number(k.table, 496) == kTableOk)
      label = field_str(k.talk);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    say("%s %ld/%ld/%ld", label.c_str(), month, day, year);
    return;
  }
  // The date follows the label on row 1: on the row below, the next step's
  // clearing of row 2 would wipe it at once.
  clear_line_at(1, 26);
  talk_words(496);
  door_printf("`b r`%ld/%ld/%ld", month, day, year);
}

bool choose_plain_output() {
  switch (maintenance_settings().output) {
    case MaintenanceOutput::kScreen: return false;
    case MaintenanceOutput::kPlain: return true;
    case MaintenanceOutput::kAuto: break;
  }
  return !os::is_terminal(STDOUT_FILENO);
}

void set_up_library() {
  TableSettings& s = tables().settings;
  close_all_tables();
  table_lib_init(s);
  s.report_failed_open = false;
  s.refuse_overwrite = false;
  s.open_exclusive = true;
  s.lock_on_read = false;
  s.lock_tries = -1;
  s.open_read_only = false;
  log_shared_table_directories();
  log_damaged_tags(s);
  tables().report_failure = [](const TableResult& r) {
    const std::string cause = table_failure_text(r);
    console_printf("wray maint: a table error ended the run (table error %d)%s%s.\n", r.code,
                   cause.empty() ? "" : ": ", cause.c_str());
    log_line("A table error ended the run (table error " + std::to_string(r.code) + ")" +
             (cause.empty() ? std::string(".") : ": " + cause + "."));
  };
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// From cron: what the night changed, or nothing at all.
void print_summary() {
  if (!g_out.plain) return;
  if (!g_out.removed.empty()) std::printf("wray maint: removed %s.\n", joined(g_out.removed).c_str());
  for (const std::string& line : g_out.notes) std::printf("wray maint: %s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace
}  // namespace data

// The run's steps in order; the first that stops the run ends it there.
Outcome run_maintenance(int mode) {
  using namespace data;
  g_out = Output{};
  g_out.plain = choose_plain_output();
  const std::string log = build_path(kMaintenanceLog, kGameDir);
  if (!door::log_open(log)) complain("%s.", os::file_failure(os::resolve_path(log), "write", errno).c_str());
  if (!g_out.plain) clear_rows_from(1);
  trace("Initializing the tables for maintenance.");
  set_up_library();
  if (Outcome o = claim_tables(); o.failed()) return o;

  os::Date today = os::today();
  const os::Date last_reset = stored_date();  // day 0 in a new date table
  if (last_reset.day == 0) {
    if (Outcome o = store_date(today); o.failed()) return o;
  }
  show_reset_date();
  const bool reset = resets_today(mode, today, last_reset);
  if (!g_out.plain) clear_line_at(2, 1);
  say_text(497);
  say_text(499);

  for (Outcome (*clean)(const os::Date&) : {clean_messages, clean_registry}) {
    if (Outcome o = clean(today); o.failed()) return o;
  }
  if (Outcome o = clean_chatter_board(); o.failed()) return o;
  if (Outcome o = empty_chat_lines(); o.failed()) return o;
  if (Outcome o = trim_news(today); o.failed()) return o;
  if (Outcome o = clean_players(reset, today); o.failed()) return o;
  if (reset) {  // stored only now, so a run that stopped earlier resets again
    const os::Date stamp = os::today();
    if (Outcome o = store_date(stamp); o.failed()) return o;
    note("`b y`The game was reset; %d/%d/%d is stored as the reset date.", stamp.month, stamp.day,
        stamp.year);
  }
  trace("Close Date.");
  say_text(502);
  trace("Close Talk");
  close_all_tables();
  say("Maintenance complete.");
  print_summary();
  return Outcome::done();
}

}  // namespace wray
