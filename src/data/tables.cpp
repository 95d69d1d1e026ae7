#include "data/tables.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/table_access.h"
#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"
#include "platform/os/shared_fs.h"

namespace wray::data {

// The state is built on the first call and lives to the end of the process. reset_tables assigns
// into this same object, so a reference taken earlier stays valid, though the handles in it
// change.
Tables& tables() {
  static Tables state;
  return state;
}

void reset_tables() {
  close_all_tables();
  tables() = Tables{};
}

Outcome table_failure(const TableResult& r) {
  if (!r.failed()) return Outcome::done();
  if (tables().report_failure) {
    tables().report_failure(r);
    return Outcome::stop(kExitTableError, r);
  }
  // The caller learns the game is not available, the sysop which file and
  // why; the exit code is a documented one, never the table code.
  const std::string cause = table_failure_text(r);
  door_printf("%s", kNotAvailableLine);
  console_printf("A table error ended the run (table error %d)%s%s.\n", r.code, cause.empty() ? "" : ": ",
                 cause.c_str());
  if (!cause.empty()) door_log_write("Table error " + std::to_string(r.code) + ": " + cause + ".");
  door_log_write("A table error ended the run (exit code " + std::to_string(kExitTableError) + ").");
  return Outcome::stop(kExitTableError, r);
}

Outcome table_failure(const Table* t) { return t ? table_failure(table_result(t)) : Outcome::done(); }

void log_shared_table_directories() {
  os::set_shared_directory_notice([](const std::string& dir, const os::FileSystem& fs) {
    door_log_write("The tables in " + dir + " are on a shared file system (" + fs.name +
                   "): no mapping, every read fresh from the file under its lock.");
  });
}

void log_damaged_tags(TableSettings& settings) {
  settings.on_damaged_tag = [](const std::string& file, const std::string& tag, bool rebuilt) {
    door_log_write("Index " + file + " tag " + tag + " was found damaged; " +
                   (rebuilt ? "rebuilt from the records." : "it could not be rebuilt now."));
  };
}

void set_door_run_settings(TableSettings& s, bool talk_read_only) {
  s.report_failed_open = false;
  s.refuse_overwrite = false;
  s.open_exclusive = false;
  s.lock_on_read = false;
  s.lock_tries = -1;
  // This lasts only until the next open of a table other than talk, because those opens set it to
  // false. It has to be set again before a later open_talk that wants it.
  s.open_read_only = talk_read_only;
}

namespace {

// Pairs a field's name in the file with the address of the handle it fills, so that bind can serve
// every table with one loop.
struct FieldSlot {
  const char* name;
  Field** slot;
};
struct TagSlot {
  const char* name;
  Tag** slot;
};

// Another process (maintenance) holds the files: tell the caller and wait
// for it a bounded time. False when the time is up.
class HeldWait {
 public:
  bool wait(const std::string& path) {
    const std::int64_t now = os::clock().now_ms();
    if (!started_) {
      started_ = true;
      start_ms_ = now;
      door_log_write("Table " + path + " is held by another process; waiting.");
      door_printf("\n\rThe game's files are busy with the sysop's upkeep. One moment, please");
    }
    if (now - start_ms_ >= kHeldWaitSeconds * 1000) return false;
    door_flush();  // the caller sees the notice while the node waits
    os::sleep_ms(1000);
    door_printf(".");
    return true;
  }
  void done() {
    if (started_) door_printf("\n\r");
  }

 private:
  bool started_ = false;
  std::int64_t start_ms_ = 0;
};

// The reason picks the wording: only kHeld asks the caller to come back, while the other two share
// one screen text and differ in the log.
enum class Unopened { kHeld, kUnusable, kNotCreated };

// This run cannot use the table; files that are there are left exactly as
// they are. A table that stayed held ends the visit as a plain one (0).
Outcome unopened(const std::string& path, Unopened why) {
  door_printf("%s", why == Unopened::kHeld ? "\n\rThe game's files stay busy. Please come back in a few minutes.\n\r"
                                             : kNotAvailableLine);
  const std::string file = os::resolve_path(path + ".dbf");
  console_printf("Shared open of %s failed!\n", file.c_str());
  console_printf("Notify the sysop!\n\n");
  const std::string cause = why == Unopened::kHeld ? std::string() : os::access_problem(file, true);
  if (!cause.empty()) {
    console_printf("%s\n", cause.c_str());
    door_log_write("Table " + path + ": " + cause + ".");
  }
  const std::string what =
      why == Unopened::kHeld ? "stayed held by another process for " + std::to_string(kHeldWaitSeconds) + " seconds"
      : why == Unopened::kUnusable ? "exists but cannot be opened"
                                   : "could not be created";
  door_log_write("Table " + path + " " + what + "; visit ended.");
  TableResult failed_open;
  failed_open.code = kTableNoOpen;
  failed_open.file = file;
  failed_open.operation = why == Unopened::kNotCreated ? "create" : "open";
  return Outcome::stop(why == Unopened::kHeld ? 0 : kExitNoAccess, failed_open);
}

// why: "are missing", or what is wrong with their files; logged as is_why.
Outcome talk_unusable(const std::string& file, const std::string& why, const std::string& is_why) {
  door_printf("\n\rThe game is not completely installed. Please tell the sysop.\n\r");
  console_printf("The numbered texts %s %s; the game cannot run without them.\n", file.c_str(),
                 why.c_str());
  console_printf("Rebuild or reinstall the game's shipped files.\n");
  door_log_write("Shipped table " + file + " " + is_why + "; run ended.");
  TableResult cause;
  cause.code = kTableNoOpen;
  cause.file = file;
  cause.operation = "open";
  return Outcome::stop(kExitStartFailure, cause);
}

Outcome talk_missing(const std::string& file) { return talk_unusable(file, "are missing", "is missing"); }

// A table whose index is missing or cannot be read (or a table of the
// catalogue's with no index at all) gets a new one, built from its records
// with the catalogue's tags. The rebuild needs the table to itself:
// `rebuilt` false (error state cleared) while another process has it open.
Outcome rebuild_index(const TableSchema& schema, const std::string& path, Table*& t, int why, bool& rebuilt) {
  TableSettings& s = tables().settings;
  rebuilt = false;
  door_log_write("Table " + path + ": " + table_error_text(why) + "; rebuilding its index from the catalogue.");
  TableResult opened;
  if (!t) t = table_open_for_repair(s, path, &opened);
  if (Outcome o = table_failure(opened); o.failed()) return o;
  if (!t) return Outcome::done();
  std::vector<std::string> not_rebuilt;
  int rc = table_rebuild_index(t, schema.tags, not_rebuilt);
  if (rc == kTableErrHeld) {
    table_close(t);
    t = nullptr;
    return Outcome::done();
  }
  if (Outcome o = table_failure(t); o.failed()) return o;
  for (const auto& line : not_rebuilt) door_log_write("Table " + path + ": " + line + ".");
  door_log_write("Table " + path + ": index rebuilt.");
  rebuilt = true;
  return Outcome::done();
}

// Opens the table's files into `t`, or creates them when (and only when)
// they are missing. `created` tells the caller to seed a new table.
Outcome open_or_create(const TableSchema& schema, Table*& t, bool& created) {
  TableSettings& s = tables().settings;
  const std::string path = build_path(schema.base_name, schema.directory);
  created = false;
  t = nullptr;
  HeldWait held;
  for (;;) {
    TableResult opened;
    t = table_open(s, path, &opened);
    const int error = opened.code;
    // The shipped texts cannot be made again: a damaged file of theirs is
    // as good as none, and the sysop is told which. (The other tables get
    // a new index from the catalogue, below.)
    if (!t && opened.failed() && schema.when_missing == WhenMissing::kNeverCreated) {
      const std::string why = opened.code == kTableErrIndexMissing
                                  ? "has no usable index (" + std::string(schema.base_name) +
                                        ".cdx is missing or not a file)"
                                  : std::string("cannot be used (") + table_error_text(opened.code) + ")";
      return talk_unusable(path, why, why);
    }
    if (t || opened.open_failure != TableOpenFailure::kIndexUnusable) {
      if (Outcome o = table_failure(opened); o.failed()) return o;
    }
    if (t && schema.tags && table_tag_count(t) == 0 && schema.when_missing != WhenMissing::kNeverCreated) {
      bool rebuilt = false;
      if (Outcome o = rebuild_index(schema, path, t, kTableErrIndexMissing, rebuilt); o.failed()) return o;
      if (!rebuilt) {
        if (!held.wait(path)) return unopened(path, Unopened::kHeld);
        continue;
      }
    }
    if (t) {
      held.done();
      return refuse_unwritable_table(schema, path);
    }
    switch (opened.open_failure) {
      case TableOpenFailure::kIndexUnusable: {
        bool rebuilt = false;
        if (Outcome o = rebuild_index(schema, path, t, error, rebuilt); o.failed()) return o;
        if (rebuilt) {
          held.done();
          return Outcome::done();
        }
        if (!held.wait(path)) return unopened(path, Unopened::kHeld);
        continue;
      }
      case TableOpenFailure::kHeldExclusively:
        if (!held.wait(path)) return unopened(path, Unopened::kHeld);
        continue;
      case TableOpenFailure::kMissing:
        held.done();
        if (schema.when_missing == WhenMissing::kNeverCreated) {
          return talk_missing(s.missing_path.empty() ? path : s.missing_path);
        }
        break;
      default:  // the files exist but cannot be used: never replace them
        held.done();
        return unopened(path, Unopened::kUnusable);
    }
    if (!schema.creation_log.empty()) door_log_write(std::string(schema.creation_log));
    TableResult made;
    t = table_create(s, path, schema.fields, schema.tags, &made);
    if (!t) {
      const std::string cause = table_result_text(made);
      console_printf("Cannot create the table %s (table error %d)!\n", path.c_str(), made.code);
      if (!cause.empty()) console_printf("%s\n", cause.c_str());
      door_log_write("Cannot create the table " + path + " (table error " + std::to_string(made.code) + ")" +
                     (cause.empty() ? std::string(".") : ": " + cause + "."));
    }
    if (Outcome o = table_failure(made); o.failed()) return o;
    if (!t) return unopened(path, Unopened::kNotCreated);
    created = true;
    return Outcome::done();
  }
}

// A table of an older layout: the modules would read the missing field as
// empty and write nothing to it, so the run ends here, naming what is
// missing; the sysop's upgrade rebuilds the table.
Outcome end_run_layout(const TableSchema& schema, const char* what, const char* name) {
  const std::string file = os::resolve_path(build_path(schema.base_name, schema.directory) + ".dbf");
  door_printf("\n\rThe game's files cannot be opened. Please tell the sysop.\n\r");
  console_printf("The table %s has no %s %s; run the upgrade to bring it up to date.\n", file.c_str(), what, name);
  door_log_write("Table " + file + " has no " + what + " " + name + "; run ended.");
  TableResult missing;
  missing.code = std::string_view(what) == "field" ? kTableErrField : kTableErrTag;
  missing.file = file;
  missing.operation = "open";
  return table_failure(missing);
}

Outcome older_layout(const TableSchema& schema, const char* what, const char* name) {
  if (tables().older_layout_ends_run) return end_run_layout(schema, what, name);
  const std::string file = os::resolve_path(build_path(schema.base_name, schema.directory) + ".dbf");
  console_printf("The table %s has no %s %s; the upgrade rebuilds it.\n", file.c_str(), what, name);
  door_log_write("Table " + file + " has no " + what + " " + name + "; left for the upgrade.");
  return Outcome::done();
}

const FieldSpec* catalogue_field(const TableSchema& schema, const char* name) {
  for (const FieldSpec* f = schema.fields; f->name[0]; ++f)
    if (std::string_view(f->name) == name) return f;
  return nullptr;
}

// A field of another type or width than the catalogue's would be read and
// written wrongly (numbers cut, names run into the next field), and no
// upgrade changes it: the run ends here, naming the file and the field.
Outcome end_run_misshapen(const TableSchema& schema, const FieldSpec& want, const FieldInfo& found) {
  const std::string file = os::resolve_path(build_path(schema.base_name, schema.directory) + ".dbf");
  const std::string shape = std::string(1, found.type) + " " + std::to_string(found.width) + "." +
                            std::to_string(found.decimals);
  const std::string needed = std::string(1, want.type) + " " + std::to_string(want.width) + "." +
                             std::to_string(want.decimals);
  door_printf("\n\rThe game's files cannot be opened. Please tell the sysop.\n\r");
  console_printf("The table %s has the field %s as %s; the game needs %s.\n", file.c_str(), want.name,
                 shape.c_str(), needed.c_str());
  door_log_write("Table " + file + " has the field " + want.name + " as " + shape + ", not " + needed +
                 "; run ended.");
  TableResult misshapen;
  misshapen.code = kTableErrField;
  misshapen.file = file;
  misshapen.operation = "open";
  return table_failure(misshapen);
}

// A table the game creates must have the catalogue's type, width and
// decimals; a shipped one (the numbered texts) the catalogue's type, its
// width being the shipped files' own (the printer cuts a line itself).
bool fits_catalogue(const TableSchema& schema, const FieldSpec& want, const FieldInfo& found) {
  if (found.type != want.type) return false;
  return schema.when_missing == WhenMissing::kNeverCreated ||
         (found.width == want.width && found.decimals == want.decimals);
}

// Each field the modules use is looked up once and checked against the
// catalogue (fits_catalogue), so the modules read it without checks.
Outcome bind(const TableSchema& schema, Table* t, std::initializer_list<FieldSlot> fields,
             std::initializer_list<TagSlot> tags) {
  for (const FieldSlot& f : fields) {
    *f.slot = table_field(t, f.name);
    if (!*f.slot) {
      if (Outcome o = older_layout(schema, "field", f.name); o.failed()) return o;
      continue;
    }
    const FieldSpec* want = catalogue_field(schema, f.name);
    const FieldInfo found = field_info(*f.slot);
    if (want && !fits_catalogue(schema, *want, found)) return end_run_misshapen(schema, *want, found);
  }
  for (const TagSlot& g : tags) {
    *g.slot = table_tag(t, g.name);
    if (!*g.slot) {
      if (Outcome o = older_layout(schema, "tag", g.name); o.failed()) return o;
    }
  }
  return Outcome::done();
}

// The last steps every open shares: the catalogue's order, at the top.
void select_order(Table* t, const TableSchema& schema) {
  // An empty order_tag selects a null tag, which means record order, as for phone, chat and date.
  table_select_tag(t, schema.order_tag.empty() ? nullptr : table_tag(t, std::string(schema.order_tag)));
  table_top(t);
}

// Works on a table that is already closed too: the null handle is skipped and the struct is reset
// again. That is why every open can start with it.
template <typename T>
void close_one(T& handles) {
  if (handles.table) table_close(handles.table);
  handles = T{};
}

// The steps the game's own tables share: the table opened (or created,
// `created` then set) for writing and its fields and tags bound; a table
// the modules cannot use is not kept.
template <typename T>
Outcome open_bound(T& handles, const TableSchema& schema, std::initializer_list<FieldSlot> fields,
                   std::initializer_list<TagSlot> tags, bool* created = nullptr) {
  close_one(handles);
  tables().settings.open_read_only = false;
  bool made = false;
  Table* opened = nullptr;  // kept only once it is usable
  if (Outcome o = open_or_create(schema, opened, made); o.failed()) return o;
  handles.table = opened;
  if (Outcome bound = bind(schema, handles.table, fields, tags); bound.failed()) {
    close_one(handles);
    return bound;
  }
  if (created) *created = made;
  return Outcome::done();
}

// The shared-table write sequence of a new record: start, blank, (fields),
// append, flush, unlock.
void append_blank(Table* t) {
  // The caller sets the fields between this and finish_append; the record is not appended until
  // then.
  table_append_start(t, 0);
  table_blank(t);
}
// The flush comes before the unlock, so the record is written out before another node can take the
// lock.
void finish_append(Table* t) {
  table_append(t);
  table_flush(t);
  table_unlock(t);
}

}  // namespace

Outcome open_players() {
  PlayersTable& p = tables().players;
  const Outcome opened = open_bound(
      p, kPlayersTable,
      {{"P_NAME", &p.name}, {"P_ALIAS", &p.alias}, {"P_EXPER", &p.exper}, {"P_NODE", &p.node},
       {"P_SEX", &p.sex}, {"P_TRIES", &p.tries}, {"P_QUEST", &p.quest},
       {"P_CURQUEST", &p.curquest}, {"P_YEAR", &p.year}, {"P_DAY", &p.day}, {"P_MONTH", &p.month}},
      {{"TAG_P_EXPER", &p.exper_tag}, {"TAG_P_ALIAS", &p.alias_tag}, {"TAG_P_NAME", &p.name_tag}});
  if (opened.failed()) return opened;
  select_order(p.table, kPlayersTable);
  return Outcome::done();
}

Outcome open_news() {
  NewsTable& n = tables().news;
  const Outcome opened = open_bound(
      n, kNewsTable, {{"N_NEWS", &n.news}, {"N_DAY", &n.day}, {"N_TYPE", &n.type}},
      {{"TAG_N_TYPE", &n.type_tag}});
  if (opened.failed()) return opened;
  select_order(n.table, kNewsTable);
  return Outcome::done();
}

Outcome open_message() {
  MessageTable& m = tables().message;
  const Outcome opened = open_bound(
      m, kMessageTable,
      {{"M_FROM", &m.from}, {"M_TO", &m.to}, {"M_COMMENT", &m.comment}, {"M_TYPE", &m.type},
       {"M_FROMNAME", &m.fromname}, {"M_TONAME", &m.toname}, {"M_NUMLINES", &m.numlines},
       {"M_YEAR", &m.year}, {"M_DAY", &m.day}, {"M_MONTH", &m.month}},
      {{"TAG_M_TO", &m.to_tag}, {"TAG_M_TONAME", &m.toname_tag}});
  if (opened.failed()) return opened;
  select_order(m.table, kMessageTable);
  return Outcome::done();
}

Outcome open_phone() {
  PhoneTable& c = tables().phone;
  const Outcome opened = open_bound(
      c, kPhoneTable,
      {{"C_FROM", &c.from}, {"C_TO", &c.to}, {"C_COMMENT", &c.comment}, {"C_TYPE", &c.type},
       {"C_TONAME", &c.toname}, {"C_FROMNAME", &c.fromname}, {"C_LINENUM", &c.linenum},
       {"C_NUMLINES", &c.numlines}, {"C_COLOR1", &c.color1}},
      {});
  if (opened.failed()) return opened;
  select_order(c.table, kPhoneTable);
  return Outcome::done();
}

Outcome open_zuzoduze() {
  ZuzoduzeTable& v = tables().zuzoduze;
  const Outcome opened = open_bound(
      v, kZuzoduzeTable,
      {{"VC_NAME", &v.name}, {"VC_ALIAS", &v.alias}, {"VC_NODE", &v.node},
       {"VC_GAMENUM", &v.gamenum}, {"VC_ONBBS", &v.onbbs}, {"VC_COLOR1", &v.color1},
       {"VC_YEAR", &v.year}, {"VC_DAY", &v.day}, {"VC_MONTH", &v.month}, {"VC_SEX", &v.sex},
       {"VC_PAUSE", &v.pause}},
      {{"TAG_VC_ALIAS", &v.alias_tag}, {"TAG_VC_NAME", &v.name_tag}});
  if (opened.failed()) return opened;
  select_order(v.table, kZuzoduzeTable);
  return Outcome::done();
}

// The caller chooses the read-only setting for the shipped texts.
Outcome open_talk() {
  TalkTable& k = tables().talk;
  close_one(k);
  bool created = false;
  Table* opened = nullptr;  // kept only once it is usable
  if (Outcome o = open_or_create(kTalkTable, opened, created); o.failed()) return o;
  k.table = opened;
  // Without its index (missing, or not a file) no text can be found by number.
  if (!table_tag(k.table, "t_number")) {
    const char* why = "has no usable index (talk.cdx is missing or not a file)";
    close_one(k);
    return talk_unusable(build_path(kTalkTable.base_name, kTalkTable.directory), why, why);
  }
  const Outcome bound = bind(kTalkTable, k.table, {{"t_number", &k.number}, {"t_talk", &k.talk}}, {{"t_number", &k.number_tag}});
  if (bound.failed()) {
    close_one(k);  // a table the modules cannot use is not kept
    return bound;
  }
  select_order(k.table, kTalkTable);
  return Outcome::done();
}

Outcome open_hiscore() {
  HiscoreTable& h = tables().hiscore;
  const Outcome opened = open_bound(
      h, kHiscoreTable,
      {{"D_ALIAS", &h.alias}, {"D_DAY", &h.day}, {"D_YEAR", &h.year}, {"D_MONTH", &h.month},
       {"D_EXPER", &h.exper}},
      {{"TAG_D_EXPER", &h.exper_tag}});
  if (opened.failed()) return opened;
  select_order(h.table, kHiscoreTable);
  return Outcome::done();
}

Outcome open_chat() {
  ChatTable& c = tables().chat;
  bool created = false;
  const Outcome opened = open_bound(
      c, kChatTable, {{"C_WHO", &c.who}, {"C_CHAT", &c.chat}}, {}, &created);
  if (opened.failed()) return opened;
  if (created) seed_chatter_board();
  select_order(c.table, kChatTable);
  return Outcome::done();
}

Outcome open_date() {
  DateTable& d = tables().date;
  bool created = false;
  const Outcome opened = open_bound(
      d, kDateTable, {{"DT_YEAR", &d.year}, {"DT_DAY", &d.day}, {"DT_MONTH", &d.month}}, {}, &created);
  if (opened.failed()) return opened;
  if (created) {  // one blank record: no reset yet
    append_blank(d.table);
    finish_append(d.table);
  }
  select_order(d.table, kDateTable);
  return Outcome::done();
}

// Closing also nulls the field and tag handles, so nothing may use them until the table is opened
// again.
void close_players() { close_one(tables().players); }
void close_news() { close_one(tables().news); }
void close_message() { close_one(tables().message); }
void close_phone() { close_one(tables().phone); }
void close_zuzoduze() { close_one(tables().zuzoduze); }
void close_talk() { close_one(tables().talk); }
void close_hiscore() { close_one(tables().hiscore); }
void close_chat() { close_one(tables().chat); }
void close_date() { close_one(tables().date); }

// The library closes the files, so the structs are reset directly; close_one would close each
// table a second time. Settings and older_layout_ends_run are kept. A table added to Tables needs
// its own line here, or its handles would outlive the close.
void close_all_tables() {
  Tables& t = tables();
  table_lib_close_all(t.settings);
  t.players = {};
  t.news = {};
  t.message = {};
  t.phone = {};
  t.zuzoduze = {};
  t.talk = {};
  t.hiscore = {};
  t.chat = {};
  t.date = {};
}

void seed_chatter_board() {
  static constexpr struct {
    const char* who;
    const char* line;
  } kFirstLines[] = {
      {"RozaZuda", "Where is everybody? Did they get lost in the Murkdelve?"},
      {"Davuzer", "I'm a strong, tough warrior!"},
      {"Wraylen", "Beware the Cyclops! Beware the Cyclops in the Murkdelve!"},
      {"Dazur", "Who's brave enough to enter the Viper's Lair?"},
  };
  ChatTable& c = tables().chat;
  // Does nothing while the board is closed, so the open has to come first.
  if (!c.table) return;
  for (const auto& first : kFirstLines) {
    // Each line is a full append of its own, which holds the lock for one record at a time. The
    // longest line has 56 characters and fits the 65 of C_CHAT; a new one must fit as well.
    append_blank(c.table);
    field_assign(c.who, first.who);
    field_assign(c.chat, first.line);
    finish_append(c.table);
  }
}

}  // namespace wray::data
