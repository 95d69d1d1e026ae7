/*
 * Turns a win or death kind into a line of news by table lookup and hands it to a writer. Host
 * lines come from kHostLines and draw on one budget shared by wins and deaths; the game's own
 * death lines come from kDeathLines and have no limit. Both lookups answer nullptr for a kind they
 * lack, and the writers test for that before formatting. The formats take their arguments by
 * position, name first and quest second, so a new line must keep that order.
 */
#include "game/news_lines.h"

#include <iterator>

#include "data/news.h"
#include "frame/modules.h"
#include "frame/run_values.h"
#include "game/game_state.h"
#include "host/host_news.h"
#include "host/host_state.h"

namespace wray::game {
namespace {

// The key is news and kind together: kinds 1 to 5 occur for wins and for deaths alike, so kind
// alone picks no line.
struct NewsLine {
  HostNews news;
  int kind;
  const char* format;
};

// LORD's lines, in LORD's colour codes. The bonus line is given the quest's
// name too and leaves it out.
constexpr NewsLine kHostLines[] = {
    {HostNews::kWin, 1, "  `!%.*s `7opened the Treasure Chest at `3%s.\n"},
    {HostNews::kWin, 2, "  `!%.*s `4rescued a Lost Child in `3%s.\n"},
    {HostNews::kWin, 3, "  `4Violet was rescued by `!%.*s `4at `3%s.\n"},
    {HostNews::kWin, 4, "  `!%.*s `4traversed `3%s `7and rescued Seth.\n"},
    {HostNews::kWin, 5, "  `!%.*s `4survived with perfect health and gained a BONUS Quest.\n"},
    {HostNews::kDeath, 1, "  `4The Severed Hand `7tickled `!%.*s `7silly in `3%s.\n"},
    {HostNews::kDeath, 2, "  `4A Zombie `7ended `!%.*s's `7quest in `3%s.\n"},
    {HostNews::kDeath, 3, "  `!%.*s `7was bitten by a `4Vampire Bat `7at `3%s.\n"},
    {HostNews::kDeath, 4, "  `4A Viper `7ended `!%.*s's `7journey through `3%s.\n"},
    {HostNews::kDeath, 5, "  `!%.*s `7was crushed between the `4Spiked Walls `7at `3%s.\n"},
    {HostNews::kDeath, 6, "  `!%.*s `7was `4Spooked `7at `3%s `7in the Murkdelve.\n"},
};

// The game's own lines of a death, by kind.
constexpr const char* kDeathLines[] = {
    "`b r`The Severed Hand `b m`tickled `b c`%s `b m`silly in `b c`%s.",
    "`b r`The Zombie `b m`ended `b c`%s's `b m`quest in `b c`%s.",
    "`b c`%s `b m`was bitten by a `b r`Vampire Bat `b m`at `b c`%s.",
    "`b r`A Viper `b m`ended `b c`%s's `b m`journey through `b c`%s.",
    "`b c`%s `b m`was crushed between the `b r`Spiked Walls `b m`at `b c`%s.",
    "`b c`%s `b m`was `b r`Spooked `b m`at `b c`%s `b m`in the Murkdelve.",
};

}  // namespace

NewsLinesState& news_lines_state() {
  static NewsLinesState state;
  return state;
}

// Assigns over the one static object, so the budget returns to 3 and references already handed out
// stay valid.
void reset_news_lines() { news_lines_state() = NewsLinesState{}; }

const char* host_news_format(HostNews news, int kind) {
  for (const NewsLine& line : kHostLines) {
    if (line.news == news && line.kind == kind) return line.format;
  }
  return nullptr;
}

const char* death_news_format(int kind) {
  constexpr int count = static_cast<int>(std::size(kDeathLines));
  // Kinds count from 1 and the array from 0: kind 6 reads index 5, while 0 and 7 fail the test
  // before any indexing.
  return kind >= 1 && kind <= count ? kDeathLines[kind - 1] : nullptr;
}

void host_news(HostNews news, int kind, std::string_view lord_name,
               const std::string& quest) {
  // Must stay a reference, or the decrement below would change a copy and the limit would never be
  // reached.
  int& budget = news_lines_state().news_budget;
  if (!run_values().igm_mode || budget <= 0) return;
  if (const char* format = host_news_format(news, kind)) {
    // A string_view need not end in a null, so its length goes ahead of the text, cast to the int
    // that "%.*s" requires.
    host::news_printf(host::kNewsWithSeparator, format, static_cast<int>(lord_name.size()),
                      lord_name.data(), quest.c_str());
  }
  // Stands outside the lookup: a death of kind 7 with 3 left writes nothing, yet leaves 2.
  --budget;
}

void death_news(int kind) {
  if (const char* format = death_news_format(kind)) {
    news_line_printf(format, player_alias().c_str(), game().stage.quest_name.c_str());
  }
}

}  // namespace wray::game

namespace wray::game {
namespace {

// The host line with the caller's LORD name and the quest's name.
void host_news_of_caller(HostNews news, int kind) {
  host_news(news, kind, host::record_name(host::host_state().player), game().stage.quest_name);
}

}  // namespace

void win_host_news(int kind) { host_news_of_caller(HostNews::kWin, kind); }
void death_host_news(int kind) { host_news_of_caller(HostNews::kDeath, kind); }

}  // namespace wray::game
