/*
 * Draws the player list and the caller's statistics sheet at fixed screen positions. The list
 * works from a private copy of the player file, shows it page by page and leaves the last listed
 * player in host_state().other. The sheet reads host_state() instead, so the record, the display
 * name and the info values must be loaded before it is drawn. Neither screen changes a LORD
 * record.
 */
#include "host/player_screens.h"

#include <string>
#include <vector>

#include "frame/prompts.h"
#include "frame/screen.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/lord_colours.h"
#include "host/numbers.h"
#include "host/player_search.h"
#include "host/shared_access.h"
#include "host/stat_lines.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray::host {
namespace {

void list_header() {
  clear_rows_from(1);
  door_set_cursor(1, 1);
  set_fg(kLightMagenta);
  door_printf("List Players\n\r");
  separator_line();
  door_set_cursor(3, 1);
  set_fg(kLightMagenta);
  door_printf("       Name                    Experience    Level\n\r");
}

// Every column is reached by an absolute cursor move, because a name's length varies and its
// colour sequences take up characters in the string but not on the screen. The caller chooses the
// row and must keep it on the page.
void list_line(const LordPlayer& record, int row) {
  door_set_cursor(row, 1);
  if (is_female(record)) {
    set_fg(kLightMagenta);
    door_printf("F   ");
  } else {
    set_fg(kLightBlue);
    door_printf("M   ");
  }
  set_fg(kYellow);
  door_printf("%s", convert_lord_colours(record_name(record)).c_str());
  door_set_cursor(row, 27);
  set_fg(kWhite);
  // Right-aligned in 12 columns, so the digits line up: 1234567 prints as "1,234,567" after three
  // blanks.
  door_printf("%12s", with_thousands(get_i32(record, lord::kExperience)).c_str());
  door_set_cursor(row, 45);
  set_fg(kLightCyan);
  door_printf("%2d  ", get_i16(record, lord::kLevel));
  if (get_u8(record, lord::kOnline) != 0) {
    door_set_cursor(row, 51);
    set_fg(kLightRed);
    door_printf("`f r`Online");
  }
}

// Ties a class number to its label and to the record offsets of its skill and uses-left bytes, so
// the sheet needs one loop instead of a branch for each class. A new class needs only a new row in
// the table.
struct ClassSkills {
  int class_number;
  const char* name;
  int skill_field;
  int uses_field;
};

constexpr ClassSkills kClassSkills[] = {
    {1, "Death Knight", lord::kSkillDeathKnight, lord::kUsesDeathKnight},
    {2, "Mystical", lord::kSkillMystical, lord::kUsesMystical},
    {3, "Thieving", lord::kSkillThieving, lord::kUsesThieving},
};

}  // namespace

void list_host_players() {
  HostState& host = host_state();
  std::vector<LordPlayer> records;
  read_private_copy(records);
  // Counts from 1 the next line on the page; 1 also means that a new page is due. The header is
  // therefore drawn only once a further record turns up, and an empty file shows none.
  int line = 1;
  int row = 4;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (line == 1) {
      list_header();
      row = 4;
    }
    const std::string name = record_name(records[i]);
    // Skipped records use up neither a screen row nor a place in the page count. The comparison is
    // exact, so "x" or a name with a colour code before the X is still listed.
    if (name.empty() || name == "X") continue;
    // The "sex" word of lordcall reads this record, so after the list it answers for the last
    // player shown.
    host.other = records[i];
    // The index counts skipped records too, so it is the position in the copy and not the line on
    // the screen.
    host.other_number = static_cast<int>(i);
    list_line(records[i], row);
    ++row;
    // The count is raised before the test: with a page of 3 lines it goes 2, 3, 4, and the pause
    // follows the third. A shorter last page returns without a pause.
    if (++line == kListPageLines + 1) {
      any_key();
      line = 1;
    }
  }
  // The temporary copy carries the caller's record number in its name and is removed here, once
  // the loop no longer needs it.
  os::remove_file(temp_copy_name(record_number()));
}

void show_host_stats(bool privileged) {
  const HostState& host = host_state();
  const LordPlayer& p = host.player;
  const auto i16 = [&p](int field) { return static_cast<int>(get_i16(p, field)); };
  const auto u8 = [&p](int field) { return static_cast<int>(get_u8(p, field)); };

  clear_rows_from(1);
  door_set_cursor(1, 1);
  set_fg(kLightCyan);
  // Uses the name already converted by convert_name, not the record's raw one, so "convertname"
  // has to run before "view".
  door_printf("%s's Stats...", host.display_name.c_str());
  door_set_cursor(2, 1);
  separator_line();

  stat_number_at(3, 1, "Experience   : ", get_i32(p, lord::kExperience));
  stat_at(4, 1, "Level        : `b c`%d", i16(lord::kLevel));
  stat_at(5, 1, "Forest Fights: `b c`%d", i16(lord::kForestFights));
  stat_number_at(6, 1, "Gold In Hand : ", get_i32(p, lord::kGold));
  stat_text_at(7, 1, "Weapon       : ", get_text(p, lord::kWeaponName));
  stat_text_at(8, 1, "Armour       : ", get_text(p, lord::kArmourName));
  stat_at(9, 1, "Charm        : `b c`%d", i16(lord::kCharm));
  stat_at(10, 1, "Children     : `b c`%d", i16(lord::kChildren));

  stat_at(3, 35, "Hit Points        : `b c`%d", i16(lord::kHitPoints));
  stat_at(4, 35, "Max Hit Points    : `b c`%d", i16(lord::kMaxHitPoints));
  stat_at(5, 35, "Player Fights Left: `b c`%d", i16(lord::kPlayerFights));
  stat_number_at(6, 35, "Gold in Bank      : ", get_i32(p, lord::kBank));
  stat_at(7, 35, "Attack Strength   : `b c`%d", i16(lord::kAttack));
  stat_at(8, 35, "Defensive Strength: `b c`%d", i16(lord::kDefence));
  stat_at(9, 35, "Gems              : `b c`%d", i16(lord::kGems));

  for (const ClassSkills& c : kClassSkills) {
    if (c.class_number != u8(lord::kClass)) continue;
    stat_at(11, 1, "%s Skills: `b c`%d", c.name, u8(c.skill_field));
    stat_at(11, 35, "%s Uses Left: `b c`%d", c.name, u8(c.uses_field));
  }

  // These rows fill the left column only; the right column starts at the same row 13 and is shown
  // to everyone down to row 17.
  if (privileged) {
    stat_at(13, 1, "Weapon Number: %d", i16(lord::kWeaponNumber));
    stat_at(14, 1, "Armor Number : %d", i16(lord::kArmourNumber));
    stat_at(15, 1, "Seen Master: %d", i16(lord::kSeenMaster));
    stat_at(16, 1, "Seen Dragon: %d", i16(lord::kSeenDragon));
    stat_at(17, 1, "Seen Violet: %d", i16(lord::kSeenViolet));
    stat_at(18, 1, "Seen Bard  : %d", u8(lord::kSeenBard));
  }

  stat_text_at(13, 35, "Real Name: ", get_text(p, lord::kRealName));
  stat_at(14, 35, "%s", is_female(p) ? "Female" : "Male");
  stat_at(15, 35, "Kids: `b c`%d", i16(lord::kChildren));
  // Only the exact value 1 counts as having a horse; any other number prints "No Horse".
  stat_at(16, 35, "%s", i16(lord::kHorse) == 1 ? "Has a Horse" : "No Horse");
  // The fairy comes from the info values, not from the player record like the other lines here.
  stat_at(17, 35, "%s", host.info.fairy ? "Has a Fairy" : "No Fairy");
  if (privileged) {
    stat_at(18, 35, "%s", u8(lord::kOnline) != 0 ? "Player is online" : "Player is offline");
    stat_at(19, 35, "%s",
            u8(lord::kFlirted) == 5 ? "Has Flirted with Player" : "Hasn't Flirted with Player");
  }
}

}  // namespace wray::host
