// The shipped tables the build generates into build/game/, for tests that
// run the game in a fresh directory as a sysop would install it.
#pragma once

#include <string>

namespace wray::test {

// Copies the talk and quest tables (every file of them) from the built game
// directory into dir; false when the build has not made them.
bool copy_shipped_tables(const std::string& dir);

}  // namespace wray::test
