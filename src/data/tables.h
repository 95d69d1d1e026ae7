// The game's open tables: for each, the table handle and the field and tag
// handles the modules use, looked up once when the table is opened and kept
// until it is closed (all null while closed). The reserved fields are not
// looked up. The open_ and close_ functions below open and close them; the
// other modules read and write through these handles (the players table's
// rows through data/player_record.h).
#pragma once

#include <functional>

#include "data/table_schemas.h"
#include "frame/outcome.h"
#include "platform/table/table.h"

namespace wray::data {

struct PlayersTable {
  Table* table = nullptr;
  Field *name = nullptr, *alias = nullptr, *exper = nullptr, *node = nullptr, *sex = nullptr,
        *tries = nullptr, *quest = nullptr, *curquest = nullptr, *year = nullptr, *day = nullptr,
        *month = nullptr;
  Tag *exper_tag = nullptr, *alias_tag = nullptr, *name_tag = nullptr;
};

struct NewsTable {
  Table* table = nullptr;
  Field *news = nullptr, *day = nullptr, *type = nullptr;
  Tag* type_tag = nullptr;
};

struct MessageTable {
  Table* table = nullptr;
  Field *from = nullptr, *to = nullptr, *comment = nullptr, *type = nullptr, *fromname = nullptr,
        *toname = nullptr, *numlines = nullptr, *year = nullptr, *day = nullptr, *month = nullptr;
  Tag *to_tag = nullptr, *toname_tag = nullptr;
};

struct PhoneTable {
  Table* table = nullptr;
  Field *from = nullptr, *to = nullptr, *comment = nullptr, *type = nullptr, *toname = nullptr,
        *fromname = nullptr, *linenum = nullptr, *numlines = nullptr, *color1 = nullptr;
};

struct ZuzoduzeTable {
  Table* table = nullptr;
  Field *name = nullptr, *alias = nullptr, *node = nullptr, *gamenum = nullptr, *onbbs = nullptr,
        *color1 = nullptr, *year = nullptr, *day = nullptr, *month = nullptr, *sex = nullptr,
        *pause = nullptr;
  Tag *alias_tag = nullptr, *name_tag = nullptr;
};

struct TalkTable {
  Table* table = nullptr;
  Field *number = nullptr, *talk = nullptr;
  Tag* number_tag = nullptr;
};

struct HiscoreTable {
  Table* table = nullptr;
  Field *alias = nullptr, *day = nullptr, *year = nullptr, *month = nullptr, *exper = nullptr;
  Tag* exper_tag = nullptr;
};

struct ChatTable {
  Table* table = nullptr;
  Field *who = nullptr, *chat = nullptr;
};

struct DateTable {
  Table* table = nullptr;
  Field *year = nullptr, *day = nullptr, *month = nullptr;
};

// The data module's state: the library settings block and every table.
struct Tables {
  TableSettings settings;
  PlayersTable players;
  NewsTable news;
  MessageTable message;
  PhoneTable phone;
  ZuzoduzeTable zuzoduze;
  TalkTable talk;
  HiscoreTable hiscore;
  ChatTable chat;
  DateTable date;
  // A table of an older layout stops the run, except in the sysop's
  // console, whose upgrade rebuilds it (its missing fields read as none
  // meanwhile).
  bool older_layout_ends_run = true;
  // How a table error is reported (table_failure): the run's own report
  // (maintenance's); none: the caller's line, the console and the log.
  std::function<void(const TableResult&)> report_failure;
};

Tables& tables();
// A table error (negative code) reported and turned into the Outcome that
// stops the run with kExitTableError; Outcome::done() for no error.
Outcome table_failure(const TableResult& r);
// The same for a table's error state (a null table: nothing to say).
Outcome table_failure(const Table* t);
// Logs, once per directory, that tables there live on a shared file system
// (network, distributed or FUSE, or forced by WRAY_SHARED_FILES) and are
// read in the shared mode.
void log_shared_table_directories();
// Logs each tag a move finds damaged, naming the index file and the tag,
// and whether the move rebuilt it.
void log_damaged_tags(TableSettings& settings);
// Closes what is open and forgets every handle (for tests).
void reset_tables();

// The library set up for a door run: deny-none opens, no read locks,
// refused locks retried without limit.
void set_door_run_settings(TableSettings& settings, bool talk_read_only);

// Opening one table by the catalogue: open it; when its files are missing
// create it (with its log line, and seeded where the catalogue says so);
// when another process holds them exclusively wait for it, for at most
// kHeldWaitSeconds, telling the caller. Tables already open are opened
// anew. A table that stays held, cannot be used or created, has fields
// other than the catalogue's, or a missing talk table: reported, the
// handles left closed, and an Outcome that stops the run.
Outcome open_players();
Outcome open_news();
Outcome open_message();
Outcome open_phone();
Outcome open_zuzoduze();
Outcome open_talk();
Outcome open_hiscore();
Outcome open_chat();
Outcome open_date();

void close_players();
void close_news();
void close_message();
void close_phone();
void close_zuzoduze();
void close_talk();
void close_hiscore();
void close_chat();
void close_date();
// The date table, opened shared whatever the run's other opens are: no
// door uses it, and the upgrade and maintenance may meet on it.
Outcome open_date_shared();
// Every open table (table_lib_close_all), all handles forgotten.
void close_all_tables();

// The tables a run works with, opened afresh with the door run's settings:
// the talk and players tables, and for `which` 1 (a door run) also the
// shared chat's phone and registry; 2 is the sysop console's, which may
// meet tables of an older layout (its upgrade rebuilds them).
Outcome open_run_tables(int which);
// The players table written to its files (its current record too).
void flush_players();
// The current player record blanked and marked deleted, written; the table
// back at its top.
void delete_current_player();
// Every player marked deleted; they go at the next pack.
void delete_all_players();
// The best player by experience appended to the high-score table (left
// open).
Outcome record_best_player();

constexpr int kHeldWaitSeconds = 30;

// Seeds a newly created chatter board with its four first lines.
void seed_chatter_board();

}  // namespace wray::data
