// What a game won of LORD's statistics: converted, applied to the LORD
// record, shown; and the numbers with thousands separators.
#include <gtest/gtest.h>

#include <string>

#include "frame/modules.h"
#include "frame/run_values.h"
#include "host/earnings.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "host/numbers.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

namespace lord = host::lord;
using host::HostEarnings;

TEST(Thousands, CommasBetweenGroupsOfThree) {
  // Groups are counted from the right and the sign takes no part in them, so -999 stays without a
  // comma while -1234 gets one. The smallest 32-bit value is spelled -2147483647 - 1 because
  // 2147483648 does not fit an int; it is also the one value whose negation overflows.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"},           {7, "7"},           {999, "999"},         {1000, "1,000"},
      {1234567, "1,234,567"}, {-1234, "-1,234"}, {-999, "-999"},   {100000, "100,000"},
      {2147483647, "2,147,483,647"}, {-2147483647 - 1, "-2,147,483,648"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(host::with_thousands(value), text) << value;
}

// The total is twice the sum of the converting fields: (10 + 1000) * 2 = 2020. A loss counts as
// well, so charm at -5 takes 10 off and leaves 2010.
TEST(Earnings, EachConvertingGainCountsTwice) {
  HostEarnings e;
  e.forest_fights = 10;
  e.gold = 1000;
  EXPECT_EQ(host::converted_total(e), 2020);
  e.charm = -5;
  EXPECT_EQ(host::converted_total(e), 2010);
  e.experience = 500;  // not converted
  e.sex = 5;
  e.horse = 1;
  e.max_hit_points = 80;
  EXPECT_EQ(host::converted_total(e), 2010);
  // The other converting fields, each with a different value: 1 + 2 + 3 + 4 + 5 + 6 = 21, doubled
  // 42.
  HostEarnings all;
  all.children = 1, all.hit_points = 2, all.player_fights = 3, all.attack = 4, all.defence = 5, all.gems = 6;
  EXPECT_EQ(host::converted_total(all), 42);
}

// load_values copies current values of the record into the earnings, and apply_earnings later
// writes them back as they stand. Gains such as gold are added to the record instead: 50 + 1000 =
// 1050.
TEST(Earnings, LoadvalsThenEarningsApplyTheGainsToTheLordRecord) {
  host::HostState host;
  host.player = make_player({"Dan", 5, 100}, 3);
  set_i16(host.player, lord::kHorse, 0);
  set_i16(host.player, lord::kMaxHitPoints, 60);
  set_i32(host.player, lord::kGold, 50);
  set_i16(host.player, lord::kForestFights, 2);
  host.info.fairy = true;
  host::load_values(host);
  EXPECT_EQ(host.earnings.sex, 5);
  EXPECT_EQ(host.earnings.max_hit_points, 60);
  EXPECT_EQ(host.earnings.fairy, 1);

  // apply_earnings changes the record in place, so the gems need a copy of the old value to
  // compare with.
  host::LordPlayer before = host.player;
  host.earnings.forest_fights = 10;
  host.earnings.gold = 1000;
  host.earnings.experience = 7;
  host.earnings.horse = 1;
  host.earnings.sex = 0;
  host.earnings.fairy = 0;
  // A new value, not a gain: the record ends at 75, not at 60 + 75.
  host.earnings.max_hit_points = 75;
  host.earnings.gems = -1;
  host::apply_earnings(host);
  EXPECT_EQ(get_i16(host.player, lord::kForestFights), 12);
  EXPECT_EQ(get_i32(host.player, lord::kGold), 1050);
  EXPECT_EQ(get_i32(host.player, lord::kExperience), 107);
  EXPECT_EQ(get_i16(host.player, lord::kHorse), 1);
  EXPECT_EQ(get_u8(host.player, lord::kSex), 0);
  EXPECT_EQ(get_i16(host.player, lord::kMaxHitPoints), 75);
  EXPECT_EQ(get_i16(host.player, lord::kGems), get_i16(before, lord::kGems) - 1);
  EXPECT_FALSE(host.info.fairy);
  // Cleared, except the three current values.
  EXPECT_EQ(host.earnings.gold, 0);
  EXPECT_EQ(host.earnings.forest_fights, 0);
  // Zeroed along with the gains, although load_values had filled it from the record.
  EXPECT_EQ(host.earnings.max_hit_points, 0);
  EXPECT_EQ(host.earnings.horse, 1);
  EXPECT_EQ(host.earnings.sex, 0);
}

class EarningsScreenTest : public HostTest {};

TEST_F(EarningsScreenTest, TheConversionScreen) {
  HostEarnings e;
  e.forest_fights = 10;
  e.gold = 1000;
  e.charm = -5;
  std::int32_t now = 0;
  // run reports whether the game ended inside the call, nullopt meaning it did not, so the
  // function's own result leaves through the captured variable.
  ASSERT_EQ(run([&] { now = host::show_conversion(e, 500); }), std::nullopt);
  EXPECT_EQ(now, 2510);
  EXPECT_EQ(door->row(3), "Beginning Experience: 500");
  EXPECT_EQ(door->row(4), "Forest Fights       : 10 = 20 Experience");
  // The amount is shown with separators, the experience it gives without.
  EXPECT_EQ(door->row(5), "Gold                : 1,000 = 2000 Experience");
  // Counting columns from 1, the amount starts at 23, after the padded label, the colon and a
  // space.
  EXPECT_EQ(door->attr_at(5, 23), 11);
  EXPECT_EQ(door->row(6), "Charm               : -5 = -10 Experience");
  EXPECT_EQ(door->row(12), "Gems                : 0 = 0 Experience");
  EXPECT_EQ(door->row(13), "Total Experience Converted: 2010");
  EXPECT_EQ(door->row(14), "Total Experience          : 2510");
  EXPECT_EQ(door->attr_at(14, 29), 13);
}

// Outside the LORD form the call leaves both the record and the earnings alone, so the same 10
// gold is still there for the second call to pay.
TEST_F(EarningsScreenTest, EarningsWordsActOnlyInTheLordForm) {
  host::HostState& host = host::host_state();
  host.player = make_player({"Dan"}, 1);
  host.earnings.gold = 10;
  const host::LordPlayer before = host.player;
  run_values().igm_mode = false;
  host::pay_lord_earnings();
  EXPECT_EQ(host.player.bytes, before.bytes);
  EXPECT_EQ(host.earnings.gold, 10);
  run_values().igm_mode = true;
  host::pay_lord_earnings();
  EXPECT_EQ(get_i32(host.player, lord::kGold), get_i32(before, lord::kGold) + 10);
}

TEST_F(EarningsScreenTest, TheEarningsOfToday) {
  HostEarnings& e = host::host_state().earnings;
  e.experience = 70000;
  e.gold = 1234567;
  e.gems = 3;
  // Queued before the run, so that the key is there when the screen asks for one.
  door->line().keys("y");
  CallValue result = 0;
  ASSERT_EQ(run([&] { result = host::show_earnings(41); }), std::nullopt);
  // The argument comes back raised by one.
  EXPECT_EQ(result, 42);
  // Each row holds two columns, so the checks cut out the part they are about.
  EXPECT_EQ(door->row(3).substr(0, 20), "Experience   : 70000");
  EXPECT_EQ(door->row(5).substr(0, 24), "Gold         : 1,234,567");
  EXPECT_EQ(door->row(7).substr(34), "Gems              : 3");
}

TEST_F(EarningsScreenTest, TheEndOfAGameChangesTheLordRecordOnlyInTheLordForm) {
  for (bool igm : {true, false}) {
    SCOPED_TRACE(igm);
    // Each pass ends the game, so the next one starts on a fresh door; the record and earnings are
    // set anew as well, since the host state is shared.
    restart_door();
    run_values().igm_mode = igm;
    host::HostState& host = host::host_state();
    host.player = make_player({"Dan"}, 2);
    const std::int32_t gold = get_i32(host.player, lord::kGold);
    host.earnings = {};
    host.earnings.gold = 1000;
    host.earnings.forest_fights = 10;
    door->line().keys("yyyy  ");
    EXPECT_TRUE(run([] { host::finish_with_earnings(); }).has_value());  // the game is over
    EXPECT_EQ(get_i32(host.player, lord::kGold), igm ? gold + 1000 : gold);
    // Paying clears the gold gain; without the LORD form it stays at 1000.
    EXPECT_EQ(host.earnings.gold, igm ? 0 : 1000);
  }
}

}  // namespace
}  // namespace wray::test
