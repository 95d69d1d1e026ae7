// Whole visits in this process: a temporary game directory holding the
// shipped tables, the program run by its own command line, a scripted
// caller whose keys come from the test, and a clock fixed to one second so
// that every random draw repeats from run to run.
//
//   VisitFixture v;
//   v.privileged({"Sysop"});
//   Visit visit = v.visit({"local", "Dan"}, "\r\r\rM...");
//   EXPECT_EQ(visit.exit_code, 0);
//   EXPECT_EQ(visit.row(2), "...");
//   PlayerRow dan = v.player("Dan");
//
// The keys arrive one a millisecond (the clock moves only that much while
// the visit waits for them). When the keys run out the caller hangs up
// (exit code 2), so a test that gives too few keys ends instead of waiting.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/door/screen.h"
#include "support/tempdir.h"

namespace wray::test {

// Keys from the title screen to the entry menu: the title's key and the
// introduction's two pauses.
inline constexpr const char kToEntryMenu[] = "\r\r\r";

struct Visit {
  int exit_code = -1;
  std::string sent;             // every byte the caller received
  std::vector<std::string> rows;  // screen rows 1 to 25 at the end
  std::string log;              // what this visit added to the trace log
  door::Screen screen;          // the final screen model

  const std::string& row(int r) const { return rows.at(r - 1); }
  // The screen as the caller saw it when `text` first appeared on it.
  door::Screen screen_when(const std::string& text) const;
  bool showed(const std::string& text) const { return sent.find(text) != std::string::npos; }
};

// One record of the players table, read after a visit.
struct PlayerRow {
  std::string name, alias;
  long exper = 0;
  int node = 0, sex = 0, tries = 0, quest = 0, curquest = 0, year = 0, day = 0, month = 0;
  bool deleted = false;
  friend bool operator==(const PlayerRow&, const PlayerRow&) = default;
};

// One record of the chat registry (zuzoduze in the chat folder).
struct ChatPerson {
  std::string name, alias;
  int node = 0, game = 0;
};

// A map for a test quest table: rows as code-page-437 bytes.
struct TestMap {
  int number = 0;
  std::string name;
  int art = 0;
  std::vector<std::string> rows;
  std::vector<std::string> zones, links;  // quest records only
  std::string raw_item;  // when set, the d_item text as it stands (broken records)
};

class VisitFixture {
 public:
  VisitFixture();
  ~VisitFixture();

  TempDir& dir() { return dir_; }
  const std::string& game_dir() const { return game_; }

  // Names for CONFIG.CFG's PrivilegedName lines, in order.
  void privileged(const std::vector<std::string>& names);
  // The local time the next visit's clock stands at.
  void set_time(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);
  // Replaces the shipped quest table with these records.
  void write_quests(const std::vector<TestMap>& maps);

  // Runs the program with args (after the program name) and the caller's keys.
  Visit visit(const std::vector<std::string>& args, const std::string& keys);
  // The same with the keys chosen as the visit goes: once the given keys are
  // used up, `steer` is asked at every read of the line (timeout 0: a read
  // that may not wait) for the next bytes; "" means none yet (the read waits
  // out its time), nullopt hangs up.
  using Steering = std::function<std::optional<std::string>(int timeout_ms)>;
  Visit visit(const std::vector<std::string>& args, const std::string& keys, Steering steer);

  // The players table's records in file order.
  std::vector<PlayerRow> players() const;
  std::optional<PlayerRow> player(const std::string& name) const;
  // Adds a record as an earlier visit would have left it.
  void add_player(const PlayerRow& row);
  // The game's news lines (N_NEWS without trailing blanks).
  std::vector<std::string> news() const;
  // The chat registry as the doors of the family share it, and the lines
  // sent on the shared chat (C_COMMENT of every phone record, in order).
  void add_chat_person(const ChatPerson& person);
  std::optional<ChatPerson> chat_person(const std::string& name) const;
  std::vector<std::string> chat_lines() const;

 private:
  TempDir dir_;
  std::string game_;
  std::vector<std::string> privileged_;
  int year_ = 2024, month_ = 6, day_ = 15, hour_ = 12, minute_ = 0, second_ = 0;
};

}  // namespace wray::test
