/*
 * Judges whether a map written as text can be loaded, filled and played. parse_map turns the text
 * into a MapSource, and the check functions then read it without changing it, each returning its
 * complaints as sentences. A map character gets its meaning through the game's symbol table, so
 * the walks and the structure rules share one idea of what is wall, floor or hazard. The quest
 * walk searches over positions together with things carried, while entry and bonus maps need only
 * a plain flood. The checks index every row by the width of the first, so rows must be at least
 * that wide before check_room or check_play runs.
 */
#include "content/map_checker.h"

#include <algorithm>
#include <array>
#include <queue>
#include <set>
#include <sstream>

#include "content/content_files.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/quests.h"
#include "game/symbols.h"
#include "platform/os/cp437.h"

namespace wray::content {
namespace {

// What the game makes of a map character: its entry in the game's symbol
// table (src/game/symbols.h), through the code-page-437 byte that shows it.
using game::Hazard;
using game::Role;

// Gives null both for a character with no code-page byte and for a byte the table does not list,
// so callers need one test for either.
const game::Symbol* symbol_for(char32_t c) {
  const int byte = os::cp437_byte(c);
  if (byte < 0 || !game::is_listed(static_cast<unsigned char>(byte))) return nullptr;
  return &game::symbol_of(static_cast<unsigned char>(byte));
}
// An unlisted character counts as wall, so no walk ever steps on one.
Role role(char32_t c) {
  const game::Symbol* s = symbol_for(c);
  return s ? s->role : Role::kWall;
}
Hazard family(char32_t c) {
  const game::Symbol* s = symbol_for(c);
  return s ? s->hazard : Hazard::kNone;
}

// Widened to char32_t so that check_structure can compare it with letters taken from the map
// cells.
const std::u32string kRescueName(game::kRescueName.begin(), game::kRescueName.end());

bool is_letter(char32_t c) { return role(c) == Role::kLetter; }
// Items the player walks onto and picks up (or is hurt by, the hand).
bool is_pickup(char32_t c) {
  switch (role(c)) {
    case Role::kGem: case Role::kGoldBag: case Role::kStrength: case Role::kExperience:
    case Role::kPirate: case Role::kPotion: case Role::kHand:
      return true;
    default:
      return false;
  }
}
// Symbols a writer may draw: everything the table lists except what only
// the game itself makes (footprints, the end marker).
bool is_known(char32_t c) {
  const Role r = role(c);
  // The role alone cannot tell an unlisted character from a real wall, since role() answers kWall
  // for both; the symbol_for test separates them.
  return symbol_for(c) && r != Role::kFootprint && r != Role::kEndMarker;
}
bool quest_only(char32_t c) {
  switch (role(c)) {
    case Role::kHazard: case Role::kLetter: case Role::kLockedDoor: case Role::kDoorKey:
    case Role::kCaptive: case Role::kChest: case Role::kFairy: case Role::kHand: case Role::kFigure:
      return true;
    default:
      return false;
  }
}

// Encodes one to three bytes, which covers code points up to U+FFFF. For example ☺ (U+263A) gives
// E2 98 BA.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string at(int row, int col) {
  return "row " + std::to_string(row + 1) + " column " + std::to_string(col + 1);
}

// A blank or any other non-digit gives -1, which fails the lower bound of the phase tests.
int digit(char32_t c) { return c >= U'0' && c <= U'9' ? static_cast<int>(c - U'0') : -1; }

// What the player carries while walking a quest map.
struct Carried {
  bool key = false, horse = false, chest_key = false;
  // Packs the three flags into 0 to 7, the index into the eight slots per cell in walk_quest.
  // Shifts bind tighter than |, so key and chest_key together give 1 | 4 = 5. A further flag needs
  // a larger array there.
  int bits() const { return key | horse << 1 | chest_key << 2; }
};

struct Cell {
  int row, col;
};

// Can the player stand on the cell, given what is carried? Updates carried.
bool enterable_on_quest(const MapSource& m, int r, int c, Carried& carried) {
  const char32_t s = m.cells[r][c];
  // Without a links section the phase counts as 0, which leaves timed hazards passable and spikes
  // closed. With one, the links grid must cover the cell.
  const int d = m.has_links ? digit(m.links[r][c]) : 0;
  switch (role(s)) {
    case Role::kFloor: case Role::kLetter: case Role::kPitOrDoor: case Role::kCaptive:
      return true;
    case Role::kHazard:
      switch (family(s)) {
        case Hazard::kTimed: return d >= 0 && d <= 5;  // gone at every other clock value
        case Hazard::kSpikes: return d >= 1;           // open while the clock is below d
        default: return true;  // lurkers are away at some clock values, or never there
      }
    // The assignment is intended: stepping on the cell always succeeds and leaves the item in
    // carried. The horse and the fairy work the same way, and nothing here ever takes an item away
    // again.
    case Role::kDoorKey: return carried.key = true;
    case Role::kHorse: return carried.horse = true;
    case Role::kFairy: return carried.chest_key = true;
    case Role::kLockedDoor: return carried.key;
    case Role::kWater: return carried.horse;
    case Role::kChest: return carried.chest_key;
    // Pickups can be walked on but leave carried as it was; walls, the figure and unlisted
    // characters end up here as false.
    default: return is_pickup(s);
  }
}

// The test for entry and bonus maps, where nothing carried matters. Letters, hazards, water and
// locked doors all block.
bool enterable_plain(char32_t s) {
  return role(s) == Role::kFloor || role(s) == Role::kPitOrDoor || is_pickup(s);
}

// Everything the player can reach on a quest map from the entrance, with
// the things found on the way.
struct QuestWalk {
  // Positions only, whatever was carried there, so a letter counts as reached if any state of the
  // walk touches it.
  std::set<std::pair<int, int>> cells;
  bool won = false;
};

// Breadth-first search over pairs of cell and carried items. Floor already crossed may be crossed
// again once something new is held: a locked door refuses the player at first, the key is fetched,
// and the way back is walked afresh with bits() at 1. With at most eight states per cell the
// search must end.
QuestWalk walk_quest(const MapSource& m) {
  QuestWalk walk;
  const int rows = m.rows(), width = m.width();
  std::vector<std::array<bool, 8>> seen(rows * width, std::array<bool, 8>{});
  std::queue<std::pair<Cell, Carried>> todo;
  Carried start;
  // The entrance is row 6, column 0, counted from zero. Testing it with start also collects
  // anything lying there before the first state is marked. If it is missing or blocked, the queue
  // stays empty and the walk returns no cells and no win.
  if (rows > 6 && enterable_on_quest(m, 6, 0, start)) {
    todo.push({{6, 0}, start});
    seen[6 * width][start.bits()] = true;
  }
  const int dr[] = {-1, 1, 0, 0}, dc[] = {0, 0, 1, -1};
  while (!todo.empty()) {
    auto [cell, carried] = todo.front();
    todo.pop();
    walk.cells.insert({cell.row, cell.col});
    const char32_t s = m.cells[cell.row][cell.col];
    // The chest can be entered only with its key, so arriving on it already proves that the key
    // was found first.
    if (s == U'☺' || s == U'░') {
      walk.won = true;
      // Nothing is explored through the goal cell, so a letter that lies only beyond it stays
      // unreached. Other queued states still run, which lets check_play look for every letter.
      continue;  // the quest ends here
    }
    for (int k = 0; k < 4; ++k) {
      const int r = cell.row + dr[k], c = cell.col + dc[k];
      // The game keeps the player off the last column (east bound).
      if (r < 0 || r >= rows || c < 0 || c >= width - 1) continue;
      // A fresh copy for each neighbour, because enterable_on_quest writes to it; otherwise an
      // item beside the player would count as held when trying the next direction.
      Carried next = carried;
      if (!enterable_on_quest(m, r, c, next)) continue;
      if (seen[r * width + c][next.bits()]) continue;
      // Marked when queued rather than when taken out, so no state enters the queue twice.
      seen[r * width + c][next.bits()] = true;
      todo.push({{r, c}, next});
    }
  }
  return walk;
}

// Cells reachable from a start by the given moves over cells passing the test.
template <typename Pass>
std::set<std::pair<int, int>> flood(const MapSource& m, Cell start,
                                    const std::vector<std::pair<int, int>>& moves, Pass pass) {
  std::set<std::pair<int, int>> reached;
  std::queue<Cell> todo;
  todo.push(start);
  // The start is included without being put to the test, so callers that count cells must allow
  // for it.
  reached.insert({start.row, start.col});
  while (!todo.empty()) {
    const Cell cell = todo.front();
    todo.pop();
    for (auto [dr, dc] : moves) {
      const int r = cell.row + dr, c = cell.col + dc;
      if (r < 0 || r >= m.rows() || c < 0 || c >= m.width() - 1) continue;
      if (!pass(m.cells[r][c]) || reached.count({r, c})) continue;
      reached.insert({r, c});
      todo.push({r, c});
    }
  }
  return reached;
}

// Each move has its opposite here, so flooding outward from the pit finds the cells that can get
// to it. Diagonal steps pass between walls that touch only at a corner.
const std::vector<std::pair<int, int>> kEightWays = {{-1, 0}, {1, 0}, {0, 1}, {0, -1},
                                                     {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
// There is no move west, so a cell passed by on the east side can never be returned to.
const std::vector<std::pair<int, int>> kBonusWays = {{-1, 0}, {1, 0}, {0, 1}};

int count_of(const MapSource& m, char32_t symbol) {
  int n = 0;
  for (const auto& row : m.cells) n += static_cast<int>(std::count(row.begin(), row.end(), symbol));
  return n;
}

void check_grid_shape(const std::vector<std::u32string>& grid, const std::string& what,
                      const MapSource& m, std::vector<std::string>& out) {
  // A differing row count ends the check at once, since the loop below indexes both grids by the
  // same row. parse_map pads links but not zones, so short link rows never show up here while
  // short zone rows do.
  if (grid.size() != m.cells.size()) {
    out.push_back(what + " has " + std::to_string(grid.size()) + " rows, the map " +
                  std::to_string(m.cells.size()));
    return;
  }
  for (std::size_t r = 0; r < grid.size(); ++r)
    if (grid[r].size() != m.cells[r].size())
      out.push_back(what + " row " + std::to_string(r + 1) + " differs in width from the map");
}

// Needs zones and links to have the shape of the map; check_structure returns before this call if
// they do not.
void check_hazards_and_doors(const MapSource& m, std::vector<std::string>& out) {
  std::set<char32_t> zones_present, zones_opened;
  // All zones are gathered before any door is judged, because a door may open a zone drawn further
  // down.
  for (int r = 0; r < m.rows(); ++r)
    for (int c = 0; c < m.width(); ++c) zones_present.insert(m.zones[r][c]);
  for (int r = 0; r < m.rows(); ++r) {
    for (int c = 0; c < m.width(); ++c) {
      const char32_t s = m.cells[r][c], link = m.links[r][c];
      const int d = digit(link);
      if (family(s) == Hazard::kTimed && (d < 0 || d > 5))
        out.push_back(utf8(s) + " at " + at(r, c) + " needs a phase digit 0-5");
      if (family(s) == Hazard::kSpikes && (d < 1 || d > 5))
        out.push_back(utf8(s) + " at " + at(r, c) + " needs a phase digit 1-5 (0 never opens)");
      if (family(s) == Hazard::kLurker && d != 2 && d != 3 && d != 5)
        out.push_back(utf8(s) + " at " + at(r, c) + " needs a phase digit 2, 3 or 5");
      if (role(s) == Role::kPitOrDoor || role(s) == Role::kLockedDoor) {
        // Zone 0 holds the entrance and needs no opening. A door in zone 0 with link 1 passes if
        // some cell is in zone 1; a link of 0, of the door's own zone or of a zone not drawn is
        // refused.
        if (link == U'0' || link == m.zones[r][c] || !zones_present.count(link))
          out.push_back("door at " + at(r, c) + " opens no other zone");
        // Recorded even for a refused door, so a door linked to its own zone does not also bring
        // the complaint that the zone is never opened.
        zones_opened.insert(link);
      }
    }
  }
  for (char32_t z : zones_present)
    if (z != U'0' && !zones_opened.count(z))
      out.push_back("zone " + utf8(z) + " is never opened by a door");
}

void check_figure(const MapSource& m, std::vector<std::string>& out) {
  // The figure's shape from the first ☼, as the game draws it.
  const game::FigureExtent f = game::figure_extent(m.art);
  if (f.rows == 0) {
    out.push_back("art must be 1 (spider1), 2 (spider2), 3 (skeleton) or 4 (tombs)");
    return;
  }
  for (int r = 0; r < m.rows(); ++r) {
    for (int c = 0; c < m.width(); ++c) {
      if (m.cells[r][c] != U'☼') continue;
      if (r == 0 && c == 0) out.push_back("the figure's ☼ may not be the very first cell");
      // Must come before the loops below, which read every cell the figure covers. The last column
      // is kept free as well, since it belongs to the outer wall.
      if (r + f.rows > m.rows() || c + f.cols > m.width() - 1) {
        out.push_back("the figure at " + at(r, c) + " runs off the map");
        return;
      }
      for (int y = r; y < r + f.rows; ++y)
        for (int x = c; x < c + f.cols; ++x) {
          // Everything is carried, so a locked door or water under the figure counts as walkable
          // too, not just open floor.
          Carried all{true, true, true};
          if (enterable_on_quest(m, y, x, all))
            out.push_back("the figure at " + at(r, c) + " covers a walkable cell at " + at(y, x));
        }
      return;  // only the first ☼ carries the figure
    }
  }
  out.push_back("no ☼ for the figure");
}

}  // namespace

// Any number the game does not place in one of the three stages becomes kNone, which
// check_structure reports before looking at anything else.
Stage stage_of(long number) {
  switch (game::stage_of_record(number)) {
    case game::StageKind::kEntry: return Stage::kEntry;
    case game::StageKind::kQuest: return Stage::kQuest;
    case game::StageKind::kBonus: return Stage::kBonus;
    default: return Stage::kNone;
  }
}

namespace {
// The most Mandragora roots a fall earns.
constexpr int kMostRoots = 3;
// Takes the array by reference so that its length is deduced. A negative count stands for the
// roots and is taken at its highest: counts of 2, 5 and -1 add up to 10.
template <std::size_t N>
int count_items(const game::Placement (&items)[N]) {
  int n = 0;
  for (const game::Placement& p : items) n += p.count < 0 ? kMostRoots : p.count;
  return n;
}
}  // namespace

int items_placed(Stage stage) {
  switch (stage) {
    case Stage::kEntry: return count_items(game::kEntryItems);
    case Stage::kQuest: return count_items(game::kQuestItems);
    case Stage::kBonus: return count_items(game::kBonusItems);
    case Stage::kNone: break;
  }
  return 0;
}

bool is_placement_cell(const MapSource& map, int row, int col) {
  // The game places items only on blanks whose screen column is left of
  // the map's width.
  const int width = map.width();
  // The position is passed as a row-by-row offset. On a map 10 wide, column 7 falls on screen
  // column 10 and is refused, while column 6 still passes.
  return map.cells[row][col] == U' ' && game::screen_col(row * width + col, width) < width;
}

// Reads line by line, with grid pointing at the section that collects rows, or null outside one.
// Errors are noted with their line number and parsing goes on, so one run reports them all and the
// caller must look at errors before relying on the result.
MapSource parse_map(const std::string& text, const std::string& file,
                    std::vector<std::string>& errors) {
  MapSource m;
  m.file = file;
  std::istringstream in(text);
  std::string raw;
  std::vector<std::u32string>* grid = nullptr;
  std::set<std::string> seen;
  int line_number = 0;
  auto fail = [&](const std::string& why) {
    errors.push_back(file + ":" + std::to_string(line_number) + ": " + why);
  };
  while (std::getline(in, raw)) {
    ++line_number;
    // Text with CRLF line ends would otherwise make each row one character wider.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::size_t colon = raw.find(':');
    const std::string key = colon == std::string::npos ? "" : raw.substr(0, colon);
    // Only these exact words before the first colon start a new entry; any other line with a colon
    // is treated as ordinary text or as a row.
    const bool header = key == "number" || key == "name" || key == "art" || key == "map" ||
                        key == "zones" || key == "links";
    if (!header) {
      if (grid == nullptr) {
        // Comments and blank lines are skipped only here. Inside a section every line is a row,
        // even an empty one or one beginning with #.
        if (!raw.empty() && raw[0] != '#') fail("text outside a section");
        continue;
      }
      grid->push_back(decode_utf8(raw));
      continue;
    }
    // The repeat is reported but still applied: a later number, name or art replaces the earlier
    // one, and a repeated section adds rows to the same grid.
    if (!seen.insert(key).second) fail(key + " given twice");
    std::string value = raw.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    // Closes the section, so lines after a number, name or art entry are not added to the previous
    // grid.
    grid = nullptr;
    if (key == "number" || key == "art") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so 12x leaves end at the x. Empty text
      // needs its own test because end then already points at the terminator.
      if (value.empty() || *end != '\0') fail(key + " is not a number");
      if (key == "number") m.number = n;
      else m.art = static_cast<int>(n);
    } else if (key == "name") {
      m.name = value;
    } else if (key == "map") {
      grid = &m.cells;
    } else if (key == "zones") {
      grid = &m.zones;
      m.has_zones = true;
    } else {
      grid = &m.links;
      m.has_links = true;
    }
  }
  // Blank lines before the next section or at the end of the text would otherwise count as rows.
  // Rows made of spaces are kept.
  for (auto* g : {&m.cells, &m.zones, &m.links})
    while (!g->empty() && g->back().empty()) g->pop_back();
  // Link rows may stop short of the map's width (editors strip trailing
  // blanks) and missing rows at the end are blank.
  if (m.has_links) {
    const std::size_t width = m.cells.empty() ? 0 : m.cells[0].size();
    // Grows and never cuts: surplus rows and wider rows survive for check_grid_shape to report.
    m.links.resize(std::max(m.links.size(), m.cells.size()));
    for (auto& row : m.links)
      if (row.size() < width) row.resize(width, U' ');
  }
  return m;
}

// Works in stages. Each early return guards the code after it, which indexes cells or grids that
// the earlier checks have shown to exist, so new checks belong behind the return that covers what
// they read.
std::vector<std::string> check_structure(const MapSource& m) {
  std::vector<std::string> out;
  const Stage stage = stage_of(m.number);
  if (stage == Stage::kNone) {
    out.push_back("number " + std::to_string(m.number) + " is no quest-table record");
    return out;
  }
  const std::u32string name = decode_utf8(m.name);
  if (name.empty() || name.size() > 40) out.push_back("the name must have 1 to 40 characters");
  const bool quest = stage == Stage::kQuest;
  // Art, zones and links must all be present on a quest map and all absent on any other; one that
  // disagrees is enough for the complaint.
  if (quest != (m.art >= 0) || quest != m.has_zones || quest != m.has_links)
    out.push_back(quest ? "a quest map needs art, zones and links"
                        : "only quest maps have art, zones and links");
  if (m.cells.empty() || m.cells.size() > 14) {
    out.push_back("a map has 1 to 14 rows");
    return out;
  }
  const int width = m.width();
  for (int r = 0; r < m.rows(); ++r)
    if (static_cast<int>(m.cells[r].size()) != width)
      out.push_back("row " + std::to_string(r + 1) + " differs in width from the first");
  if (!out.empty()) return out;
  if (width < 4 || width > 51) out.push_back("a map is 4 to 51 columns wide");
  // Looks for the first ┐, so a row with an earlier one fails as surely as a row without any.
  if (m.cells[0].find(U'┐') != static_cast<std::size_t>(width - 1))
    out.push_back("the first row must end with its first ┐");
  // One byte per cell, two between rows and one at the end: 9 rows of 20 make 180 + 16 + 1 = 197.
  const int bytes = m.rows() * width + (m.rows() - 1) * 2 + 1;
  if (bytes > 865) out.push_back("the map text is " + std::to_string(bytes) + " bytes, over 865");
  for (int r = 0; r < m.rows(); ++r)
    for (int c = 0; c < width; ++c) {
      const char32_t s = m.cells[r][c];
      if (!is_known(s)) out.push_back("unknown symbol " + utf8(s) + " at " + at(r, c));
      if (!quest && quest_only(s))
        out.push_back("quest-only symbol " + utf8(s) + " at " + at(r, c));
      if (quest && s == U'¥') out.push_back("a skeleton ¥ would end the quest at " + at(r, c));
      const bool border = r == 0 || c == 0 || r == m.rows() - 1 || c == width - 1;
      const bool entrance = quest && r == 6 && c == 0;
      // The border must hold against a player carrying everything, so water or a locked door in it
      // is a gap too. Links are read here before their shape is checked; the padding in parse_map
      // keeps that index in range.
      Carried all{true, true, true};
      if (border && !entrance && (quest ? enterable_on_quest(m, r, c, all) : enterable_plain(s)))
        out.push_back("the outer wall has a gap at " + at(r, c));
      // A room's top corner stands on its side wall: a wall drawn out of
      // line leaves the corner hanging over the floor.
      if ((s == U'┌' || s == U'┐') && r + 1 < m.rows() &&
          std::u32string(U"│├┤└┘/\\").find(m.cells[r + 1][c]) == std::u32string::npos)
        out.push_back("the corner at " + at(r, c) + " has no wall below it");
    }
  if (!out.empty()) return out;

  if (stage == Stage::kEntry && count_of(m, U'/') != 1) out.push_back("an entry map has one pit /");
  if (stage == Stage::kBonus) {
    // The row count is tested first so that row 6 is read only when it exists.
    if (m.rows() < 8 || m.cells[6][1] != U' ') out.push_back("the bonus start (row 7, column 2) must be blank");
    if (count_of(m, U'/')) out.push_back("no doors on a bonus map");
  }
  if (!quest) return out;

  check_grid_shape(m.zones, "zones", m, out);
  check_grid_shape(m.links, "links", m, out);
  // Zones and links are indexed like the map from here on, so a wrong shape must end the check.
  if (!out.empty()) return out;
  if (m.rows() < 8) out.push_back("a quest map needs the entrance row 7 and a wall below");
  else if (m.zones[6][0] != U'0') out.push_back("the entrance must be in zone 0");
  const int captives = count_of(m, U'☺'), chests = count_of(m, U'░'), keys = count_of(m, U'ƒ');
  if (captives + chests != 1) out.push_back("a quest has one captive ☺ or one chest ░");
  // Holds for both kinds of quest: a captive map has 0 keys and 0 chests, a chest map 1 and 1.
  if (keys != chests) out.push_back("a chest ░ needs exactly one key ƒ, and a key needs the chest");
  if (count_of(m, U'\\') && !count_of(m, U'¶')) out.push_back("locked doors \\ but no key ¶");
  std::u32string letters;
  for (const auto& row : m.cells)
    for (char32_t s : row)
      if (is_letter(s)) letters += s;
  std::u32string want = kRescueName;
  // Sorting both sides compares them as collections, so the letters may lie anywhere and in any
  // order, but a missing, extra or repeated one shows.
  std::sort(letters.begin(), letters.end());
  std::sort(want.begin(), want.end());
  if (letters != want) out.push_back("the letters must be R O Z A Z U D A, once each");
  check_hazards_and_doors(m, out);
  check_figure(m, out);
  return out;
}

std::vector<std::string> check_room(const MapSource& m) {
  std::vector<std::string> out;
  int room = 0;
  // Each placement cell adds one, as true converts to 1. For the 72 cells and 49 bonus items in
  // the tests, 98 are wanted and the map is refused.
  for (int r = 0; r < m.rows(); ++r)
    for (int c = 0; c < m.width(); ++c) room += is_placement_cell(m, r, c);
  const int items = items_placed(stage_of(m.number));
  // Twice the items, so that random placement finds its cells and the items
  // do not fill the map.
  if (room < 2 * items)
    out.push_back(std::to_string(room) + " blank cells for " + std::to_string(items) +
                  " items; at least " + std::to_string(2 * items) + " wanted");
  return out;
}

// Can run on a map that failed check_structure, as the tests do, so it makes its own checks for a
// missing pit or too few rows.
std::vector<std::string> check_play(const MapSource& m) {
  std::vector<std::string> out;
  switch (stage_of(m.number)) {
    case Stage::kQuest: {
      const QuestWalk walk = walk_quest(m);
      if (!walk.won) out.push_back("the quest cannot be won from the entrance");
      for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.width(); ++c)
          if (is_letter(m.cells[r][c]) && !walk.cells.count({r, c}))
            out.push_back("the letter at " + at(r, c) + " cannot be reached");
      break;
    }
    case Stage::kEntry: {
      int blanks = 0;
      // Row -1 means no pit was found. With several pits the last one read is used.
      Cell pit{-1, -1};
      for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.width(); ++c) {
          blanks += m.cells[r][c] == U' ';
          if (m.cells[r][c] == U'/') pit = {r, c};
        }
      if (pit.row < 0) {
        out.push_back("no pit");
        break;
      }
      const auto reached = flood(m, pit, kEightWays, [](char32_t s) { return enterable_plain(s); });
      const int reach = static_cast<int>(reached.size()) - 1;  // without the pit itself
      // Nine tenths, compared in whole numbers. With 49 blanks and 47 cells reached, 470 against
      // 441 passes. Pickups count as reached but not as blanks.
      if (reach * 10 < blanks * 9)
        out.push_back("only " + std::to_string(reach) + " of " + std::to_string(blanks) +
                      " blank cells reach the pit");
      break;
    }
    case Stage::kBonus: {
      int blanks = 0;
      for (const auto& row : m.cells) blanks += static_cast<int>(std::count(row.begin(), row.end(), U' '));
      // The start below is in row 6, and check_structure already reports a bonus map this short.
      if (m.rows() < 8) break;
      const auto reached = flood(m, {6, 1}, kBonusWays, [](char32_t s) { return enterable_plain(s); });
      // Six tenths of the blanks, with the start counted: of 96 blanks, 58 reached cells are
      // enough (580 against 576) and 57 are not.
      if (static_cast<int>(reached.size()) * 10 < blanks * 6)
        out.push_back("the bonus start reaches only " + std::to_string(reached.size()) + " of " +
                      std::to_string(blanks) + " blank cells going north, south and east");
      break;
    }
    case Stage::kNone: break;
  }
  return out;
}

}  // namespace wray::content
