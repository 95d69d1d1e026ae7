// The caller's record saved as a visit ends, with each of the save's system
// calls failed in turn: the other players never change, the caller's record
// is the old one or the new one (never a mix), a save that leaves no error
// on the table wrote the new one, a failed one names the players table, and
// the table stays consistent with every player found by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/player_record.h"
#include "data/players.h"
#include "data/tables.h"
#include "data_fixture.h"
#include "platform/door/door.h"
#include "platform/os/system_calls.h"
#include "support/fault_cases.h"

namespace wray {
namespace {

using test::GameFixture;

struct Player {
  std::string alias;
  std::int32_t experience;
  int node, quests;
  bool operator==(const Player& o) const {
    return alias == o.alias && experience == o.experience && node == o.node && quests == o.quests;
  }
};

void PrintTo(const Player& p, std::ostream* os) {
  *os << p.alias << " " << p.experience << " node " << p.node << " quests " << p.quests;
}

void add_player(const Player& p) {
  Table* t = data::tables().players.table;
  ASSERT_EQ(table_append_start(t, 0), 0);
  table_blank(t);
  data::PlayerRecord r;
  r.name = p.alias + " Name";
  r.alias = p.alias;
  r.experience = p.experience;
  r.node = p.node;
  r.quests = p.quests;
  data::write_player(r, data::kPlayerName | data::kPlayerAlias | data::kPlayerExperience | data::kPlayerNode |
                            data::kPlayerQuests);
  ASSERT_EQ(table_append(t), 0);
  ASSERT_EQ(table_flush(t), 0);
}

// The players as the files hold them, read by a handle of their own; the
// check's report and whether each is found by its name.
struct OnDisk {
  std::vector<Player> players;
  std::string check;
  bool all_found = true;
};

OnDisk read_back(const std::string& game) {
  OnDisk d;
  TableSettings s;
  table_lib_init(s);
  s.report_failed_open = false;
  Table* t = table_open(s, game + "players");
  if (!t) {
    d.check = "cannot be opened";
    return d;
  }
  Field *alias = table_field(t, "P_ALIAS"), *exper = table_field(t, "P_EXPER"), *node = table_field(t, "P_NODE"),
        *quests = table_field(t, "P_QUEST"), *name = table_field(t, "P_NAME");
  for (std::int32_t n = 1; n <= table_record_count(t); ++n) {
    table_go(t, n);
    d.players.push_back({test::trimmed(alias), static_cast<std::int32_t>(field_long(exper)),
                         static_cast<int>(field_long(node)), static_cast<int>(field_long(quests))});
  }
  // Every player is found by each key (a search mends a tag that a failed
  // change left marked, as the next visit's would), then the check.
  for (const Player& p : d.players) {
    d.all_found &= lookup_exact_name(t, table_tag(t, "TAG_P_NAME"), name, p.alias + " Name", kNameCompareWidth) ==
                   NameLookup::kFound;
    d.all_found &= lookup_exact_name(t, table_tag(t, "TAG_P_ALIA"), alias, p.alias, kNameCompareWidth) ==
                   NameLookup::kFound;
    table_select_tag(t, table_tag(t, "TAG_P_EXPE"));
    d.all_found &= table_seek_number(t, p.experience) == kTableOk;
  }
  d.check = table_check(t);
  table_lib_close_all(s);
  return d;
}

TEST(InjectedFaults, TheVisitsSaveOfThePlayerFailedAtEachCall) {
  const Player before[] = {{"Alpha", 900, 0, 3}, {"Bravo", 500, 4, 2}, {"Charlie", 70, 0, 1}};
  const Player saved = {"Bravo", 777, 0, 3};
  int cases = 0;
  for (const test::FaultCase& fault : test::kFaultCases) {
    for (int call = 1;; ++call) {
      GameFixture g;
      ASSERT_FALSE(data::open_run_tables(1).failed());
      ASSERT_FALSE(data::open_players().failed());
      for (const Player& p : before) add_player(p);
      door_control().user_name = "Bravo Name";
      ASSERT_TRUE(seek_caller_record());
      data::PlayerRecord r;
      r.experience = saved.experience;
      r.quests = saved.quests;
      data::write_player(r, data::kPlayerExperience | data::kPlayerQuests);
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call);
      bool reached = false;
      {
        os::FaultInjection injection({call, fault.kind, fault.err});
        save_caller_record(0);
        reached = injection.injected();
      }
      const TableResult result = table_result(data::tables().players.table);
      data::reset_tables();
      const OnDisk d = read_back(g.game);
      ASSERT_EQ(d.players.size(), 3u) << where;
      EXPECT_EQ(d.players[0], before[0]) << where;
      EXPECT_EQ(d.players[2], before[2]) << where;
      if (!result.failed()) {
        EXPECT_EQ(d.players[1], saved) << where << ": no error, yet not saved";
      } else {
        EXPECT_NE(result.file.find("players"), std::string::npos) << where << ": " << result.file;
        EXPECT_TRUE(d.players[1] == before[1] || d.players[1] == saved) << where << ": torn";
      }
      if (fault.retried()) {
        EXPECT_FALSE(result.failed()) << where << ": not retried";
      }
      EXPECT_EQ(d.check, "") << where;
      EXPECT_TRUE(d.all_found) << where << ": a player is not found by name";
      if (!reached) break;
      ++cases;
      if (testing::Test::HasFailure()) break;
    }
  }
  std::printf("player save: %d injected cases\n", cases);
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace wray
