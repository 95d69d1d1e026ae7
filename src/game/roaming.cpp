#include "game/roaming.h"

#include "frame/paths.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/random.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

bool is_blank(const GameMap& map, int index) {
  const MapCell* cell = map.at(index);
  return cell && cell->symbol == kBlank;
}

// A step of the figure or of a hand: 1 east, 2 south, 3 west, 4 north.
int step_target(int index, int direction, int width) {
  switch (direction) {
    case 1: return index + 1;
    case 2: return index + width;
    case 3: return index - 1;
    default: return index - width;
  }
}

// A first square for the figure: a blank left of the map's last column.
// Bounded, so that a map without room only delays the figure.
bool first_square(const GameMap& map, ScreenPos& at) {
  reseed_random();
  for (int tries = 0; tries < kRoamerPlacementTries; ++tries) {
    const int k = random_upto(map.cell_count());
    if (is_blank(map, k) && screen_col(k, map.width) < map.width) {
      at = index_to_screen(k, map.width);
      return true;
    }
  }
  return false;
}

bool next_square(const GameMap& map, ScreenPos from, ScreenPos& to) {
  const int index = screen_to_index(from.row, from.col, map.width);
  for (int tries = 0; tries < 9; ++tries) {
    reseed_random();
    const int target = step_target(index, random_upto(4), map.width);
    if (is_blank(map, target) && screen_col(target, map.width) <= map.width) {
      to = index_to_screen(target, map.width);
      return true;
    }
  }
  return false;
}

}  // namespace

void roaming_figure_turn(Game& g) {
  if (g.on_entry_level() && g.run.roamer_met == 0) roamer_step(g);
}

// The figure comes onto the map for the first time.
void roamer_first_appearance(Game&) {
  clear_rows_from(19);
  set_fg(kLightMagenta);
  talk_rows(459, 17, 1);
  set_fg(kGrey);
  talk_rows(460, 18, 1);
  ready_prompt(23, 1);
  clear_rows_from(17);
}

// The figure finds the player: the pit leads down from now on.
void roamer_meeting(Game& g) {
  g.run.roamer_met = 1;
  set_fg(kGrey);
  talk_rows(461, 17, 1);
  set_fg(kGrey);
  talk_rows(462, 18, 1);
  g.run.pit_open = 1;
  set_bg(kBlack);
  ready_prompt(23, 1);
  clear_rows_from(17);
}

int place_items(Game& g, unsigned char symbol, int colour, int count) {
  GameMap& map = g.stage.map;
  const int cells = map.cell_count();
  reseed_random();
  int placed = 1;
  for (int tries = 1; placed <= count && tries <= 3 * cells; ++tries) {
    const int k = random_upto(cells - 1);
    MapCell* cell = map.at(k);
    if (!cell || cell->symbol != kBlank || k == g.stage.entrance_cell) continue;
    g.stage.cell_index = k;
    if (screen_col(k, map.width) < map.width) {
      cell->fg = static_cast<std::uint8_t>(colour);
      cell->bg = 0;
      cell->symbol = symbol;
      ++placed;
    }
  }
  return g.stage.cell_index;
}

void roamer_step(Game& g) {
  const GameMap& map = g.stage.map;
  if (map.width <= 0) return;
  RunState& run = g.run;
  const ScreenPos old{run.roamer_row, run.roamer_col};
  ScreenPos now = old;
  const bool placed = run.roamer_row != 0;
  if (!placed) {
    if (!first_square(map, now)) return;
  } else {
    next_square(map, old, now);
  }
  if (!(now == old)) {
    run.roamer_row = now.row;
    run.roamer_col = now.col;
    set_fg(kLightMagenta);
    door_set_cursor(now.row, now.col);
    print_roamer();
    if (placed) {
      erase_at(old.row, old.col);
    } else {
      roamer_first_appearance(g);
    }
  }
  if (run.roamer_row == g.stage.pos_row && run.roamer_col == g.stage.pos_col) {
    roamer_meeting(g);
  }
}

void print_roamer() { door_printf("%c", static_cast<char>(kRoamerGlyph)); }

void draw_player(Game& g) {
  set_fg(kLightCyan);
  door_set_cursor(g.stage.pos_row, g.stage.pos_col);
  door_printf("%c", static_cast<char>(kPlayerGlyph));
}

void monster_screen(Game& g) {
  DoorControl& door = door_control();
  door.page_pausing = false;
  door_set_cursor(1, 1);
  reseed_random();
  const int k = random_upto(5);
  static constexpr const char* kArt[] = {"DRACULA.ANS", "ZOMBIE.ANS", "CYCLOPS.ANS", "BUCC.ANS",
                                         "HAND.ANS"};
  const std::string path = build_path(kArt[k - 1], kGameDir);
  switch (k) {
    case 1:
      set_fg(kLightBlue);
      talk_rows(400, 17, 1);
      break;
    case 2:
      set_fg(kLightBlue);
      talk_rows(401, 17, 1);
      break;
    case 4:
      set_fg(kLightBlue);
      clear_line_at(17, 1);
      door_printf("\"Hardy Har Har, Mateee! So ye think ye kin steal me Plunder!\"");
      clear_line_at(18, 1);
      door_printf(" `b m`laughs the Bloody Hook.");
      break;
    case 5:
      set_fg(kLightBlue);
      clear_line_at(17, 1);
      door_printf("\"I'm going to grab you and tickle you with no mercy!\"");
      clear_line_at(18, 1);
      door_printf(" `b m`wiggles the Severed Hand.");
      break;
    default:
      break;
  }
  door_set_cursor(1, 1);
  door_send_file(path);
  ready_prompt(23, 1);
  clear_line_at(17, 1);
  clear_line_at(18, 1);
  g.run.monster_art_due = 2;
  if (k == 5) {
    draw_map_frame();
  } else {
    for (int row : {9, 10, 16}) clear_line_at(row, 79);
  }
}

}  // namespace wray::game
