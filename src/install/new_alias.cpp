#include "install/new_alias.h"

#include <algorithm>
#include <cstdint>

#include "data/player_record.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "platform/door/door.h"
#include "platform/os/text.h"

namespace wray {
namespace {

constexpr int kAliasWidth = 36;
constexpr int kAliasCompareWidth = 35;
constexpr int kTooShortTexts = 4;  // texts 2 to 5, then the visit ends

constexpr std::int32_t kTakenText = 6;
constexpr std::int32_t kUnpairedColourText = 8;

// "ALL" addresses everybody in the chat, so nobody may be called that.
bool is_reserved(const std::string& alias) { return os::same_ignoring_case(alias, "ALL"); }

// The alias is printed inside the game's own colour sequences (news lines,
// the chat): a backquote without its partner would swallow the words after
// it on every caller's screen. Paired colour codes stay allowed.
bool has_unpaired_colour_mark(const std::string& alias) {
  return std::count(alias.begin(), alias.end(), '`') % 2 != 0;
}

// The text that refuses a long enough alias, or 0 when it is usable.
std::int32_t refusal_text(const std::string& alias) {
  if (is_reserved(alias) || alias_is_free(alias) == 0) return kTakenText;
  if (has_unpaired_colour_mark(alias)) return kUnpairedColourText;
  return 0;
}

}  // namespace

int alias_is_free(const std::string& alias) {
  data::PlayersTable& p = data::tables().players;
  if (!p.table) return 2;
  for (int rc = table_top(p.table); rc == kTableOk; rc = table_skip(p.table, 1)) {
    std::string stored = data::read_player().alias;
    if (stored.size() > kAliasCompareWidth) stored.resize(kAliasCompareWidth);
    if (os::same_ignoring_case(os::trim_blanks(stored), alias)) return 0;
  }
  return 2;
}

Outcome ask_new_alias(std::string& chosen) {
  data::PlayersTable& p = data::tables().players;
  table_select_tag(p.table, p.alias_tag);
  for (int tries = 1;;) {
    talk_rows(1, 18, 1);
    set_fg(kWhite);
    std::string alias;
    door_input_str(alias, kAliasWidth, 32, 122);
    alias = os::trim_blanks(alias);
    if (alias.size() < 2) {
      if (tries > kTooShortTexts) return Outcome::stop(kExitNoCharacter);
      talk_rows(1 + tries, 19, 1);
      ++tries;
      continue;
    }
    if (const std::int32_t refusal = refusal_text(alias)) {
      talk_rows(refusal, 19, 1);
      any_key();
      clear_line_at(19, 1);
      tries = 2;
      continue;
    }
    chosen = alias;
    return Outcome::done();
  }
}

}  // namespace wray
