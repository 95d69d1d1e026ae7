// The door's keys, exits and endings, run on a scripted caller.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"
#include "platform/door/key_decoder.h"

namespace wray::door {
namespace {

// Position gives the meaning: entries 0 to 7 are the colour numbers, BR and GY are second names
// for 6 and 7, B adds 8 and F adds 0x80. So "b m" is 8 + 5 = 0x0D, and in "r bl" the second colour
// becomes the background, 4 + 1 * 16 = 0x14.
const std::array<std::string, 12> kShortNames{"BK", "BL", "G",  "C",  "R",  "M",
                                              "Y",  "W",  "BR", "GY", "B",  "F"};

TEST(DoorOutput, ColourSequencesChangeTheColourOnly) {
  DoorHarness door;
  door.control().colour_names = kShortNames;
  struct Case {
    const char* text;
    int attr;
  } const cases[] = {
      {"`b m`x", 0x0D}, {"`b bk`x", 0x08}, {"`f r`x", 0x84}, {"`b f r`x", 0x8C},
      {"`b w`x", 0x0F}, {"`gr`x", 0x07},   {"`y`x", 0x06},   {"`br`x", 0x06},
      {"`gy`x", 0x07},  {"`r bl`x", 0x14}, {"`B  W`x", 0x0F}, {"`b\tc`x", 0x0B},
  };
  // One door serves the whole table, so a sequence must also clear what the one before it set: "b
  // f r" leaves 0x8C, and "b w" right after it must give 0x0F, without the blink bit.
  for (const Case& c : cases) {
    // Back to the corner each time: a sequence that printed even one cell of its own would push
    // the x out of column 1.
    door_set_cursor(1, 1);
    door_printf("%s", c.text);
    EXPECT_EQ(door.char_at(1, 1), 'x') << c.text;
    EXPECT_EQ(door.attr_at(1, 1), c.attr) << c.text;
  }
}

TEST(DoorOutput, CallerTextIsNeverAFormat) {
  DoorHarness door;
  door.control().colour_names = kShortNames;
  // The argument holds a "%d" with nothing to fill it, so a second formatting pass would read a
  // value that was not passed. Colour sequences are still obeyed inside the argument: the d of
  // "done" lands in column 6 in bright white.
  door_printf("%s", "100% `b w`done %d");
  EXPECT_EQ(door.row(1), "100% done %d");
  EXPECT_EQ(door.attr_at(1, 6), 0x0F);
}

TEST(DoorKeys, ArrowsArriveAsNumberPadDigits) {
  DoorHarness door;
  // Both spellings of the arrows are mixed, ESC [ and ESC O: up, down, right and left become 8, 2,
  // 6 and 4. The line ends after them, so a fifth waiting read would end the door as a lost
  // carrier.
  door.line().keys("\x1b[A\x1bOB\x1b[C\x1bOD");
  std::string got;
  for (int i = 0; i < 4; ++i) got += static_cast<char>(door_get_key(true));
  EXPECT_EQ(got, "8264");
}

TEST(DoorKeys, AnswerIsReturnedAsWrittenInTheAcceptedText) {
  // The result takes its case from the accepted text: m against "MFV!" gives M. With both cases
  // listed, Y gives the y that stands first. Keys outside the list are skipped, among them the
  // arrow, which decodes to 8, and the high byte.
  struct Case {
    const char* keys;
    const char* accepted;
    char answer;
  } const cases[] = {
      {"Y", "yYnN\n\r", 'y'}, {"n", "yYnN\n\r", 'n'}, {"x\r", "yYnN\n\r", '\r'},
      {"q!", "MFV!", '!'},    {"\x1b[Am", "MFV!", 'M'}, {"\xe9v", "MFV!", 'V'},
  };
  for (const Case& c : cases) {
    DoorHarness door;
    door.line().keys(c.keys);
    EXPECT_EQ(door_get_answer(c.accepted), c.answer) << c.keys;
  }
}

TEST(DoorKeys, ALoneEscapeArrivesAfterAShortWait) {
  DoorHarness door;
  // The line stays up after the Escape, so elapsed time is what tells the decoder that no sequence
  // follows.
  door.line().keys("\x1b").hold_open();
  std::int64_t start = door.clock().now_ms();
  EXPECT_EQ(door_get_key(true), 27);
  EXPECT_GE(door.clock().now_ms() - start, kEscapeWaitMs);
  EXPECT_LT(door.clock().now_ms() - start, 1000);
}

TEST(DoorKeys, ASequenceSplitAcrossReadsIsStillOneKey) {
  DoorHarness door;
  // The trailing x checks that the decoder stops at the final D and does not swallow the byte
  // after it.
  door.line().keys("\x1b").pause_ms(20).keys("[").pause_ms(20).keys("Dx").hold_open();
  EXPECT_EQ(door_get_key(true), '4');
  EXPECT_EQ(door_get_key(true), 'x');
}

// A game that reads keys between frames must never stall on a sequence
// whose rest is still on its way: the read returns at once, and the key
// comes whole with a later read.
TEST(DoorKeys, ANoWaitReadNeverWaitsOnAHalfSequence) {
  {
    DoorHarness door;
    door.line().keys("\x1b[").pause_ms(40).keys("C").hold_open();
    std::int64_t start = door.clock().now_ms();
    // Asking twice shows that a second read does not give up on the half sequence and hand out its
    // bytes as separate keys.
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(door_get_key(false), 0);
    EXPECT_EQ(door.clock().now_ms(), start);
    door.clock().advance_ms(40);
    EXPECT_EQ(door_get_key(false), '6');
  }
  DoorHarness lone;  // a lone Escape is released once its wait is over
  lone.line().keys("\x1b").hold_open();
  EXPECT_EQ(door_get_key(false), 0);
  // The wait is pinned to the millisecond: one short of kEscapeWaitMs the Escape is still held
  // back, and at exactly kEscapeWaitMs it is released.
  lone.clock().advance_ms(kEscapeWaitMs - 1);
  EXPECT_EQ(door_get_key(false), 0);
  lone.clock().advance_ms(1);
  EXPECT_EQ(door_get_key(false), 27);
}

TEST(DoorKeys, ClearKeybufferDropsQueuedAndWaitingKeys) {
  DoorHarness door;
  // The 5000 ms pause puts e on the line after the clear, so it has to survive.
  door.line().keys("ab").keys("cd").pause_ms(5000).keys("e").hold_open();
  EXPECT_EQ(door_get_key(true), 'a');
  door_clear_keybuffer();  // b queued, cd waiting on the line
  EXPECT_EQ(door_get_key(true), 'e');
}

// On a real line (a stdio door on pipes) the clear does not look at the line
// again right after the read that emptied it; it still drops every key that
// may have come since: with the one read, after a reply went out, or once
// the turn took longer than the line is trusted to stay empty.
TEST(DoorKeys, ClearKeybufferOnARealLineDropsKeysTypedAheadAfterAReplyOrLate) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  os::FakeClock clock(1000000);
  reset_for_tests();
  os::set_clock(&clock);
  // The door gets the read end of one pipe and the write end of the other; the test keeps in[1]
  // and plays the caller through it.
  use_connection(open_stdio(in[0], out[1]));
  DoorControl& c = door_control();
  c.config_reader = c.log_writer = c.force_local = false;
  c.ansi = true;
  c.user_name = "Test Caller";
  door_init();
  const auto type = [&](const char* keys) {
    // A failed ASSERT inside a lambda leaves the lambda alone, not the test, so the steps after it
    // would still run.
    ASSERT_EQ(write(in[1], keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
  };
  type("ab");  // typed ahead, read with the key
  EXPECT_EQ(door_get_key(true), 'a');
  // The read that returned a took b along, so b is dropped from the queue. The c typed next comes
  // after the clear and must be kept.
  door_clear_keybuffer();
  type("c");
  EXPECT_EQ(door_get_key(true), 'c');
  door_printf("the reply");
  door_flush();
  type("d");  // an answer to what was shown
  door_clear_keybuffer();
  type("e");
  EXPECT_EQ(door_get_key(true), 'e');
  // Nothing is sent between the last read and the next clear, so elapsed time alone must make the
  // door look at the line again and drop f.
  clock.advance_ms(kLineEmptiedMs);  // a long turn
  type("f");
  door_clear_keybuffer();
  type("g");
  EXPECT_EQ(door_get_key(true), 'g');
  reset_for_tests();
  // The clock is a local of this test and has to be withdrawn before it goes out of scope.
  os::set_clock(nullptr);
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST(DoorKeys, NoWaitReturnsZeroWhenNoKeyIsThere) {
  DoorHarness door;
  door.line().hold_open();
  EXPECT_EQ(door_get_key(false), 0);
  door.line().keys("k");
  EXPECT_EQ(door_get_key(true), 'k');
}

TEST(DoorKeys, InputStrKeepsOnlyAcceptedCharacters) {
  // Editing keys win over the range: 127 lies within 32 to 127 yet deletes, so ABC, backspace,
  // delete, D leaves AD. Arrows are ignored here although their digits would be in range. Past the
  // maximum, keys are dropped until Enter.
  struct Case {
    const char* name;
    std::string keys;
    int max, lo, hi;
    std::string line;
  } const cases[] = {
      {"plain", "Bob\r", 36, 32, 122, "Bob"},
      {"high bytes at a 32-127 prompt", "A\xe9\xff" "B\r", 50, 32, 127, "AB"},
      {"controls dropped", "A\x01\tB\r", 50, 32, 127, "AB"},
      {"cursor keys ignored", "A\x1b[DB\x1bOA\r", 50, 32, 127, "AB"},
      {"backspace and delete", "ABC\b\x7f" "D\r", 50, 32, 127, "AD"},
      {"backspace on empty", "\b\bA\r", 50, 32, 127, "A"},
      {"max length", "ABCDEF\r", 3, 32, 127, "ABC"},
      {"enter as cr lf", "hi\r\n", 10, 32, 127, "hi"},
      {"enter as lf", "hi\n", 10, 32, 127, "hi"},
  };
  for (const Case& c : cases) {
    DoorHarness door;
    door.line().keys(c.keys);
    // The old content must be replaced, not added to.
    std::string got = "old";
    door_input_str(got, c.max, c.lo, c.hi);
    EXPECT_EQ(got, c.line) << c.name;
    EXPECT_EQ(door.row(1), c.line) << c.name;  // echoed as kept
  }
}

TEST(DoorKeys, EditStrFollowsTheMask) {
  // The mask sets both the width and the kind of each cell: # takes digits, * takes the other keys
  // used here too. With kEditExisting the old text is edited, so "/bbs" loses its s and gains
  // "/x"; without it typing starts from nothing. A cancel leaves the buffer as it was.
  struct Case {
    const char* name;
    std::string start, mask, keys;
    int flags;
    int result;
    std::string text;
  } const cases[] = {
      {"free text", "", "*****", "ab c\r", 0, kEditAccepted, "ab c"},
      {"digits only", "", "###", "1a2b3\r", 0, kEditAccepted, "123"},
      {"edits existing", "/bbs", "**********", "\b/x\r", kEditExisting, kEditAccepted,
       "/bb/x"},
      {"fresh without the flag", "/bbs", "*****", "q\r", 0, kEditAccepted, "q"},
      {"escape cancels", "keep", "*****", "zz\x1b", kEditExisting | kEditAllowCancel,
       kEditCancelled, "keep"},
      {"full field ignores more", "", "**", "abc\r", 0, kEditAccepted, "ab"},
      {"cursor keys ignored", "", "***", "a\x1b[Cb\r", 0, kEditAccepted, "ab"},
  };
  for (const Case& c : cases) {
    DoorHarness door;
    door.line().keys(c.keys).hold_open();
    std::string buf = c.start;
    int r = door_edit_str(buf, c.mask, 5, 5, 3, 0x21, '\xB0', c.flags);
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_EQ(buf, c.text) << c.name;
    // The field starts in column 5, so four cells are cut off. Equality also shows that the fill
    // characters are gone at the end and that a cancel puts the old text back on the screen.
    EXPECT_EQ(door.row(5).substr(4), c.text) << c.name;
  }
}

TEST(DoorEdit, FieldShowsFillCharacterWhileEditing) {
  DoorHarness door;
  door.line().keys("ab");  // then the caller hangs up mid-field
  std::string buf;
  // Running out of keys ends the edit halfway, which freezes the field as the caller last saw it:
  // two typed cells and two of fill.
  EXPECT_EQ(door.run([&] { door_edit_str(buf, "****", 2, 3, 3, 0x21, '\xB0', 0); }),
            kExitCarrierLost);
  EXPECT_EQ(door.row(2), "  ab\xB0\xB0");
  EXPECT_EQ(door.attr_at(2, 3), 0x21);
}

TEST(DoorExitTest, RunsTheBeforeExitCallbackOnceAndUnwinds) {
  DoorHarness door;
  int calls = 0;
  door.control().before_exit = [&] { ++calls; };
  // The exit comes back to run as a level instead of ending the process, which lets the test go
  // on.
  EXPECT_EQ(door.run([] { door_exit(10, false); }), 10);
  EXPECT_EQ(calls, 1);
}

TEST(DoorExitTest, ExitInsideTheCallbackDoesNotRunItAgain) {
  DoorHarness door;
  int calls = 0;
  door.control().before_exit = [&] {
    ++calls;
    // The inner exit decides the level: 7 replaces the 0 that started the ending.
    door_exit(7, false);
  };
  EXPECT_EQ(door.run([] { door_exit(0, false); }), 7);
  EXPECT_EQ(calls, 1);
}

TEST(DoorExitTest, CallbackWaitingForKeysOnADeadLineStillEnds) {
  DoorHarness door;
  int calls = 0;
  door.control().before_exit = [&] {
    ++calls;
    door_printf("Saving...");
    door_get_key(true);  // the caller is gone: this must not hang
  };
  door.line().hang_up();
  EXPECT_EQ(door.run([] { door_get_key(true); }), kExitCarrierLost);
  EXPECT_EQ(calls, 1);
}

TEST(DoorExitTest, AWriteThatFailsInsideTheCallbackLetsItFinish) {
  DoorHarness door;
  bool saved = false;
  door.control().before_exit = [&] {
    // Twenty writes of 20 characters make 400, far past the 30 the line accepts, so the failure
    // falls early in the loop. The level stays 10 and does not turn into a carrier loss.
    for (int i = 0; i < 20; ++i) door_printf("%s", "Saving your game... ");
    saved = true;  // what the callback does after its output must still happen
  };
  door.line().hold_open().fail_writes_after(30);
  EXPECT_EQ(door.run([] { door_exit(10, false); }), 10);
  EXPECT_TRUE(saved);
}

TEST(DoorExitTest, EveryKindOfCarrierLossEndsThroughTheCallback) {
  struct Case {
    const char* name;
    std::function<void(DoorHarness&)> script;
    std::function<void()> action;
  } const cases[] = {
      {"end of keys at a key wait", [](DoorHarness&) {}, [] { door_get_key(true); }},
      {"hang-up mid prompt", [](DoorHarness& d) { d.line().keys("Bo").hang_up(); },
       [] {
         std::string s;
         door_input_str(s, 20, 32, 127);
       }},
      {"hang-up at an answer", [](DoorHarness& d) { d.line().keys("x").hang_up(); },
       [] { door_get_answer("yn"); }},
      {"unfinished escape then hang-up", [](DoorHarness& d) { d.line().keys("\x1b[1"); },
       [] { door_get_key(true); }},
      {"write error", [](DoorHarness& d) { d.line().hold_open().fail_writes_after(10); },
       [] {
         for (int i = 0; i < 100; ++i) door_printf("%s", "lots of text ");
       }},
  };
  // Each case gets a new door, so the count of 1 belongs to that loss alone.
  for (const Case& c : cases) {
    DoorHarness door;
    int calls = 0;
    door.control().before_exit = [&] { ++calls; };
    c.script(door);
    EXPECT_EQ(door.run(c.action), kExitCarrierLost) << c.name;
    EXPECT_EQ(calls, 1) << c.name;
  }
}

TEST(DoorStart, OperationsBeforeInitStartTheDoorFirst) {
  // With start off the harness leaves the door uninitialised, and the first print has to do it.
  // The colour reset sent ahead of the text is the trace of that start.
  HarnessOptions o;
  o.start = false;
  DoorHarness door(o);
  door_printf("%s", "early");
  EXPECT_EQ(door.row(1), "early");
  EXPECT_EQ(door.sent(), "\x1b[0mearly");
}

}  // namespace
}  // namespace wray::door
