// The news lines of wins and deaths. LORD's news of the day (LOGNOW.TXT)
// hears of them only in LORD's in-game module form, and from one program
// run at most three times; the game's own news table hears of every one.
// Host lines carry the caller's LORD name and LORD's colour codes, own lines
// the game's alias and the door's colour sequences.
#pragma once

#include <string>
#include <string_view>

namespace wray::game {

inline constexpr int kNewsBudgetStart = 3;

struct NewsLinesState {
  int news_budget = kNewsBudgetStart;  // host lines this run may still write
};

NewsLinesState& news_lines_state();
void reset_news_lines();

// Which of LORD's news lines: a win's or a death's.
enum class HostNews { kWin, kDeath };

// The host line of a win or death of the kind; nullptr when there is
// none. Arguments: the LORD name as length and text ("%.*s"), then the quest.
const char* host_news_format(HostNews news, int kind);

// The game's own line of a death of kind 1 to 6 (alias, then quest);
// nullptr for any other kind.
const char* death_news_format(int kind);

// The host line of a win or death: nothing outside LORD's module form or
// once the budget is spent; else the line of the kind (a kind without one
// writes nothing) and one less in the budget.
void host_news(HostNews news, int kind, std::string_view lord_name,
               const std::string& quest);

// The game's own line of a death of the kind, with the caller's alias and
// the quest's name; kinds outside 1 to 6 write nothing.
void death_news(int kind);

// The host lines of a win and of a death of the kind, with the caller's LORD
// name and the quest's name.
void win_host_news(int kind);
void death_host_news(int kind);

}  // namespace wray::game
