/*
 * Finds a row of the players table by name and leaves the table on it, then reads or changes
 * single fields of that row. The lookup must come first, because the experience and node functions
 * act on whatever row is current. Alias and privileges come from the one VisitState instead.
 */
#include "data/players.h"

#include "data/player_record.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "platform/door/door.h"
#include "platform/os/text.h"

namespace wray {
namespace {

// Zero in P_NODE means nobody is playing, so node 0 needs a stored value of its own.
constexpr int kLocalNodeStored = 98;
constexpr int kHighestStoredNode = 99;

data::PlayersTable& players() { return data::tables().players; }
const std::string& caller_name() { return door_control().user_name; }

}  // namespace

VisitState& visit_state() {
  static VisitState state;
  return state;
}

void reset_visit_state() { visit_state() = VisitState{}; }

std::string stored_name(std::string stored, std::size_t width) {
  if (stored.size() > width) stored.resize(width);
  return os::trim_blanks(stored);
}

std::string stored_name(Field* field, std::size_t width) { return stored_name(std::string(field_str(field)), width); }

int stored_node(int node) {
  if (node == 0) return kLocalNodeStored;
  if (node > kHighestStoredNode) {
    VisitState& v = visit_state();
    if (!v.node_clamp_logged) {
      v.node_clamp_logged = true;
      door_log_write("Node " + std::to_string(node) + " does not fit the tables' node fields; stored as 99.");
    }
    return kHighestStoredNode;
  }
  return node;
}

NameLookup lookup_exact_name(Table* table, Tag* tag, Field* name_field, const std::string& name,
                             std::size_t compare_width) {
  // An empty name would be padded to all blanks and could match a row whose names
  // delete_current_player blanked.
  if (!table || !name_field || name.empty()) return NameLookup::kNotFound;
  table_select_tag(table, tag);
  table_top(table);
  std::string key = name;
  const int width = field_info(name_field).width;
  if (static_cast<int>(key.size()) < width) key.resize(width, ' ');
  const int rc = table_seek(table, key);
  // The error state is tested before the plain miss, so a broken search is not reported as an
  // absent name.
  if (rc < 0 || table_result(table).failed()) return NameLookup::kFailed;
  if (rc != kTableOk) return NameLookup::kNotFound;
  return os::same_ignoring_case(stored_name(name_field, compare_width), name) ? NameLookup::kFound
                                                                              : NameLookup::kNotFound;
}

bool seek_exact_name(Table* table, Tag* tag, Field* name_field, const std::string& name,
                     std::size_t compare_width) {
  return lookup_exact_name(table, tag, name_field, name, compare_width) == NameLookup::kFound;
}

bool seek_caller_record() {
  data::PlayersTable& p = players();
  return seek_exact_name(p.table, p.name_tag, p.name, caller_name(), kNameCompareWidth);
}

Outcome find_caller_record(bool& found) {
  data::PlayersTable& p = players();
  const NameLookup lookup = lookup_exact_name(p.table, p.name_tag, p.name, caller_name(), kNameCompareWidth);
  found = lookup == NameLookup::kFound;
  // `found` is false after a failed search too, so the Outcome has to be looked at first.
  return lookup == NameLookup::kFailed ? data::table_failure(p.table) : Outcome::done();
}

// Takes the stored form as it is: a leaving caller's 0 must not go through stored_node, which
// would make it 98.
void save_caller_record(int node) {
  data::PlayerRecord r;
  r.node = node;
  data::write_player(r, data::kPlayerNode);
  table_flush(players().table);
}

const std::string& player_alias() { return visit_state().player_alias; }

// With names A and B listed, A gets 2 and B gets 1; the comparison heeds case, unlike the record
// lookup.
int privilege_level() {
  const std::vector<std::string>& names = visit_state().privileged_names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == caller_name()) return i == 0 ? 2 : 1;
  return 0;
}

std::int32_t caller_experience() { return data::read_player().experience; }

// Changes the row's buffer without a flush; save_caller_record, called on the same row, writes it
// out.
void set_caller_experience(std::int32_t experience) {
  data::PlayerRecord r;
  r.experience = experience;
  data::write_player(r, data::kPlayerExperience);
}

}  // namespace wray
