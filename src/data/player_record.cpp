/*
 * Moves data between the players table's current row and a PlayerRecord through the field handles
 * bound when the table was opened. Neither direction seeks or flushes, so the caller puts the
 * table on the right row first.
 */
#include "data/player_record.h"

#include "data/tables.h"

namespace wray::data {

bool players_open() { return tables().players.table != nullptr; }

PlayerRecord read_player() {
  const PlayersTable& p = tables().players;
  PlayerRecord r;
  if (!p.table) return r;
  r.name = field_str(p.name);
  r.alias = field_str(p.alias);
  r.experience = field_long(p.exper);
  r.node = field_int(p.node);
  r.sex = field_int(p.sex);
  r.tries = field_int(p.tries);
  r.quests = field_int(p.quest);
  r.current_quest = field_int(p.curquest);
  r.year = field_int(p.year);
  r.month = field_int(p.month);
  r.day = field_int(p.day);
  return r;
}

// A record may be mostly defaults, since just the masked fields count: delete_current_player
// passes mask 3 (1 | 2), which blanks both names and leaves the row's experience as it was.
void write_player(const PlayerRecord& r, unsigned fields) {
  const PlayersTable& p = tables().players;
  if (!p.table) return;
  if (fields & kPlayerName) field_assign(p.name, r.name);
  if (fields & kPlayerAlias) field_assign(p.alias, r.alias);
  if (fields & kPlayerExperience) field_assign_long(p.exper, r.experience);
  if (fields & kPlayerNode) field_assign_int(p.node, r.node);
  if (fields & kPlayerSex) field_assign_int(p.sex, r.sex);
  if (fields & kPlayerTries) field_assign_int(p.tries, r.tries);
  if (fields & kPlayerQuests) field_assign_int(p.quest, r.quests);
  if (fields & kPlayerCurrentQuest) field_assign_int(p.curquest, r.current_quest);
  if (fields & kPlayerDate) {
    field_assign_int(p.year, r.year);
    field_assign_int(p.day, r.day);
    field_assign_int(p.month, r.month);
  }
}

}  // namespace wray::data
