// Small text helpers shared by the readers of sysop-written files.
#pragma once

#include <string>

namespace wray::os {

// The text without white space (blanks, tabs, CR, LF...) at either end.
std::string trim_space(const std::string& s);

}  // namespace wray::os
