#include "frame/dispatch.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace wray {
namespace {

std::string trail;

void note_a() { trail += "a"; }
void note_value(CallValue v) { trail += std::to_string(v); }

CallValue sample(std::string_view word, CallValue value) {
  static constexpr CallWord kWords[] = {
      {"alpha", plain<note_a>},
      {"valued", with_value<note_value>},
      {"double", [](CallValue v) { trail += "d"; return v * 2; }},
      {"alpha", [](CallValue v) { trail += "second"; return v; }},  // never reached
      {"gamename", plain<note_a>},
  };
  return dispatch(kWords, word, value);
}

TEST(Dispatch, FirstExactWordRunsOthersGiveValuePlusOne) {
  struct Case {
    const char* word;
    CallValue value;
    CallValue result;
    const char* trail;
  };
  const Case cases[] = {
      {"alpha", 4, 5, "a"},           // the first of two equal words
      {"valued", 7, 8, "7"},          // the action sees the value
      {"double", 21, 42, "d"},        // a word with its own result
      {"Alpha", 4, 5, ""},            // case counts
      {"Gamename", 0, 1, ""},
      {"game", 0, 1, ""},             // the start of a longer word
      {"gamenames", 0, 1, ""},
      {"", -1, 0, ""},
      {"nothing", INT32_MAX, INT32_MIN, ""},  // wraps instead of overflowing
      {"alpha", -5, -4, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    trail.clear();
    EXPECT_EQ(sample(c.word, c.value), c.result);
    EXPECT_EQ(trail, c.trail);
  }
}

}  // namespace
}  // namespace wray
