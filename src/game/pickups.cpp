// The items a player picks up: gold, the pirate's draw, gems, strength,
// experience, the fairy and the skeleton. The run's gains they change are
// the host earnings, applied when the game ends.
#include <cstdint>

#include "frame/modules.h"
#include "data/news.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "game/encounters.h"
#include "game/message_lines.h"
#include "game/panel.h"
#include "game/quests.h"
#include "game/random.h"
#include "host/earnings.h"
#include "host/host_state.h"
#include "host/numbers.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

using What = Pickup::What;

host::HostEarnings& gains() { return host::host_state().earnings; }

// Item messages cycle through four colours: the colour of this one.
int next_pickup_colour(Game& g) {
  static constexpr int kColours[] = {kLightCyan, kLightMagenta, kWhite, kLightRed};
  int& step = g.run.pickup_colour;
  if (step < 1 || step > 4) step = 1;
  const int colour = kColours[step - 1];
  step = step % 4 + 1;
  return colour;
}

// The Bloody Hook draws until he finds something to take; the sixth case
// always applies and takes all the gold.
Pickup pirate() {
  host::HostEarnings& e = gains();
  reseed_random();
  for (;;) {
    switch (random_upto(6)) {
      case 1:
        if (e.gems < 1) continue;
        --e.gems;
        return {What::kHookTakesGem};
      case 2:
        if (e.attack < 1) continue;
        --e.attack;
        return {What::kHookTakesAttack};
      case 3:
        if (e.defence < 1) continue;
        --e.defence;
        return {What::kHookTakesDefence};
      case 4:
        if (e.charm < 5) continue;
        e.charm -= 5;
        return {What::kHookTakesCharm};
      case 5:
        if (e.gold < 10) continue;
        e.gold -= 10;
        return {What::kHookTakesGold, 10};
      default:
        e.gold = 0;
        return {What::kHookTakesAll};
    }
  }
}

Pickup strength() {
  reseed_random();
  if (random_upto(2) == 1) return {What::kAttack, ++gains().attack};
  return {What::kDefence, ++gains().defence};
}

Pickup experience() {
  constexpr std::int32_t kFound = 5;
  add_experience(kFound, 0);
  return {What::kExperience, kFound};
}

// A fairy met while one is already with the player plays a trick, which
// ends after its waits; else the player gains one.
Pickup fairy() {
  std::int16_t& fairy = gains().fairy;
  if (fairy != 0) return {What::kFairyTrick};
  fairy = 1;
  return {What::kFairyJoins};
}

// The trick's end, drawn when its waits are over: the fairy may be lost.
Pickup end_fairy_trick() {
  reseed_random();
  if (random_upto(2) == 1) return {What::kFairyStays};
  gains().fairy = 0;
  return {What::kFairyLost};
}

}  // namespace

Pickup take_pickup(int kind) {
  switch (kind) {
    case 2: return {What::kGold, take_gold_reward(kGoldBag)};
    case 3: return pirate();
    case 4: return {What::kGem, ++gains().gems};
    case 5: return strength();
    case 6: return experience();
    case 7: return fairy();
    default: return {What::kSkeleton};
  }
}

namespace {

// The items' lines, from row 18 down.
constexpr MessageLine kHookTakesGem[] = {{kSameColour, 18, 422}};
constexpr MessageLine kHookTakesAttack[] = {{kSameColour, 18, 423}};
constexpr MessageLine kHookTakesDefence[] = {{kSameColour, 18, 424}};
constexpr MessageLine kHookTakesAll[] = {
    {kLightMagenta, 18, 0, Wait::kNone,
     "\"So yer tryin' to steal me gold, are ye?\" bellows the Pirate."}};
constexpr MessageLine kHookVanishes[] = {
    {kSameColour, 19, 0, Wait::kNone, "The Bloody Hook snatches all your gold and disappears."}};
constexpr MessageLine kGemFound[] = {{kSameColour, 18, 427}};
constexpr MessageLine kAttackFound[] = {{kSameColour, 18, 428}};
constexpr MessageLine kDefenceFound[] = {{kSameColour, 18, 429}};
constexpr MessageLine kExperienceFound[] = {{kSameColour, 18, 430}};
constexpr MessageLine kFairyJoins[] = {{kMagenta, 18, 438}};
constexpr MessageLine kFairyTrick[] = {{kMagenta, 18, 431, Wait::kLongDots},
                                       {kSameColour, 19, 432, Wait::kDots},
                                       {kSameColour, 20, 433, Wait::kKey},
                                       {kLightRed, 21, 434, Wait::kKey},
                                       {kLightRed, 22, 435}};
constexpr MessageLine kFairyStays[] = {{kSameColour, 23, 436}};
constexpr MessageLine kFairyLost[] = {{kSameColour, 23, 437}};
constexpr MessageLine kSkeletonGobbles[] = {{kSameColour, 20, 439}};

}  // namespace

void show_pickup(const Pickup& p) {
  switch (p.what) {
    case What::kGold: show_gold_reward(kGoldBag, p.amount); break;
    case What::kHookTakesGem: show_lines(kHookTakesGem); break;
    case What::kHookTakesAttack: show_lines(kHookTakesAttack); break;
    case What::kHookTakesDefence: show_lines(kHookTakesDefence); break;
    case What::kHookTakesCharm:
      door_set_cursor(17, 1);
      door_printf("The Bloody Hook steals 5 charm!");
      break;
    case What::kHookTakesGold:
      door_set_cursor(17, 1);
      talk_words(595);
      door_printf("%ld gold coins!", static_cast<long>(p.amount));
      show_gold();
      break;
    case What::kHookTakesAll:
      show_lines(kHookTakesAll);
      show_gold();
      show_lines(kHookVanishes);
      break;
    case What::kGem:
      show_lines(kGemFound);
      door_printf("%d", static_cast<int>(p.amount));
      break;
    case What::kAttack:
    case What::kDefence:
      show_lines(p.what == What::kAttack ? kAttackFound : kDefenceFound);
      door_printf("%d.", static_cast<int>(p.amount));
      break;
    case What::kExperience:
      show_experience();
      show_lines(kExperienceFound);
      door_printf("%ld for a total of ", static_cast<long>(p.amount));
      door_printf("%s", host::with_thousands(caller_experience()).c_str());
      break;
    case What::kFairyJoins: show_lines(kFairyJoins); break;
    case What::kFairyTrick: show_lines(kFairyTrick); break;
    case What::kFairyStays: show_lines(kFairyStays); break;
    case What::kFairyLost: show_lines(kFairyLost); break;
    case What::kSkeleton:
      show_lines(kSkeletonGobbles);
      ready_prompt(21, 1);
      break;
  }
}

namespace {

// The skeleton's end of the game, once its prompt is answered.
[[noreturn]] void end_by_skeleton() {
  news_line_printf("`m`%s `b m`was gobbled by a `gy`Skeleton `b m`in the `b c`Cemetery.",
                   player_alias().c_str());
  host::finish_with_earnings();
}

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

// What taking a letter did, for the screen to show.
struct LetterTaken {
  int slot = 0;  // 0: the cell gave no letter
  unsigned char letter = 0;
  bool out_of_order = false;
  bool name_complete = false;  // the eighth in order: the name bonus
  std::int32_t experience_after_letter = 0;
};

LetterTaken take_letter_state(Game& g, MapCell& cell) {
  StageState& s = g.stage;
  LetterTaken t;
  if (cell.state == kCellUsedUp) return t;
  t.slot = letter_slot(s, cell.symbol);
  if (t.slot == 0) return t;  // not a letter of the name
  if (t.slot == s.letter_order + 1 && s.letter_order < kLettersOutOfOrder) ++s.letter_order;
  else s.letter_order = kLettersOutOfOrder;
  s.letter_taken[t.slot - 1] = true;
  t.letter = cell.symbol;
  t.out_of_order = s.letter_order == kLettersOutOfOrder;
  add_experience(kLetterExperience, 0);
  t.experience_after_letter = caller_experience();
  cell.state = kCellUsedUp;
  t.name_complete = s.letter_order == kLettersInOrder;
  if (t.name_complete) add_experience(kNameBonus, 0);
  return t;
}

void show_letter(const LetterTaken& t) {
  door_set_cursor(kLetterRow, kLetterCol + t.slot);
  set_fg(t.out_of_order ? kRed : kLightCyan);
  door_putch(static_cast<char>(t.letter));
  show_experience(t.experience_after_letter);
  if (t.name_complete) {
    set_fg(kYellow);
    set_bg(kDarkGrey);
    talk_rows(228, 17, 1);
    door_printf("%d", static_cast<int>(kNameBonus));
    set_bg(kBlack);
    show_experience();
    any_key();
  }
  show_experience();
  show_gold();
}

}  // namespace

void take_letter(Game& g, MapCell& cell) {
  const LetterTaken t = take_letter_state(g, cell);
  if (t.slot != 0) show_letter(t);
}

void pickup_item(Game& g, int kind) {
  if (kind < 2 || kind > 8) return;
  const int colour = next_pickup_colour(g);
  const Pickup p = take_pickup(kind);
  set_fg(colour);
  clear_rows_from(18);
  clear_line_at(17, 1);
  show_pickup(p);
  if (p.what == What::kFairyTrick) show_pickup(end_fairy_trick());
  if (p.what == What::kSkeleton) end_by_skeleton();
}

}  // namespace wray::game
