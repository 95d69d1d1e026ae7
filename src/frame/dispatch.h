// The word-table convention, for the few calls that keep command words.
//
// Modules call each other through typed functions in the owning module's
// header. A word table stays only where a word's effect shows to the player
// (the game's "GAMECALL WITH NOTHING!" report of a word it does not know) or
// the words come from outside the program. Such a table is one function
// (word, value) over a constexpr table of {word, action} pairs, searched in
// order; the first word that equals the given one exactly (case counts) runs
// its action, and no other is tried. The action gets the value and returns
// the result, which by convention is the value plus one; a word the table
// does not hold does nothing and also gives the value plus one. Every word a
// caller in the program names is checked against its table by
// tests/call_words (CallWords.EveryCallersWordIsInItsTable).
//
//   CallValue gamecall(std::string_view word, CallValue value) {
//     static constexpr CallWord kWords[] = {
//         {"playgame", plain<play_game>},
//         {"scores", [](CallValue v) { score_list(v); return next_value(v); }},
//     };
//     return dispatch(kWords, word, value);
//   }
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace wray {

// The value passed with every word, and every dispatcher's result.
using CallValue = std::int32_t;

using CallAction = CallValue (*)(CallValue value);

struct CallWord {
  std::string_view word;
  CallAction action;
};

// The conventional result: value plus one, wrapping at the 32-bit limits
// instead of overflowing.
constexpr CallValue next_value(CallValue value) {
  return static_cast<CallValue>(static_cast<std::uint32_t>(value) + 1u);
}

// Runs the action of the first entry whose word equals `word`; value plus one
// when none does.
constexpr CallValue dispatch(std::span<const CallWord> words, std::string_view word,
                             CallValue value) {
  for (const CallWord& entry : words) {
    if (entry.word == word) return entry.action(value);
  }
  return next_value(value);
}

// An action for a word that ignores the value: runs `step` and gives the
// conventional result.
template <void (*step)()>
constexpr CallValue plain(CallValue value) {
  step();
  return next_value(value);
}

// The same for a step that takes the value (as a mode, count or flag).
template <void (*step)(CallValue)>
constexpr CallValue with_value(CallValue value) {
  step(value);
  return next_value(value);
}

}  // namespace wray
