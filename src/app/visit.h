// The caller's visit: the entry menu, the lookup of the caller's player
// record with the once-a-day rule, the creation of a new character, the
// start of the game, every way a visit ends, and the clean-up the door layer
// runs on each exit.
#pragma once

#include <string>
#include <vector>

#include "platform/table/table.h"

namespace wray {

struct VisitState {
  std::string player_alias;  // P_ALIAS without trailing blanks, at most 36
  // The installation's privileged caller names, in order (configuration
  // keyword PrivilegedName, one per line): the first gives level 2, the
  // others level 1.
  std::vector<std::string> privileged_names;
  bool node_clamp_logged = false;
};

VisitState& visit_state();
void reset_visit_state();

// Registers the visit's configuration keywords (before door_init).
void register_visit_settings();

// P_NODE and VC_NODE hold two digits: node 0 is stored as 98, a node above
// 99 as 99 (logged once); file names keep the real number.
int stored_node(int node);

// Finds the record whose name field equals `name` exactly as the game
// compares names: the first `compare_width` characters of the field,
// trailing blanks removed, equal to the name ignoring case. Selects `tag`,
// goes to the top and seeks the name padded to the field's width; a seek
// that lands on a longer name ("Danny" for "Dan") is no match.
bool seek_exact_name(Table* table, Tag* tag, Field* name_field, const std::string& name,
                     std::size_t compare_width);
// The same search, telling a name that is not there from a search that
// failed (the table's error state says why): a caller is never taken for
// a new one because the index could not be read.
enum class NameLookup { kFound, kNotFound, kFailed };
NameLookup lookup_exact_name(Table* table, Tag* tag, Field* name_field, const std::string& name,
                             std::size_t compare_width);
// The caller's own record in the players table (by the door's user name).
bool seek_caller_record();

// Formats one of the game's news lines (at most 150 characters) and stores
// it; the length of the formatted text.
int news_line_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

void lookup_player(int chat_only);
void setup_game();
void stamp_today();
[[noreturn]] void leave_entry();
void terminate_character();
void save_and_cleanup();
void save_player();
// The entry menu drawn again (after the sysop's chat over it).
void redraw_entry_menu();

}  // namespace wray
