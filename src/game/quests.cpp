// Stage loading from the quest table, and the rewards of a won quest.
#include "game/quests.h"

#include <string>

#include "data/news.h"
#include "data/players.h"
#include "data/player_record.h"
#include "data/tables.h"
#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "frame/ticks.h"
#include "game/map.h"
#include "game/hazards.h"
#include "game/map_draw.h"
#include "game/map_view.h"
#include "game/news_lines.h"
#include "game/panel.h"
#include "game/play.h"
#include "game/random.h"
#include "game/roaming.h"
#include "host/earnings.h"
#include "host/host_state.h"
#include "platform/door/door.h"
#include "platform/invariant.h"
#include "platform/os/text.h"

namespace wray::game {
namespace {

// The visit ends when the quest table is missing or a record is broken.
constexpr int kExitBrokenQuest = 1;

// One record of the quest table, read with the table open read-only.
struct QuestRecord {
  bool opened = false;
  std::string item, zones, links, name;
  int art = 0;
  long number = 0;
};

// A missing field reads as empty text, and a longer memo is cut to kMapTextBytes.
std::string memo_of(Field* field) {
  if (!field) return "";
  std::string text = field_memo(field);
  if (text.size() > static_cast<std::size_t>(kMapTextBytes)) text.resize(kMapTextBytes);
  return text;
}

// A table error stops the run (reported by table_failure); a table that is
// not there leaves the record unopened.
Outcome read_quest_record(int number, bool quest_level, QuestRecord& r) {
  r = QuestRecord{};
  TableSettings& settings = data::tables().settings;
  // The settings belong to the shared data::tables(), so read-only holds for this one open and is
  // put back before any return below.
  const bool was_read_only = settings.open_read_only;
  settings.open_read_only = true;
  TableResult opened;
  Table* t = table_open(settings, build_path("quest", kGameDir), &opened);
  settings.open_read_only = was_read_only;
  // The error test comes before the null test: an error stops the run, while a null table without
  // one returns done with `opened` still false.
  if (Outcome o = data::table_failure(opened); o.failed()) return o;
  if (!t) return Outcome::done();
  r.opened = true;
  Field* item = table_field(t, "d_item");
  Field* zones = table_field(t, "d_quest");
  Field* links = table_field(t, "d_zap");
  Field* name = table_field(t, "d_qname");
  Field* art = table_field(t, "d_art");
  Field* questnum = table_field(t, "d_questnum");
  table_select_tag(t, table_tag(t, "d_questnum"));
  table_top(t);
  table_top(t);
  // The seek uses the d_questnum tag. When it fails, the first record in that order is read, so
  // its number may not be the one asked for.
  if (table_seek_number(t, number) != kTableOk) table_top(t);
  r.item = memo_of(item);
  // For the entry and bonus levels zones and links stay empty, even if the record holds text
  // there.
  if (quest_level) {
    r.zones = memo_of(zones);
    r.links = memo_of(links);
  }
  r.name = name ? os::trim_blanks(std::string(field_str(name)).substr(0, kQuestNameChars)) : "";
  r.art = art ? field_int(art) : 0;
  // The record's own number goes into the stage and the fault message; after a failed seek it can
  // differ from the requested one.
  r.number = questnum ? field_long(questnum) : number;
  table_close(t);
  return Outcome::done();
}

// The caller sees only a general message; the exact reason goes to the console and the door log.
// load_stage passes the returned stop up unchanged.
Outcome stage_broken(const std::string& why) {
  door_printf("\n\rThis part of the Murkdelve cannot be entered today. Please tell the sysop.\n\r");
  console_printf("%s\n", why.c_str());
  door_log_write(why + "; visit ended.");
  return Outcome::stop(kExitBrokenQuest);
}

// random_upto starts at 1, so each base is one below its first record: the entry level draws 90 +
// 1 to 90 + 7, and a stage that is neither entry nor quest draws 50 + 1 to 50 + 4.
int choose_quest_number(int stage) {
  reseed_random();
  switch (stage) {
    case kStageEntry: return random_upto(kEntryMaps) + kEntryMapBase;
    case kStageQuest: {
      // Privilege level 1 and above gets this record whatever the player's own current_quest says.
      if (privilege_level() >= 1) return kPrivilegedQuest;
      return data::players_open() ? data::read_player().current_quest : 1;
    }
    default: return random_upto(kBonusMaps) + kBonusMapBase;
  }
}

// Array order matters: place_items reseeds on each call, so symbols placed within one second draw
// the same cells, and a later one passes over those already filled. A negative count is replaced
// by the earned roots: {3, 12, -1} with 2 roots asks for two, with 0 for none.
template <std::size_t N>
void place_all(Game& g, const Placement (&items)[N]) {
  for (const Placement& p : items) {
    const int count = p.count < 0 ? g.run.mandragora_roots : p.count;
    place_items(g, p.symbol, p.colour, count);
  }
}

// The cell a stage is entered on: the caller's first step from the quest
// level's entrance, the bonus level's start square.
int entrance_cell_of(int stage, int width) {
  // The -1 for the entry level matches no cell place_items can draw, so no cell is kept free
  // there; its start is drawn after the items are down.
  switch (stage) {
    case kStageQuest: return screen_to_index(kEntranceRow, kEntranceCol + 1, width);
    case kStageBonus: return screen_to_index(kEntranceRow, kBonusStartCol, width);
    default: return -1;
  }
}

void set_start_position(Game& g, int stage) {
  StageState& s = g.stage;
  s.pos_row = s.prev_row = kEntranceRow;
  if (stage == kStageEntry) {
    // Putting one blank on a blank cell changes no symbol; the call serves to draw a random free
    // cell, whose index becomes the start.
    const int index = place_items(g, kBlank, kWhite, 1);
    const ScreenPos p = index_to_screen(index, s.map.width);
    s.pos_row = s.prev_row = p.row;
    s.pos_col = s.prev_col = p.col;
  } else if (stage == kStageQuest) {
    s.pos_col = s.prev_col = kEntranceCol;
  } else {
    s.pos_col = s.prev_col = kBonusStartCol;
  }
}

}  // namespace

// Only g.stage is replaced; g.run carries over, so the roots earned earlier can be placed here.
// The record is checked before read_map uses it, and the items are down before the entry level's
// start is drawn among the blanks left.
Outcome load_stage(Game& g, int stage) {
  const int number = choose_quest_number(stage);
  const bool quest_level = stage == kStageQuest;
  // Cleared before the read, so a failed load leaves an empty stage and not the previous map.
  g.stage = StageState{};

  QuestRecord r;
  if (Outcome o = read_quest_record(number, quest_level, r); o.failed()) return o;
  if (!r.opened) return stage_broken("The quest table " + build_path("quest", kGameDir) + " cannot be opened");
  const MapTexts texts{r.item, r.zones, r.links};
  const std::string fault = map_record_fault(texts);
  if (!fault.empty()) return stage_broken("Quest record " + std::to_string(r.number) + " is broken: " + fault);

  g.stage.quest_number = static_cast<int>(r.number);
  g.stage.map = read_map(texts, quest_level, r.art);
  WRAY_INVARIANT(map_fault(g.stage.map, quest_level));
  g.stage.quest_name = r.name;
  // Must be set before place_all, because place_items reads it to keep that cell free.
  g.stage.entrance_cell = entrance_cell_of(stage, g.stage.map.width);

  switch (stage) {
    case kStageEntry: place_all(g, kEntryItems); break;
    case kStageQuest: place_all(g, kQuestItems); break;
    default:
      place_all(g, kBonusItems);
      // place_items moved cell_index to the cells it drew; this puts it back on the start square.
      g.stage.cell_index = g.stage.entrance_cell;
      break;
  }
  set_start_position(g, stage);
  redraw_game(g);
  return Outcome::done();
}

// Adds the gold to the earnings without showing it. A bag gives 6 to 10 (1 to 5, plus 5), a rescue
// 51 to 240, and a chest or any other kind 51 to 200.
std::int32_t take_gold_reward(int kind) {
  reseed_random();
  std::int32_t gold = 0;
  switch (kind) {
    case kGoldBag: gold = random_upto(5) + 5; break;
    case kGoldRescue: gold = random_upto(190) + 50; break;
    default: gold = random_upto(150) + 50; break;
  }
  host::host_state().earnings.gold += gold;
  return gold;
}

void show_gold_reward(int kind, std::int32_t gold) {
  const long shown = gold;
  switch (kind) {
    case kGoldBag: door_printf("You just picked up a bag with %ld gold coins.", shown); break;
    case kGoldRescue: door_printf("The Wraylen hands you a reward of %ld gold coins.", shown); break;
    default: door_printf("The Treasure Chest is filled with %ld gold coins.", shown); break;
  }
  show_gold();
}

void gold_reward(Game&, int kind) { show_gold_reward(kind, take_gold_reward(kind)); }

// Both sums use unsigned 32-bit arithmetic, so an overflow wraps instead of being undefined:
// 2147483647 + 1 becomes -2147483648.
void add_experience(std::int32_t amount, int refresh) {
  set_caller_experience(static_cast<std::int32_t>(static_cast<std::uint32_t>(caller_experience()) +
                                                  static_cast<std::uint32_t>(amount)));
  std::int32_t& gained = host::host_state().earnings.experience;
  gained = static_cast<std::int32_t>(static_cast<std::uint32_t>(gained) + static_cast<std::uint32_t>(amount));
  if (refresh == 1) show_experience();
}

namespace {

constexpr std::int32_t kWinExperience = 50;

void won_chest(Game& g) {
  const std::string& alias = visit_state().player_alias;
  door_printf("You have opened the treasure chest and gained %ld experience!",
              static_cast<long>(kWinExperience));
  add_experience(kWinExperience, 1);
  clear_line_at(18, 1);
  gold_reward(g, kGoldChest);
  news_line_printf("`b m`%s  `b c`opened the `b r`Treasure Chest `b c`at `b m`%s.", alias.c_str(),
                   g.stage.quest_name.c_str());
  if (run_values().igm_mode) win_host_news(1);
}

// In igm_mode a draw of 3 out of 3 rescues the lost child whatever the sex; otherwise sex 1 picks
// one captive and any other value the other. The experience named in the messages was already
// added by quest_won, so none is added here.
void won_captive(Game& g) {
  const std::string& alias = visit_state().player_alias;
  const char* quest = g.stage.quest_name.c_str();
  const int sex = data::read_player().sex;
  const long xp = kWinExperience;
  if (run_values().igm_mode) {
    reseed_random();
    if (random_upto(3) == 3) {
      door_printf("You have rescued a lost child and gained %ld experience!", xp);
      talk_rows(402, 18, 1);
      dot_pause(4);
      talk_rows(403, 19, 1);
      host::host_state().earnings.children += 1;
      any_key();
      win_host_news(2);
      news_line_printf("`b m`%s `b c`rescued a `b r`Lost Child `b c`in `b m`%s.", alias.c_str(), quest);
    } else if (sex == 1) {
      door_printf("You have rescued Violet and gained %ld experience!", xp);
      win_host_news(3);
      news_line_printf("`b r`Violet `b c`was rescued by `b m`%s `b c`at `b m`%s.", alias.c_str(), quest);
    } else {
      door_printf("You have rescued Seth and gained %ld experience!", xp);
      win_host_news(4);
      news_line_printf("`b m`%s `b c`traversed `b m`%s `b c`and rescued `b r`Seth.", alias.c_str(), quest);
    }
  } else if (sex == 1) {
    door_printf("You have rescued RozaZuda and gained %ld experience!", xp);
    news_line_printf("`b r`RozaZuda `b c`was rescued by `b m`%s `b c`at `b m`%s.", alias.c_str(), quest);
  } else {
    door_printf("You have rescued Davuzer and gained %ld experience!", xp);
    news_line_printf("`b m`%s `b c`traversed `b m`%s `b c`and rescued `b r`Davuzer.", alias.c_str(), quest);
  }
  clear_line_at(20, 1);
  gold_reward(g, kGoldRescue);
}

}  // namespace

// Any kind other than kWonChest counts as a captive. The kind's own reward is paid before the
// panel lines are drawn and the map squares erased.
void quest_won(Game& g, int kind) {
  add_experience(kWinExperience, 1);
  set_fg(kWhite);
  clear_line_at(17, 1);
  if (kind == kWonChest) {
    won_chest(g);
  } else {
    won_captive(g);
  }
  clear_line_at(19, 1);
  panel_lines(g);
  show_potions(g);
  set_fg(kYellow);
  StageState& s = g.stage;
  erase_at(s.prev_row, s.prev_col);
  // A chest map has no captive: nothing else is erased (its first cell is
  // the frame's corner).
  if (s.map.holds(s.map.rescue_cell)) {
    const ScreenPos rescue = index_to_screen(s.map.rescue_cell, s.map.width);
    erase_at(rescue.row, rescue.col);
    s.cell_index = s.map.rescue_cell;
  }
  // Only a loss of exactly zero earns the bonus level. It is read once, so the news and the branch
  // after the prompt agree.
  const bool unhurt = g.run.health_lost == 0;
  if (unhurt) {
    talk_rows(404, 19, 1);
    if (run_values().igm_mode) win_host_news(5);
    news_line_printf("`b m`%s `b c`survived with perfect health & gained a `b r`BONUS QUEST!",
                     visit_state().player_alias.c_str());
  }
  ready_prompt(23, 1);
  if (unhurt) {
    g.run.game_stage = kStageBonus;
    end_run_on_failure(start_stage(g));  // the encounter that won cannot be handed it
  } else {
    host::finish_with_earnings();
  }
}

}  // namespace wray::game
