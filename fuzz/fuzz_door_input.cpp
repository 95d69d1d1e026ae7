// A caller's bytes through every prompt of the door: single keys, answers,
// both line editors and the text itself printed back. The visit must end
// (the bytes run out: a hang-up) with the screen model intact.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/door/door_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wray;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  door::HarnessOptions o;
  o.ansi = size % 3 != 0;
  o.avatar = size % 3 == 1;
  door::DoorHarness door(o);
  door.line().keys(bytes);
  door.run([&] {
    door_printf("%s", bytes.c_str());
    for (int i = 0; i < 3; ++i) door_get_key(false);
    door_get_answer("yYnN\r\n");
    std::string line;
    door_input_str(line, 40, 32, 127);
    for (char c : line)
      if (c < 32 || c > 127) std::abort();
    std::string field = "old";
    door_edit_str(field, "**##**", 10, 70, 3, 0x21, '\xB0', kEditExisting | kEditAllowCancel);
    for (;;) door_get_key(true);
  });
  if (door.cursor_row() < 1 || door.cursor_row() > 25 || door.cursor_col() < 1 ||
      door.cursor_col() > 80)
    std::abort();
  return 0;
}
