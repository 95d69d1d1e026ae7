// What happens when the player enters a cell (or stands on it for a turn):
// resolve_cell runs the first rule of an ordered table whose symbol matches
// and tells the move step whether the player may stand there.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace wray::game {

// Resolves the cell at stage.cell_index; returns run.move_accepted (1 the
// player stands on the cell, 0 the move is refused). A cell index outside
// the map is a wall.
int resolve_cell(Game& g);

// What a rule sees: the game, the cell entered, and the repeated-direction
// block as it was when the resolution began.
struct Encounter {
  Game& g;
  MapCell& cell;
  int kept_blocked_dir;
};

// The move is refused: the block comes back and the player stays.
void refuse_move(Encounter& e);
// The cell is taken as an item of kind k (1 the floor): it becomes a blank,
// or a footprint once footprints are on, and the item takes effect.
void take_as_item(Encounter& e, int kind);
// True when a cell the player leaves turns into a footprint: on the bonus
// level, and on the entry level once the pit is open.
bool footprints_on(const Game& g);

// What picking up an item did, for the screen to show.
struct Pickup {
  enum class What : std::uint8_t {
    kGold,              // a bag of `amount` gold
    kHookTakesGem,      // the Bloody Hook takes a gem, a point of attack or
    kHookTakesAttack,   // of defence, 5 charm, `amount` gold, or all the gold
    kHookTakesDefence,
    kHookTakesCharm,
    kHookTakesGold,
    kHookTakesAll,
    kGem,               // `amount`: the gems carried now
    kAttack,            // `amount`: the attack or defence gained now
    kDefence,
    kExperience,        // `amount` experience found
    kFairyJoins,        // a fairy comes along
    kFairyTrick,        // the fairy along plays a trick; its end comes after its waits
    kFairyStays,
    kFairyLost,
    kSkeleton,          // the game ends
  };
  What what;
  std::int32_t amount = 0;
};
// The item effects of kinds 2 to 8 (kind 1, the floor, has none): the
// state changes, then the screen shows what happened.
void pickup_item(Game& g, int kind);
// The effect of an item of kind 2 to 8 on the run's gains, state only (a
// fairy's trick is only begun: its end is drawn after its waits).
Pickup take_pickup(int kind);
// The lines and panel values of what a pick-up did.
void show_pickup(const Pickup& p);
// The letter rule: a letter of the rescue name taken into its slot, in
// order or out of it.
void take_letter(Game& g, MapCell& cell);

// A hit on the player, as it fell: the state changes first, the screen
// shows it after, and a fatal one then ends the game.
struct Hit {
  unsigned char by = kBlank;  // what struck; a blank (a spent hand) names nothing
  bool fatal = false;         // no potion was left to spend
  int potions_left = 0;       // after the hit
  int row = 0, col = 0;       // the player's square
};
// A potion spent while more than `strength` are left (the run is then no
// longer unhurt); else the hit is fatal and nothing changes yet.
Hit take_hit(Game& g, unsigned char by, int strength);
// The hit's lines on rows 17 to 20, the hurt glyph and the potions left.
void show_hit(const Game& g, const Hit& hit);
// After a fatal hit has been shown: the key wait, the death news of what
// struck, and the end of the game.
[[noreturn]] void end_by_hit(const Hit& hit);
// A hit of the given strength (always 1) by the cell at stage.cell_index,
// taken, shown, and the end of the game when it is fatal.
int hurt_player(Game& g, int strength);

}  // namespace wray::game
