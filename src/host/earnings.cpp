/*
 * Shows a run's gains, turns them into experience in this game and pays them into the LORD record.
 * The gains live in the shared HostState and are of two kinds: amounts that are added, and current
 * values (sex, horse, fairy, maximum hit points) that are written back whole. load_values
 * therefore has to run before apply_earnings, or the defaults would overwrite the record. Showing
 * and converting only read the gains; apply_earnings clears them, so it comes last.
 */
#include "host/earnings.h"

#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "host/host_link.h"
#include "host/numbers.h"
#include "host/stat_lines.h"
#include "platform/door/door.h"

namespace wray::host {
namespace {

// Adding as unsigned makes an overflow wrap modulo 2^32, where signed overflow would be undefined:
// 2147483647 plus 1 gives -2147483648.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A gain that converts: its label on the conversion screen and its field.
struct ConvertingGain {
  const char* label;
  std::int16_t HostEarnings::*field;  // null for gold, the one 32-bit gain
};

// Table order is screen order: show_conversion prints one row per entry from row 4, so these nine
// fill rows 4 to 12 and a tenth would land on the total at row 13. Experience gained is not listed
// and adds nothing to the total.
constexpr ConvertingGain kConverting[] = {
    {"Forest Fights       : ", &HostEarnings::forest_fights},
    {"Gold                : ", nullptr},
    {"Charm               : ", &HostEarnings::charm},
    {"Children            : ", &HostEarnings::children},
    {"Hit Points          : ", &HostEarnings::hit_points},
    {"Player Fights       : ", &HostEarnings::player_fights},
    {"Attack Strength     : ", &HostEarnings::attack},
    {"Defensive Strength  : ", &HostEarnings::defence},
    {"Gems                : ", &HostEarnings::gems},
};

std::int32_t gain_of(const HostEarnings& gains, const ConvertingGain& g) {
  return g.field ? gains.*(g.field) : gains.gold;
}

// The 16-bit gains arrive widened, so even 32767 gives 65534; only gold is large enough to wrap
// here.
std::int32_t doubled(std::int32_t v) { return wrap_add(v, v); }

// Gains added to a 16-bit field of the record.
struct AddedField {
  std::int16_t HostEarnings::*gain;
  int offset;
};

// The 16-bit amounts only; gold and experience are 32-bit and apply_earnings adds them separately.
constexpr AddedField kAdded[] = {
    {&HostEarnings::forest_fights, lord::kForestFights}, {&HostEarnings::charm, lord::kCharm},
    {&HostEarnings::hit_points, lord::kHitPoints},       {&HostEarnings::player_fights, lord::kPlayerFights},
    {&HostEarnings::attack, lord::kAttack},              {&HostEarnings::defence, lord::kDefence},
    {&HostEarnings::gems, lord::kGems},                  {&HostEarnings::children, lord::kChildren},
};

void at(int row, int column, int colour) {
  door_set_cursor(row, column);
  set_fg(colour);
}

}  // namespace

// Negative gains count against the rest: 3 forest fights, 100 gold and -1 charm give 6 + 200 - 2 =
// 204.
std::int32_t converted_total(const HostEarnings& gains) {
  std::int32_t total = 0;
  for (const ConvertingGain& g : kConverting) total = wrap_add(total, doubled(gain_of(gains, g)));
  return total;
}

// Replaces just the four current values; amounts already gathered in the run stay.
void load_values(HostState& host) {
  HostEarnings& e = host.earnings;
  e.sex = static_cast<std::int8_t>(get_u8(host.player, lord::kSex));
  e.horse = get_i16(host.player, lord::kHorse);
  e.fairy = host.info.fairy ? 1 : 0;
  e.max_hit_points = get_i16(host.player, lord::kMaxHitPoints);
}

void apply_earnings(HostState& host) {
  LordPlayer& p = host.player;
  HostEarnings& e = host.earnings;
  set_i32(p, lord::kExperience, wrap_add(get_i32(p, lord::kExperience), e.experience));
  set_i32(p, lord::kGold, wrap_add(get_i32(p, lord::kGold), e.gold));
  // The mask undoes the sign extension from load_values: a record byte of 200 is held as -56 and
  // goes back as 200.
  set_u8(p, lord::kSex, static_cast<std::uint8_t>(e.sex & 0xFF));
  set_i16(p, lord::kHorse, e.horse);
  host.info.fairy = e.fairy != 0;
  for (const AddedField& f : kAdded) {
    // The sum is formed as int and then narrowed without a clamp, so 32760 plus 10 is stored as
    // -32766.
    set_i16(p, f.offset, static_cast<std::int16_t>(get_i16(p, f.offset) + e.*(f.gain)));
  }
  set_i16(p, lord::kMaxHitPoints, e.max_hit_points);

  // Zeroing the amounts keeps a second call from paying them twice. Maximum hit points is not
  // carried over and becomes 0, so load_values has to run again before another apply_earnings.
  const HostEarnings kept = e;
  e = HostEarnings{};
  e.sex = kept.sex;
  e.horse = kept.horse;
  e.fairy = kept.fairy;
}

std::int32_t show_conversion(const HostEarnings& gains, std::int32_t beginning) {
  clear_rows_from(1);
  set_fg(kLightMagenta);
  talk_rows(463, 1, 1);
  clear_line_at(2, 1);
  separator_line();
  at(3, 1, kLightCyan);
  door_printf("Beginning Experience: `b m`%ld", static_cast<long>(beginning));

  int row = 4;
  for (const ConvertingGain& g : kConverting) {
    const std::int32_t gain = gain_of(gains, g);
    at(row++, 1, kLightMagenta);
    if (g.field) {
      door_printf("%s`b c`%d = %ld Experience", g.label, gain, static_cast<long>(doubled(gain)));
    } else {
      door_printf("%s", g.label);
      set_fg(kLightCyan);
      door_printf("%s = %ld Experience", with_thousands(gain).c_str(),
                  static_cast<long>(doubled(gain)));
    }
  }

  const std::int32_t total = converted_total(gains);
  const std::int32_t now = wrap_add(beginning, total);
  at(13, 1, kLightCyan);
  door_printf("Total Experience Converted: `b m`%ld", static_cast<long>(total));
  at(14, 1, kLightCyan);
  door_printf("Total Experience          : `b m`%ld", static_cast<long>(now));
  return now;
}

// The gains are left as they are, so a second call would add the same total again.
void convert_earnings() {
  set_caller_experience(show_conversion(host_state().earnings, caller_experience()));
  ready_prompt(21, 1);
}

void finish_with_earnings() {
  convert_earnings();
  // Has to follow the conversion, which would otherwise find the amounts zeroed. Outside LORD's
  // module form it does nothing and the gains stay.
  pay_lord_earnings();
  score_list(1);
  quit_game();
}

CallValue show_earnings(CallValue value) {
  const HostEarnings& e = host_state().earnings;
  clear_rows_from(1);
  at(1, 1, kLightCyan);
  door_printf("%s's Earnings for today...", player_alias().c_str());
  door_set_cursor(2, 1);
  separator_line();

  // The counted gains in two columns; gold, with thousands separators, on its own.
  struct StatLine {
    int row, column;
    const char* label;
    int value;
  };
  // The left column skips row 5, which the gold line below fills.
  const StatLine lines[] = {
      {3, 1, "Experience   : ", static_cast<int>(e.experience)},
      {4, 1, "Forest Fights: ", e.forest_fights},
      {6, 1, "Charm        : ", e.charm},
      {7, 1, "Children     : ", e.children},
      {3, 35, "Hit Points        : ", e.hit_points},
      {4, 35, "Player Fights     : ", e.player_fights},
      {5, 35, "Attack Strength   : ", e.attack},
      {6, 35, "Defensive Strength: ", e.defence},
      {7, 35, "Gems              : ", e.gems},
  };
  for (const StatLine& l : lines) stat_at(l.row, l.column, "%s`b c`%d", l.label, l.value);
  stat_number_at(5, 1, "Gold         : ", e.gold);

  at(9, 1, kLightMagenta);
  talk_words(e.sex == lord::kFemale ? 602 : 603);
  at(10, 1, kLightMagenta);
  // Only a horse value of exactly 1 selects the first text, while any nonzero fairy value does.
  talk_words(e.horse == 1 ? 604 : 605);
  at(11, 1, kLightMagenta);
  talk_words(e.fairy != 0 ? 606 : 607);
  ready_prompt(23, 1);
  return next_value(value);
}

}  // namespace wray::host
