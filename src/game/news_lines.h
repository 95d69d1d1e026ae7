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

// The host line of the word ("won", "zap") and kind; nullptr when there is
// none. Arguments: the LORD name as length and text ("%.*s"), then the quest.
const char* host_news_format(std::string_view word, int kind);

// The game's own line of a death of kind 1 to 6 (alias, then quest);
// nullptr for any other kind.
const char* death_news_format(int kind);

// The host line of a win or death: nothing outside LORD's module form or
// once the budget is spent; for "won" and "zap" the line of the kind (a kind
// without one writes nothing) and one less in the budget; other words do
// nothing.
void host_news(std::string_view word, int kind, std::string_view lord_name,
               const std::string& quest);

// The game's own line of a death of the kind, with the caller's alias and
// the quest's name; kinds outside 1 to 6 write nothing.
void death_news(int kind);

// The host lines of a win and of a death of the kind, with the caller's LORD
// name and the quest's name (host_news "won" and "zap").
void win_host_news(int kind);
void death_host_news(int kind);

}  // namespace wray::game
