// The DOOR.SYS a chat node of the process tests starts with: a caller of
// the given name on a COM port, graphics on.
#pragma once

#include <string>

namespace wray::test {

inline std::string chat_door_sys(const std::string& name) {
  const char* lines[] = {"COM1:", "19200", "8", "1", "19200", "Y", "N", "Y", "Y", name.c_str(),
                         "Town", "1", "2", "", "100", "12", "01/02/24", "3600", "60", "GR"};
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

}  // namespace wray::test
