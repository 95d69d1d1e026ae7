// A new caller's alias, asked for outside LORD (where the LORD name is used).
#pragma once

#include <string>

#include "data/players.h"  // kExitNoCharacter
#include "frame/outcome.h"

namespace wray {

// Asks for an alias until a usable one is given and stores it in `alias`;
// the caller of it starts the new record (under the append lock, see
// lookup_player). Five too-short aliases in a row stop the visit with
// errorlevel 10 (kExitNoCharacter).
Outcome ask_new_alias(std::string& alias);

// 2 when no record of the players table has this alias (ignoring case),
// 0 when one has.
int alias_is_free(const std::string& alias);

}  // namespace wray
