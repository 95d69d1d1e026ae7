/*
 * Trims and compares short texts byte by byte, leaving the caller's strings unchanged.
 */
#include "platform/os/text.h"

#include <cctype>

namespace wray::os {

std::string trim_space(const std::string& s) {
  // Text of white space alone ends with b equal to e and gives an empty string. The casts below
  // keep bytes above 127 from reaching isspace as negative values.
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string trim_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  // Checked first, so that the loop may index b by a's length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace wray::os
