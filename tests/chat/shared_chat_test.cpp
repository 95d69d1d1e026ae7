// The shared chat in one process: registering and signing off, which
// records a caller receives, texts whose lines arrive late or are split by
// another text, the chat screen with its slash commands and rewind, the
// panel, and the registry listing.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "chat/chat_calls.h"
#include "platform/door/terminal_decode.h"

namespace wray {
namespace {

using chat::Poll;
using test::ChatFixture;

// The caller registered, reading from the end of the table.
struct Reader : ChatFixture {
  // The order matters: registering appends the entry notice, and the read pointer names the last
  // record already read. Setting it after that step makes the first poll begin with the record a
  // test adds next.
  Reader() {
    set_bg(kBlack);
    door->line().hold_open();  // the local pauses after each line read the line
    register_caller();
    chat::chat_state().read_pointer = table_record_count(phone().table);
  }
  // One call takes at most one text, so a test with several texts polls once for each and can look
  // at the screen in between.
  Poll poll() {
    Poll p = Poll::kNothing;
    EXPECT_EQ(door->run([&] { p = chat::receive_text(); }), std::nullopt);
    return p;
  }
};

TEST(Registry, ACallerIsRegisteredOnceAndSignedOffWithNotices) {
  ChatFixture f;
  f.add_person("Ray Callerson", "Longer", 4);  // begins with the caller's name
  chat::sign_on_to_chat();
  chat::sign_on_to_chat();
  data::ZuzoduzeTable& v = f.registry();
  EXPECT_EQ(table_record_count(v.table), 2);
  ASSERT_TRUE(chat::seek_own_record());
  EXPECT_EQ(test::trimmed(v.alias), test::kCaller);
  EXPECT_EQ(field_int(v.color1), 0);
  EXPECT_EQ(field_int(v.pause), 0);
  EXPECT_EQ(field_int(v.gamenum), 7);
  EXPECT_EQ(field_int(v.year), 2024);
  field_assign_int(v.node, 5);
  chat::flush_chat_record();
  chat::sign_off_from_chat();
  ASSERT_TRUE(chat::seek_own_record());
  EXPECT_EQ(field_int(v.node), 0);
  EXPECT_EQ(field_int(v.gamenum), 0);
  table_select_tag(v.table, v.name_tag);
  table_seek(v.table, "Ray Callerson");
  EXPECT_EQ(field_int(v.node), 4);  // the other record is untouched

  auto rows = f.phone_rows();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.from, "VeskMaster");
    EXPECT_EQ(r.to, "ALL");
    EXPECT_EQ(r.to_name, "");
  }
  EXPECT_EQ(rows[0].comment, "Ray Caller just entered. Hooray!");
  EXPECT_EQ(rows[2].comment, "Ray Caller just left. Boo hoo!");
}

TEST(Registry, SigningOffKeepsTheNodeOfACallerStillOnTheBbs) {
  ChatFixture f;
  f.register_caller(3);
  field_assign_int(f.registry().onbbs, 1);
  chat::flush_chat_record();
  chat::sign_off_from_chat();
  ASSERT_TRUE(chat::seek_own_record());
  EXPECT_EQ(field_int(f.registry().node), 3);
}

// The entry notice is record 1 and these four are 2 to 5. The first poll passes over 2 and 3 and
// shows 4; the second shows 5, whose lower-case "ray caller" still matches the caller.
TEST(Receive, OnlyPublicTextsAndWhispersToTheCallerAreShown) {
  Reader f;
  f.phone_record("Bo", "Al", "Al First", 1, 1, "for Al only");
  f.phone_record("Bo", "ALL", "Al First", 1, 1, "ALL with a name is not public");
  f.phone_record("Bo", "ALL", "", 1, 1, "hello everybody");
  f.phone_record("Bo", "Ray", "ray caller", 1, 1, "psst");
  EXPECT_EQ(f.poll(), Poll::kShown);
  EXPECT_EQ(f.door->row(18), "Bo says:");
  EXPECT_EQ(f.door->row(19), "hello everybody");
  // The pointer stands on the last record read, counting the ones passed over, so they are not
  // looked at again.
  EXPECT_EQ(chat::chat_state().read_pointer, 4);
  EXPECT_EQ(f.poll(), Poll::kShown);
  EXPECT_EQ(f.door->row(18), "Bo whispers:");
  EXPECT_EQ(f.door->row(19), "psst");
  EXPECT_EQ(f.poll(), Poll::kNothing);
}

// A reader far behind (on entry, or after a long run of lines for others)
// passes every record for others and shows each text for this caller, its
// lines together, in the order they were written.
TEST(Receive, CatchingUpFromFarBehindShowsEveryTextForTheCallerInOrder) {
  Reader f;
  const std::int32_t start = chat::chat_state().read_pointer;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    switch (i % 500) {
      case 7:
        f.phone_record("Bo", "ALL", "", 1, 1, "public " + std::to_string(i));
        expected.push_back("public " + std::to_string(i));
        break;
      case 123:  // the name as another door may store it: other case, a control byte
        f.phone_record("Cy", "Ray", "rAY\x07 CALLER", 1, 1, "whisper " + std::to_string(i));
        expected.push_back("whisper " + std::to_string(i));
        break;
      case 300:
        f.phone_record("Di", "ALL", "", 1, 2, "two lines " + std::to_string(i));
        f.phone_record("Di", "ALL", "", 2, 2, "second " + std::to_string(i));
        expected.push_back("two lines " + std::to_string(i) + "|second " + std::to_string(i));
        break;
      default: {  // for others: a whisper, a name that only begins with the caller's, ALL with a name
        static const char* const kOthers[][2] = {{"Al", "Al First"}, {"Ray", "Ray Callerson"}, {"ALL", "Al First"}};
        const auto& to = kOthers[i % 3];
        f.phone_record("Ed", to[0], to[1], 1, 1, "not for the reader");
      }
    }
  }
  chat::chat_state().read_pointer = start;
  std::vector<std::string> shown;
  for (Poll p; (p = f.poll()) == Poll::kShown;) {
    std::string text = f.door->row(19);
    if (!f.door->row(20).empty()) text += "|" + f.door->row(20);
    shown.push_back(text);
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(chat::chat_state().read_pointer, table_record_count(f.phone().table));
}

// A sender with a colour of their own does not use up a turn: Bo gets 13, Cy keeps 4, and Bo's
// next text takes 11. The turn thus goes by text and not by person.
TEST(Receive, UncolouredSendersTakeColours13And11InTurn) {
  Reader f;
  f.phone_record("Bo", "ALL", "", 1, 1, "one");
  f.phone_record("Cy", "ALL", "", 1, 1, "two", 4);
  f.phone_record("Bo", "ALL", "", 1, 1, "three");
  const int expected[] = {13, 4, 11};
  for (int colour : expected) {
    ASSERT_EQ(f.poll(), Poll::kShown);
    // The low four bits of the attribute are the foreground colour; the mask leaves the background
    // out of the comparison.
    EXPECT_EQ(f.door->attr_at(18, 1) & 0x0F, colour);
    EXPECT_EQ(f.door->attr_at(19, 1) & 0x0F, kWhite);
  }
}

TEST(Receive, TheLinesOfATextStayTogether) {
  Reader f;
  // Line 1 of 2 is there, line 2 not yet: nothing is shown, nothing is lost.
  f.phone_record("Bo", "ALL", "", 1, 2, "first half");
  // The poll must neither show half a text nor move past it, or the second half would later turn
  // up alone.
  EXPECT_EQ(f.poll(), Poll::kWaitingForRest);
  EXPECT_EQ(f.door->row(19), "");
  f.phone_record("Bo", "ALL", "", 2, 2, "second half");
  EXPECT_EQ(f.poll(), Poll::kShown);
  EXPECT_EQ(f.door->row(19), "first half");
  EXPECT_EQ(f.door->row(20), "second half");

  // Another sender's record between the lines is a text of its own, and so
  // is the stray second line after it.
  f.phone_record("Bo", "ALL", "", 1, 2, "cut short");
  f.phone_record("Cy", "ALL", "", 1, 1, "in between");
  f.phone_record("Bo", "ALL", "", 2, 2, "stray");
  // No wait is needed here: the record behind "cut short" is from another sender, which already
  // settles that the text ends there. The second line after Cy's is shown under a heading of its
  // own.
  const char* expected[][2] = {{"Bo says:", "cut short"}, {"Cy says:", "in between"},
                               {"Bo says:", "stray"}};
  for (const auto& e : expected) {
    ASSERT_EQ(f.poll(), Poll::kShown);
    EXPECT_EQ(f.door->row(18), e[0]);
    EXPECT_EQ(f.door->row(19), e[1]);
    // An empty row 20 shows that no line was joined to the text and that nothing is left from the
    // two-line text before.
    EXPECT_EQ(f.door->row(20), "");
  }

  // A text whose rest never comes is shown as it is after about two seconds.
  f.phone_record("Bo", "ALL", "", 1, 3, "alone");
  EXPECT_EQ(f.poll(), Poll::kWaitingForRest);
  // The test clock is moved on by the full limit, so no real time passes.
  f.door->clock().advance_ms(chat::kRestOfTextMs);
  EXPECT_EQ(f.poll(), Poll::kShown);
  EXPECT_EQ(f.door->row(19), "alone");
  EXPECT_EQ(f.poll(), Poll::kNothing);
}

// Only the control bytes are dropped, and the printable characters around them stay: an Escape
// followed by "[2J" comes out as the plain text "[2J".
TEST(Receive, ControlBytesFromTheTableNeverReachTheScreen) {
  Reader f;
  f.phone_record("B\x1b[5mo", "ALL", "", 1, 1, "\x1b[2J\x1b]0;owned\x07ok\x0c\x08");
  // Leaves only this poll's output to search, without the screen codes sent during set-up.
  f.door->clear_sent();
  ASSERT_EQ(f.poll(), Poll::kShown);
  EXPECT_EQ(f.door->row(18), "B[5mo says:");
  EXPECT_EQ(f.door->row(19), "[2J]0;ownedok");
  const std::string& sent = f.door->sent();
  // Whole sequences are searched for, not a bare Escape, because the door's own colour and cursor
  // codes start with that byte too.
  for (const char* bad : {"\x1b[2J", "\x1b]", "\x07", "\x0c", "\x1b[5m"}) {
    EXPECT_EQ(sent.find(bad), std::string::npos) << "sent " << bad;
  }
}

TEST(Receive, ThePanelWithReadingOffShowsNothingAndTheTextsWait) {
  Reader f;
  f.phone_record("Bo", "ALL", "", 1, 1, "one");
  f.phone_record("Bo", "ALL", "", 1, 1, "two");
  f.door->line().keys("2").keys("x");  // reading off, any key
  ASSERT_EQ(f.door->run([] { chat::open_chat_panel(); }), std::nullopt);
  EXPECT_FALSE(chat::chat_state().reading_on);
  ASSERT_EQ(f.door->run([] { chat::show_waiting_chat(); }), std::nullopt);
  EXPECT_EQ(f.door->row(19), "");
  chat::chat_state().reading_on = true;
  ASSERT_EQ(f.door->run([] { chat::show_waiting_chat(); }), std::nullopt);
  EXPECT_EQ(f.door->row(19), "one");
  ASSERT_EQ(f.door->run([] { chat::show_waiting_chat(); }), std::nullopt);
  EXPECT_EQ(f.door->row(19), "two");
}

TEST(Receive, WithPausingOnThePanelWaitsAfterEachText) {
  Reader f;
  f.door->line().keys("3").keys("x");
  ASSERT_EQ(f.door->run([] { chat::open_chat_panel(); }), std::nullopt);
  ASSERT_TRUE(chat::seek_own_record());
  EXPECT_EQ(field_int(f.registry().pause), 1);
  f.phone_record("Bo", "ALL", "", 1, 1, "one");
  f.door->line().keys("y");
  ASSERT_EQ(f.door->run([] { chat::show_waiting_chat(); }), std::nullopt);
  EXPECT_NE(f.door->sent().find("Ready to continue?"), std::string::npos);
}

// The chat screen, run until the scripted caller hangs up, so the screen
// stays as the caller last saw it.
void run_screen(ChatFixture& f) {
  f.door->line().pause_ms(500).hang_up();
  EXPECT_EQ(f.door->run([] { chat::enter_chat_screen(); }), std::optional<int>(kExitCarrierLost));
}

// Another caller's backquotes, in the panel and on the chat screen: only
// codes of colour names colour the line, every other backquote shows.
TEST(Receive, BackquotesOtherCallersTypedShowAsTyped) {
  struct Case {
    const char* from;
    const char* typed;
    const char* shown;
  } const cases[] = {
      {"Bo", "BQA `r`RED` %s %n `b y`YEL ENDA", "BQA RED` %s %n YEL ENDA"},
      {"Bo`x", "50`% off `r`RED` done", "50`% off RED` done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Reader panel;
    panel.phone_record(c.from, "ALL", "", 1, 1, c.typed);
    ASSERT_EQ(panel.poll(), Poll::kShown);
    EXPECT_EQ(panel.door->row(18), std::string(c.from) + " says:");
    EXPECT_EQ(panel.door->row(19), c.shown);

    Reader screen;
    screen.phone_record(c.from, "ALL", "", 1, 1, c.typed);
    run_screen(screen);
    const std::string row = screen.door->row(2);
    EXPECT_EQ(row, std::string(c.from) + ": " + c.shown);
    EXPECT_EQ(screen.door->attr_at(2, static_cast<int>(row.find("RED")) + 1) & 0x0F, kRed);
  }
}

// Once the chat screen is full, a new line scrolls the chat area on the
// caller's terminal and costs about its own bytes; the terminal then shows
// what a full redraw of the screen model shows.
TEST(ChatScreen, ALineOnAFullChatScreenCostsAboutItsOwnBytes) {
  for (door::Terminal t : {door::Terminal::kAnsi, door::Terminal::kAvatar}) {
    SCOPED_TRACE(t == door::Terminal::kAnsi ? "ANSI" : "AVATAR");
    Reader f;
    door_control().ansi = t == door::Terminal::kAnsi;
    door_control().avatar = t == door::Terminal::kAvatar;
    door_terminal_changed();
    chat::chat_state().mode = chat::ChatMode::kScreen;
    chat::chat_state().chat_row = 2;
    f.door->clear_sent();
    door::TerminalDecoder caller(t);
    const std::string line = "twenty characters ok";  // 20 characters
    for (int i = 1; i <= 30; ++i) {
      f.phone_record("Bo", "ALL", "", 1, 1, i == 30 ? line : "line " + std::to_string(i));
      caller.feed(f.door->sent());
      f.door->clear_sent();
      ASSERT_EQ(f.poll(), Poll::kShown);
      EXPECT_EQ(f.door->run([] { chat::chat_prompt(); }), std::nullopt);
    }
    const std::string last = f.door->sent();
    caller.feed(last);
    const std::size_t own = std::string("Bo: ").size() + line.size() + std::string(">").size();
    EXPECT_LE(last.size(), own + 40) << "the whole area was drawn again: "
                                     << testing::PrintToString(last);
    EXPECT_EQ(f.door->row(22), "Bo: " + line);
    EXPECT_EQ(f.door->row(21), "Bo: line 29");
    EXPECT_EQ(f.door->row(1), "Bo: line 9");

    std::string redraw;
    door::Encoder fresh(t);
    door::Screen model;
    for (int r = 1; r <= door::kRows; ++r)
      for (int c = 1; c <= door::kCols; ++c)
        model.set_cell(r, c, door::Cell{f.door->char_at(r, c), static_cast<std::uint8_t>(f.door->attr_at(r, c))});
    model.set_cursor(f.door->cursor_row(), f.door->cursor_col());
    model.set_attr(static_cast<std::uint8_t>(f.door->attr()));
    fresh.redraw(model, redraw);
    door::TerminalDecoder redrawn(t);
    redrawn.feed(redraw);
    door::expect_looks_the_same(caller.screen, redrawn.screen, door::Rect{});
  }
}

// Bo is added because composing is refused when nobody else is registered. The line on row 2 is
// the record read back from the phone table, which is why it carries the alias as any other text
// does.
TEST(ChatScreen, ALineToEverybodyComesBackToItsSender) {
  Reader f;
  f.add_person("Bo Other", "Bo", 2);
  f.door->line().keys("hello there\r");
  run_screen(f);
  EXPECT_EQ(game_stage(), 10);
  EXPECT_EQ(f.door->row(1), "Welcome to Zuzoduze! /Q=Quit /?=Help");
  EXPECT_EQ(f.door->row(2), "Ray Caller: hello there");
  EXPECT_EQ(f.door->row(3), ">");
  auto rows = f.phone_rows();
  EXPECT_EQ(rows.back().comment, "hello there");
  EXPECT_EQ(rows.back().to, "ALL");
  EXPECT_EQ(rows.back().type, 0);
  EXPECT_NE(f.log().find("Entering Zuzoduze."), std::string::npos);
}

TEST(ChatScreen, QuitLeavesTheScreenClear) {
  Reader f;
  f.door->line().keys("/Q\r");
  ASSERT_EQ(f.door->run([] { chat::enter_chat_screen(); }), std::nullopt);
  EXPECT_EQ(game_stage(), 10);
  EXPECT_EQ(f.screen_text(), std::string(24, '\n'));
  EXPECT_EQ(chat::chat_state().mode, chat::ChatMode::kPanel);
}

TEST(ChatScreen, WhispersShowShhAndNeverReachTheirSender) {
  Reader f;
  f.add_person("Bo Other", "Bo", 2);
  f.phone_record("Bo", "Ray", test::kCaller, 1, 1, "just for you");
  // The pause lets the incoming whisper appear before the command is typed. The keys then name Bo,
  // accept him and send the reply.
  f.door->line().pause_ms(300).keys("/wh\r").keys("Bo\r").keys("y").keys("back at you\r");
  run_screen(f);
  EXPECT_EQ(f.door->row(2), "Bo: Shh! just for you");
  auto rows = f.phone_rows();
  EXPECT_EQ(rows.back().comment, "back at you");
  EXPECT_EQ(rows.back().to_name, "Bo Other");
  EXPECT_EQ(rows.back().type, 1);
  EXPECT_EQ(f.screen_text().find("back at you"), std::string::npos);
}

// Help files of one page and of two: every line is on the screen at the
// closing pause, none under "Any Key...".
TEST(ChatScreen, HelpFilesShowTheirLastLinesAboveThePause) {
  struct Case {
    const char* command;
    const char* file;
    int lines;
    const char* keys_at_the_page_end;
  } const cases[] = {{"/?\r", "vchelp.TXT", 22, ""}, {"/colors\r", "COLOR.TXT", 30, "y"}};
  // 22 lines fit on one page, so that case needs no further key; 30 lines stop once at the page's
  // end, where y goes on.
  for (const Case& c : cases) {
    Reader f;
    std::string text;
    for (int i = 1; i <= c.lines; ++i) text += "help line " + std::to_string(i) + "\r\n";
    f.dir.write(c.file, text);
    f.door->line().keys(c.command).keys(c.keys_at_the_page_end);
    run_screen(f);  // hangs up at the pause
    EXPECT_EQ(f.door->row(23), "Any Key...") << c.file;
    for (int back = 0; back < 20; ++back)
      EXPECT_EQ(f.door->row(22 - back), "help line " + std::to_string(c.lines - back)) << c.file;
  }
}

TEST(ChatScreen, SlashCommandsMethodsColoursAndUnknownWords) {
  Reader f;
  f.door->line().keys("/frob\r").keys("/2\r").keys("/set color\r").keys("12\r");
  run_screen(f);
  EXPECT_EQ(f.door->row(2), "The Wraylen does not understand that. Type /? for help.");
  EXPECT_EQ(f.door->row(3), ">/2method = 2");  // the prompt, the command, the answer
  EXPECT_EQ(f.door->row(4).substr(0, 14), "1=Blue 2=Green");
  EXPECT_EQ(f.door->row(6), "Select a Color to Assign to Yourself: 12");
  EXPECT_EQ(chat::chat_state().display_method, 2);
  // The colour is read from the table, after finding the caller's record again, to show that the
  // choice was stored and not just echoed.
  ASSERT_TRUE(chat::seek_own_record());
  EXPECT_EQ(field_int(f.registry().color1), 12);
}

// The entry notice is record 1, Bo's text is 2 and 3, and Cy's is 4. A rewind that began in the
// middle of Bo's text would show "one b" without its first line.
TEST(ChatScreen, RewindShowsTheTextsAgainInOrder) {
  Reader f;
  f.phone_record("Bo", "ALL", "", 1, 2, "one a");
  f.phone_record("Bo", "ALL", "", 2, 2, "one b");
  f.phone_record("Cy", "ALL", "", 1, 1, "two");
  // Back one record lands on line 2 of Bo's text: the rewind starts at its
  // first line.
  f.door->line().pause_ms(300).keys("/rew\r").keys("2\r");
  run_screen(f);
  const std::string screen = f.screen_text();
  const std::string once = "Bo: one a\none b\nCy: two\n";
  const std::size_t first = screen.find(once);
  // The searches below add to `first`, which has no meaning as a position if the texts were not
  // found.
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find("Cy: two\n", first + once.size()), std::string::npos) << screen;
  // Starting one character later skips the first copy, so this finds only a second complete one,
  // with both of Bo's lines in order.
  EXPECT_NE(screen.find(once, first + 1), std::string::npos) << screen;
}

// Going back 99 from record 1 would pass the start of the table, so the rewind stops there and
// reading begins again at the first record.
TEST(ChatScreen, ARewindPastTheStartShowsTheWholeDayAgain) {
  Reader f;
  chat::chat_state().read_pointer = 1;
  f.door->line().keys("/rewind\r").keys("99\r");
  run_screen(f);
  EXPECT_EQ(chat::chat_state().read_pointer, 1);  // the entry notice, shown again
  // The pointer is 1 both before the rewind and after the notice is read again, so the text on the
  // screen is what proves that it was shown.
  EXPECT_NE(f.screen_text().find("VeskMaster: Ray Caller just entered. Hooray!"),
            std::string::npos);
}

TEST(Listing, DoorsByGameNumberAndTheEndOfTheRegistryInThePanel) {
  ChatFixture f;
  f.register_caller(1);
  f.add_person("Al First", "Al", 0, 2, 12);
  f.add_person("Bo Other", "Bo", 7, 1, 13);
  f.door->line().keys("x");
  ASSERT_EQ(f.door->run([] { chat::list_chat_callers(1); }), std::nullopt);
  EXPECT_EQ(f.door->row(5), "0      She Al                          Quorvain's Shoal");
  EXPECT_EQ(f.door->row(6), "7      He  Bo");
  EXPECT_EQ(f.door->row(7).substr(0, 14), "1          Ray");
  EXPECT_NE(f.door->row(7).find("Wraylen of the Murkdelve"), std::string::npos);
  EXPECT_EQ(f.door->row(23), "That is everybody. Press any key...");
  EXPECT_EQ(f.door->attr_at(7, 12) & 0x0F, kLightMagenta);  // the caller's own entry
}

}  // namespace
}  // namespace wray
