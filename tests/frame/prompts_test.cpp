/*
 * Runs each prompt against scripted keys and checks its answer, the text the caller reads, what is
 * left on the screen and which key is still unread. Keys are queued first and the prompt then runs
 * inside door.run, which returns an empty optional if the prompt came back and a value if the
 * session ended while it was waiting. Screen state is shared, so it is reset before each case and
 * after the last.
 */
#include "frame/prompts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "frame/screen.h"
#include "platform/door/door_testing.h"

namespace wray {
namespace {

// A prompt at row 12, column 5 over a row that already holds text.
struct PromptCase {
  const char* name;
  std::function<int()> prompt;  // its result (1 for prompts without one)
  const char* keys;
  int result;          // -1: the caller hung up because the prompt kept waiting
  // Scripts that lead to an answer end in 'z', which must still be unread afterwards: this shows
  // the prompt took nothing beyond its answer. The 0 in the hang-up cases is never compared.
  int next_key;        // the first key left for the caller after the prompt
  const char* shown;   // the prompt as the caller reads it, colours aside
};

// What the caller was sent, without the escape sequences (colours, cursor
// moves, clearing).
std::string visible_text(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != '\x1b') {
      text += sent[i];
      continue;
    }
    // Skips an optional '[' and then everything before the next letter. For ESC "[12;5Hx" it
    // passes "[12;5", drops the 'H' and keeps the 'x'. The bounds checks let a sequence cut off at
    // the end of the text finish the loop quietly.
    if (i + 1 < sent.size() && sent[i + 1] == '[') ++i;
    while (i + 1 < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[i + 1]))) ++i;
    ++i;  // the final letter
  }
  return text;
}

int prompt_row = 12, prompt_col = 5;

TEST(Prompts, ListedKeysAnswerOthersAreIgnoredOrDefault) {
  auto ready = [] { ready_prompt(prompt_row, prompt_col); return 1; };
  auto yes_no = [] { return static_cast<int>(yes_no_prompt(prompt_row, prompt_col)); };
  auto cont = [] { return static_cast<int>(continue_prompt(prompt_row, prompt_col)); };
  // The answer is reversed here: 1 means No and 0 means Yes, so 'y' gives 0, while 'n' and the
  // unlisted 'x' give 1.
  auto no_yes = [] { return static_cast<int>(no_yes_prompt(prompt_row, prompt_col)); };
  const PromptCase cases[] = {
      {"ready: Y", ready, "Yz", 1, 'z', "Ready to continue? Y or Enter"},
      {"ready: Enter after ignored keys", ready, "xn \rz", 1, 'z', "Ready to continue? Y or Enter"},
      {"ready: line feed", ready, "\nz", 1, 'z', "Ready to continue? Y or Enter"},
      {"ready: only wrong keys", ready, "xn", -1, 0, "Ready to continue? Y or Enter"},
      {"yes/no: Enter is yes", yes_no, "\rz", 1, 'z', "(Y)es or (N)o? (or Enter for Yes)"},
      {"yes/no: n", yes_no, "nz", 0, 'z', "(Y)es or (N)o? (or Enter for Yes)"},
      {"yes/no: N", yes_no, "Nz", 0, 'z', "(Y)es or (N)o? (or Enter for Yes)"},
      {"yes/no: x ignored, then y", yes_no, "xyz", 1, 'z', "(Y)es or (N)o? (or Enter for Yes)"},
      {"yes/no: x ignored, then n", yes_no, "xnz", 0, 'z', "(Y)es or (N)o? (or Enter for Yes)"},
      {"yes/no: only x", yes_no, "x", -1, 0, "(Y)es or (N)o? (or Enter for Yes)"},
      {"continue: x continues", cont, "xz", 1, 'z', "Continue? (Y)/N"},
      {"continue: n", cont, "nz", 0, 'z', "Continue? (Y)/N"},
      {"continue: N", cont, "Nz", 0, 'z', "Continue? (Y)/N"},
      {"continue: Enter", cont, "\rz", 1, 'z', "Continue? (Y)/N"},
      {"no/yes: x means no", no_yes, "xz", 1, 'z', "(N)/Y"},
      {"no/yes: Y", no_yes, "Yz", 0, 'z', "(N)/Y"},
      {"no/yes: y", no_yes, "yz", 0, 'z', "(N)/Y"},
      {"no/yes: n", no_yes, "nz", 1, 'z', "(N)/Y"},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    door::DoorHarness door;
    reset_screen_state();
    door_set_cursor(prompt_row, 1);
    // "left" fills columns 1 to 4, just before the prompt's column 5, so it survives only if
    // clearing starts no further left. "below" shows that the clearing stays on its own row.
    door_printf("left");
    door_set_cursor(prompt_row + 1, 1);
    door_printf("below");
    door.line().keys(c.keys);
    int result = -1;
    std::optional<int> ended = door.run([&] { result = c.prompt(); });
    // The keys ran out before an answer, so there is no result, cleared row or cursor position to
    // check.
    if (c.result < 0) {
      EXPECT_TRUE(ended.has_value());
      continue;
    }
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(result, c.result);
    EXPECT_NE(visible_text(door.sent()).find(c.shown), std::string::npos) << door.sent();
    EXPECT_EQ(door.row(prompt_row), "left");  // cleared from the prompt's column
    EXPECT_EQ(door.row(prompt_row + 1), "below");
    EXPECT_EQ(door.cursor_row(), prompt_row);
    EXPECT_EQ(door.cursor_col(), prompt_col);
    // Reading a key uses it up, so this comes after the other checks.
    EXPECT_EQ(door_get_key(false), c.next_key);
  }
  reset_screen_state();
}

TEST(Prompts, AnyKeyTakesOneKeyAndClearsRow23) {
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "any_key_plain" : "any_key");
    door::DoorHarness door;
    reset_screen_state();
    door_set_cursor(23, 1);
    // This text is longer than the prompt, so the empty row checked below proves that the whole
    // row was cleared, not just the prompt's own characters.
    door_printf("a long line of text on row twenty-three");
    door.line().keys("qz");
    ASSERT_FALSE(door.run([&] { plain ? any_key_plain() : any_key(); }).has_value());
    EXPECT_NE(door.sent().find("Any Key..."), std::string::npos);
    EXPECT_EQ(door.row(23), "");
    EXPECT_EQ(door.cursor_row(), 23);
    EXPECT_EQ(door.cursor_col(), 1);
    // The mask keeps the foreground colour, 7 being light grey, and ignores the background bits.
    EXPECT_EQ(door.attr() & 0x0F, 7);
    // The 'q' answered the prompt, so 'z' is next; a prompt that took two keys would fail here.
    EXPECT_EQ(door_get_key(false), 'z');
  }
  reset_screen_state();
}

}  // namespace
}  // namespace wray
