// Composing and sending: the editor's word wrap and its three lines, the
// panel's send-or-cancel prompt, refusals, the picker, and messages to ALL.
#include <gtest/gtest.h>

#include <array>

#include "chat_fixture.h"
#include "chat/chat_calls.h"
#include "data/tables.h"
#include "platform/door/ansi_parser.h"

namespace wray {
namespace {

using test::ChatFixture;

// Scripts a caller's keys into the editor, the addressee picker and the leave-a-message call, then
// reads back the records they left. Each test registers the caller first, which puts an entry
// notice in the phone table, so a new text starts at the second row. Keys are queued on the door's
// line before door->run starts the code that reads them. A run that gives std::nullopt ended by
// returning, not by an exit code. Chat and compose state live outside the fixture's calls, so
// tests set them before a run or inspect them afterwards.
std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// One run of the editor in the panel: what is typed, how the prompt is answered, and the lines
// expected in the table. An empty `stored` covers both a cancelled text and a blank one.
struct EditorCase {
  const char* what;
  std::string keys_before_escape;  // typed, then Escape when `escape`
  bool escape;
  char answer;  // at the panel's (C)ancel or (S)end prompt
  std::vector<std::string> stored;  // the phone records' lines, in order
};

// Lines here hold 78 characters. In the first case 72 x's, a blank and the six letters of "abcdef"
// make 79, so the whole word moves down. In the second, 78 y's have no blank to break at, so only
// the "z" goes on. Each case gets a fresh fixture, so no text carries over.
TEST(Editor, EdgeCasesOfTheThreeLines) {
  const EditorCase cases[] = {
      {"a word past column 79 moves whole to line 2", rep('x', 72) + " abcdef\r", false, 'S',
       {rep('x', 72), "abcdef"}},
      {"a word as long as the line goes on at line 2", rep('y', 78) + "z\r", false, 'S',
       {rep('y', 78), "z"}},
      {"a blank at the end of line 1 starts line 2", rep('a', 78) + " b\r", false, 'S',
       {rep('a', 78), "b"}},
      {"line 3's column 78 takes each further key in place", rep('a', 78) + " " + rep('b', 78) +
           " " + rep('c', 77) + "XYZ\r", false, 'S',
       {rep('a', 78), rep('b', 78), rep('c', 77) + "Z"}},
      {"line 3 full, then backspace frees its last column",
       rep('a', 78) + " " + rep('b', 78) + " " + rep('c', 78) + "\bQ\r", false, 'S',
       {rep('a', 78), rep('b', 78), rep('c', 77) + "Q"}},
      {"backspace at the start of line 2 goes back without erasing", rep('a', 78) + " \bq\r",
       false, 'S', {rep('a', 78), "q"}},
      {"backspace inside a line erases the last character", "abc\b\bd\r", false, 'S', {"ad"}},
      {"cursor keys are not text", "a\x1b[Cb\x1b[A\r", false, 'S', {"ab"}},
      {"Esc, then S, still sends what was typed", "hi there", true, 'S', {"hi there"}},
      {"Enter, then C, stores nothing", "hi there\r", false, 'C', {}},
      {"an empty text stores nothing", "   \r", false, 'S', {}},
  };
  for (const EditorCase& c : cases) {
    SCOPED_TRACE(c.what);
    ChatFixture f;
    f.register_caller();
    f.add_person("Bo Other", "Bo", 2);
    // Taken after registering, so the entry notice is counted and row index `before` is the first
    // record of the text under test.
    const std::int32_t before = table_record_count(f.phone().table);
    f.door->line().keys(c.keys_before_escape);
    // A cursor key also begins with the Escape byte. The half second of silence keeps the answer
    // key from arriving right behind a lone Escape and being read as part of such a sequence.
    if (c.escape) f.door->line().keys("\x1b").pause_ms(500);
    f.door->line().keys(std::string(1, c.answer));
    int result = -1;
    ASSERT_EQ(f.door->run([&] { result = chat::compose_text(false, 0); }), std::nullopt);
    // The result follows the answer, not the records: the blank text answered with S gives 1
    // though nothing is stored.
    EXPECT_EQ(result, c.answer == 'C' ? 0 : 1);
    std::vector<std::string> stored;
    auto rows = f.phone_rows();
    for (std::size_t i = static_cast<std::size_t>(before); i < rows.size(); ++i) {
      stored.push_back(rows[i].comment);
      EXPECT_EQ(rows[i].to, "ALL");
      EXPECT_EQ(rows[i].to_name, "");
      // Line numbers count from 1 within the text: with `before` at 1, row index 1 gives 1 - 1 + 1
      // = 1. Each record also carries the total number of lines.
      EXPECT_EQ(rows[i].line, static_cast<int>(i - static_cast<std::size_t>(before)) + 1);
      EXPECT_EQ(rows[i].lines, static_cast<int>(c.stored.size()));
    }
    // Needed besides the checks in the loop, which has no turns when nothing was stored.
    EXPECT_EQ(stored, c.stored);
  }
}

TEST(Editor, OnTheChatScreenLineOneStartsAfterTheAliasAndWrapsAtColumn79) {
  ChatFixture f;
  f.register_caller();
  f.add_person("Bo Other", "Bo", 2);
  chat::chat_state().mode = chat::ChatMode::kScreen;
  chat::chat_state().chat_row = 5;
  // "Ray Caller: " takes columns 1 to 12, so line 1 holds columns 13 to 78.
  f.door->line().keys(rep('w', 62) + " tail\r");
  ASSERT_EQ(f.door->run([&] { chat::compose_text(false, 'v'); }), std::nullopt);
  auto rows = f.phone_rows();
  // Stops the test before size() - 2, which is unsigned, could wrap round on a table that is too
  // short.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2].comment, "v" + rep('w', 62));
  EXPECT_EQ(rows.back().comment, "tail");
  EXPECT_EQ(chat::chat_state().chat_row, 5);  // where the text will come back
}

// The rows a caller's terminal erases, counted row by row.
struct ErasedRows : door::ScreenOps {
  using ScreenOps::ScreenOps;
  std::array<int, door::kRows + 1> times{};
  void clear_eol() override {
    ++times[static_cast<std::size_t>(row())];
    ScreenOps::clear_eol();
  }
};

// A line sent from the chat screen's bottom rows leaves them blank for the
// text to come back, each row erased once.
TEST(Compose, ASentLineClearsTheRowsBelowItOnce) {
  for (const bool whisper : {false, true}) {
    SCOPED_TRACE(whisper ? "whisper" : "to all");
    ChatFixture f;
    f.register_caller();
    f.add_person("Bo Other", "Bo", 2);
    chat::chat_state().mode = chat::ChatMode::kScreen;
    chat::chat_state().chat_row = 20;
    if (whisper) f.door->line().keys("Bo\r").keys("y");
    f.door->line().keys("hello\r");
    ASSERT_EQ(f.door->run([&] { chat::compose_text(whisper, 0); }), std::nullopt);
    ASSERT_EQ(f.phone_rows().back().comment, "hello");
    const int top = chat::chat_state().chat_row;
    door::Screen screen;
    ErasedRows erased(screen);
    door::AnsiInterpreter ansi(erased);
    const std::string& sent = f.door->sent();
    // From where the text was typed on: the sent line's clean-up.
    const std::size_t typed = sent.rfind("hello");
    ASSERT_NE(typed, std::string::npos);
    ansi.feed(std::string_view(sent).substr(0, typed + 5));
    erased.times = {};
    ansi.feed(std::string_view(sent).substr(typed + 5));
    for (int row = top; row <= 24; ++row) EXPECT_EQ(erased.times[static_cast<std::size_t>(row)], 1) << "row " << row;
    for (int row = top; row <= 24; ++row) EXPECT_EQ(f.door->row(row), "") << "row " << row;
    EXPECT_EQ(f.door->cursor_row(), top);
    EXPECT_EQ(f.door->cursor_col(), 1);
  }
}

// Two refusals at different points. Without anyone else in the registry the call ends before any
// text is typed; with Bo known but at node 0, it ends after he has been picked.
TEST(Compose, NobodyElseInTheRegistryOrNobodyInADoorIsRefused) {
  {
    ChatFixture f;
    f.register_caller();
    int result = -1;
    f.door->line().keys("x");  // the any-key
    ASSERT_EQ(f.door->run([&] { result = chat::compose_text(false, 0); }), std::nullopt);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(f.phone_rows().size(), 1u);  // the entry notice only
    EXPECT_NE(f.door->sent().find("nobody else in the registry"), std::string::npos);
  }
  {
    ChatFixture f;
    f.register_caller();
    f.add_person("Bo Other", "Bo", 0);  // known, but in no door
    int result = -1;
    // "Bo" and Enter name him, y takes the offer, and x answers the pause after the refusal.
    f.door->line().keys("Bo\ry").keys("x");
    ASSERT_EQ(f.door->run([&] { result = chat::compose_text(true, 0); }), std::nullopt);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(f.phone_rows().size(), 1u);
    EXPECT_NE(f.door->sent().find("Nobody hears you"), std::string::npos);
  }
}

// Al sorts before Bo, so a single y reaching Bo shows that "B" moved the start of the offers past
// Al. Type 1 marks the whisper; a line to everybody has type 0.
TEST(Compose, AWhisperIsOneSetOfRecordsToThePersonPicked) {
  ChatFixture f;
  f.register_caller();
  f.add_person("Al First", "Al", 3);
  f.add_person("Bo Other", "Bo", 2, 2);
  // A partial name starts the offers at the first alias beginning with it;
  // the caller's own record is never offered.
  f.door->line().keys("B\r").keys("y").keys("psst\r").keys("S");
  int result = -1;
  ASSERT_EQ(f.door->run([&] { result = chat::compose_text(true, 0); }), std::nullopt);
  EXPECT_EQ(result, 1);
  auto rows = f.phone_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].to, "Bo");
  EXPECT_EQ(rows[1].to_name, "Bo Other");
  EXPECT_EQ(rows[1].type, 1);
  EXPECT_EQ(rows[1].comment, "psst");
}

TEST(Compose, AnUnknownNameStartsTheOffersAtTheTopAndNoChoiceSendsNothing) {
  ChatFixture f;
  f.register_caller();
  f.add_person("Al First", "Al", 3);
  f.add_person("Bo Other", "Bo", 2);
  // Offers in alias order: Al, then Bo (Ray is the caller); both refused.
  f.door->line().keys("Zed\r").keys("n").keys("n").keys("x");
  int result = -1;
  ASSERT_EQ(f.door->run([&] { result = chat::compose_text(true, 0); }), std::nullopt);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(f.phone_rows().size(), 1u);
  // The compose state outlasts the call, so a refused choice must not leave a name behind in it.
  EXPECT_EQ(chat::compose_state().addressee_alias, "");
}

TEST(Compose, AMessageToAllIsCopiedToEveryPersonButTheSender) {
  ChatFixture f;
  f.register_caller();
  f.add_person("Al First", "Al", 0);  // messages reach people outside the doors too
  f.add_person("Bo Other", "Bo", 2);
  f.door->line().keys("all\r").keys("hello all\r").keys("S");
  ASSERT_EQ(f.door->run([] { chat::leave_message(); }), std::nullopt);
  EXPECT_FALSE(data::open_message().failed());
  data::MessageTable& m = data::tables().message;
  table_select_tag(m.table, nullptr);
  std::vector<std::string> to;
  for (table_top(m.table); !table_eof(m.table); table_skip(m.table, 1)) {
    to.push_back(test::trimmed(m.toname));
    EXPECT_EQ(field_int(m.type), 1);
    EXPECT_EQ(test::trimmed(m.comment), "hello all");
    EXPECT_EQ(test::trimmed(m.fromname), test::kCaller);
  }
  EXPECT_EQ(to, (std::vector<std::string>{"Al First", "Bo Other"}));
}

}  // namespace
}  // namespace wray
