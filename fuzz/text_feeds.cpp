// Texts with colour codes (the talk table's, the chat's, LORD's names) and
// quest records' maps: the game's shipped data, which the sysop may edit.
#include <string>

#include "feeds.h"
#include "game/game_state.h"
#include "game/map.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/symbols.h"
#include "host/lord_colours.h"
#include "platform/door/colour.h"
#include "platform/door/door.h"
#include "stage.h"

namespace wray::fuzz {
namespace {

// The colour runs give the text's bytes in order, each byte at most once,
// and a colour description never reaches the screen.
bool runs_sound(std::string_view text) {
  std::size_t at = 0;
  for (const door::ColourRun& run : door::split_colour_runs(text, door::short_colour_names())) {
    if (run.sets_attr) {
      if (!run.text.empty()) return false;
      continue;
    }
    const std::size_t found = text.find(run.text, at);
    if (found == std::string_view::npos) return false;
    at = found + run.text.size();
  }
  return true;
}

}  // namespace

// One text printed by the door's colour codes to an ANSI, an AVATAR and a
// plain caller, and the same text as a LORD name turned into door codes.
bool feed_colour_codes(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4096));
  if (!runs_sound(text)) return false;
  const std::string converted = host::convert_lord_colours(text);
  if (!runs_sound(converted)) return false;
  for (int terminal = 0; terminal < 3; ++terminal) {
    Stage stage;
    door_control().ansi = terminal != 2;
    door_control().avatar = terminal == 1;
    stage.run([&] {
      door_printf("%s", text.c_str());
      door_printf("%s", converted.c_str());
    });
    if (!stage.screen_sane()) return false;
  }
  return true;
}

// The map, zone and link texts of a quest record as three parts, the level
// and the figure kind from the last part's first byte. A record the game
// accepts fits the map frame; every record reads without harm, and an
// accepted one draws cell by cell with its figure.
bool feed_quest_record(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view item = take_part(rest), zones = take_part(rest), links = take_part(rest);
  const unsigned char mode = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
  const bool quest_level = mode & 1;
  const int figure_kind = (mode >> 1) % 6;
  const game::MapTexts texts{item, zones, links};
  const bool accepted = game::map_record_fault(texts).empty();
  game::GameMap map = game::read_map(texts, quest_level, figure_kind);
  if (map.cell_count() > game::kMapTextBytes) return false;
  if (!accepted) return true;
  if (!game::map_fault(map, quest_level).empty()) return false;
  for (int i = 0; i < map.cell_count(); ++i) {
    const game::ScreenPos pos = game::index_to_screen(i, map.width);
    // Inside the frame from (1,1) to (54,16).
    if (pos.row < 2 || pos.row > 15 || pos.col < 2 || pos.col > 53) return false;
  }
  if (map.rescue_cell != -1 && !map.holds(map.rescue_cell)) return false;  // -1: no captive
  if (map.figure_cell && !map.holds(map.figure_cell)) return false;
  Stage stage;
  game::Game& g = game::game();
  g.run.game_stage = quest_level ? 3 : 1;
  g.stage.map = map;
  stage.run([&] {
    for (int i = 0; i < g.stage.map.cell_count(); ++i) {
      g.stage.cell_index = i;
      game::draw_cell(g);
    }
    game::draw_figure(g);
  });
  return stage.screen_sane();
}

}  // namespace wray::fuzz
