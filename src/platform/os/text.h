// Small text helpers shared by the readers of sysop-written files.
#pragma once

#include <string>

namespace wray::os {

// The text without white space (blanks, tabs, CR, LF...) at either end.
std::string trim_space(const std::string& s);
// The text without the blanks that pad it to a field's width.
std::string trim_blanks(std::string s);
// Equal texts when ASCII letters are compared without regard to case.
bool same_ignoring_case(const std::string& a, const std::string& b);

}  // namespace wray::os
