// The map checker: reads a quest-table map source (content/maps/*.map) and
// checks it the way the game will play it.
//
// - structure: the shape the generator accepts, plus the game's own needs
//   (hazards carry a phase digit, doors a zone to open, one captive or one
//   chest with its key, the eight letters of the rescue name, a figure that
//   stands on walls);
// - room: enough blank cells for the items the stage scatters at load;
// - play: the quest can be won from the entrance (the key before the locked
//   door, the horse before the water, the chest key before the chest, each
//   hazard crossable at some clock value), and on an entry map most blank
//   cells reach the pit.
#pragma once

#include <string>
#include <vector>

namespace wray::content {

enum class Stage { kNone, kEntry, kQuest, kBonus };

// Quest-table records by number: entry 91-97, quests 1-26, bonus 51-54.
Stage stage_of(long number);

struct MapSource {
  std::string file;
  long number = -1;
  std::string name;  // as written (UTF-8)
  int art = -1;      // -1: no art line
  bool has_zones = false;
  bool has_links = false;
  std::vector<std::u32string> cells, zones, links;

  int rows() const { return static_cast<int>(cells.size()); }
  int width() const { return cells.empty() ? 0 : static_cast<int>(cells[0].size()); }
};

// Parses the source text; format errors are added to errors.
MapSource parse_map(const std::string& text, const std::string& file,
                    std::vector<std::string>& errors);

// Each returns the problems found; empty when the map passes.
std::vector<std::string> check_structure(const MapSource& map);
std::vector<std::string> check_room(const MapSource& map);
std::vector<std::string> check_play(const MapSource& map);

// Items each stage scatters on blank cells at load (quest: with the most
// Mandragora roots a fall can earn).
int items_placed(Stage stage);

// A blank cell an item may land on: left of the last three columns.
bool is_placement_cell(const MapSource& map, int row, int col);

}  // namespace wray::content
