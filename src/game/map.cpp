/*
 * Turns a quest record's texts into map cells and checks them before and after. map_record_fault
 * judges the raw text, read_map walks it into cells, and map_fault tests the cells that came out.
 * The order matters: read_map refuses nothing itself, so a text that has not passed the first
 * check can give uneven rows or a width of 0. Both checks stop at the first thing wrong and return
 * it as words.
 */
#include "game/map.h"

#include <algorithm>

#include "game/map_view.h"

namespace wray::game {
namespace {

// The check and the reading cut the map text at the same limit, so both see the same bytes and an
// end marker beyond the limit counts as absent.
std::string_view readable(std::string_view text) {
  return text.substr(0, std::min<std::size_t>(text.size(), kMapTextBytes));
}

// Past the end this gives 0, which is not the digit '0': on the quest level a cell beyond a short
// zone text starts hidden.
unsigned char byte_at(std::string_view text, std::size_t p) {
  return p < text.size() ? static_cast<unsigned char>(text[p]) : 0;
}

bool is_break(unsigned char b) { return b == '\r' || b == '\n'; }

// What fits inside the map frame (columns 1 to 54, rows 1 to 16): a larger
// map would draw over the frame, the panel and the message rows.
static_assert(kMaxMapRows == kBottomRow - kMapTop + 1 && kMaxMapColumns == 54 - 1 - kMapLeft);

}  // namespace

std::string map_record_fault(const MapTexts& texts) {
  const std::string_view item = readable(texts.item);
  const std::size_t end = item.find(static_cast<char>(kEndMarker));
  if (end == std::string_view::npos)
    return "the map has no end marker X within its first " + std::to_string(kMapTextBytes) +
           " bytes";
  if (end == 0) return "the map is empty: its first byte is the end marker";
  const std::string_view body = item.substr(0, end);
  const std::size_t first_break = body.find_first_of("\r\n");
  const std::string_view first_row = body.substr(0, first_break);
  const std::size_t corner = first_row.find(static_cast<char>(kCorner));
  if (corner == std::string_view::npos)
    return "the first map row holds no corner (byte 191) to give the width";
  // The first corner gives the width every cell is placed by: one inside the
  // row would draw and walk the map as rows it does not have.
  if (corner + 1 != first_row.size())
    return "the first map row does not end with its corner (byte 191): the map is " +
           std::to_string(corner + 1) + " cells wide by it, its rows " +
           std::to_string(first_row.size());
  if (first_row.size() > static_cast<std::size_t>(kMaxMapColumns))
    return "the map is " + std::to_string(first_row.size()) + " cells wide; the frame holds " +
           std::to_string(kMaxMapColumns);
  std::size_t row_start = 0;
  int row = 1;
  for (;;) {
    // Widths run from break to break. A break just before the end marker leaves an empty last row:
    // after a first row of 4 cells, CR LF and X, row 2 has width 0 against 4 and is refused.
    const std::size_t cut = body.find_first_of("\r\n", row_start);
    const std::size_t width = (cut == std::string_view::npos ? body.size() : cut) - row_start;
    if (width != first_row.size())
      return "map row " + std::to_string(row) + " is " + std::to_string(width) +
             " cells wide, the first row " + std::to_string(first_row.size());
    if (cut == std::string_view::npos) break;
    // A lone CR or LF is refused because read_map steps over two bytes at a break and would
    // swallow a cell.
    if (body.compare(cut, 2, "\r\n") != 0)
      return "map row " + std::to_string(row) + " does not end with CR LF";
    row_start = cut + 2;
    ++row;
  }
  if (row > kMaxMapRows)
    return "the map has " + std::to_string(row) + " rows; the frame holds " + std::to_string(kMaxMapRows);
  return "";
}

GameMap read_map(const MapTexts& texts, bool quest_level, int figure_kind) {
  GameMap map;
  const std::string_view item = readable(texts.item);
  const std::string_view zones = readable(texts.zones), links = readable(texts.links);
  bool figure_seen = false;
  std::size_t p = 0;
  while (p < item.size()) {
    // p counts bytes and n counts cells, so they part at each break: with rows of 4, cell 4 is
    // read at byte 6. Zones and links are read at p too, so their texts need two bytes in the
    // place of each break.
    if (is_break(byte_at(item, p))) p += 2;  // the CR LF pair between rows
    if (p >= item.size()) break;
    const unsigned char symbol = byte_at(item, p);
    if (symbol == kEndMarker) break;
    const int n = map.cell_count();
    MapCell cell;
    cell.symbol = symbol;
    if (quest_level) {
      cell.zone = byte_at(zones, p);
      cell.link = byte_at(links, p);
    }
    const Symbol& s = symbol_of(symbol);
    cell.fg = s.fg;
    cell.bg = s.bg;
    // The last captive in the text wins, while for the figure only the first counts.
    if (s.role == Role::kCaptive) map.rescue_cell = n;
    if (s.role == Role::kFigure && quest_level && !figure_seen) {
      figure_seen = true;
      map.figure_cell = n;
      map.figure_kind = figure_kind;
    }
    if (symbol == kCorner && map.width == 0) map.width = n + 1;
    cell.state = !quest_level || cell.zone == '0' ? kCellVisible : kCellHidden;
    map.cells.push_back(cell);
    ++p;
  }
  return map;
}

namespace {

std::string cell_fault(const MapCell& cell, bool quest_level) {
  if (cell.symbol == kEndMarker || is_break(cell.symbol)) return "holds the end marker or a line break";
  // This holds only for a map fresh from read_map: a used door or an erased cell is refused here.
  if (cell.state != kCellVisible && cell.state != kCellHidden) return "is neither shown nor hidden";
  if (quest_level) {
    if ((cell.state == kCellVisible) != (cell.zone == '0')) return "is shown or hidden against its zone";
  } else if (cell.zone != 0 || cell.link != 0 || cell.state != kCellVisible) {
    return "has a zone, a link or is hidden outside the quest level";
  }
  return "";
}

}  // namespace

std::string map_fault(const GameMap& map, bool quest_level) {
  if (map.width < 1 || map.width > kMaxMapColumns) return "the width " + std::to_string(map.width) + " does not fit the frame";
  const int count = map.cell_count();
  // The width is at least 1 by now, so the remainder is defined; whole rows in turn make the
  // corner's index below a real cell.
  if (count == 0 || count % map.width != 0)
    return std::to_string(count) + " cells are not whole rows of " + std::to_string(map.width);
  if (count / map.width > kMaxMapRows) return std::to_string(count / map.width) + " rows do not fit the frame";
  if (map.cells[static_cast<std::size_t>(map.width - 1)].symbol != kCorner)
    return "the first row does not end with the corner";
  for (int i = 0; i < count; ++i) {
    const std::string fault = cell_fault(map.cells[static_cast<std::size_t>(i)], quest_level);
    if (!fault.empty()) return "cell " + std::to_string(i) + " " + fault;
  }
  // The two fields mark absence differently: -1 for no captive, 0 for no figure.
  if (map.rescue_cell != -1 &&
      (!map.holds(map.rescue_cell) || symbol_of(map.symbol_at(map.rescue_cell)).role != Role::kCaptive))
    return "the captive's cell " + std::to_string(map.rescue_cell) + " holds no captive";
  if (map.figure_cell != 0 &&
      (!quest_level || !map.holds(map.figure_cell) ||
       symbol_of(map.symbol_at(map.figure_cell)).role != Role::kFigure))
    return "the figure's cell " + std::to_string(map.figure_cell) + " holds no figure";
  return "";
}

int phase_digit(const MapCell& cell, bool quest_level) {
  // A link of '7' gives 7; a letter or a missing byte gives 0.
  if (!quest_level || cell.link < '0' || cell.link > '9') return 0;
  return cell.link - '0';
}

}  // namespace wray::game
