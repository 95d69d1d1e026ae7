// The caller's row of the players table and what the modules know of the
// caller for the visit: finding a record by name as the game compares names,
// finding and saving the caller's own record, and the caller's alias and
// privilege. The visit (app/) fills the state; every module reads it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frame/outcome.h"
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

// How much of a name field counts when names are compared: a caller's name
// has at most 35 characters.
inline constexpr std::size_t kNameCompareWidth = 35;

// The first `width` characters of a name field (or of its stored text),
// trailing blanks removed.
std::string stored_name(Field* field, std::size_t width);
std::string stored_name(std::string stored, std::size_t width);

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
// The caller's record: `found`, or not there (a new caller). A search that
// failed, even after the table layer rebuilt a damaged tag, is reported
// with the line that the game is not available (table_failure) and stops
// the run, rather than making the caller a new character.
Outcome find_caller_record(bool& found);
// Writes the row the players table is on, P_NODE set to `stored_node`
// first (0 when the caller leaves).
void save_caller_record(int stored_node);

// Errorlevel of a visit that ends without a character: no usable alias, or
// the caller deleted theirs.
inline constexpr int kExitNoCharacter = 10;

}  // namespace wray
