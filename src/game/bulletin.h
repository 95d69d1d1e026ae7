// The score bulletins the BBS shows outside the game: the ten players with
// the most experience, as WRAYBULL.ANS (ANSI colours) and WRAYBULL.ASC
// (plain text), in the bulletin directory of SETUP.FIL, DOS text (CR LF).
//
// Every node writes them at every exit. A node writes into a file of its own
// beside the bulletin and renames it over the bulletin, so a reader (the BBS
// or another node) only ever finds one whole bulletin.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wray::game {

enum BulletinKind : int {
  kBulletinAnsi = 1,
  kBulletinPlain = 2,  // (or any other kind)
};

inline constexpr int kBulletinPlayers = 10;

// One player's line.
struct BulletinRow {
  int sex = 0;  // 1 male, 2 female, anything else shows no sex column
  long quests = 0, tries = 0, experience = 0;
  std::string alias;  // P_ALIAS as stored
};

// The alias as the bulletin shows it: the first 25 characters without
// trailing blanks, then without colour codes (each backquote turns the
// leaving-out on or off; neither the backquotes nor what stands between a
// pair is kept) and without control bytes (below 32, and 127).
std::string bulletin_alias(std::string_view alias);

// The whole bulletin with "\n" line ends.
std::string bulletin_text(int kind, const std::vector<BulletinRow>& rows);

// The first `count` players of the players table by experience, deleted
// records passed over. The table's order and current record are left as
// they were found (the caller's record is saved after the bulletins).
std::vector<BulletinRow> top_players(int count);

// Writes one bulletin. False only when the file could not be written: the
// sysop was told on the console ("Shared open of ... failed!") and in the
// log, and no part-written bulletin is left. No bulletin directory: a log
// line, nothing written, true.
bool write_bulletin_file(int kind);

}  // namespace wray::game

namespace wray {

// The clean-up's call, kind 1 and then kind 2, at every exit. A bulletin
// that cannot be written does not end the program here: the clean-up goes
// on and saves the caller's record.
void write_bulletin(int kind);

}  // namespace wray
