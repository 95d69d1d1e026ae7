// A hit on the player: a potion spent while more than the hit's strength
// is left, else the end of the game with the line and news of what killed.
#include <cstdint>

#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "game/encounters.h"
#include "game/news_lines.h"
#include "game/panel.h"
#include "host/earnings.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

constexpr int kHurtAttr = 132;     // flashing red on black
constexpr int kSurviveAttr = 142;  // flashing yellow

// What a hit by each monster says, and the death news it brings (0 none).
struct Killer {
  unsigned char symbol;
  std::int32_t text;      // a numbered text, or 0 for the line below
  const char* sentence;   // "moaned" by The Wraylen
  int death_kind;
};

constexpr Killer kKillers[] = {
    {227, 405, nullptr, 1},  // π severed hand
    {153, 406, nullptr, 2},  // Ö zombie
    {238, 407, nullptr, 3},  // ε vampire bat
    {235, 408, nullptr, 4},  // δ viper
    {31, 409, nullptr, 5},   // ▼ spiked walls
    {30, 409, nullptr, 5},   // ▲
    {154, 410, nullptr, 6},  // Ü spook
    {224, 0, "You have been shredded by the Piranha,", 0},
    {'*', 0, "You have succumbed to the Will-O-Wisp's poisons!", 0},
    {21, 0, "The Rolling Blade has just sliced you to ribbons!", 0},
    {14, 0, "The Harpy has just grumbled you to your doom!", 0},
};

const Killer* killer_of(unsigned char symbol) {
  for (const Killer& k : kKillers)
    if (k.symbol == symbol) return &k;
  return nullptr;  // the barrier, or a blank where a hand struck
}

// The line of the monster on row 18.
void say_what_hurt(const Killer* k) {
  if (!k) return;
  if (k->text) {
    talk_rows(k->text, 18, 1);
  } else {
    door_set_cursor(18, 1);
    door_printf("`b c`\"%s\" `b y`moans The Wraylen.", k->sentence);
  }
}

}  // namespace

Hit take_hit(Game& g, unsigned char by, int strength) {
  StageState& s = g.stage;
  Hit hit;
  hit.by = by;
  hit.row = s.pos_row;
  hit.col = s.pos_col;
  hit.fatal = s.potion_count <= strength;
  if (!hit.fatal) {
    g.run.health_lost = 1;
    s.potion_count -= strength;
    g.run.skip_player_glyph = 1;  // the hurt glyph stays on the player's square
  }
  hit.potions_left = s.potion_count;
  return hit;
}

void show_hit(const Game& g, const Hit& hit) {
  door_set_attrib(kHurtAttr);
  clear_line_at(18, 1);
  say_what_hurt(killer_of(hit.by));
  if (hit.fatal) {
    talk_rows(411, 19, 1);
    clear_line_at(20, 1);
    return;
  }
  door_set_attrib(kSurviveAttr);
  talk_rows(94, 17, 1);
  door_set_attrib(kHurtAttr);
  talk_at(196, hit.row, hit.col);
  show_potions(g, hit.potions_left);
}

void end_by_hit(const Hit& hit) {
  any_key();
  const Killer* k = killer_of(hit.by);
  if (k && k->death_kind != 0) {
    if (run_values().igm_mode) death_host_news(k->death_kind);
    death_news(k->death_kind);
  }
  host::finish_with_earnings();
}

int hurt_player(Game& g, int strength) {
  const Hit hit = take_hit(g, g.stage.map.symbol_at(g.stage.cell_index), strength);
  show_hit(g, hit);
  if (hit.fatal) end_by_hit(hit);
  return 0;
}

}  // namespace wray::game
