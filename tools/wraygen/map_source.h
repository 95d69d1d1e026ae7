// One quest-table record as a writer draws it (content/maps/*.map):
//
//   number: 3
//   name: The Weeping Vaults
//   art: 2
//   map:
//   <rows of the map, the first ending with ┐>
//   zones:
//   <rows of the same shape>
//   links:
//   <rows of the same shape>
//
// art, zones and links belong to the quest level's records 1 to 26 only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/symbols.h"
#include "source_error.h"
#include "source_text.h"

namespace wray::gen {

// The game's own limits and markers (src/game/symbols.h).
constexpr int kMaxMapRows = game::kMaxMapRows;
constexpr int kMaxMapColumns = game::kMaxMapColumns;
constexpr int kMaxMapBytes = game::kMapTextBytes;  // what the game reads of a map text
constexpr int kMaxQuestName = game::kQuestNameChars;
constexpr char kMapEndMarker = static_cast<char>(game::kEndMarker);
constexpr unsigned char kMapCorner = game::kCorner;  // ┐ ends the first row

// Quest levels carry art, zones and links; the game also plays the entry
// maps 91 to 97 and the bonus maps 51 to 54.
bool is_quest_level(int number);
bool is_played_map(int number);

struct QuestMap {
  int number = 0;
  std::string name;       // code-page-437 bytes
  int art = 0;            // 1 spider1, 2 spider2, 3 skeleton, 4 tombs; 0 none
  std::string map_text;   // rows joined with CR LF, then the end marker
  std::string zone_text;  // same layout; empty outside the quest level
  std::string link_text;
  std::string file;
};

// All records, by number.
struct QuestBook {
  std::map<int, QuestMap> maps;
};

// Adds the record of one source, refusing a number the book already holds.
void parse_map_source(const SourceText& source, QuestBook& book, Errors& errors);

}  // namespace wray::gen
