/*
 * Turns one decoded map source into a quest record. A parser first sorts the lines into fields and
 * raw grids, remembering where they stood; checks then compare numbers, sizes and shapes and
 * record faults without stopping at the first, though a missing number or map ends them early. The
 * map grid is checked before zones and links because it sets their width and height. Only a source
 * without faults enters the book, its grids flattened to text with CR LF breaks and an end marker.
 */
#include "map_source.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace wray::gen {

bool is_quest_level(int number) { return game::stage_of_record(number) == game::StageKind::kQuest; }
bool is_played_map(int number) { return game::stage_of_record(number) != game::StageKind::kNone; }

namespace {

// A grid as written: its rows and the source line of its first row.
struct Grid {
  int header_line = 0;  // 0: the source has no such section
  int first_row_line = 0;
  std::vector<std::string> rows;
};

// The line members stay 0 until their key is seen. That separates a missing key, which
// parse_map_source refuses, from a bad number, which set_number has already refused.
struct Fields {
  std::optional<int> number, art;
  int number_line = 0, art_line = 0, name_line = 0;
  std::optional<std::string> name;
  Grid map, zones, links;
};

enum class Key { kNone, kNumber, kName, kArt, kMap, kZones, kLinks };

struct KeyName {
  const char* word;
  Key key;
};
constexpr KeyName kKeys[] = {{"number", Key::kNumber}, {"name", Key::kName}, {"art", Key::kArt},
                             {"map", Key::kMap},       {"zones", Key::kZones}, {"links", Key::kLinks}};

// The key of a "word:" line and where its value starts.
Key key_of(const std::string& line, std::size_t& value_start) {
  // The word must start the line and its colon is part of the match, so " map:" and "maps:" are no
  // keys. For "art:  2" value_start ends at 6, the index of the digit.
  for (const KeyName& k : kKeys) {
    std::string word = std::string(k.word) + ":";
    if (line.rfind(word, 0) == 0) {
      value_start = word.size();
      while (value_start < line.size() && line[value_start] == ' ') ++value_start;
      return k.key;
    }
  }
  return Key::kNone;
}

std::string trim_end(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::optional<int> parse_number(const std::string& text) {
  // Six digits at most keep the value within 999999, so the sum below cannot overflow an int.
  // Signs and inner blanks are refused, while leading zeros pass: "007" gives 7.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Does the first pass over the lines and serves the later checks as their way to record faults. It
// holds references only, so source and error list must outlive it.
class MapParser {
 public:
  MapParser(const SourceText& source, Errors& errors) : source_(source), errors_(errors) {}

  bool read(Fields& f) {
    Grid* grid = nullptr;
    for (std::size_t k = 0; k < source_.lines.size(); ++k) {
      const std::string& line = source_.lines[k];
      const int n = static_cast<int>(k) + 1;
      std::size_t value_at = 0;
      Key key = key_of(line, value_at);
      if (key == Key::kNone) {
        // Once a grid has begun, any line that is no key becomes a row of it, blank lines and #
        // lines included. Comments therefore belong above the first grid.
        if (grid) {
          if (grid->rows.empty()) grid->first_row_line = n;
          grid->rows.push_back(line);
        } else if (!trim_end(line).empty() && line[0] != '#') {
          refuse(n, 1, "expected number:, name:, art: or map: (a # line is a comment)");
        }
        continue;
      }
      std::string value = trim_end(line.substr(value_at));
      // Columns count from 1: in "art: x" the value sits at index 4 + 1 = 5, so the column is 6.
      const int value_column = static_cast<int>(value_at) + 1;
      switch (key) {
        case Key::kNumber: set_number(f.number, f.number_line, value, n, value_column, "number"); break;
        case Key::kArt: set_number(f.art, f.art_line, value, n, value_column, "art"); break;
        case Key::kName:
          if (f.name) refuse(n, 1, "name: given twice");
          f.name = value;
          f.name_line = n;
          break;
        default: {
          Grid& g = key == Key::kMap ? f.map : key == Key::kZones ? f.zones : f.links;
          if (g.header_line) refuse(n, 1, std::string(line.substr(0, value_at)) + " given twice");
          if (!value.empty()) refuse(n, value_column, "a grid starts on the line after its header");
          // A repeated header starts an empty grid again; the refusal above already keeps the
          // record out of the book.
          g = Grid{n, 0, {}};
          grid = &g;
        }
      }
    }
    // Blank lines between a grid and the next header were collected as rows and are dropped here.
    // A last zones row of spaces only goes too, and then counts as missing.
    for (Grid* g : {&f.map, &f.zones, &f.links}) {
      while (!g->rows.empty() && trim_end(g->rows.back()).empty()) g->rows.pop_back();
    }
    return true;
  }

  void refuse(int line, int column, const std::string& reason) {
    errors_.push_back({source_.file, line, column, reason});
  }

 private:
  void set_number(std::optional<int>& slot, int& slot_line, const std::string& value, int line,
                  int column, const char* what) {
    if (slot) refuse(line, 1, std::string(what) + ": given twice");
    slot = parse_number(value);
    // Set even when the value did not parse, so that the caller does not also report the key as
    // missing.
    slot_line = line;
    if (!slot) refuse(line, column, std::string(what) + ": expects a whole number");
  }

  const SourceText& source_;
  Errors& errors_;
};

// Checks one grid's cells and size; `shape` is the map's grid for zones and
// links, nullptr for the map itself.
void check_grid(MapParser& p, const Grid& g, const char* what, const Grid* shape, bool pad_blanks) {
  if (g.rows.empty()) {
    if (!pad_blanks) p.refuse(g.header_line, 1, std::string(what) + ": has no rows");
    return;  // links left empty are blank everywhere
  }
  // The first map row is the measure for all three grids. shape->rows[0] exists because
  // parse_map_source returns before checking zones or links when the map has no rows.
  const std::size_t width = shape ? shape->rows[0].size() : g.rows[0].size();
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    const std::string& row = g.rows[r];
    const int line = g.first_row_line + static_cast<int>(r);
    // Rows count from 0, so index kMaxMapRows is the first one too many. Testing for equality
    // reports the excess once, not for each further row; the shape test below does the same.
    if (static_cast<int>(r) == kMaxMapRows && !shape) {
      p.refuse(line, 1, "more than " + std::to_string(kMaxMapRows) + " map rows");
    }
    if (shape && r == shape->rows.size()) {
      p.refuse(line, 1, std::string(what) + " has more rows than the map's " +
                            std::to_string(shape->rows.size()));
    }
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] == kMapEndMarker) {
        p.refuse(line, static_cast<int>(c) + 1, "an X ends the map text; write none in a grid");
      }
    }
    // Testing the first row is enough, since a later row of another width is refused further down.
    if (!shape && r == 0 && static_cast<int>(row.size()) > kMaxMapColumns) {
      p.refuse(line, kMaxMapColumns + 1, "more than " + std::to_string(kMaxMapColumns) + " columns");
    }
    // The cast is needed because ┐ lies above 0x7F in code page 437: where char is signed the
    // plain value would be negative and never equal kMapCorner.
    if (!shape && r == 0 && (row.empty() || static_cast<unsigned char>(row.back()) != kMapCorner)) {
      p.refuse(line, std::max(1, static_cast<int>(row.size())),
               "the first map row must end with ┐, which marks the map's width");
    }
    // Only links may have short rows; map_text fills them with blanks. Rows that are too long are
    // refused there as well.
    const bool short_padded = pad_blanks && row.size() < width;
    if (row.size() != width && !short_padded) {
      // Points at the first place where row and map part: with a map 8 wide, a row of 5 gives
      // column 6 and a row of 10 gives column 9.
      p.refuse(line, static_cast<int>(std::min(row.size(), width)) + 1,
               std::string(what) + " row is " + std::to_string(row.size()) +
                   " characters wide, the map " + std::to_string(width));
    }
  }
  if (shape && g.rows.size() < shape->rows.size() && !pad_blanks) {
    p.refuse(g.first_row_line + static_cast<int>(g.rows.size()) - 1, 0,
             std::string(what) + " has " + std::to_string(g.rows.size()) + " rows, the map " +
                 std::to_string(shape->rows.size()));
  }
}

// Rows joined with CR LF, then the end marker, each padded to `width`.
std::string map_text(const Grid& g, std::size_t width, std::size_t rows) {
  std::string text;
  for (std::size_t r = 0; r < rows; ++r) {
    std::string row = r < g.rows.size() ? g.rows[r] : std::string();
    // Fills short link rows and the absent ones after them. It cuts nothing, as check_grid has
    // refused rows wider than the map.
    row.resize(width, ' ');
    // Breaks go between rows only, so the end marker follows the last cell directly.
    if (r) text += "\r\n";
    text += row;
  }
  return text + kMapEndMarker;
}

}  // namespace

void parse_map_source(const SourceText& source, QuestBook& book, Errors& errors) {
  Fields f;
  MapParser p(source, errors);
  p.read(f);

  // The rules below depend on the number, so without one there is nothing more to check.
  if (!f.number) {
    if (!f.number_line) p.refuse(0, 0, "no number: line");
    return;
  }
  const int number = *f.number;
  const bool quest_level = is_quest_level(number);
  if (!is_played_map(number)) {
    p.refuse(f.number_line, 1, "the game plays quest records 1-26, 51-54 and 91-97 only");
  }
  if (!f.name || f.name->empty()) {
    p.refuse(f.name_line, 0, "no name: for the record");
  } else if (static_cast<int>(f.name->size()) > kMaxQuestName) {
    // After "name: " the value starts at column 7, so this is the column of the first character
    // over the limit.
    p.refuse(f.name_line, 7 + kMaxQuestName, "name longer than " + std::to_string(kMaxQuestName) + " characters");
  }
  if (quest_level) {
    if (!f.art) {
      if (!f.art_line) p.refuse(0, 0, "quest record " + std::to_string(number) + " needs art: 1 to 4");
    } else if (*f.art < 1 || *f.art > 4) p.refuse(f.art_line, 6, "art: is 1 spider1, 2 spider2, 3 skeleton or 4 tombs");
    // The header alone is required here; check_grid then wants rows for zones but accepts links
    // without any.
    if (!f.zones.header_line) p.refuse(0, 0, "quest record " + std::to_string(number) + " needs a zones: grid");
    if (!f.links.header_line) p.refuse(0, 0, "quest record " + std::to_string(number) + " needs a links: grid");
  } else {
    if (f.art_line) p.refuse(f.art_line, 1, "art: is for quest records 1 to 26 only");
    if (f.zones.header_line) p.refuse(f.zones.header_line, 1, "zones: are for quest records 1 to 26 only");
    if (f.links.header_line) p.refuse(f.links.header_line, 1, "links: are for quest records 1 to 26 only");
  }
  if (!f.map.header_line) {
    p.refuse(0, 0, "no map: grid");
    return;
  }
  check_grid(p, f.map, "map", nullptr, false);
  if (f.map.rows.empty()) return;
  const std::size_t width = f.map.rows[0].size();
  const std::size_t rows = f.map.rows.size();
  // Must agree with what map_text builds: 20 rows of 60 take 1200 cells, 19 * 2 = 38 bytes of
  // breaks and 1 marker, 1239 in all.
  const std::size_t bytes = rows * width + (rows - 1) * 2 + 1;
  if (bytes > static_cast<std::size_t>(kMaxMapBytes)) {
    p.refuse(f.map.header_line, 0,
             "the map text takes " + std::to_string(bytes) + " bytes with its CR LF line breaks and the end marker; at most " +
                 std::to_string(kMaxMapBytes) + " are read");
  }
  if (quest_level && f.zones.header_line) check_grid(p, f.zones, "zones", &f.map, false);
  if (quest_level && f.links.header_line) check_grid(p, f.links, "links", &f.map, true);

  if (book.maps.count(number)) {
    p.refuse(f.number_line, 1, "quest record " + std::to_string(number) + " is already drawn in " +
                                   book.maps[number].file);
  }
  // A source with any fault, its characters' included, gives no record.
  for (const SourceError& e : errors) {
    // The list is shared by all sources, so faults are matched by file: a broken neighbour does
    // not keep this record out.
    if (e.file == source.file) return;
  }

  QuestMap q;
  q.number = number;
  // The optionals read from here on hold values, because an empty one was refused above and led to
  // the return.
  q.name = *f.name;
  q.file = source.file;
  q.map_text = map_text(f.map, width, rows);
  if (quest_level) {
    q.art = *f.art;
    q.zone_text = map_text(f.zones, width, rows);
    q.link_text = map_text(f.links, width, rows);
  }
  book.maps.emplace(number, std::move(q));
}

}  // namespace wray::gen
