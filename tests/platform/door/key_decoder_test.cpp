/*
 * Feeds byte strings to a fresh KeyDecoder one byte at a time and compares the key events, written
 * back as text, with the expected keys. A row may also signal a timeout after its last byte, which
 * settles an unfinished sequence: a lone escape becomes a key, a partial CSI sequence is dropped.
 */
#include "platform/door/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wray::door {
namespace {

// Keys as text: characters as themselves, cursor keys as ^ v > <.
std::string decode(const std::string& bytes, bool then_timeout = false) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  for (unsigned char b : bytes) d.feed(b, out);
  if (then_timeout) d.timeout(out);
  std::string s;
  for (const KeyEvent& e : out) {
    // The direction's numeric value is the index, so this relies on the order up, down, right,
    // left.
    if (e.kind == KeyKind::kCursor) s += "^v><"[static_cast<int>(e.dir)];
    else s += static_cast<char>(e.ch);
  }
  return s;
}

// In the endless CSI row, 33 of the 100 digits are swallowed before the decoder gives up on the
// sequence; the other 67 and the z come out as plain keys.
TEST(KeyDecoder, TurnsBytesIntoKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool timeout;
    std::string keys;
  } const cases[] = {
      {"plain", "ab1", false, "ab1"},
      {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", false, "^v><"},
      {"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", false, "^v><"},
      {"csi with params", "\x1b[1;5A", false, "^"},
      {"other csi swallowed", "x\x1b[2~y\x1b[H", false, "xy"},
      {"lone escape after wait", "\x1b", true, "\x1b"},
      {"escape pending without wait", "\x1b", false, ""},
      {"double escape", "\x1b\x1b", true, "\x1b\x1b"},
      {"unfinished csi dropped", "\x1b[12", true, ""},
      {"control breaks a sequence", "\x1b[1\r", false, "\r"},
      {"cr lf is one enter", "a\r\nb", false, "a\rb"},
      {"cr nul is one enter", std::string("a\r\0b", 4), false, "a\rb"},
      {"lone lf is a key", "\n", false, "\n"},
      {"nul is noise", std::string("x\0y", 3), false, "xy"},
      {"high bytes pass", "\xe9\xff", false, "\xe9\xff"},
      {"esc letter swallowed", "\x1bxq", false, "q"},
      {"endless csi garbage", "\x1b[" + std::string(100, '1') + "z", false,
       std::string(100 - 32 - 1, '1') + "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, c.timeout), c.keys) << c.name;
}

}  // namespace
}  // namespace wray::door
