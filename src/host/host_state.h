// What the host link keeps for the whole run: the values of LORD's drop file,
// the caller's LORD record and another player's, and the gains of this run
// that are due to LORD.
#pragma once

#include <cstdint>
#include <string>

#include "host/lord_record.h"

namespace wray::host {

// The values of INFO.<node>; numbers 0 and flags off where the file has no line.
struct HostInfo {
  std::int32_t record_number = 0;  // line 1: the caller's record in player.dat
  std::string record_text;         // line 1 as written, blanks trimmed: named when it is refused
  std::int32_t graphics_mode = 0;  // line 2: 3 means ANSI
  bool rip = false;                // line 3
  bool fairy = false;              // line 4: changed by the game
  std::int32_t time_limit = 0;     // line 5: minutes left, 0 to 1440
  std::string text7;               // lines 7 and 8: passed through, at most 35 characters
  std::string text8;
  std::int16_t comm_port = 0;      // line 9
  std::int32_t caller_baud = 0;    // line 10
  std::int32_t port_baud = 0;      // line 11
  bool fossil = false;             // line 12
  bool registered = false;         // line 13 starts with "R"
  std::string status_word;         // line 13 as read, written back unchanged
  bool has_status_line = false;
  bool clean_mode = false;         // line 14
  bool baud_fix = false;           // line 10 was negative: write the door layer's baud back
  std::string name_line;           // line 6 as read: written back only when no record was read
};

// Gains of this run due to LORD; sex, horse, fairy and maximum hit points
// are current values, loaded at entry and written back whole.
struct HostEarnings {
  std::int32_t experience = 0;
  std::int32_t gold = 0;
  std::int16_t sex = 0;
  std::int16_t horse = 0;
  std::int16_t fairy = 0;
  std::int16_t forest_fights = 0;
  std::int16_t charm = 0;
  std::int16_t hit_points = 0;
  std::int16_t max_hit_points = 0;
  std::int16_t player_fights = 0;
  std::int16_t attack = 0;
  std::int16_t defence = 0;
  std::int16_t gems = 0;
  std::int16_t children = 0;
};

struct HostState {
  HostInfo info;
  bool info_read = false;      // INFO.<node> read and logged; only then is it written back
  bool info_refused = false;   // its record number was refused: LORD's files stay as they are
  LordPlayer player;           // the caller's record
  bool player_loaded = false;  // read from player.dat; only then is it written back
  LordPlayer other;            // the player last picked by the name search or listed
  int other_number = -1;
  std::string display_name;    // the caller's name in door colour sequences
  HostEarnings earnings;
};

HostState& host_state();
void reset_host_state();

// The caller's record number, as INFO.<node> gave it.
inline int record_number() { return host_state().info.record_number; }

}  // namespace wray::host
