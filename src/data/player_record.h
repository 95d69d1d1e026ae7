// A row of the players table as the game reads and writes it: one typed
// record. The table's fields are checked against the catalogue once, when
// it opens (tables.cpp): a play run never meets a field that is missing or
// of another type or width, so no reader here looks a field up or tests it.
//
// A read takes the current row; a write stores the fields it names into
// the current row's buffer, which reaches the disk when the table is next
// written (a flush, a move, the visit's save), as every change of a row
// does.
#pragma once

#include <cstdint>
#include <string>

namespace wray::data {

struct PlayerRecord {
  std::string name;             // P_NAME as stored: the BBS's user name, blank-padded
  std::string alias;            // P_ALIAS as stored: the name in the game, blank-padded
  std::int32_t experience = 0;  // P_EXPER
  int node = 0;                 // P_NODE: the node playing now (stored_node), 0 none
  int sex = 0;                  // P_SEX: 1 he, 2 she, 0 not asked yet
  int tries = 0;                // P_TRIES: times on the quest level
  int quests = 0;               // P_QUEST: quests done, counted from 1
  int current_quest = 0;        // P_CURQUEST: the quest level's map number
  int year = 0, month = 0, day = 0;  // P_YEAR, P_MONTH, P_DAY: the last visit
};

// The fields a write stores; the row's other fields are left as they are.
enum PlayerField : unsigned {
  kPlayerName = 1u << 0,
  kPlayerAlias = 1u << 1,
  kPlayerExperience = 1u << 2,
  kPlayerNode = 1u << 3,
  kPlayerSex = 1u << 4,
  kPlayerTries = 1u << 5,
  kPlayerQuests = 1u << 6,
  kPlayerCurrentQuest = 1u << 7,
  kPlayerDate = 1u << 8,  // year, month and day together
};

// Whether the players table is open (none in a run that has not opened it).
bool players_open();
// The current row (a blank record at the end of the table, or with the
// table closed: zeros and empty names).
PlayerRecord read_player();
// Stores the named fields of `record` into the current row. The stored
// forms are the table layer's: names blank-padded, numbers right-aligned.
void write_player(const PlayerRecord& record, unsigned fields);

}  // namespace wray::data
