// The game's runs of message lines as tables: each row a colour and a text
// on a screen row, and the wait that follows it.
//
//   constexpr MessageLine kChestOpens[] = {
//       {kLightMagenta, 17, 414, Wait::kDots},
//       {kLightMagenta, 18, 415},
//   };
//   show_lines(kChestOpens);
#pragma once

#include <cstdint>
#include <span>

namespace wray::game {

// What follows a line before the next one.
enum class Wait : std::uint8_t {
  kNone,
  kDots,      // the dotted pause of three
  kLongDots,  // the dotted pause of five
  kKey,       // any key
};

inline constexpr int kSameColour = -1;  // the line keeps the colour set before
inline constexpr int kSameRow = 0;      // the line goes on after the one before

struct MessageLine {
  int colour;                // set first, unless kSameColour
  int row;                   // from column 1; kSameRow: at the cursor (talk_words)
  std::int32_t text;         // a numbered text; 0 for `line`
  Wait then = Wait::kNone;
  const char* line = nullptr;  // a line of the program's own, on its row cleared
};

void show_lines(std::span<const MessageLine> lines);

}  // namespace wray::game
