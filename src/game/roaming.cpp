/*
 * Scatters items on a stage's map, moves the roaming figure of the entry level, and draws the
 * player and the monster screen. The figure's turn has two halves: step_roamer changes the run
 * state and returns a RoamerStep, and show_roamer_step puts that record on the screen. Position
 * and meeting live in g.run, so they outlast a single turn, while the map and the player's
 * position come from g.stage. Random squares are accepted only if blank, and the searches have a
 * limit on tries, so a full map cannot hang the game.
 */
#include "game/roaming.h"

#include <span>

#include "frame/paths.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/message_lines.h"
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
  // Plain index arithmetic without an edge check: in a map 60 wide, south of 130 is 190.
  // next_square tests the target afterwards.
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
  // Seeded once, outside the loop: reseeding on each try would repeat the same cell until the
  // clock's second changes.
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

// Each try reseeds, so tries within one second repeat the same direction, and a blocked one can
// leave the figure standing for this turn. `to` is written only on success.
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

// The figure's lines when it first comes onto the map, and when it finds
// the player.
constexpr MessageLine kFigureAppears[] = {{kLightMagenta, 17, 459}, {kGrey, 18, 460}};
constexpr MessageLine kFigureMeets[] = {{kGrey, 17, 461}, {kGrey, 18, 462}};

void show_appearance() {
  clear_rows_from(19);
  show_lines(kFigureAppears);
  ready_prompt(23, 1);
  clear_rows_from(17);
}

void show_meeting() {
  show_lines(kFigureMeets);
  set_bg(kBlack);
  ready_prompt(23, 1);
  clear_rows_from(17);
}

}  // namespace

void roaming_figure_turn(Game& g) {
  if (g.on_entry_level() && g.run.roamer_met == 0) show_roamer_step(step_roamer(g));
}

// `placed` is the number of the next copy, starting at 1, so count 5 stops after five and count 0
// places none. After 3 * cells tries it gives up, and fewer copies may be down.
int place_items(Game& g, unsigned char symbol, int colour, int count) {
  GameMap& map = g.stage.map;
  const int cells = map.cell_count();
  reseed_random();
  int placed = 1;
  for (int tries = 1; placed <= count && tries <= 3 * cells; ++tries) {
    const int k = random_upto(cells - 1);
    MapCell* cell = map.at(k);
    if (!cell || cell->symbol != kBlank || k == g.stage.entrance_cell) continue;
    // Recorded before the column test, so the returned index can be a blank cell that received
    // nothing. If no blank is drawn, the earlier cell_index is returned.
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

RoamerStep step_roamer(Game& g) {
  RoamerStep step;
  const GameMap& map = g.stage.map;
  if (map.width <= 0) return step;
  RunState& run = g.run;
  step.from = {run.roamer_row, run.roamer_col};
  // Row 0 means the figure has not come onto the map yet; it stays 0 until first_square succeeds.
  step.first = run.roamer_row == 0;
  ScreenPos now = step.from;
  if (step.first) {
    if (!first_square(map, now)) return step;
  } else {
    // The result can be ignored: on failure `now` still equals step.from, and the comparison below
    // sees no move.
    next_square(map, step.from, now);
  }
  if (!(now == step.from)) {
    run.roamer_row = now.row;
    run.roamer_col = now.col;
    step.moved = true;
    step.to = now;
  }
  // Tested even when the figure stood still, so a player who walks onto its square is met too.
  if (run.roamer_row == g.stage.pos_row && run.roamer_col == g.stage.pos_col) {
    run.roamer_met = 1;
    run.pit_open = 1;
    step.met = true;
  }
  return step;
}

// On the first appearance there is no old square to erase, as `from` still has row 0; the texts
// are shown instead.
void show_roamer_step(const RoamerStep& step) {
  if (step.moved) {
    set_fg(kLightMagenta);
    door_set_cursor(step.to.row, step.to.col);
    door_printf("%c", static_cast<char>(kRoamerGlyph));
    if (step.first) show_appearance();
    else erase_at(step.from.row, step.from.col);
  }
  if (step.met) show_meeting();
}

void draw_player(Game& g) {
  set_fg(kLightCyan);
  door_set_cursor(g.stage.pos_row, g.stage.pos_col);
  door_printf("%c", static_cast<char>(kPlayerGlyph));
}

namespace {

// The monster screens, one drawn at random, each with its lines.
constexpr MessageLine kDraculaLines[] = {{kLightBlue, 17, 400}};
constexpr MessageLine kZombieLines[] = {{kLightBlue, 17, 401}};
constexpr MessageLine kPirateLines[] = {
    {kLightBlue, 17, 0, Wait::kNone, "\"Hardy Har Har, Mateee! So ye think ye kin steal me Plunder!\""},
    {kSameColour, 18, 0, Wait::kNone, " `b m`laughs the Bloody Hook."}};
constexpr MessageLine kHandLines[] = {
    {kLightBlue, 17, 0, Wait::kNone, "\"I'm going to grab you and tickle you with no mercy!\""},
    {kSameColour, 18, 0, Wait::kNone, " `b m`wiggles the Severed Hand."}};

struct MonsterArt {
  const char* file;
  std::span<const MessageLine> lines;
  bool over_the_frame;  // the art covers the map frame, which is drawn again
};
constexpr MonsterArt kMonsterArts[] = {
    {"DRACULA.ANS", kDraculaLines, false}, {"ZOMBIE.ANS", kZombieLines, false},
    {"CYCLOPS.ANS", {}, false},            {"BUCC.ANS", kPirateLines, false},
    {"HAND.ANS", kHandLines, true},
};

}  // namespace

void monster_screen(Game& g) {
  door_control().page_pausing = false;
  door_set_cursor(1, 1);
  reseed_random();
  // random_upto(5) - 1 gives 0 to 4, so the 5 must match the number of entries in kMonsterArts.
  const MonsterArt& art = kMonsterArts[random_upto(5) - 1];
  show_lines(art.lines);
  // Showing the lines may have moved the cursor, so it goes back to the top left corner before the
  // art is sent.
  door_set_cursor(1, 1);
  door_send_file(build_path(art.file, kGameDir));
  ready_prompt(23, 1);
  clear_line_at(17, 1);
  clear_line_at(18, 1);
  g.run.monster_art_due = 2;
  if (art.over_the_frame) {
    draw_map_frame();
  } else {
    for (int row : {9, 10, 16}) clear_line_at(row, 79);
  }
}

}  // namespace wray::game
