// One whole game of the shipped content, played by a solver instead of a
// key script: at every key the game asks for, the solver reads the screen
// model and the game's map and picks the move: chase the roaming figure,
// walk into the pit, steer the fall, win the quest without a scratch
// (waiting for each hazard to be away), walk the bonus level, quit. A
// change of maps or texts changes the moves, not the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <optional>
#include <queue>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/hazard_clock.h"
#include "game/hazards.h"
#include "game/map.h"
#include "game/map_view.h"
#include "game/visit_fixture.h"
#include "host/host_state.h"
#include "host/lord_record.h"
#include "platform/door/door_state.h"
#include "platform/door/terminal_out.h"

namespace wray::test {
namespace {

using game::Game;
using game::Role;

struct Step {
  int dr, dc;
  char key;
};
constexpr Step kStraight[] = {{-1, 0, '8'}, {1, 0, '2'}, {0, 1, '6'}, {0, -1, '4'}};
constexpr Step kEightWays[] = {{-1, 0, '8'}, {1, 0, '2'},  {0, 1, '6'},  {0, -1, '4'},
                               {-1, -1, '7'}, {-1, 1, '9'}, {1, -1, '1'}, {1, 1, '3'}};
constexpr Step kBonusWays[] = {{-1, 0, '8'}, {1, 0, '2'}, {0, 1, '6'}};

const door::Screen& screen() { return door::state().out.screen(); }

bool screen_shows(const char* text) {
  for (int r = 1; r <= door::kRows; ++r)
    if (screen().row_text(r).find(text) != std::string::npos) return true;
  return false;
}

std::string screens_dir() { return std::string(WRAY_BINARY_DIR) + "/screens/"; }

// The screen as the caller sees it now, as ANSI bytes for a picture.
void snapshot(const std::string& name) {
  door::Encoder ansi(door::Terminal::kAnsi);
  std::string bytes;
  ansi.redraw(screen(), bytes);
  std::ofstream(screens_dir() + name + ".ans", std::ios::binary) << bytes;
}

// What the player carries on the quest level, as the solver plans.
struct Carried {
  bool key = false, horse = false, chest_key = false;
  int bits() const { return key | horse << 1 | chest_key << 2; }
};

class Solver {
 public:
  // With pictures, the screens worth looking at are kept in build/screens.
  explicit Solver(bool pictures = false) : pictures_(pictures) {}

  // The next keys for a read of the line.
  std::optional<std::string> keys(int timeout_ms) {
    if (++answers_ > kMostAnswers) return std::nullopt;  // lost: hang up
    if (in_fall()) return fall_key();
    if (timeout_ms == 0) return std::string();  // keys only when the game waits
    if (pictures_) keep_pictures();
    if (screen().row() == 22 && screen().col() == 1 && playing()) return std::string(1, move());
    // Questions answered by what they ask.
    static const std::pair<const char*, const char*> kAnswers[] = {
        {"(Y)es or (N)o", "y"}, {"(M)ale", "m"}};
    for (const auto& [question, answer] : kAnswers)
      if (screen_shows(question)) return std::string(answer);
    return std::string("\r");  // a pause or prompt: Any Key, Ready to continue ...
  }

  int moves = 0, quest_number = 0;
  long fall_yards = 0;
  bool fell = false, reached_bonus = false;

 private:
  static constexpr int kMostAnswers = 20000;
  static constexpr int kBonusSteps = 6;

  static Game& g() { return game::game(); }
  static bool playing() {
    const int stage = g().run.game_stage;
    return stage == game::kStageEntry || stage == game::kStageQuest || stage == game::kStageBonus;
  }

  // ---- the fall: keep the player in the middle of the shaft ----

  // The line just drawn: both walls (¥ on blue) and the player between.
  bool in_fall() const {
    const door::Screen& s = screen();
    int walls = 0, player = 0;
    for (int c = 1; c <= door::kCols; ++c) {
      const door::Cell& cell = s.cell(s.row(), c);
      walls += cell.ch == 157 && (cell.attr == 27 || cell.attr == 28 || cell.attr == 29);
      player += cell.ch == 2 && cell.attr == 31;
    }
    return walls == 2 && player == 1;
  }

  std::optional<std::string> fall_key() {
    fell = true;
    const door::Screen& s = screen();
    const std::string line = s.row_text(s.row()) + std::to_string(s.row());
    if (line == last_fall_line_) return std::string();  // one key a line
    last_fall_line_ = line;
    if (++fall_lines_ == 150 && pictures_) snapshot("pit_fall");
    int left = 0, right = 0, player = 0;
    for (int c = 1; c <= door::kCols; ++c) {
      const door::Cell& cell = s.cell(s.row(), c);
      if (cell.ch == 157) (left ? right : left) = c;
      if (cell.ch == 2 && cell.attr == 31) player = c;
    }
    const int middle = (left + right) / 2;
    if (player < middle) return std::string("6");
    if (player > middle) return std::string("4");
    return std::string();
  }

  // ---- the map ----

  static int width() { return g().stage.map.width; }
  static int index_of(int r, int c) { return r * width() + c; }
  static const game::MapCell* cell_at(int r, int c) {
    if (r < 0 || c < 0 || c > width() - 2) return nullptr;  // the east bound
    return g().stage.map.at(index_of(r, c));
  }
  static std::pair<int, int> player() {
    return {g().stage.pos_row - game::kMapTop, g().stage.pos_col - game::kMapLeft - 1};
  }

  // Shortest way over cells `pass` lets through to a cell `goal` accepts;
  // the key of its first step, or 0.
  template <typename Pass, typename Goal>
  static char first_step(std::span<const Step> ways, Pass pass, Goal goal) {
    struct Node {
      int r, c;
      char first;  // the key that set out on this way
    };
    const auto [r0, c0] = player();
    std::vector<bool> seen(g().stage.map.cell_count(), false);
    std::queue<Node> todo;
    todo.push({r0, c0, 0});
    while (!todo.empty()) {
      const Node at = todo.front();
      todo.pop();
      for (const Step& s : ways) {
        const int r = at.r + s.dr, c = at.c + s.dc;
        const game::MapCell* cell = cell_at(r, c);
        if (!cell || seen[index_of(r, c)]) continue;
        const char first = at.first ? at.first : s.key;
        if (goal(*cell)) return first;
        seen[index_of(r, c)] = true;
        if (pass(*cell)) todo.push({r, c, first});
      }
    }
    return 0;
  }

  // Cells that take the player without harm and without ending the game.
  static bool harmless(const game::MapCell& cell) {
    switch (game::role_of(cell.symbol)) {
      case Role::kFloor: case Role::kGoldBag: case Role::kPirate: case Role::kGem:
      case Role::kStrength: case Role::kExperience: case Role::kPotion: case Role::kLetter:
        return true;
      default: return false;
    }
  }

  char move() {
    ++moves;
    switch (g().run.game_stage) {
      case game::kStageEntry: return entry_move();
      case game::kStageQuest: return quest_move();
      default: return bonus_move();
    }
  }

  // ---- the entry level: find the figure, then the pit ----

  // The roaming figure's square, by its glyph on the screen; the game's
  // record of it when the glyph is hidden (under the player, or after a
  // redraw, which leaves it out until it moves).
  static std::pair<int, int> roamer_square() {
    for (int r = game::kTopRow; r <= game::kBottomRow; ++r)
      for (int c = 1; c <= door::kCols; ++c)
        if (screen().cell(r, c).ch == game::kRoamerGlyph) return {r, c};
    return {g().run.roamer_row, g().run.roamer_col};
  }

  char entry_move() {
    auto pass = [](const game::MapCell& c) { return harmless(c) && c.symbol != game::kFootprint; };
    char key = 0;
    if (g().run.pit_open == 1) {
      key = first_step(kEightWays, pass, [](const game::MapCell& c) { return c.symbol == '/'; });
    } else if (g().run.roamer_row > 0) {
      const auto [row, col] = roamer_square();
      if (std::pair{g().stage.pos_row, g().stage.pos_col} == std::pair{row, col})
        return '5';  // on its square: its next step meets the player
      const game::MapCell* target = g().stage.map.at(game::screen_to_index(row, col, width()));
      key = first_step(kEightWays, pass, [target](const game::MapCell& c) { return &c == target; });
    }
    return key ? key : '5';
  }

  // ---- the quest level: the shortest win, waiting out the hazards ----

  static int digit(const game::MapCell& c) { return game::phase_digit(c, true); }

  // Could the player stand here at clock value `phase` without a hit?
  static bool safe_at(const game::MapCell& c, int phase) {
    const game::Hazard h = game::hazard_of(c.symbol);
    return h == game::Hazard::kNone || !game::hazard_out(h, digit(c), phase);
  }

  static bool near_a_hand(int r, int c) {
    for (const Step& s : kStraight) {
      const game::MapCell* n = cell_at(r + s.dr, c + s.dc);
      if (n && n->symbol == game::kHand && n->state == game::kCellVisible) return true;
    }
    return false;
  }

  // Passable for the plan: hazards count (they are away at some time);
  // keys, the horse and the chest key are taken on the way.
  static bool plan_pass(const game::MapCell& c, Carried& carried) {
    switch (game::role_of(c.symbol)) {
      case Role::kHazard: return true;
      case Role::kPitOrDoor: return true;
      case Role::kDoorKey: return carried.key = true;
      case Role::kHorse: return carried.horse = true;
      case Role::kFairy: return carried.chest_key = true;
      case Role::kLockedDoor: return carried.key;
      case Role::kWater: return carried.horse;
      default: return harmless(c);
    }
  }

  // The first key of the shortest win. Hands are given a wide berth while
  // another way exists; else the way through a hand's square is taken, and
  // the player waits for the hand to crawl off it.
  char quest_plan() const {
    const char wide = quest_plan(true);
    return wide ? wide : quest_plan(false);
  }

  char quest_plan(bool avoid_hands) const {
    if (g().stage.prev_col == game::kEntranceCol) return '6';  // any key steps in
    auto [r0, c0] = player();
    const int n = g().stage.map.cell_count();
    Carried start;
    start.key = g().stage.door_key >= 1;
    start.horse = g().stage.water_pass == 1;
    start.chest_key = g().stage.chest_key == 1;
    struct Node {
      int r, c;
      Carried carried;
      char first;
    };
    std::vector<std::array<bool, 8>> seen(n, std::array<bool, 8>{});
    std::queue<Node> todo;
    todo.push({r0, c0, start, 0});
    while (!todo.empty()) {
      Node at = todo.front();
      todo.pop();
      for (const Step& s : kStraight) {
        const int r = at.r + s.dr, c = at.c + s.dc;
        const game::MapCell* cell = cell_at(r, c);
        if (!cell) continue;
        const char first = at.first ? at.first : s.key;
        const Role role = game::role_of(cell->symbol);
        if (role == Role::kCaptive || (role == Role::kChest && at.carried.chest_key)) return first;
        Carried next = at.carried;
        const bool passes = plan_pass(*cell, next) || (!avoid_hands && role == Role::kHand);
        if (!passes || (avoid_hands && near_a_hand(r, c))) continue;
        if (seen[index_of(r, c)][next.bits()]) continue;
        seen[index_of(r, c)][next.bits()] = true;
        todo.push({r, c, next, first});
      }
    }
    return 0;
  }

  char quest_move() {
    ++quest_moves_;
    fall_yards = g().run.fall_yards;
    quest_number = g().stage.quest_number;
    const char planned = quest_plan();
    EXPECT_NE(planned, 0) << "no way to win from the player's square";
    int phase = g().stage.hazard_phase, prev = 0, falling = g().run.hazard_falling;
    game::advance_hazard_clock(phase, prev, falling);  // a straight move steps the clock first
    auto [r0, c0] = player();
    const game::MapCell* here = cell_at(r0, c0);
    for (const Step& s : kStraight) {
      if (s.key != planned) continue;
      const game::MapCell* next = cell_at(r0 + s.dr, c0 + s.dc);
      if (next && next->symbol != game::kHand && safe_at(*next, phase)) return planned;
    }
    // Wait where it is safe: standing resolves this square at the clock as
    // it is, and the square must stay safe at the next value too.
    const bool stand_ok = !here || (safe_at(*here, g().stage.hazard_phase) &&
                                    safe_at(*here, phase) && g().stage.hazard_on_player == 0);
    if (stand_ok) return '5';
    for (const Step& s : kStraight) {  // step aside onto anything safe
      const game::MapCell* next = cell_at(r0 + s.dr, c0 + s.dc);
      Carried ignore;
      if (next && game::hazard_of(next->symbol) == game::Hazard::kNone &&
          plan_pass(*next, ignore) && !near_a_hand(r0 + s.dr, c0 + s.dc))
        return s.key;
    }
    return '5';
  }

  // ---- the bonus level: a few steps over fresh cells, then quit ----

  char bonus_move() {
    reached_bonus = true;
    if (bonus_steps_++ >= kBonusSteps) return 'Q';
    auto pass = [](const game::MapCell& c) { return harmless(c) && c.symbol != game::kFootprint; };
    auto item = [](const game::MapCell& c) {
      return c.symbol == 'o' || c.symbol == 4 || c.symbol == '%' || c.symbol == 240;
    };
    const char key = first_step(kBonusWays, pass, item);
    return key ? key : 'Q';
  }

  // Pictures of the screens worth looking at, once each.
  void keep_pictures() {
    auto once = [this](const char* name, bool now) {
      if (now && kept_.insert(name).second) snapshot(name);
    };
    once("pit_fall_pay_out", screen_shows("Bonus Gold Earned: ") && screen_shows("Ready to continue"));
    once("quest_map", g().run.game_stage == game::kStageQuest && quest_moves_ == 4);
    once("bonus_map", g().run.game_stage == game::kStageBonus && bonus_steps_ == 3);
    once("earnings", screen_shows("Total Experience Converted"));
  }

  bool pictures_;
  int answers_ = 0;
  int bonus_steps_ = 0;
  int quest_moves_ = 0;
  std::set<std::string> kept_;
  std::string last_fall_line_;
  int fall_lines_ = 0;
};

// The bytes the caller had received when `text` first came, for a picture.
void keep_screen(const Visit& visit, const std::string& text, const std::string& name) {
  const std::size_t at = visit.sent.find(text);
  ASSERT_NE(at, std::string::npos) << text;
  std::ofstream(screens_dir() + name + ".ans", std::ios::binary)
      << visit.sent.substr(0, at + text.size());
}

// The shipped art beside the tables, so the pictures show it.
void copy_art(VisitFixture& v) {
  for (const char* art : {"GAME.ANS", "WRAYLEN.ANS", "DRACULA.ANS", "ZOMBIE.ANS", "CYCLOPS.ANS",
                          "BUCC.ANS", "HAND.ANS"}) {
    std::ifstream in(std::string(WRAY_GAME_DIR) + "/" + art, std::ios::binary);
    std::ofstream(v.game_dir() + art, std::ios::binary) << in.rdbuf();
  }
}

// A new caller on each day of a month: another entry map, figure, fall and
// quest each time (the day and second seed the draws), every one won.
TEST(WholeGame, EveryDayOfAMonthANewCallerWinsUnhurt) {
  std::set<int> quests;
  for (int day = 1; day <= 28; ++day) {
    VisitFixture v;
    v.set_time(2024, 6, day, 12, 0, day);
    Solver solver;
    const Visit visit = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "MyRayo\rm\r",
                                [&](int timeout_ms) { return solver.keys(timeout_ms); });
    EXPECT_EQ(visit.exit_code, 0) << "day " << day;
    EXPECT_TRUE(solver.fell) << "day " << day;
    EXPECT_TRUE(solver.reached_bonus) << "day " << day;
    quests.insert(solver.quest_number);
  }
  EXPECT_GE(quests.size(), 10u);  // many different quests were played
}

TEST(WholeGame, ANewCallerPlaysTheShippedGameFromEntryToScores) {
  ::mkdir(screens_dir().c_str(), 0775);
  VisitFixture v;
  copy_art(v);
  Solver solver(true);
  const Visit visit = v.visit({"local", "Ray Caller"},
                              std::string(kToEntryMenu) + "MyRayo\rm\r",
                              [&](int timeout_ms) { return solver.keys(timeout_ms); });
  EXPECT_EQ(visit.exit_code, 0);
  EXPECT_TRUE(solver.fell);
  EXPECT_TRUE(solver.reached_bonus) << "the quest was not won unhurt";
  EXPECT_TRUE(visit.showed("You plunged "));
  EXPECT_TRUE(visit.showed("Mandragora Root"));
  EXPECT_TRUE(visit.showed("You have rescued ") || visit.showed("opened the treasure chest"));
  // The end: the earnings converted, then the score list with the caller.
  const std::size_t earnings = visit.sent.find("Total Experience Converted");
  ASSERT_NE(earnings, std::string::npos);
  EXPECT_NE(visit.sent.find("Rayo", earnings), std::string::npos);

  const std::optional<PlayerRow> ray = v.player("Ray Caller");
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray->alias, "Rayo");
  EXPECT_EQ(ray->tries, 1);
  EXPECT_EQ(ray->quest, 2);  // moved on at exit: the quest level was played
  EXPECT_EQ(ray->curquest, solver.quest_number % 26 + 1);
  EXPECT_GT(ray->exper, 50);
  const std::vector<std::string> news = v.news();
  ASSERT_GE(news.size(), 2u);
  EXPECT_EQ(news.back(), "`b m`Rayo `b c`survived with perfect health & gained a `b r`BONUS QUEST!");

  keep_screen(visit, "Ver 2.17", "title");
  keep_screen(visit, "ZuzoDuze", "entry_menu");
  std::printf("whole game: %d moves\n", solver.moves);
}

// LORD's drop file for node 1: record 0, ANSI, an hour left.
std::string info_file(const std::string& name) {
  const char* lines[] = {"0", "3", "RIP NO", "FAIRY NO", "60", nullptr, "Ray", "Caller", "1",
                         "38400", "38400", "FOSSIL", "REGISTERED", "CLEAN MODE OFF"};
  std::string text;
  for (const char* line : lines) text += std::string(line ? line : name.c_str()) + "\r\n";
  return text;
}

TEST(WholeGame, AsLordsModuleTheGainsReachTheLordRecord) {
  VisitFixture v;
  ::mkdir((v.game_dir() + "lord").c_str(), 0775);
  host::LordPlayer lordling;
  lordling.bytes.fill(0);
  host::set_text(lordling, host::lord::kName, "Lordling");
  host::set_text(lordling, host::lord::kRealName, "Ray Caller");
  host::set_i32(lordling, host::lord::kGold, 1000);
  host::set_i32(lordling, host::lord::kExperience, 5000);
  host::set_i16(lordling, host::lord::kMaxHitPoints, 20);
  host::set_i16(lordling, host::lord::kLevel, 3);
  v.dir().write("lord/player.dat",
                std::string(reinterpret_cast<const char*>(lordling.bytes.data()), lordling.bytes.size()));
  v.dir().write("lord/INFO.1", info_file("Lordling"));
  Solver solver;
  // LORD names the character: only the descent is chosen.
  const Visit visit = v.visit({"LORD", "1"}, std::string(kToEntryMenu) + "M",
                              [&](int timeout_ms) { return solver.keys(timeout_ms); });
  EXPECT_EQ(visit.exit_code, 0);
  EXPECT_TRUE(solver.reached_bonus);
  const std::string after = v.dir().read("lord/player.dat");
  ASSERT_EQ(after.size(), static_cast<std::size_t>(host::kLordRecordSize));
  host::LordPlayer now;
  std::copy(after.begin(), after.end(), now.bytes.begin());
  EXPECT_EQ(host::record_name(now), "Lordling");
  EXPECT_GE(host::get_i32(now, host::lord::kGold), 1000 + solver.fall_yards);
  EXPECT_GT(host::get_i32(now, host::lord::kExperience), 5000 + solver.fall_yards);
  // The quest drawn depends on the clock: a rescue or a chest.
  EXPECT_TRUE(visit.showed("You have rescued ") ||
              visit.showed("The Treasure Chest is filled with"));
  EXPECT_FALSE(visit.showed("RozaZuda") && visit.showed("You have rescued RozaZuda"));
  const std::vector<std::string> news = v.news();
  ASSERT_GE(news.size(), 2u);
  EXPECT_EQ(news.back(), "`b m`Lordling `b c`survived with perfect health & gained a `b r`BONUS QUEST!");
  EXPECT_NE(v.dir().read("lord/INFO.1"), "");  // written back at exit
  // LORD's news of the day: the quest won, then the bonus quest.
  const std::string lognow = v.dir().read("lord/LOGNOW.TXT");
  const std::size_t rescue = lognow.find("Lordling `4");
  const std::size_t violet = lognow.find("Violet was rescued by `!Lordling");
  EXPECT_TRUE(rescue != std::string::npos || violet != std::string::npos) << lognow;
  EXPECT_NE(lognow.find("`!Lordling `4survived with perfect health and gained a BONUS Quest."),
            std::string::npos)
      << lognow;
}

}  // namespace
}  // namespace wray::test
