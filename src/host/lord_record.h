// One record of LORD's player.dat: 236 bytes, little-endian, record n at
// byte n * 236, no header. Only the fields below are read or changed; every
// other byte is carried along exactly as read, so a record written back
// differs from the one read only where the game changed a field.
//
//   off  width  field                    off  width  field
//     0   1+20  name (LORD colour codes) 127   2    level
//    21   1+50  real name                131   1+20 armour name
//    72   2     hit points               152   2    armour number
//    78   2     maximum hit points       156   2    gems
//    80   2     weapon number            158   4    experience
//    82   1+20  weapon name              162   1    sex (0 male, 5 female)
//   103   2     seen master              163   1    seen bard
//   105   2     forest fights left       170   1    online (non-zero)
//   107   2     player fights left       179   1    class (1 DK, 2 mystical, 3 thief)
//   109   4     gold in hand             180   2    horse (1 = has one)
//   113   4     gold in bank             210   2    children
//   117   2     defensive strength       214-216    skills (DK, mystical, thieving)
//   119   2     attack strength          217-219    uses left (same order)
//   121   2     charm                    232   1    flirted (5 = yes)
//   123   2     seen dragon
//   125   2     seen violet
//
// Texts are a length byte and the characters; the rest of the field is
// undefined. A length byte is never trusted beyond its field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace wray::host {

constexpr int kLordRecordSize = 236;

struct LordPlayer {
  std::array<std::uint8_t, kLordRecordSize> bytes{};
};

// A length-prefixed text field: where it starts and how many characters fit.
struct TextField {
  int offset;
  int width;
};

namespace lord {
constexpr TextField kName{0, 20};
constexpr TextField kRealName{21, 50};
constexpr TextField kWeaponName{82, 20};
constexpr TextField kArmourName{131, 20};

// 16-bit signed fields.
constexpr int kHitPoints = 72;
constexpr int kMaxHitPoints = 78;
constexpr int kWeaponNumber = 80;
constexpr int kSeenMaster = 103;
constexpr int kForestFights = 105;
constexpr int kPlayerFights = 107;
constexpr int kDefence = 117;
constexpr int kAttack = 119;
constexpr int kCharm = 121;
constexpr int kSeenDragon = 123;
constexpr int kSeenViolet = 125;
constexpr int kLevel = 127;
constexpr int kArmourNumber = 152;
constexpr int kGems = 156;
constexpr int kHorse = 180;
constexpr int kChildren = 210;

// 32-bit signed fields.
constexpr int kGold = 109;
constexpr int kBank = 113;
constexpr int kExperience = 158;

// Single bytes.
constexpr int kSex = 162;
constexpr int kSeenBard = 163;
constexpr int kOnline = 170;
constexpr int kClass = 179;
constexpr int kSkillDeathKnight = 214;
constexpr int kSkillMystical = 215;
constexpr int kSkillThieving = 216;
constexpr int kUsesDeathKnight = 217;
constexpr int kUsesMystical = 218;
constexpr int kUsesThieving = 219;
constexpr int kFlirted = 232;

constexpr int kFemale = 5;
}  // namespace lord

std::int16_t get_i16(const LordPlayer& p, int offset);
std::int32_t get_i32(const LordPlayer& p, int offset);
std::uint8_t get_u8(const LordPlayer& p, int offset);
void set_i16(LordPlayer& p, int offset, std::int16_t value);
void set_i32(LordPlayer& p, int offset, std::int32_t value);
void set_u8(LordPlayer& p, int offset, std::uint8_t value);

// The characters of a text field: as many as its length byte says, but never
// more than the field holds.
std::string get_text(const LordPlayer& p, TextField field);
// Stores text (cut to the field) with its length byte; bytes after it stay.
void set_text(LordPlayer& p, TextField field, const std::string& text);

// Shorthands for the name, used everywhere.
inline std::string record_name(const LordPlayer& p) { return get_text(p, lord::kName); }
inline bool is_female(const LordPlayer& p) { return get_u8(p, lord::kSex) == lord::kFemale; }

}  // namespace wray::host
