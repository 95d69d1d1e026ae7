// The items a player picks up: gold, the pirate's draw, gems, strength,
// experience, the fairy and the skeleton. The run's gains they change are
// the host earnings, applied when the game ends.
#include <cstdint>

#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "frame/ticks.h"
#include "app/visit.h"
#include "game/encounters.h"
#include "game/panel.h"
#include "game/quests.h"
#include "game/random.h"
#include "host/earnings.h"
#include "host/host_state.h"
#include "host/numbers.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

host::HostEarnings& gains() { return host::host_state().earnings; }

// Item messages cycle through four colours.
void next_pickup_colour(Game& g) {
  static constexpr int kColours[] = {kLightCyan, kLightMagenta, kWhite, kLightRed};
  int& step = g.run.pickup_colour;
  if (step < 1 || step > 4) step = 1;
  set_fg(kColours[step - 1]);
  step = step % 4 + 1;
}

// The rows an item's numbered texts go to, one below the other from row 18.
struct MessageRows {
  int row = 18;
  void text(std::int32_t number) { talk_rows(number, row++, 1); }
};

void gold_bag(Game& g, MessageRows&) { gold_reward(g, kGoldBag); }

// The Bloody Hook draws until he finds something to take; the sixth case
// always applies and takes all the gold.
void pirate(Game&, MessageRows& m) {
  host::HostEarnings& e = gains();
  reseed_random();
  for (;;) {
    switch (random_upto(6)) {
      case 1:
        if (e.gems < 1) continue;
        m.text(422);
        --e.gems;
        return;
      case 2:
        if (e.attack < 1) continue;
        m.text(423);
        --e.attack;
        return;
      case 3:
        if (e.defence < 1) continue;
        m.text(424);
        --e.defence;
        return;
      case 4:
        if (e.charm < 5) continue;
        e.charm -= 5;
        door_set_cursor(17, 1);
        door_printf("The Bloody Hook steals 5 charm!");
        return;
      case 5:
        if (e.gold < 10) continue;
        e.gold -= 10;
        door_set_cursor(17, 1);
        talk_words(595);
        door_printf("%ld gold coins!", 10L);
        show_gold();
        return;
      default:
        set_fg(kLightMagenta);
        clear_line_at(18, 1);
        door_printf("\"So yer tryin' to steal me gold, are ye?\" bellows the Pirate.");
        e.gold = 0;
        show_gold();
        clear_line_at(19, 1);
        door_printf("The Bloody Hook snatches all your gold and disappears.");
        return;
    }
  }
}

void gem(Game&, MessageRows& m) {
  ++gains().gems;
  m.text(427);
  door_printf("%d", gains().gems);
}

void strength(Game&, MessageRows& m) {
  reseed_random();
  if (random_upto(2) == 1) {
    ++gains().attack;
    m.text(428);
    door_printf("%d.", gains().attack);
  } else {
    ++gains().defence;
    m.text(429);
    door_printf("%d.", gains().defence);
  }
}

void experience(Game&, MessageRows& m) {
  constexpr std::int32_t kFound = 5;
  add_experience(kFound, 1);
  m.text(430);
  door_printf("%ld for a total of ", static_cast<long>(kFound));
  door_printf("%s", host::with_thousands(caller_experience()).c_str());
}

// A fairy met while one is already with the player plays a trick that may
// cost it; else the player gains one.
void fairy(Game&, MessageRows& m) {
  std::int16_t& fairy = gains().fairy;
  set_fg(kMagenta);
  if (fairy == 0) {
    m.text(438);
    fairy = 1;
    return;
  }
  m.text(431);
  dot_pause(5);
  m.text(432);
  dot_pause(3);
  m.text(433);
  any_key();
  set_fg(kLightRed);
  m.text(434);
  any_key();
  set_fg(kLightRed);
  m.text(435);
  reseed_random();
  if (random_upto(2) == 1) {
    m.text(436);
  } else {
    m.text(437);
    fairy = 0;
  }
}

void skeleton(Game&, MessageRows&) {
  talk_rows(439, 20, 1);
  ready_prompt(21, 1);
  news_line_printf("`m`%s `b m`was gobbled by a `gy`Skeleton `b m`in the `b c`Cemetery.",
                   player_alias().c_str());
  host::finish_with_earnings();
}

using ItemEffect = void (*)(Game& g, MessageRows& m);

// Item kinds 2 to 8, in order.
constexpr ItemEffect kItems[] = {gold_bag, pirate, gem, strength, experience, fairy, skeleton};

constexpr int kLettersInOrder = 8;
constexpr int kLettersOutOfOrder = 9;
constexpr std::int32_t kLetterExperience = 20;
constexpr std::int32_t kNameBonus = 25;

// The slot (1 to 8) of ROZAZUDA a letter fills: the next in order when it
// is that letter, else the first of its slots still free, else its last.
int letter_slot(const StageState& s, unsigned char letter) {
  const int next = s.letter_order + 1;
  if (next <= kLettersInOrder && kRescueName[next - 1] == letter) return next;
  int last = 0;
  for (int slot = 1; slot <= kLettersInOrder; ++slot) {
    if (kRescueName[slot - 1] != letter) continue;
    if (!s.letter_taken[slot - 1]) return slot;
    last = slot;
  }
  return last;
}

}  // namespace

void take_letter(Game& g, MapCell& cell) {
  StageState& s = g.stage;
  if (cell.state == kCellUsedUp) return;
  const int slot = letter_slot(s, cell.symbol);
  if (slot == 0) return;  // not a letter of the name
  if (slot == s.letter_order + 1 && s.letter_order < kLettersOutOfOrder) ++s.letter_order;
  else s.letter_order = kLettersOutOfOrder;
  s.letter_taken[slot - 1] = true;
  door_set_cursor(kLetterRow, kLetterCol + slot);
  set_fg(s.letter_order == kLettersOutOfOrder ? kRed : kLightCyan);
  door_putch(static_cast<char>(cell.symbol));
  add_experience(kLetterExperience, 1);
  cell.state = kCellUsedUp;
  if (s.letter_order == kLettersInOrder) {
    set_fg(kYellow);
    set_bg(kDarkGrey);
    talk_rows(228, 17, 1);
    door_printf("%d", static_cast<int>(kNameBonus));
    set_bg(kBlack);
    add_experience(kNameBonus, 1);
    any_key();
  }
  show_experience();
  show_gold();
}

void pickup_item(Game& g, int kind) {
  if (kind < 2 || kind > 8) return;
  next_pickup_colour(g);
  clear_rows_from(18);
  clear_line_at(17, 1);
  MessageRows rows;
  kItems[kind - 2](g, rows);
}

}  // namespace wray::game
