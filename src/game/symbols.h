// Every map symbol of the game as data: the code-page-437 byte, what it is
// when the player enters it, the colours the map reading gives it, and its
// hazard family. The game, the content generator and the map checker all
// read this one table; nothing else may hold a copy of these rules.
//
// A byte the table does not list is a wall drawn in blue (fg 1), refused by
// every move.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace wray::game {

// What a cell is when the player enters it (the encounter rules act by role).
enum class Role : std::uint8_t {
  kWall,         // refused: walls, line drawing, crates, ∩, ♠, #, @
  kFloor,        // the blank
  kGoldBag,      // o
  kPirate,       // ¿ the Bloody Hook
  kGem,          // ♦
  kStrength,     // %
  kExperience,   // ≡
  kFairy,        // ƒ: a fairy; the chest key on the quest level
  kChest,        // ░
  kSkeleton,     // ¥
  kHand,         // π the severed hand, which crawls
  kPotion,       // ♥ a Mandragora root
  kHazard,       // timed monsters, spiked walls, lurkers (see HazardFamily)
  kPitOrDoor,    // / the pit on the entry level, an open door elsewhere
  kDoorKey,      // ¶
  kLockedDoor,   // backslash
  kCaptive,      // ☺
  kLetter,       // a letter of the rescue name ROZAZUDA
  kWater,        // ~
  kHorse,        // Ω
  kBarrier,      // ≈ hurts and refuses
  kFootprint,    // Φ left by the player once footprints are on
  kFigure,       // ☼ where a quest map's figure is drawn; refused
  kEndMarker,    // X after the last cell
};

// How a hazard comes and goes with the hazard clock.
enum class Hazard : std::uint8_t {
  kNone,
  kTimed,   // shown while the clock equals the cell's digit
  kSpikes,  // closed while the digit is at most the clock
  kLurker,  // shown on the phases its digit names (2, 3 or 5)
};

struct Symbol {
  unsigned char byte;
  Role role;
  std::uint8_t fg;  // colours the map reading gives the cell
  std::uint8_t bg;
  Hazard hazard;
};

// Symbols by byte, as the map reading colours them.
inline constexpr Symbol kSymbols[] = {
    {' ', Role::kFloor, 15, 0, Hazard::kNone},
    {239, Role::kWall, 15, 0, Hazard::kNone},        // ∩
    {1, Role::kCaptive, 2, 0, Hazard::kNone},        // ☺
    {3, Role::kPotion, 12, 0, Hazard::kNone},        // ♥
    {224, Role::kHazard, 12, 0, Hazard::kTimed},     // α piranha
    {227, Role::kHand, 12, 0, Hazard::kNone},        // π
    {4, Role::kGem, 5, 0, Hazard::kNone},            // ♦
    {6, Role::kWall, 10, 0, Hazard::kNone},          // ♠
    {153, Role::kHazard, 10, 0, Hazard::kTimed},     // Ö zombie
    {14, Role::kHazard, 4, 0, Hazard::kLurker},      // ♫ harpy
    {21, Role::kHazard, 4, 0, Hazard::kTimed},       // § rolling blade
    {'\\', Role::kLockedDoor, 4, 0, Hazard::kNone},
    {15, Role::kFigure, 0, 0, Hazard::kNone},        // ☼
    {20, Role::kDoorKey, 9, 0, Hazard::kNone},       // ¶
    {'~', Role::kWater, 9, 0, Hazard::kNone},
    {30, Role::kHazard, 4, 8, Hazard::kSpikes},      // ▲
    {31, Role::kHazard, 4, 8, Hazard::kSpikes},      // ▼
    {'#', Role::kWall, 2, 2, Hazard::kNone},
    {'*', Role::kHazard, 7, 0, Hazard::kTimed},      // will-o-wisp
    {238, Role::kHazard, 7, 0, Hazard::kTimed},      // ε vampire bat
    {'/', Role::kPitOrDoor, 14, 0, Hazard::kNone},
    {154, Role::kHazard, 14, 0, Hazard::kLurker},    // Ü spook
    {176, Role::kChest, 14, 0, Hazard::kNone},       // ░
    {'@', Role::kWall, 0, 0, Hazard::kNone},
    {'R', Role::kLetter, 11, 0, Hazard::kNone},
    {'O', Role::kLetter, 11, 0, Hazard::kNone},
    {'Z', Role::kLetter, 11, 0, Hazard::kNone},
    {'A', Role::kLetter, 11, 0, Hazard::kNone},
    {'U', Role::kLetter, 11, 0, Hazard::kNone},
    {'D', Role::kLetter, 11, 0, Hazard::kNone},
    {159, Role::kFairy, 13, 0, Hazard::kNone},       // ƒ
    {179, Role::kWall, 13, 0, Hazard::kNone},        // line drawing from here
    {180, Role::kWall, 13, 0, Hazard::kNone},
    {185, Role::kWall, 13, 0, Hazard::kNone},
    {186, Role::kWall, 13, 0, Hazard::kNone},
    {187, Role::kWall, 13, 0, Hazard::kNone},
    {188, Role::kWall, 13, 0, Hazard::kNone},
    {191, Role::kWall, 13, 0, Hazard::kNone},        // ┐ also marks the map's width
    {192, Role::kWall, 13, 0, Hazard::kNone},
    {193, Role::kWall, 13, 0, Hazard::kNone},
    {194, Role::kWall, 13, 0, Hazard::kNone},
    {195, Role::kWall, 13, 0, Hazard::kNone},
    {196, Role::kWall, 13, 0, Hazard::kNone},
    {197, Role::kWall, 13, 0, Hazard::kNone},
    {200, Role::kWall, 13, 0, Hazard::kNone},
    {201, Role::kWall, 13, 0, Hazard::kNone},
    {202, Role::kWall, 13, 0, Hazard::kNone},
    {203, Role::kWall, 13, 0, Hazard::kNone},
    {204, Role::kWall, 13, 0, Hazard::kNone},
    {205, Role::kWall, 13, 0, Hazard::kNone},
    {209, Role::kWall, 13, 0, Hazard::kNone},
    {217, Role::kWall, 13, 0, Hazard::kNone},
    {218, Role::kWall, 13, 0, Hazard::kNone},
    {178, Role::kWall, 6, 0, Hazard::kNone},         // ▓ crate
    {234, Role::kHorse, 6, 0, Hazard::kNone},        // Ω
    {254, Role::kWall, 6, 0, Hazard::kNone},         // ■ crate
    {235, Role::kHazard, 2, 0, Hazard::kTimed},      // δ viper
    {247, Role::kBarrier, 10, 8, Hazard::kNone},     // ≈
    {'X', Role::kEndMarker, 0, 0, Hazard::kNone},    // keeps the colour it had
    // Placed by the stage load or left by the game; the reading colours
    // them like any unlisted byte.
    {'o', Role::kGoldBag, 1, 0, Hazard::kNone},
    {168, Role::kPirate, 1, 0, Hazard::kNone},       // ¿
    {'%', Role::kStrength, 1, 0, Hazard::kNone},
    {240, Role::kExperience, 1, 0, Hazard::kNone},   // ≡
    {157, Role::kSkeleton, 1, 0, Hazard::kNone},     // ¥
    {232, Role::kFootprint, 1, 0, Hazard::kNone},    // Φ
};

// What an unlisted byte is.
inline constexpr std::uint8_t kUnlistedFg = 1;

namespace symbols_detail {
constexpr std::array<Symbol, 256> by_byte() {
  std::array<Symbol, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[b] = {static_cast<unsigned char>(b), Role::kWall, kUnlistedFg, 0, Hazard::kNone};
  for (const Symbol& s : kSymbols) table[s.byte] = s;
  return table;
}
constexpr bool listed_bytes(std::array<bool, 256> seen = {}) {
  for (const Symbol& s : kSymbols) {
    if (seen[s.byte]) return false;
    seen[s.byte] = true;
  }
  return true;
}
inline constexpr std::array<Symbol, 256> kByByte = by_byte();
}  // namespace symbols_detail

static_assert(symbols_detail::listed_bytes(), "a byte is listed twice in kSymbols");

// The symbol of a byte; unlisted bytes are blue walls.
constexpr const Symbol& symbol_of(unsigned char byte) { return symbols_detail::kByByte[byte]; }
// True when kSymbols lists the byte (a writer's map may hold only these).
constexpr bool is_listed(unsigned char byte) {
  for (const Symbol& s : kSymbols)
    if (s.byte == byte) return true;
  return false;
}

constexpr Role role_of(unsigned char byte) { return symbol_of(byte).role; }
constexpr Hazard hazard_of(unsigned char byte) { return symbol_of(byte).hazard; }
// Hazards appear only when the hazard pass draws them; the map drawing
// leaves their cells alone.
constexpr bool drawn_only_by_hazard_pass(unsigned char byte) {
  return hazard_of(byte) != Hazard::kNone;
}

// Named bytes the game's code uses.
inline constexpr unsigned char kBlank = ' ';
inline constexpr unsigned char kEndMarker = 'X';
inline constexpr unsigned char kCorner = 191;     // ┐ ends the first map row
inline constexpr unsigned char kFootprint = 232;  // Φ
inline constexpr unsigned char kFootprintFg = 9;
inline constexpr unsigned char kHand = 227;       // π
inline constexpr unsigned char kPiranha = 224;    // α, which shows as water when away
inline constexpr unsigned char kSpook = 154;      // Ü, a lurker on the quest level only
inline constexpr unsigned char kPlayerGlyph = 2;  // ☻
inline constexpr unsigned char kRoamerGlyph = 146;  // Æ
inline constexpr std::string_view kRescueName = "ROZAZUDA";

// How big a map text may be, and its records by stage.
inline constexpr int kMapTextBytes = 865;
inline constexpr int kQuestNameChars = 40;  // of d_qname: the map's name on screen and in news
inline constexpr int kMaxMapRows = 14;     // rows 2 to 15 of the screen
inline constexpr int kMaxMapColumns = 51;  // inside the frame, left of the panel

enum class StageKind : std::uint8_t { kNone, kEntry, kQuest, kBonus };

// Quest-table records by number: entry 91-97, quests 1-26, bonus 51-54.
constexpr StageKind stage_of_record(long number) {
  if (number >= 1 && number <= 26) return StageKind::kQuest;
  if (number >= 51 && number <= 54) return StageKind::kBonus;
  if (number >= 91 && number <= 97) return StageKind::kEntry;
  return StageKind::kNone;
}

}  // namespace wray::game
