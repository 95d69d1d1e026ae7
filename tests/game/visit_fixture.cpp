/*
 * Runs the whole program inside the test process against a temporary game directory, and seeds or
 * reads that directory's tables from outside the program. A visit writes CONFIG.CFG, resets the
 * modules, installs a scripted line and calls the program's entry point, then collects the exit
 * code, the bytes sent, the screen and the log before resetting again. The table helpers each open
 * a table under settings of their own and close it before returning normally, so they work between
 * visits and also from a steering function while a visit is running.
 */
#include "game/visit_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "app/resets.h"
#include "app/startup.h"
#include "data/players.h"
#include "data/table_schemas.h"
#include "data/tables.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "game/game_state.h"
#include "host/host_state.h"
#include "platform/door/ansi_parser.h"
#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"
#include "platform/os/clock.h"
#include "platform/table/table.h"
#include "shipped_files.h"
#include "support/shipped_files.h"

namespace wray::test {
namespace {

// A scripted caller whose received bytes outlive the line (the door layer
// drops its line when the visit ends), typing its keys one by one and then,
// when a steering function is given, whatever it answers.
class RecordingLine : public door::Connection {
 public:
  // Each key comes a moment after the one before, as typed: the game
  // empties the key buffer before each turn, which would drop keys that
  // had all arrived at once, or during the pause after a chat line shown
  // on the local console (about three ticks).
  static constexpr int kKeyGapMs = 250;
  // Writes into the string behind `received` until the line is gone, so that string must outlive
  // it. Each key is one byte, so `scripted_` starts at the length of `keys`.
  RecordingLine(const std::string& keys, std::string& received,
                VisitFixture::Steering steer = nullptr)
      : steer_(std::move(steer)), scripted_(keys.size()) {
    for (char key : keys) script_.pause_ms(kKeyGapMs).keys(std::string(1, key));
    script_.record_into(received);
  }
  // The script answers until its keys are used up, and after that the steering function does. With
  // no steering function the script answers to the end, its hang-up included.
  door::ReadStatus read(std::string& out, int timeout_ms) override {
    if (!steer_ || scripted_ > 0) {
      const std::size_t before = out.size();
      door::ReadStatus status = script_.read(out, timeout_ms);
      // `out` may already hold bytes, so only its growth counts. The minimum keeps the unsigned
      // counter from wrapping below zero.
      scripted_ -= std::min(scripted_, out.size() - before);
      return status;
    }
    std::optional<std::string> keys = steer_(timeout_ms);
    if (!keys) return door::ReadStatus::kClosed;
    // No keys yet: the read uses up its full timeout before reporting it, as a silent line would.
    // With a timeout of 0 there is nothing to wait for.
    if (keys->empty()) {
      os::sleep_ms(timeout_ms);
      return door::ReadStatus::kTimeout;
    }
    out += *keys;
    return door::ReadStatus::kData;
  }
  bool write(std::string_view bytes) override { return script_.write(bytes); }
  void close() override { script_.close(); }

 private:
  door::ScriptedConnection script_;
  VisitFixture::Steering steer_;
  std::size_t scripted_;  // bytes of the given keys not read yet
};

// A missing field reads as an empty string. Trailing blanks go and leading ones stay, so "Dan   "
// compares equal to "Dan".
std::string trimmed(Field* f) {
  std::string s = f ? field_str(f) : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A table of the game directory opened apart from the program's own.
class TableReader {
 public:
  // A table that cannot be opened leaves a null pointer without a report, and callers must test
  // for it. The table and its fields are good only while the reader lives, because its destructor
  // closes them.
  explicit TableReader(const std::string& path) {
    table_lib_init(settings_);
    settings_.report_failed_open = false;
    table_ = table_open(settings_, path);
  }
  ~TableReader() { table_lib_close_all(settings_); }
  Table* table() { return table_; }
  TableSettings& settings() { return settings_; }

 private:
  TableSettings settings_;
  Table* table_ = nullptr;
};

// Puts a line break between rows, none after the last, and an X at the end: the rows "ab" and "cd"
// become "ab", CR LF, "cdX". No rows give just "X".
std::string map_text(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) text += "\r\n";
    text += rows[r];
  }
  return text + "X";
}

}  // namespace

// Replays the bytes up to and including the first match: a 5-byte text found at offset 100 feeds
// 105 bytes. The text must be unbroken in the stream, so a colour or cursor sequence inside it
// prevents a match. Without a match the test fails and the screen comes back untouched.
door::Screen Visit::screen_when(const std::string& text) const {
  door::Screen at;
  door::ScreenOps ops(at);
  door::AnsiInterpreter ansi(ops);
  const std::size_t found = sent.find(text);
  EXPECT_NE(found, std::string::npos) << text;
  ansi.feed(std::string_view(sent).substr(0, found == std::string::npos ? 0 : found + text.size()));
  return at;
}

VisitFixture::VisitFixture() {
  game_ = dir_.path() + "/";
  EXPECT_TRUE(copy_shipped_tables(dir_.path()));
  std::string setup = "Line 2: LORD\r\nlord/\r\nLine 4: chat\r\nchat/\r\nLine 6: bulletins\r\n\r\n";
  for (int i = 7; i <= 14; ++i) setup += "label\r\n";
  for (int node = 0; node <= 3; ++node) setup += game_ + "node" + std::to_string(node) + "\r\n";
  dir_.write("SETUP.FIL", setup);
  dir_.write("chat/README", "the chat folder SETUP.FIL names\n");
}

// The body runs before the members are destroyed, so the modules are reset while the game
// directory still exists.
VisitFixture::~VisitFixture() { reset_all_modules(); }

void VisitFixture::privileged(const std::vector<std::string>& names) { privileged_ = names; }

// Only stores the time. The next visit copies it into its clock, and later visits start from the
// same moment until it is set again.
void VisitFixture::set_time(int year, int month, int day, int hour, int minute, int second) {
  year_ = year;
  month_ = month;
  day_ = day;
  hour_ = hour;
  minute_ = minute;
  second_ = second;
}

void VisitFixture::write_quests(const std::vector<TestMap>& maps) {
  gen::QuestBook book;
  for (const TestMap& m : maps) {
    gen::QuestMap q;
    q.number = m.number;
    q.name = m.name;
    q.art = m.art;
    // A raw item goes in exactly as given, without the joining and the closing X that rows get.
    q.map_text = m.raw_item.empty() ? map_text(m.rows) : m.raw_item;
    if (!m.zones.empty()) q.zone_text = map_text(m.zones);
    if (!m.links.empty()) q.link_text = map_text(m.links);
    // Keyed by number, so of two maps with the same number the later one stays.
    book.maps[m.number] = q;
  }
  const std::string failure = gen::write_quest_table(game_ + "quest", book);
  ASSERT_EQ(failure, "");
}

Visit VisitFixture::visit(const std::vector<std::string>& args, const std::string& keys) {
  return visit(args, keys, nullptr);
}

Visit VisitFixture::visit(const std::vector<std::string>& args, const std::string& keys,
                          Steering steer) {
  std::string config;
  for (const std::string& name : privileged_) config += "PrivilegedName " + name + "\r\n";
  // Rewritten for every visit, so the names last set by privileged() hold until they are changed.
  dir_.write("CONFIG.CFG", config);
  char cwd[4096];
  EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);

  // The logs grow from visit to visit, so their sizes are noted first. If a log held 900 bytes
  // before and 1300 after, the visit's own part is the last 400.
  std::map<std::string, std::size_t> earlier_logs;
  for (const char* log : {"GAME0.LOG", "GAME1.LOG", "GAME2.LOG", "GAME3.LOG"})
    earlier_logs[log] = dir_.read(log).size();
  reset_all_modules();
  door::HarnessOptions options;
  options.start = false;
  options.year = year_;
  options.month = month_;
  options.day = day_;
  options.hour = hour_;
  options.minute = minute_;
  options.second = second_;
  door::DoorHarness door(options);
  Visit out;
  // The line records straight into `out.sent`, so `out` has to exist before the line is made and
  // stay in place during the run.
  door::use_connection(std::make_unique<RecordingLine>(keys, out.sent, std::move(steer)), false);

  std::string program = game_ + "wray";
  // The program takes writable char pointers, so the arguments are copied into strings that live
  // until it returns. The program name counts too: {"local", "Dan"} makes an argument count of 3.
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  out.exit_code = app::run_program(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(chdir(cwd), 0);

  // These rows come from the harness's screen, while `out.screen` is rebuilt below from the bytes
  // the caller received.
  for (int r = 1; r <= 25; ++r) out.rows.push_back(door.row(r));
  door::ScreenOps ops(out.screen);
  door::AnsiInterpreter ansi(ops);
  ansi.feed(out.sent);
  // The node number names the log, so it is fetched before the closing reset. Node 1 reads
  // GAME1.LOG, and node 99 reads GAME0.LOG.
  const int node = run_values().node_number;
  const std::string log_name = "GAME" + std::to_string(node == 99 ? 0 : node) + ".LOG";
  out.log = dir_.read(log_name).substr(earlier_logs[log_name]);
  reset_all_modules();
  return out;
}

// Deleted records are included with their flag set. A missing table gives an empty list, and a
// record that cannot be reached ends the list early.
std::vector<PlayerRow> VisitFixture::players() const {
  std::vector<PlayerRow> rows;
  TableReader reader(game_ + "players");
  Table* t = reader.table();
  if (!t) return rows;
  auto f = [&](const char* name) { return table_field(t, name); };
  for (std::int32_t n = 1; n <= table_record_count(t); ++n) {
    if (table_go(t, n) != kTableOk) break;
    PlayerRow row;
    row.name = trimmed(f("P_NAME"));
    row.alias = trimmed(f("P_ALIAS"));
    row.exper = field_long(f("P_EXPER"));
    row.node = field_int(f("P_NODE"));
    row.sex = field_int(f("P_SEX"));
    row.tries = field_int(f("P_TRIES"));
    row.quest = field_int(f("P_QUEST"));
    row.curquest = field_int(f("P_CURQUEST"));
    row.year = field_int(f("P_YEAR"));
    row.day = field_int(f("P_DAY"));
    row.month = field_int(f("P_MONTH"));
    row.deleted = table_is_deleted(t) != 0;
    rows.push_back(row);
  }
  return rows;
}

// The name must match exactly, case included. Deleted records are passed over, so a terminated
// character gives nullopt.
std::optional<PlayerRow> VisitFixture::player(const std::string& name) const {
  for (const PlayerRow& row : players())
    if (row.name == name && !row.deleted) return row;
  return std::nullopt;
}

void VisitFixture::add_player(const PlayerRow& row) {
  TableSettings settings;
  table_lib_init(settings);
  settings.report_failed_open = false;
  settings.refuse_overwrite = false;
  Table* t = table_open(settings, game_ + "players");
  // Reached when the table cannot be opened, as before the first player is added; the new table
  // gets the program's own field and tag definitions.
  if (!t) t = table_create(settings, game_ + "players", data::kPlayerFields, data::kPlayerTags);
  ASSERT_NE(t, nullptr);
  auto f = [&](const char* name) { return table_field(t, name); };
  table_append_start(t, 0);
  table_blank(t);
  field_assign(f("P_NAME"), row.name);
  field_assign(f("P_ALIAS"), row.alias);
  field_assign_long(f("P_EXPER"), row.exper);
  field_assign_int(f("P_NODE"), row.node);
  field_assign_int(f("P_SEX"), row.sex);
  field_assign_int(f("P_TRIES"), row.tries);
  field_assign_int(f("P_QUEST"), row.quest);
  field_assign_int(f("P_CURQUEST"), row.curquest);
  field_assign_int(f("P_YEAR"), row.year);
  field_assign_int(f("P_DAY"), row.day);
  field_assign_int(f("P_MONTH"), row.month);
  ASSERT_GE(table_append(t), 0);
  table_lib_close_all(settings);
}

std::vector<std::string> VisitFixture::news() const {
  std::vector<std::string> lines;
  TableReader reader(game_ + "news");
  Table* t = reader.table();
  if (!t) return lines;
  // With no tag selected the records are taken in file order, not in an index's order.
  table_select_tag(t, nullptr);
  for (std::int32_t n = 1; n <= table_record_count(t); ++n) {
    if (table_go(t, n) != kTableOk) break;
    lines.push_back(trimmed(table_field(t, "N_NEWS")));
  }
  return lines;
}

void VisitFixture::add_chat_person(const ChatPerson& person) {
  TableSettings settings;
  table_lib_init(settings);
  settings.report_failed_open = false;
  settings.refuse_overwrite = false;
  const std::string path = game_ + "chat/zuzoduze";
  Table* t = table_open(settings, path);
  if (!t) t = table_create(settings, path, data::kZuzoduzeFields, data::kZuzoduzeTags);
  ASSERT_NE(t, nullptr);
  table_append_start(t, 0);
  table_blank(t);
  field_assign(table_field(t, "VC_NAME"), person.name);
  field_assign(table_field(t, "VC_ALIAS"), person.alias);
  field_assign_int(table_field(t, "VC_NODE"), person.node);
  field_assign_int(table_field(t, "VC_GAMENUM"), person.game);
  ASSERT_GE(table_append(t), 0);
  table_lib_close_all(settings);
}

// Returns the first undeleted record with exactly this name. A missing registry and an unknown
// name both give nullopt.
std::optional<ChatPerson> VisitFixture::chat_person(const std::string& name) const {
  TableReader reader(game_ + "chat/zuzoduze");
  Table* t = reader.table();
  if (!t) return std::nullopt;
  table_select_tag(t, nullptr);
  for (std::int32_t n = 1; n <= table_record_count(t); ++n) {
    if (table_go(t, n) != kTableOk) break;
    if (table_is_deleted(t) || trimmed(table_field(t, "VC_NAME")) != name) continue;
    return ChatPerson{name, trimmed(table_field(t, "VC_ALIAS")), field_int(table_field(t, "VC_NODE")),
                      field_int(table_field(t, "VC_GAMENUM"))};
  }
  return std::nullopt;
}

// A missing phone table gives an empty list, the same answer as a chat in which nothing was said.
std::vector<std::string> VisitFixture::chat_lines() const {
  std::vector<std::string> lines;
  TableReader reader(game_ + "chat/phone");
  Table* t = reader.table();
  if (!t) return lines;
  table_select_tag(t, nullptr);
  for (std::int32_t n = 1; n <= table_record_count(t); ++n) {
    if (table_go(t, n) != kTableOk) break;
    lines.push_back(trimmed(table_field(t, "C_COMMENT")));
  }
  return lines;
}

}  // namespace wray::test
